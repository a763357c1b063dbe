"""Writes sample DXF files with ezdxf (R12, R2000, R2018) and, beside each, ezdxf's own flattening of the model
space (block insertions exploded, attributes and paper space left out) as JSON: curves as point lists, texts
with their anchor, points, and the count of what the importer cannot read, by kind.
Usage: make_samples.py OUTDIR"""
import json
import math
import os
import sys

import ezdxf
from ezdxf import path as ezpath
from ezdxf.enums import TextEntityAlignment
from ezdxf.tools.text import plain_mtext


def build(version):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    modern = version != "R12"
    msp.add_line((0, 0, 0), (10, 5, 1), dxfattribs={"layer": "WALLS", "linetype": "DASHED"})
    # A square with one bulge (a half circle) and a two-vertex donut outline.
    if modern:
        msp.add_lwpolyline([(20, 0, 0), (24, 0, 1), (24, 4, 0), (20, 4, 0)], format="xyb", close=True)
        msp.add_lwpolyline([(30, 0, 1), (32, 0, 1)], format="xyb", close=True)
        msp.add_lwpolyline([(40, 0, -0.5), (43, 1, 0), (44, 3, 0)], format="xyb")
    else:
        p = msp.add_polyline2d([(20, 0), (24, 0), (24, 4), (20, 4)], close=True)
        p.vertices[1].dxf.bulge = 1
        d = msp.add_polyline2d([(30, 0), (32, 0)], close=True)
        d.vertices[0].dxf.bulge = 1
        d.vertices[1].dxf.bulge = 1
        o = msp.add_polyline2d([(40, 0), (43, 1), (44, 3)])
        o.vertices[0].dxf.bulge = -0.5
    msp.add_polyline3d([(0, 10, 0), (3, 12, 2), (6, 10, 4)], dxfattribs={"layer": "3D"})
    msp.add_circle((5, 20, 2), 3, dxfattribs={"extrusion": (0, 0, -1)})
    msp.add_circle((15, 20, 0), 1.5, dxfattribs={"extrusion": (0.6, 0, 0.8)})
    msp.add_arc((25, 20, 0), 2, 350, 10)
    msp.add_arc((35, 20, 0), 2, 30, 240, dxfattribs={"extrusion": (0, 0, -1)})
    msp.add_point((1, 2, 3), dxfattribs={"layer": "PTS"})
    if modern:
        msp.add_open_spline([(0, 30, 0), (2, 33, 0), (5, 33, 1), (7, 30, 0)], degree=3)
        msp.add_ellipse((20, 30, 0), major_axis=(3, 1, 0), ratio=0.5, start_param=0.3, end_param=4.0)
        msp.add_mtext("{\\fArial|b1;Two}\\Plines \\S1/2; a\\~b \\Lnote\\l: a; b", dxfattribs={"insert": (0, 40, 0), "char_height": 0.5})
    for i, align in enumerate([TextEntityAlignment.LEFT, TextEntityAlignment.MIDDLE_CENTER,
                               TextEntityAlignment.TOP_RIGHT, TextEntityAlignment.ALIGNED, TextEntityAlignment.FIT]):
        t = msp.add_text("T%d" % i, dxfattribs={"height": 0.4, "rotation": 30 * i})
        if align in (TextEntityAlignment.ALIGNED, TextEntityAlignment.FIT):
            t.set_placement((i * 5, 50), (i * 5 + 3, 51), align=align)
        else:
            t.set_placement((i * 5, 50), align=align)
    # Kinds the importer does not read: counted, never drawn.
    msp.add_solid([(70, 0), (71, 0), (70, 1)])
    msp.add_3dface([(70, 2, 0), (71, 2, 0), (70, 3, 1)])
    msp.add_linear_dim(base=(70, 6), p1=(70, 4), p2=(73, 4)).render()
    msp.add_polyface().append_face([(75, 0, 0), (76, 0, 0), (76, 1, 0)])
    msp.add_polymesh((2, 2))
    if modern:
        msp.add_hatch().paths.add_polyline_path([(80, 0), (81, 0), (81, 1)])
    # Nested blocks with attributes: DOOR (a circle, a line, an attribute definition, a face) inside FRAME.
    door = doc.blocks.new("DOOR", base_point=(1, 0, 0))
    door.add_circle((1, 1, 0), 0.5)
    door.add_line((0, 0, 0), (2, 0, 0), dxfattribs={"layer": "0"})
    door.add_attdef("TAG", (0, -1), dxfattribs={"height": 0.2})
    door.add_3dface([(0, 0, 0), (1, 0, 0), (0, 1, 1)])
    frame = doc.blocks.new("FRAME")
    frame.add_line((0, 0, 0), (0, 3, 0))
    frame.add_solid([(0, 0), (1, 0), (0, 1)])
    frame.add_blockref("DOOR", (2, 0, 0), dxfattribs={"xscale": 2, "yscale": 2, "zscale": 2, "rotation": 45})
    ref = msp.add_blockref("FRAME", (50, 50, 0), dxfattribs={"rotation": 90, "layer": "BLOCKS"})
    ref.add_attrib("TAG", "D-1", (50, 49))
    inner = msp.add_blockref("DOOR", (60, 50, 0), dxfattribs={"xscale": 1, "yscale": 3})
    inner.add_attrib("TAG", "D-2", (60, 49))
    # Paper space: a title frame that must stay out of the model.
    psp = doc.layout("Layout1")
    psp.add_line((0, 0), (420, 297))
    psp.add_text("TITLE", dxfattribs={"height": 5})
    return doc


READ = {"LINE", "POINT", "CIRCLE", "ARC", "LWPOLYLINE", "POLYLINE", "SPLINE", "TEXT", "MTEXT", "ELLIPSE", "XLINE",
        "RAY", "LEADER", "INSERT"}


def truth(doc):
    curves, texts, points, skipped = [], [], [], {}

    def skip(kind, n=1):
        if n:
            skipped[kind] = skipped.get(kind, 0) + n

    def visit(e):
        t = e.dxftype()
        if t == "POLYLINE" and e.is_poly_face_mesh:
            skip("POLYLINE polyface mesh")
        elif t == "POLYLINE" and e.is_polygon_mesh:
            skip("POLYLINE polygon mesh")
        elif t not in READ:
            skip(t)
        elif t == "INSERT":
            skip("ATTRIB", len(e.attribs))
            for v in e.virtual_entities():
                visit(v)
        elif t == "LINE":
            curves.append({"kind": t, "points": [list(e.dxf.start), list(e.dxf.end)]})
        elif t in ("CIRCLE", "ARC", "ELLIPSE", "SPLINE", "LWPOLYLINE", "POLYLINE"):
            p = ezpath.make_path(e)
            curves.append({"kind": t, "points": [list(v) for v in p.flattening(0.0001, segments=64)]})
        elif t == "POINT":
            points.append(list(e.dxf.location))
        elif t == "TEXT":
            align, p1, p2 = e.get_placement()
            anchor = p1 if align in (TextEntityAlignment.LEFT, TextEntityAlignment.ALIGNED,
                                     TextEntityAlignment.FIT) or p2 is None else p2
            texts.append({"text": e.dxf.text, "anchor": list(e.ocs().to_wcs(anchor))})
        elif t == "MTEXT":
            # ezdxf 0.18's MText.plain_text stops at a non-breaking space; its text module reads the codes right
            texts.append({"text": plain_mtext(e.text, split=False), "anchor": list(e.dxf.insert)})

    for e in doc.modelspace():
        visit(e)
    skip("paper space", len(doc.layouts.active_layout()))
    return {"curves": curves, "texts": texts, "points": points, "skipped": skipped}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for version in ("R12", "R2000", "R2018"):
        doc = build(version)
        name = os.path.join(out, "sample_%s" % version)
        doc.saveas(name + ".dxf")
        with open(name + ".json", "w") as f:
            json.dump(truth(ezdxf.readfile(name + ".dxf")), f)


if __name__ == "__main__":
    main()
