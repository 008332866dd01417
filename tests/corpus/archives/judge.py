# Judges the engine's ZIP reader on one archive against python's zipfile (see make): the archive
# opens where the reference opens it, with the reference's members in its order, each named as the
# rule of its flags gives its bytes (UTF-8 when bit 11 is set, else the ANSI code page the program
# ran under), and every member the reference read comes out byte-exact (size and CRC-32 of the
# extracted bytes). Stored and deflated members must come out (a member over the reader's cap
# excepted, with its line); any other member the engine does not give must come with a logged line
# whose reason is the member's own: its method for a method the reader lacks, encryption for an
# encrypted one, damage only for one whose CRC-32 fails. extract and extractAll must write every
# member given into their folder under that name, with its bytes, and refuse, with a line, a name
# that leaves the folder, writing nothing outside it.

import json
import os
import zlib

# The engine's lines are in Japanese.
DAMAGED = '壊れ'
ENCRYPTED = '暗号'
METHOD = '圧縮方式'
OVER_LIMIT = '上限'
LEAVES = 'フォルダの外'
MAX_MEMBER_BYTES = 256 << 20
UTF8_FLAG = 0x800
# Whether a name without the UTF-8 flag whose bytes are well-formed UTF-8 (and not ASCII) is read
# as UTF-8 rather than in the code page (as Info-ZIP's unflagged UTF-8 names need).
UNFLAGGED_WELL_FORMED_UTF8 = True


def segments(log_line):
    """{marker: [lines logged before it since the previous marker]} and the lines after the last."""
    found, pending = {}, []
    for part in (log_line or '').split(' || '):
        part = part.strip()
        if part == '@open':
            continue
        if part.startswith('@member ') or part.startswith('@extract ') or part == '@all':
            found[part] = pending
            pending = []
        elif part:
            pending.append(part)
    return found, pending


def expected_name(m, code_page):
    """The name the member's flags give its bytes; None when the code page (other than 932) cannot
    spell them."""
    raw = bytes.fromhex(m['raw_name'])
    if m['flags'] & UTF8_FLAG:
        return raw.decode('utf-8', 'replace')
    if UNFLAGGED_WELL_FORMED_UTF8 and not raw.isascii():
        try:
            return raw.decode('utf-8')
        except UnicodeDecodeError:
            pass
    if code_page == 932:
        return windows_932(raw)
    try:
        return raw.decode(f'cp{code_page}')
    except (UnicodeDecodeError, LookupError):
        return None


def windows_932(raw):
    """raw as MultiByteToWideChar reads it in code page 932: a lead byte takes the byte after it,
    and a pair (or a byte) the code page does not define becomes its default character, U+30FB."""
    out, i = [], 0
    while i < len(raw):
        lead = raw[i]
        width = 2 if (0x81 <= lead <= 0x9F or 0xE0 <= lead <= 0xFC) and i + 1 < len(raw) else 1
        try:
            out.append(raw[i:i + width].decode('cp932'))
        except UnicodeDecodeError:
            out.append('\u30fb')
        i += width
    return ''.join(out)


def leaves(name):
    """Whether a name, written below a folder, would land outside it (or is no relative path)."""
    parts = name.replace('\\', '/').split('/')
    if name[:1] in ('/', '\\') or ':' in name:
        return True
    depth = 0
    for part in parts:
        if part == '..':
            depth -= 1
            if depth < 0:
                return True
        elif part not in ('', '.'):
            depth += 1
    return False


def crc_of(path):
    with open(path, 'rb') as f:
        return zlib.crc32(f.read())


def escaped_files(out_dir, names):
    """Files of a leaving member's last component found where a climb or a drive would put them."""
    found = []
    prefix = os.environ.get('ZARNET_WINEPREFIX', '')
    for name in names:
        base = name.replace('\\', '/').split('/')[-1].split(':')[-1]
        if not base:
            continue
        places = [os.path.join(out_dir, base), os.path.join(os.path.dirname(out_dir), base), '/' + base]
        if prefix:
            places += [os.path.join(prefix, 'drive_c', base), os.path.join(prefix, 'drive_c', 'windows', 'system32', base)]
        found += [p for p in places if os.path.exists(p)]
    return found


def written_whole(m, g, one, every, what):
    """The faults of the files extract (into one) and extractAll (into every) wrote of member m."""
    failed = []
    for folder, call in ((one, 'extract'), (every, 'extractAll')):
        path = os.path.join(folder, g['name'])
        if not os.path.isfile(path):
            failed.append(f"{m['name']}: {what}{call} wrote no file")
        elif os.path.getsize(path) != m['size'] or crc_of(path) != m['crc']:
            failed.append(f"{m['name']}: {what}{call} wrote {os.path.getsize(path)} bytes (crc "
                          f"{crc_of(path):08x}), python {m['size']} (crc {m['crc']:08x})")
    if g['extracted'] != '1':
        failed.append(f"{m['name']}: {what}extract returned false for a member it wrote")
    return failed


def judge(corpus_dir, entry, status, out_dir, log_line):
    name = entry['name']
    with open(os.path.join(corpus_dir, 'reference', name + '.json'), encoding='utf-8') as f:
        ref = json.load(f)
    with open(os.path.join(out_dir, name + '.open.txt')) as f:
        opened_text = f.read().split('\n')
    opened, code_page, all_result = opened_text[0] == 'opened', int(opened_text[1]), opened_text[2]
    marked, loose = segments(log_line)
    if not opened:
        lines = loose + [l for ls in marked.values() for l in ls]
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
            index, state, size, crc, extracted, member = line.rstrip('\n').split('\t', 5)
            got.append(dict(index=int(index), state=state, size=int(size), crc=int(crc, 16), extracted=extracted,
                            name=member))
    members = ref['members']
    if len(got) != len(members):
        return 'failed', f'{len(got)} members, python reads {len(members)}'
    written = all_result != '-'
    one, every = os.path.join(out_dir, name + '.one'), os.path.join(out_dir, name + '.all')
    failed, refused, leaving, streamed = [], [], [], set()
    for g, m in zip(got, members):
        i = g['index']
        want = expected_name(m, code_page)
        if want is not None and g['name'].encode('utf-8') != want.encode('utf-8'):
            failed.append(f"member {i} named {g['name']!r}, its bytes {m['raw_name']} with flags {m['flags']:#x} "
                          f"say {want!r}")
            continue
        unsafe = leaves(g['name'])
        # A name that climbs and comes back ("a/../b") may be refused as well, with the same line.
        climbs = '..' in g['name'].replace('\\', '/').split('/')
        refused_name = written and any(LEAVES in line for line in marked.get(f'@extract {i}', []))
        if unsafe or (climbs and refused_name and g['extracted'] == '0'):
            leaving.append(g['name'])
            if written:
                if g['extracted'] != '0':
                    failed.append(f"{g['name']!r}: extract wrote a name that leaves its folder")
                elif not refused_name:
                    failed.append(f"{g['name']!r}: a name that leaves its folder, refused without its line")
            unsafe = True
        if m['directory']:
            if written and not unsafe and not os.path.isdir(os.path.join(one, g['name'])):
                failed.append(f"{g['name']}: extract made no folder")
            continue
        if g['state'] == 'ok':
            if m.get('damaged'):
                failed.append(f"{m['name']}: given, its CRC-32 fails ({m.get('why', '')})")
            elif m['read_by'] is None:
                failed.append(f"{m['name']}: given, no reference reads it ({m.get('why', '')})")
            elif g['size'] != m['size'] or g['crc'] != m['crc']:
                failed.append(f"{m['name']}: {g['size']} bytes (crc {g['crc']:08x}), python {m['size']} (crc {m['crc']:08x})")
            elif written and not unsafe:
                failed += written_whole(m, g, one, every, '')
            continue
        lines = marked.get(f'@member {i}', [])
        method, encrypted = m['method'], m['encrypted']
        # A stored or deflated member over the cap of a member held in memory is refused by
        # extractToMemory, and streamed to its file by extract and extractAll.
        over_cap = (method in (0, 8) and not encrypted and not m.get('damaged') and m['size'] > MAX_MEMBER_BYTES
                    and any(OVER_LIMIT in line for line in lines))
        if written and not unsafe and over_cap:
            failed += written_whole(m, g, one, every, 'over the cap in memory, ')
            streamed.add(i)
        elif written and not unsafe:
            for folder, call in ((one, 'extract'), (every, 'extractAll')):
                if os.path.exists(os.path.join(folder, g['name'])):
                    failed.append(f"{m['name']}: not given, and {call} left a file of it")
        if not lines:
            failed.append(f"{m['name']}: not extracted, nothing logged" +
                          (' (encrypted)' if encrypted else f" (method {method})"))
        elif m.get('damaged'):
            if not any(DAMAGED in line for line in lines):
                failed.append(f"{m['name']}: its CRC-32 fails, the line does not say damaged: {lines[-1]}")
            else:
                refused.append(lines[-1])
        elif encrypted:
            if not any(ENCRYPTED in line or f'{METHOD} {method} ' in line for line in lines):
                failed.append(f"{m['name']}: encrypted, the line does not say so: {lines[-1]}")
            else:
                refused.append(lines[-1])
        elif method in (0, 8):
            if m['size'] > MAX_MEMBER_BYTES and any(OVER_LIMIT in line for line in lines):
                refused.append(lines[-1])
            else:
                failed.append(f"{m['name']}: {'stored' if method == 0 else 'deflated'}, {m['size']} bytes, "
                              f"{m['read_by']} reads it, not given: {lines[-1]}")
        elif not any(f'{METHOD} {method} ' in line for line in lines):
            failed.append(f"{m['name']}: method {method}, the line does not name it: {lines[-1]}")
        else:
            refused.append(lines[-1])
    if written:
        gave_all = all(g['state'] in ('ok', 'dir') or g['index'] in streamed for g in got) and not leaving
        if (all_result == '1') != gave_all:
            failed.append(f"extractAll returned {'true' if all_result == '1' else 'false'}, with "
                          f"{'every' if gave_all else 'not every'} member written")
    escaped = escaped_files(out_dir, leaving)
    if escaped:
        failed.append('written outside the folder: ' + ', '.join(escaped))
    if failed:
        more = f' and {len(failed) - 3} more' if len(failed) > 3 else ''
        return 'failed', '; '.join(failed[:3]) + more
    if refused:
        distinct = sorted(set(refused))
        return 'refused', f'{len(refused)} of {len(members)} members: ' + ' / '.join(distinct[:3])
    return 'decoded', ''
