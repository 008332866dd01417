# Judges CMidi::ParseFile on one MIDI file against mido (see make): the file is read where mido
# reads it, with mido's division and mido's merged events (End of Track aside) at the same ticks
# with the same bytes, in the same order (ties in track order); a file the engine refuses must
# come with a logged line, and one mido refuses must be refused.

import json
import os


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return out


def event_bytes(status, data1, data2, meta_type, data):
    if status == 0xFF:
        return [0xFF, meta_type] + vlq(len(data)) + data
    if status == 0xF0:
        return data
    if status == 0xF7:
        # mido reads the escape as a SysEx of its bytes (a leading F0 and a closing F7 aside).
        return [0xF0] + (data[1:] if data[:1] == [0xF0] else data)
    if status >= 0xF0:
        return [status]
    if status & 0xF0 in (0xC0, 0xD0):
        return [status, data1]
    return [status, data1, data2]


def sysex_payload(message):
    """A SysEx as F0 and its bytes without the closing F7 (mido adds one to every SysEx, also to a
    packet the file sends without it)."""
    if message[:1] == [0xF0] and message[-1:] == [0xF7]:
        return message[:-1]
    return message


def judge(corpus_dir, entry, status, out_dir, log_line):
    name = entry['name']
    with open(os.path.join(corpus_dir, 'reference', name + '.json')) as f:
        ref = json.load(f)
    lines = [part.strip() for part in (log_line or '').split(' || ') if part.strip()]
    if status == 'refused':
        if lines:
            return 'refused', ' / '.join(lines[:3])
        return 'failed', 'refused with nothing logged' + ('' if not ref['opens'] else
                                                          ' (mido reads %d events)' % len(ref['events']))
    if not ref['opens']:
        return 'failed', 'read, mido refuses it: ' + ref['why']
    got = []
    division = None
    with open(os.path.join(out_dir, name + '.events.tsv')) as f:
        for line in f:
            fields = line.rstrip('\n').split('\t')
            if fields[0] == 'division':
                division = int(fields[1])
                continue
            tick, s, d1, d2, meta, data = fields
            if s == 'ff' and meta == '2f':
                continue  # End of Track, which mido's merge leaves out too
            got.append([int(tick), sysex_payload(event_bytes(int(s, 16), int(d1), int(d2), int(meta, 16),
                                                             list(bytes.fromhex(data))))])
    # (mido gives an SMPTE division as a negative number: the header's 16 bits are compared.)
    if division is None or division != ref['division'] & 0xFFFF:
        return 'failed', 'division %s, mido reads %d' % (division, ref['division'] & 0xFFFF)
    want = [[tick, sysex_payload(message)] for tick, message in ref['events']]
    for i, (g, w) in enumerate(zip(got, want)):
        if g != w:
            return 'failed', 'event %d of %d: tick %d %s, mido tick %d %s' % (
                i + 1, len(want), g[0], bytes(g[1]).hex(' '), w[0], bytes(w[1]).hex(' '))
    if len(got) != len(want):
        return 'failed', '%d events, mido reads %d' % (len(got), len(want))
    return 'decoded', ' / '.join(lines[:2])
