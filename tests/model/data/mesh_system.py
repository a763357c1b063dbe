# Prints as JSON the coordinate system a mesh file names beside its origin, read without the program's code:
# {"summary": the OBJ or PLY comment or the glTF asset's extras, "wkt": its WKT, "stl": the text of an STL's
# header, "same": whether GDAL reads the WKT as the system of the EPSG code given (null without GDAL)}.
# Usage: mesh_system.py FILE EPSG
import json
import struct
import sys

path, epsg = sys.argv[1], int(sys.argv[2])
data = open(path, "rb").read()
out = {"summary": None, "wkt": None, "stl": None, "same": None}
if path.endswith(".obj"):
    for line in data.decode().splitlines():
        if line.startswith("# COORDINATE SYSTEM WKT: "):
            out["wkt"] = line[len("# COORDINATE SYSTEM WKT: "):]
        elif line.startswith("# COORDINATE SYSTEM: "):
            out["summary"] = line[len("# COORDINATE SYSTEM: "):]
elif path.endswith(".ply"):
    header = data[:data.index(b"end_header\n")].decode()
    for line in header.splitlines():
        if line.startswith("comment coordinate system wkt "):
            out["wkt"] = line[len("comment coordinate system wkt "):]
        elif line.startswith("comment coordinate system "):
            out["summary"] = line[len("comment coordinate system "):]
elif path.endswith(".stl"):
    out["stl"] = data[:80].rstrip(b"\0").decode()
elif path.endswith(".glb"):
    length = struct.unpack_from("<I", data, 12)[0]
    extras = json.loads(data[20:20 + length])["asset"].get("extras", {})
    system = extras.get("ZELTA_coordinateSystem")
    if system:
        out["summary"] = "%s|%s|%s|%s" % (system["name"], system.get("epsg"), system["unit"], system.get("verticalUnit"))
        out["wkt"] = system["wkt"]
if out["wkt"]:
    try:
        from osgeo import osr
        written, source = osr.SpatialReference(), osr.SpatialReference()
        source.ImportFromEPSG(epsg)
        out["same"] = written.SetFromUserInput(out["wkt"]) == 0 and bool(written.IsSame(source))
    except ImportError:
        pass
print(json.dumps(out))
