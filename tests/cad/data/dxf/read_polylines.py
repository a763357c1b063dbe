"""Prints the 3D polylines of a DXF's model space as ezdxf reads them, one per line:
LAYER closed|open x,y,z x,y,z ...   then the layer table as  layer NAME COLOUR.
Usage: read_polylines.py FILE.dxf   (exit 1 when the audit finds errors)"""
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
for err in auditor.errors:
    print("audit error: %s" % (err.message,))
for e in doc.modelspace():
    if e.dxftype() != "POLYLINE":
        print("other entity: %s" % e.dxftype())
        continue
    kind = "3d" if e.is_3d_polyline else "2d"
    verts = " ".join("%.3f,%.3f,%.3f" % tuple(v.dxf.location) for v in e.vertices)
    print("%s %s %s %s" % (e.dxf.layer, kind, "closed" if e.is_closed else "open", verts))
for layer in doc.layers:
    print("layer %s %d" % (layer.dxf.name, layer.dxf.color))
sys.exit(1 if auditor.errors else 0)
