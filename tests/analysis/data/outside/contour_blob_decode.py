"""Decodes a contour blob on its own: the text from standard input is Base64-decoded, decompressed by the zstd
program (`zstd -d`) and its record read with struct (header, 9-byte line table, millimetre differences). Prints
{"origin": [x, y, z], "lines": [[count, level, flags], ...], "points": [[x, y], ...]} in metres."""
import base64
import json
import struct
import subprocess
import sys

packed = base64.b64decode(sys.stdin.read().strip())
record = subprocess.run(["zstd", "-d", "-c", "-q"], input=packed, stdout=subprocess.PIPE, check=True).stdout
assert record[:4] == b"ZCL1", record[:4]
count = struct.unpack_from("<I", record, 4)[0]
origin = list(struct.unpack_from("<3d", record, 8))
lines, at = [], 32
for _ in range(count):
    n, level, flags = struct.unpack_from("<IfB", record, at)
    lines.append([n, level, flags])
    at += 9
points, x, y = [], 0, 0
for _ in range(sum(l[0] for l in lines)):
    dx, dy = struct.unpack_from("<ii", record, at)
    at += 8
    x, y = x + dx, y + dy
    points.append([x / 1000.0, y / 1000.0])
assert at == len(record), "nothing follows the points"
print(json.dumps({"origin": origin, "lines": lines, "points": points}))
