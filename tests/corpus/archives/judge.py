# Judges the engine's ZIP reader on one archive against python's zipfile (see make): the archive
# opens where the reference opens it, with the reference's members in its order, and every member
# the reference read comes out byte-exact (size and CRC-32 of the extracted bytes); a member or an
# archive the engine does not give must come with a logged line that says why.

import json
import os

# A refusal must say why: never "damaged" for a member a reference reads, and "encrypted" for an
# encrypted one (the engine's lines are in Japanese).
DAMAGED = '壊れ'
ENCRYPTED = '暗号'
METHOD = '圧縮方式'  # AES is method 99


def member_lines(log_line):
    """(lines before the open ended, {member index: [lines]}) from the program's markers."""
    opening, members, pending = [], {}, []
    seen_open = False
    for part in (log_line or '').split(' || '):
        part = part.strip()
        if part == '@open':
            seen_open = True
            continue
        if part.startswith('@member '):
            members[int(part[8:])] = pending
            pending = []
            continue
        if part:
            pending.append(part)
    if not members:
        opening, pending = pending, []
    return opening + pending, members


def judge(corpus_dir, entry, status, out_dir, log_line):
    name = entry['name']
    with open(os.path.join(corpus_dir, 'reference', name + '.json'), encoding='utf-8') as f:
        ref = json.load(f)
    with open(os.path.join(out_dir, name + '.open.txt')) as f:
        opened = f.read().strip() == 'opened'
    loose, per_member = member_lines(log_line)
    if not opened:
        lines = loose
        if not ref['opens']:
            return ('refused', ' / '.join(lines)) if lines else ('failed', 'refused without a line (the reference refuses it too)')
        if lines:
            return 'refused', ' / '.join(lines)
        return 'failed', f"refused without a line (python reads {len(ref['members'])} members)"
    if not ref['opens']:
        return 'failed', f"opened, python refuses it: {ref['why']}"
    got = []
    with open(os.path.join(out_dir, name + '.members.tsv'), encoding='utf-8') as f:
        for line in f:
            index, state, size, crc, member = line.rstrip('\n').split('\t', 4)
            got.append(dict(index=int(index), state=state, size=int(size), crc=int(crc, 16), name=member))
    members = ref['members']
    if len(got) != len(members):
        return 'failed', f'{len(got)} members, python reads {len(members)}'
    failed, refused = [], []
    for g, m in zip(got, members):
        if m['name'].isascii() and g['name'] != m['name']:
            failed.append(f"member {g['index']} named {g['name']!r}, python {m['name']!r}")
            continue
        if m['directory']:
            continue
        if g['state'] == 'ok':
            if m['read_by'] is None:
                failed.append(f"{m['name']}: given, no reference reads it ({m.get('why', '')})")
            elif g['size'] != m['size'] or g['crc'] != m['crc']:
                failed.append(f"{m['name']}: {g['size']} bytes (crc {g['crc']:08x}), python {m['size']} (crc {m['crc']:08x})")
        else:
            lines = per_member.get(g['index'], [])
            if not lines:
                failed.append(f"{m['name']}: not extracted, nothing logged" +
                              (' (encrypted)' if m['encrypted'] else f" (method {m['method']})"))
            elif m['read_by'] and any(DAMAGED in line for line in lines):
                failed.append(f"{m['name']}: called damaged, {m['read_by']} reads it: {lines[-1]}")
            elif m['encrypted'] and not any(ENCRYPTED in line or METHOD in line for line in lines):
                failed.append(f"{m['name']}: encrypted, the line does not say so: {lines[-1]}")
            else:
                refused.append(lines[-1])
    if failed:
        more = f' and {len(failed) - 3} more' if len(failed) > 3 else ''
        return 'failed', '; '.join(failed[:3]) + more
    if refused:
        distinct = sorted(set(refused))
        return 'refused', f'{len(refused)} of {len(members)} members: ' + ' / '.join(distinct[:3])
    return 'decoded', ''
