"""Reference polyline offsets by ezdxf for the OFFSET cross-check.

Reads one case per line from standard input: the closed flag (0 or 1), the offset (ezdxf's sign: positive
to the left of the path) and the vertices as x y pairs. Writes per case the offset vertices as x y pairs
with 17 significant digits. Exits with 3 when ezdxf is not installed.
"""
import sys

try:
    from ezdxf.math import offset_vertices_2d
except ImportError:
    sys.exit(3)

for line in sys.stdin:
    values = line.split()
    if not values:
        continue
    closed = values[0] == "1"
    offset = float(values[1])
    coords = [float(v) for v in values[2:]]
    vertices = list(zip(coords[0::2], coords[1::2]))
    result = offset_vertices_2d(vertices, offset, closed=closed)
    print(" ".join("%.17g %.17g" % (p.x, p.y) for p in result))
