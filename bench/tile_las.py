#!/usr/bin/env python3
"""A real LAS tile repeated side by side until the file holds COUNT points: the tiles sit in rows next to each
other on the source's own grid (whole steps of its scale), its records and variable-length records unchanged
besides the moved X and Y, the last tile cut short; the header's count, return counts and bounds are those of the
result. A cloud with the source's attributes, density and terrain at the size of a big survey.

    bench/tile_las.py IN.las OUT.las COUNT
"""
import math
import struct
import sys

import numpy


def main(source, target, count):
    with open(source, "rb") as f:
        data = f.read()
    if data[:4] != b"LASF" or data[25] > 3:
        sys.exit(f"{source}: not a LAS 1.0-1.3 file")
    header_size = struct.unpack_from("<H", data, 94)[0]
    data_at = struct.unpack_from("<I", data, 96)[0]
    fmt = data[104] & 0x3F
    size = struct.unpack_from("<H", data, 105)[0]
    points = struct.unpack_from("<I", data, 107)[0]
    scale = struct.unpack_from("<3d", data, 131)
    offset = struct.unpack_from("<3d", data, 155)
    records = numpy.frombuffer(data, dtype=numpy.uint8, count=points * size, offset=data_at).reshape(points, size)
    xyz = records[:, :12].copy().view("<i4").reshape(points, 3)
    low, high = xyz.min(axis=0), xyz.max(axis=0)
    step = high - low + 1
    columns = math.ceil(math.sqrt(math.ceil(count / points)))
    tiles = math.ceil(count / points)
    out_low, out_high = [None, None, None], [None, None, None]
    returns = numpy.zeros(5, dtype=numpy.uint64)
    with open(target, "wb") as out:
        out.write(b"\0" * data_at)
        written = 0
        for t in range(tiles):
            n = min(points, count - written)
            tile = records[:n].copy()
            moved = xyz[:n].copy()
            moved[:, 0] += (t % columns) * step[0]
            moved[:, 1] += (t // columns) * step[1]
            tile[:, :12] = moved.view(numpy.uint8).reshape(n, 12)
            out.write(tile.tobytes())
            a, b = moved.min(axis=0), moved.max(axis=0)
            for i in range(3):
                out_low[i] = a[i] if out_low[i] is None else min(out_low[i], a[i])
                out_high[i] = b[i] if out_high[i] is None else max(out_high[i], b[i])
            number = (tile[:, 14] & (0x07 if fmt < 6 else 0x0F)).astype(numpy.int64)
            returns += numpy.bincount(number, minlength=16)[1:6].astype(numpy.uint64)
            written += n
        head = bytearray(data[:data_at])
        struct.pack_into("<I", head, 107, written)
        struct.pack_into("<5I", head, 111, *(int(r) for r in returns))
        for i, (at_high, at_low) in enumerate(((179, 187), (195, 203), (211, 219))):
            struct.pack_into("<d", head, at_high, out_high[i] * scale[i] + offset[i])
            struct.pack_into("<d", head, at_low, out_low[i] * scale[i] + offset[i])
        assert header_size <= data_at
        out.seek(0)
        out.write(head)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
