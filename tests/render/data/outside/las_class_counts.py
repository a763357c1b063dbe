# Prints the 256 class counts of a LAS file's points (the low five bits for point formats 0-5), read with numpy.
import struct
import sys

try:
    import numpy as np
except ImportError:
    sys.exit(77)

data = open(sys.argv[1], "rb").read()
offset = struct.unpack_from("<I", data, 96)[0]
fmt = data[104] & 0x3F
length = struct.unpack_from("<H", data, 105)[0]
count = struct.unpack_from("<I", data, 107)[0]
if count == 0 and data[25] >= 4:
    count = struct.unpack_from("<Q", data, 247)[0]
records = np.frombuffer(data, dtype=np.uint8, count=count * length, offset=offset).reshape(count, length)
classes = records[:, 15] & 31 if fmt <= 5 else records[:, 16]
print(" ".join(str(int(v)) for v in np.bincount(classes, minlength=256)))
