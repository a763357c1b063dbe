"""Re-reads a LandXML file with xml.etree and prints, per surface, its points (id, northing, easting,
elevation as written), faces and break lines as JSON."""
import json
import sys
import xml.etree.ElementTree as ET

NS = {"l": "http://www.landxml.org/schema/LandXML-1.2"}
root = ET.parse(sys.argv[1]).getroot()
out = {"project": None, "surfaces": []}
project = root.find("l:Project", NS)
if project is not None:
    out["project"] = project.get("name")
for surface in root.findall("l:Surfaces/l:Surface", NS):
    points = [[int(p.get("id"))] + p.text.split() for p in surface.findall("l:Definition/l:Pnts/l:P", NS)]
    faces = [[int(v) for v in f.text.split()] for f in surface.findall("l:Definition/l:Faces/l:F", NS)]
    breaklines = [b.text.split() for b in surface.findall("l:SourceData/l:Breaklines/l:Breakline/l:PntList3D", NS)]
    out["surfaces"].append({"name": surface.get("name"), "points": points, "faces": faces, "breaklines": breaklines})
print(json.dumps(out))
