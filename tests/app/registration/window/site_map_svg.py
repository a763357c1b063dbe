# Reads a site map SVG with the standard XML parser and prints what it draws as JSON: every station's name,
# mark, reason and plan place (its circle's pixel place through the plan frame the root states), every link's
# two stations and stroke, and the arrow's word.
import json
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
root = ET.parse(sys.argv[1]).getroot()
ox, oy = float(root.get("data-origin-x")), float(root.get("data-origin-y"))
mpp = float(root.get("data-metres-per-pixel"))
stations = []
for g in root.iter(SVG + "g"):
    if g.get("class") != "station":
        continue
    c = g.find(SVG + "circle")
    stations.append({"name": g.get("data-name"), "mark": g.get("data-mark"), "reason": g.get("data-reason"),
                     "x": ox + float(c.get("cx")) * mpp, "y": oy - float(c.get("cy")) * mpp})
links = [{"a": l.get("data-a"), "b": l.get("data-b"), "stroke": l.get("stroke")}
         for l in root.iter(SVG + "line") if l.get("class") == "link"]
arrow = [t.text for t in root.iter(SVG + "text") if t.get("class") == "arrow"]
print(json.dumps({"stations": stations, "links": links, "arrow": arrow[0] if arrow else ""}))
