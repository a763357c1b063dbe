# Standard input: the cell side, then "x y" lower corners of occupied square cells, one a line. Prints the area of
# the outlines of shapely's union of the squares, holes filled: the sum over the pieces not below the noise
# threshold of 3 cells.
import sys

try:
    from shapely.geometry import Polygon, box
    from shapely.ops import unary_union
except ImportError:
    sys.exit(77)

values = sys.stdin.read().split()
s = float(values[0])
cells = [box(float(values[i]), float(values[i + 1]), float(values[i]) + s, float(values[i + 1]) + s)
         for i in range(1, len(values), 2)]
union = unary_union(cells)
pieces = getattr(union, "geoms", [union])
areas = [Polygon(p.exterior).area for p in pieces]
print("%.9f" % sum(a for a in areas if a >= 3 * s * s))
