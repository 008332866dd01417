# Judges ImportObj on one OBJ file against what make counted from the file: the triangles and
# the area of every face with area, per material as the file's usemtl lines name it, the
# material's diffuse colour and texture resolved from its libraries. Fewer triangles, less area
# or a default material pass only with a logged line (a face dropped, a material not found); an
# import with nothing in it passes only as a refusal with a line.

import json
import os

AREA_TOLERANCE = 1e-3


def judge(corpus_dir, entry, status, out_dir, log_line):
    name = entry['name']
    with open(os.path.join(corpus_dir, 'reference', name + '.json'), encoding='utf-8') as f:
        ref = json.load(f)
    lines = [part.strip() for part in (log_line or '').split(' || ') if part.strip()]
    shapes = []
    with open(os.path.join(out_dir, name + '.shapes.tsv'), encoding='utf-8') as f:
        for line in f:
            fields = line.rstrip('\n').split('\t')
            shapes.append(dict(name=fields[0], material=fields[1], triangles=int(fields[2]), area=float(fields[3]),
                               kd=[float(v) for v in fields[4].split()], outside=fields[5], texture=fields[6]))
    expected_triangles = sum(m['triangles'] for m in ref['materials'].values())
    if not shapes:
        if lines:
            return 'refused', ' / '.join(lines[:3])
        return 'failed', f'no shapes, nothing logged (the file has {expected_triangles} triangles)'
    problems = [f"shape {s['name']!r}: an index past its vertices" for s in shapes if s['outside']]
    logged = bool(lines)

    def compare(label, want_tris, want_area, got_tris, got_area):
        if got_tris > want_tris or got_area > want_area * (1 + AREA_TOLERANCE) + 1e-6:
            problems.append(f'{label}: {got_tris} triangles over {got_area:.4f}, the file has {want_tris} over {want_area:.4f}')
        elif got_tris < want_tris or got_area < want_area * (1 - AREA_TOLERANCE) - 1e-6:
            if not logged:
                problems.append(f'{label}: {got_tris} triangles over {got_area:.4f}, the file has {want_tris} over '
                                f'{want_area:.4f}, nothing logged (faces dropped)')

    resolved = {k: m for k, m in ref['materials'].items() if m['resolved']}
    pooled_want = [m for k, m in ref['materials'].items() if not m['resolved']]
    pooled_got = [s for s in shapes if s['material'] not in resolved]
    for key, m in resolved.items():
        got = [s for s in shapes if s['material'] == key]
        compare(f'material {key!r}', m['triangles'], m['area'], sum(s['triangles'] for s in got), sum(s['area'] for s in got))
        for s in got:
            if any(abs(a - b) > 1e-3 for a, b in zip(s['kd'], m['kd'])):
                problems.append(f"material {key!r}: Kd {s['kd']}, the library says {m['kd']}")
            texture = s['texture'].replace('\\', '/')
            if m['map_kd'] and not texture.endswith('/' + m['map_kd']):
                problems.append(f"material {key!r}: diffuse texture {s['texture']!r}, the library names {m['map_kd']!r}")
            if not m['map_kd'] and texture:
                problems.append(f"material {key!r}: diffuse texture {s['texture']!r}, the library names none")
    if pooled_want or pooled_got:
        compare('faces without a material found', sum(m['triangles'] for m in pooled_want), sum(m['area'] for m in pooled_want),
                sum(s['triangles'] for s in pooled_got), sum(s['area'] for s in pooled_got))
        named = [k for k, m in ref['materials'].items() if not m['resolved'] and k]
        if named and not logged:
            problems.append(f'materials {named} not found, nothing logged')
        for s in pooled_got:
            if s['material'] and s['material'] not in ref['materials']:
                problems.append(f"shape {s['name']!r}: material {s['material']!r}, which the file never names")
    if problems:
        more = f' and {len(problems) - 3} more' if len(problems) > 3 else ''
        return 'failed', '; '.join(problems[:3]) + more
    got_triangles = sum(s['triangles'] for s in shapes)
    if got_triangles < expected_triangles:
        return 'decoded', f'{expected_triangles - got_triangles} triangles dropped, logged: ' + ' / '.join(lines[:2])
    return 'decoded', ' / '.join(lines[:2])
