"""Writes the drawings the DXF import is checked with, one per DXF version: ends that meet within 0.5 mm and
ends 2 mm apart, a block inserted twice, a spline, a circle and an arc, a hatch (a kind the reader leaves
out) and, from R2000 on, records on a layer whose name is longer than 31 characters.
Usage: dxf_import_samples.py OUTDIR"""
import os
import sys

import ezdxf

LONG = "SURVEY_CONTROL_AND_BENCHMARKS_NORTH_SITE"


def build(version):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    modern = version != "R12"
    # Within 0.5 mm: one point; 2 mm apart: two.
    msp.add_line((0, 0, 0), (10, 0, 0), dxfattribs={"layer": "NEAR"})
    msp.add_line((10.0004, 0, 0), (10, 5, 0), dxfattribs={"layer": "NEAR"})
    msp.add_line((20, 0, 0), (30, 0, 0), dxfattribs={"layer": "APART"})
    msp.add_line((30.002, 0, 0), (30, 5, 0), dxfattribs={"layer": "APART"})
    msp.add_circle((50, 0, 0), 2)
    msp.add_arc((60, 0, 0), 2, 0, 90)
    tree = doc.blocks.new("TREE")
    tree.add_line((0, 0, 0), (1, 0, 0))
    tree.add_line((1, 0, 0), (1, 1, 0))
    msp.add_blockref("TREE", (100, 0, 0), dxfattribs={"layer": "TREES"})
    msp.add_blockref("TREE", (110, 0, 0), dxfattribs={"layer": "TREES", "rotation": 90})
    if modern:
        # Five fit points; the first lies on the end of a line, the last on nothing.
        msp.add_line((70, -5, 0), (70, 0, 0), dxfattribs={"layer": "CURVES"})
        msp.add_spline([(70, 0, 0), (72, 2, 0), (74, 0, 0), (76, 2, 0), (78, 0, 0)], dxfattribs={"layer": "CURVES"})
        msp.add_hatch().paths.add_polyline_path([(80, 0), (81, 0), (81, 1)])
        msp.add_line((0, 20, 0), (5, 20, 0), dxfattribs={"layer": LONG})
        msp.add_circle((10, 20, 0), 1, dxfattribs={"layer": LONG})
        msp.add_lwpolyline([(20, 20), (25, 20), (25, 25)], dxfattribs={"layer": LONG})
    return doc


def main():
    out = sys.argv[1]
    for version in ("R12", "R2000", "R2018"):
        build(version).saveas(os.path.join(out, "import_%s.dxf" % version))


if __name__ == "__main__":
    main()
