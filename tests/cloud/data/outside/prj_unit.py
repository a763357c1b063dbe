# Prints the linear unit GDAL reads from a written .prj and the EPSG code it claims for its projected system
# ("none" when it claims none): prj_unit.py FILE.prj. Exits with 77 without GDAL's bindings.
import sys

try:
    from osgeo import osr
except ImportError:
    sys.exit(77)

written = osr.SpatialReference()
if written.SetFromUserInput(open(sys.argv[1]).read()) != 0:
    raise SystemExit("GDAL cannot read " + sys.argv[1])
code = written.GetAuthorityCode("PROJCS")
print("%s %.10f %s" % (written.GetLinearUnitsName(), written.GetLinearUnits(), code or "none"))
