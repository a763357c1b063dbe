"""Audits a contours DXF with ezdxf and prints as JSON: the DXF version, the audit's error count, per layer the
number of 3D polylines, their elevations (the z of their first vertex) and the texts with their rotations, and
the colour of each layer of the LAYER table."""
import json
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
layers = {}
for e in doc.modelspace():
    row = layers.setdefault(e.dxf.layer, {"polylines3d": 0, "other": 0, "z": [], "texts": []})
    if e.dxftype() == "POLYLINE" and e.is_3d_polyline:
        row["polylines3d"] += 1
        row["z"].append(list(e.vertices)[0].dxf.location.z)
    elif e.dxftype() == "TEXT":
        row["texts"].append([e.dxf.text, e.dxf.rotation])
    else:
        row["other"] += 1
colours = {layer.dxf.name: layer.color for layer in doc.layers}
print(json.dumps({"version": doc.dxfversion, "errors": len(auditor.errors), "layers": layers, "colours": colours}))
