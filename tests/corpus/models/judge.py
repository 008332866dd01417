# Judges ImportObj on one OBJ file against assimp's reading of it (reference/<name>.assimp.json,
# every face's corners and every material's properties) and what make counted from the file
# (which usemtl names its libraries define, and which fields each material states). Per material:
# the area of its faces (the triangulations differ, the area does not); every corner the engine
# gives (position, texture coordinate with v turned to rows from the top, normal where the file
# gives one) is a corner of one of its faces in the file; the fields the library states and its
# maps. The triangles the engine does not make (degenerate faces, corners that add no area) must
# be counted exactly by its line; an import with nothing in it passes only as a refusal with a line.

import json
import math
import os
import re

AREA_TOLERANCE = 1e-3
NUMBER_TOLERANCE = 1e-3
# The line that counts the triangles of degenerate faces not made, and the one counting faces
# of fewer than three corners.
NOT_MADE = re.compile(r'縮退した面の三角形 (\d+) 個')
# What the engine keeps of a material, by the MTL keyword, and assimp's property of it.
FIELDS = [('Ka', 'ambient', '$clr.ambient'), ('Kd', 'diffuse', '$clr.diffuse'), ('Ks', 'specular', '$clr.specular'),
          ('Tf', 'transmittance', '$clr.transparent'), ('Ke', 'emission', '$clr.emissive'),
          ('Ns', 'shininess', '$mat.shininess'), ('Ni', 'ior', '$mat.refracti'), ('d', 'dissolve', '$mat.opacity'),
          ('illum', 'illum', '$mat.illum')]
# assimp's texture types of the engine's four maps.
MAPS = [('map_Ka', 'map_ka', 3), ('map_Kd', 'map_kd', 1), ('map_Ks', 'map_ks', 2), ('map_Ns', 'map_ns', 7)]


def newell_area(points):
    nx = ny = nz = 0.0
    for i in range(len(points)):
        x1, y1, z1 = points[i]
        x2, y2, z2 = points[(i + 1) % len(points)]
        nx += (y1 - y2) * (z1 + z2)
        ny += (z1 - z2) * (x1 + x2)
        nz += (x1 - x2) * (y1 + y2)
    return 0.5 * math.sqrt(nx * nx + ny * ny + nz * nz)


def key(values):
    return tuple(round(v, 3) + 0.0 for v in values)


def read_shapes(base):
    shapes = []
    with open(base + '.shapes.tsv', encoding='utf-8') as f:
        for line in f:
            x = line.rstrip('\n').split('\t')
            colours = [[float(v) for v in x[i].split()] for i in range(5, 10)]
            shapes.append(dict(name=x[0], material=x[1], triangles=int(x[2]), area=float(x[3]), outside=x[4],
                               ambient=colours[0], diffuse=colours[1], specular=colours[2], transmittance=colours[3],
                               emission=colours[4], shininess=float(x[10]), ior=float(x[11]), dissolve=float(x[12]),
                               illum=int(x[13]), map_ka=x[14], map_kd=x[15], map_ks=x[16], map_ns=x[17], corners=[]))
    with open(base + '.corners.tsv', encoding='utf-8') as f:
        for line in f:
            s, p, t, n = line.rstrip('\n').split('\t')
            shapes[int(s)]['corners'].append(([float(v) for v in p.split()], [float(v) for v in t.split()],
                                              [float(v) for v in n.split()]))
    return shapes


def assimp_materials(ref):
    """[(name, {property key: value}, {texture type: file})] in assimp's material order."""
    out = []
    for material in ref.get('materials', []):
        props, maps = {}, {}
        for p in material['properties']:
            if p['key'] == '$tex.file':
                maps[p['semantic']] = p['value']
            elif p['semantic'] == 0:
                props[p['key']] = p['value']
        out.append((props.get('?mat.name', ''), props, maps))
    return out


def assimp_faces(ref, pool_of):
    """{pool: dict(area, full triangles, corners {(position, uv): [normals]})} over faces of 3 corners or more."""
    pools = {}
    materials = assimp_materials(ref)
    for mesh in ref.get('meshes', []):
        pool = pool_of(materials[mesh['materialindex']][0])
        vertices = mesh['vertices']
        normals = mesh.get('normals')
        uvs = (mesh.get('texturecoords') or [None])[0]
        width = (mesh.get('numuvcomponents') or [2])[0]
        entry = pools.setdefault(pool, dict(area=0.0, triangles=0, corners={}, uv=False))
        for face in mesh['faces']:
            if len(face) < 3:
                continue
            points = [vertices[3 * i:3 * i + 3] for i in face]
            entry['triangles'] += len(face) - 2
            entry['area'] += newell_area(points)
            for i in face:
                position = key(vertices[3 * i:3 * i + 3])
                uv = key([uvs[width * i], 1.0 - uvs[width * i + 1]]) if uvs else None
                normal = key(normals[3 * i:3 * i + 3]) if normals else None
                entry['uv'] = entry['uv'] or uvs is not None
                entry['corners'].setdefault((position, uv), set()).add(normal)
    return pools


def judge(corpus_dir, entry, status, out_dir, log_line):
    name = entry['name']
    with open(os.path.join(corpus_dir, 'reference', name + '.json'), encoding='utf-8') as f:
        counted = json.load(f)
    with open(os.path.join(corpus_dir, 'reference', name + '.assimp.json'), encoding='utf-8') as f:
        ref = json.load(f)
    lines = [part.strip() for part in (log_line or '').split(' || ') if part.strip()]
    shapes = read_shapes(os.path.join(out_dir, name))
    defined = counted.get('defined') or {k: m for k, m in counted['materials'].items() if m['resolved']}
    pool_of = lambda material: material if material in defined else ''
    pools = assimp_faces(ref, pool_of)
    full = sum(p['triangles'] for p in pools.values())
    if not shapes:
        if lines:
            return 'refused', ' / '.join(lines[:3])
        return 'failed', f'no shapes, nothing logged (the file has {full} triangles)'
    problems = [f"shape {s['name']!r}: an index past its vertices" for s in shapes if s['outside']]
    got_pools = {}
    for s in shapes:
        got_pools.setdefault(pool_of(s['material']), []).append(s)
        if s['material'] and s['material'] not in counted['materials']:
            problems.append(f"shape {s['name']!r}: material {s['material']!r}, which the file never names")
    for pool in sorted(set(pools) | set(got_pools)):
        label = f'material {pool!r}' if pool else 'faces without a material found'
        want = pools.get(pool, dict(area=0.0, triangles=0, corners={}, uv=False))
        got = got_pools.get(pool, [])
        got_area, got_triangles = sum(s['area'] for s in got), sum(s['triangles'] for s in got)
        if abs(got_area - want['area']) > want['area'] * AREA_TOLERANCE + 1e-6:
            problems.append(f"{label}: {got_triangles} triangles over {got_area:.4f}, assimp's faces cover "
                            f"{want['area']:.4f} ({want['triangles']} triangles)")
        if got_triangles > want['triangles']:
            problems.append(f"{label}: {got_triangles} triangles, its faces make at most {want['triangles']}")
        wrong = []
        for s in got:
            for position, uv, normal in s['corners']:
                normals = want['corners'].get((key(position), key(uv) if want['uv'] else None))
                if normals is None or (None not in normals and key(normal) not in normals):
                    wrong.append((position, uv, normal))
        if wrong:
            problems.append(f"{label}: {len(wrong)} corners that no face of the file has, first at {wrong[0][0]} "
                            f"uv {wrong[0][1]} normal {wrong[0][2]}")
    for s in shapes:
        m = defined.get(s['material'])
        if m is None:
            continue
        index = next((i for i, (n, _, _) in enumerate(assimp_materials(ref)) if n == s['material']), None)
        if index is None:
            problems.append(f"material {s['material']!r}: assimp has no material of that name")
            continue
        _, props, maps = assimp_materials(ref)[index]
        for keyword, field, prop in FIELDS:
            if keyword not in m.get('stated', []):
                continue
            want = props.get(prop)
            want = want if isinstance(want, list) else [want]
            got = s[field] if isinstance(s[field], list) else [s[field]]
            if any(w is None or abs(g - w) > NUMBER_TOLERANCE for g, w in zip(got, want)):
                problems.append(f"material {s['material']!r}: {keyword} {got}, assimp reads {want}")
        for keyword, field, texture in MAPS:
            want, got = maps.get(texture, ''), s[field].replace('\\', '/')
            if want and not got.endswith('/' + want):
                problems.append(f"material {s['material']!r}: {keyword} {s[field]!r}, assimp reads {want!r}")
            if not want and got:
                problems.append(f"material {s['material']!r}: {keyword} {s[field]!r}, the library names none")
    named = [k for k in counted['materials'] if k and k not in defined]
    if named and not lines:
        problems.append(f'materials {named} not found, nothing logged')
    got_triangles = sum(s['triangles'] for s in shapes)
    claimed = sum(int(n) for line in lines for n in NOT_MADE.findall(line))
    if got_triangles + claimed != full:
        problems.append(f'{got_triangles} triangles made, {full - got_triangles} of the faces\' {full} not made, '
                        f'the line counts {claimed}' + ('' if claimed else ' (nothing logged)'))
    if problems:
        more = f' and {len(problems) - 3} more' if len(problems) > 3 else ''
        return 'failed', '; '.join(problems[:3]) + more
    if claimed:
        return 'decoded', f'{claimed} triangles of degenerate faces not made, counted: ' + ' / '.join(lines[:2])
    return 'decoded', ' / '.join(lines[:2])
