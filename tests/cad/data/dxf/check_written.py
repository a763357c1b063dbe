"""Reads a DXF we wrote with ezdxf: audit and recover must find nothing, and what ezdxf reads back (layers,
linetypes, entities of model space and of every block) must equal the expectation file.
Usage: check_written.py FILE.dxf EXPECTED.json   (exit 0 when equal; differences on stdout)
       check_written.py FILE.dxf audit-only      (only the audit and the recovery)"""
import json
import math
import sys

import ezdxf
from ezdxf import recover


def vec(v):
    return [float(v[0]), float(v[1]), float(v[2])]


def entity(e):
    d = {"type": e.dxftype(), "layer": e.dxf.layer}
    if e.dxf.hasattr("color"):
        d["color"] = e.dxf.color
    if e.dxf.hasattr("linetype"):
        d["linetype"] = e.dxf.linetype
    t = e.dxftype()
    if t == "LINE":
        d["start"], d["end"] = vec(e.dxf.start), vec(e.dxf.end)
    elif t in ("CIRCLE", "ARC"):
        d["center"], d["radius"] = vec(e.dxf.center), e.dxf.radius
        if t == "ARC":
            d["angles"] = [e.dxf.start_angle, e.dxf.end_angle]
    elif t == "POLYLINE":
        d["closed"] = e.is_closed
        d["vertices"] = [vec(v.dxf.location) for v in e.vertices]
    elif t == "TEXT":
        d["insert"], d["height"], d["text"] = vec(e.dxf.insert), e.dxf.height, e.dxf.text
        d["rotation"] = e.dxf.rotation
        d["extrusion"] = vec(e.dxf.extrusion)
    elif t == "POINT":
        d["location"] = vec(e.dxf.location)
    elif t in ("SOLID", "3DFACE"):
        d["vtx"] = [vec(e.dxf.get("vtx%d" % i)) for i in range(4)]
    elif t == "INSERT":
        d["name"], d["insert"] = e.dxf.name, vec(e.dxf.insert)
        d["scale"] = [e.dxf.xscale, e.dxf.yscale, e.dxf.zscale]
        d["rotation"] = e.dxf.rotation
        d["extrusion"] = vec(e.dxf.extrusion)
    return d


def same(a, b, path, out):
    if isinstance(b, float) or isinstance(a, float):
        if not isinstance(a, (int, float)) or abs(float(a) - float(b)) > 1e-6 * max(1.0, abs(float(b))):
            out.append("%s: read %r, expected %r" % (path, a, b))
    elif isinstance(b, dict):
        if not isinstance(a, dict):
            out.append("%s: read %r, expected %r" % (path, a, b))
            return
        for k in a:
            if k not in b:
                out.append("%s.%s read but not expected" % (path, k))
        for k in b:
            if k not in a:
                out.append("%s.%s missing" % (path, k))
            else:
                same(a[k], b[k], path + "." + k, out)
    elif isinstance(b, list):
        if not isinstance(a, list) or len(a) != len(b):
            out.append("%s: read %r, expected %r" % (path, a, b))
            return
        for i, (x, y) in enumerate(zip(a, b)):
            same(x, y, "%s[%d]" % (path, i), out)
    elif a != b:
        out.append("%s: read %r, expected %r" % (path, a, b))


def main():
    path, expected_path = sys.argv[1], sys.argv[2]
    problems = []
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    for err in auditor.errors:
        problems.append("audit error: %s" % (err.message,))
    _, rec = recover.readfile(path)
    for fix in rec.fixes:
        problems.append("recover fix: %s" % (fix.message,))
    for err in rec.errors:
        problems.append("recover error: %s" % (err.message,))
    if expected_path == "audit-only":
        if len(doc.modelspace()) == 0:
            problems.append("ezdxf reads no model-space entity")
        for p in problems:
            print(p)
        return 1 if problems else 0
    got = {
        "version": doc.dxfversion,
        "layers": {l.dxf.name: l.dxf.color for l in doc.layers},
        "linetypes": {lt.dxf.name: [float(t.value) for t in lt.pattern_tags.tags if t.code == 49]
                      if hasattr(lt, "pattern_tags") else [] for lt in doc.linetypes},
        "modelspace": [entity(e) for e in doc.modelspace()],
        "blocks": {b.name: [entity(e) for e in b] for b in doc.blocks
                   if not b.name.startswith("*")},
    }
    if expected_path == "-":
        print(json.dumps(got, indent=1))
        return 1
    with open(expected_path) as f:
        expected = json.load(f)
    same(got, expected, "dxf", problems)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
