# Prints whether GDAL reads the WKT on standard input as the system EPSG:CODE, and the metres in its linear
# unit as GDAL reads it: epsg_same.py CODE. Exits with 77 without GDAL's bindings.
import sys

try:
    from osgeo import osr
except ImportError:
    sys.exit(77)

read = osr.SpatialReference()
if read.SetFromUserInput(sys.stdin.read()) != 0:
    raise SystemExit("GDAL cannot read the WKT")
known = osr.SpatialReference()
known.ImportFromEPSG(int(sys.argv[1]))
same = "same" if read.IsSame(known) else "different: " + read.ExportToWkt()
print(same, repr(read.GetLinearUnits()))
