# Prints whether GDAL reads a written .prj as the same coordinate system as the source's: prj_same.py FILE.prj
# SOURCE, where SOURCE is "las:PATH" (the WKT record 2112 of that LAS file) or "epsg:H[+V]" (a horizontal
# system and, after a plus, a vertical one). Exits with 77 without GDAL's bindings.
import struct
import sys

try:
    from osgeo import osr
except ImportError:
    sys.exit(77)


def las_wkt(path):
    data = open(path, "rb").read()
    header_size = struct.unpack_from("<H", data, 94)[0]
    records = struct.unpack_from("<I", data, 100)[0]
    at = header_size
    for _ in range(records):
        user = data[at + 2:at + 18].rstrip(b"\0")
        record, length = struct.unpack_from("<HH", data, at + 18)
        if user == b"LASF_Projection" and record == 2112:
            return data[at + 54:at + 54 + length].rstrip(b"\0").decode()
        at += 54 + length
    raise SystemExit("no WKT record in " + path)


def source_system(spec):
    kind, _, value = spec.partition(":")
    srs = osr.SpatialReference()
    if kind == "las":
        srs.SetFromUserInput(las_wkt(value))
        return srs
    codes = [int(c) for c in value.split("+")]
    if len(codes) == 1:
        srs.ImportFromEPSG(codes[0])
        return srs
    horizontal, vertical = osr.SpatialReference(), osr.SpatialReference()
    horizontal.ImportFromEPSG(codes[0])
    vertical.ImportFromEPSG(codes[1])
    srs.SetCompoundCS(horizontal.GetName() + " + " + vertical.GetName(), horizontal, vertical)
    return srs


written = osr.SpatialReference()
if written.SetFromUserInput(open(sys.argv[1]).read()) != 0:
    raise SystemExit("GDAL cannot read " + sys.argv[1])
print("same" if written.IsSame(source_system(sys.argv[2])) else "different: " + written.ExportToWkt())
