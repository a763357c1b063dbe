"""Audits a profile sheet DXF with ezdxf and prints its entity counts per layer and type as JSON
({"errors": N, "counts": {"LAYER/TYPE": n}, "layers": {"NAME": [r, g, b]}})."""
import json
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
counts = {}
for e in doc.modelspace():
    key = e.dxf.layer + "/" + e.dxftype()
    counts[key] = counts.get(key, 0) + 1
layers = {layer.dxf.name: layer.rgb for layer in doc.layers if layer.rgb is not None}
print(json.dumps({"errors": len(auditor.errors), "counts": counts, "layers": layers}))
