#!/usr/bin/env python3
"""The points of a LAS file (point formats 0-3, 6-8) as a binary little-endian PLY of float x, y, z and 8-bit
red, green, blue, for a peer that reads PLY and not LAS. Positions are moved by the header's minimum so that
float keeps them to the millimetre; colours are the top bytes of the 16-bit LAS ones (grey when the format has
none).

    bench/las_to_ply.py IN.las OUT.ply
"""
import struct
import sys

# Byte offset of the red field in each point format's record; None: no colour.
COLOUR_AT = {0: None, 1: None, 2: 20, 3: 28, 6: None, 7: 30, 8: 30}


def main(source, target):
    with open(source, "rb") as f:
        header = f.read(375)
        if header[:4] != b"LASF":
            sys.exit(f"{source}: not a LAS file")
        data_at = struct.unpack_from("<I", header, 96)[0]
        fmt = header[104] & 0x3F
        size = struct.unpack_from("<H", header, 105)[0]
        count = struct.unpack_from("<I", header, 107)[0]
        if count == 0 and header[25] >= 4:
            count = struct.unpack_from("<Q", header, 247)[0]
        scale = struct.unpack_from("<3d", header, 131)
        offset = struct.unpack_from("<3d", header, 155)
        low = struct.unpack_from("<d", header, 187)[0], struct.unpack_from("<d", header, 203)[0], \
            struct.unpack_from("<d", header, 219)[0]
        if fmt not in COLOUR_AT:
            sys.exit(f"{source}: point format {fmt} is not read here")
        colour = COLOUR_AT[fmt]
        f.seek(data_at)
        with open(target, "wb") as out:
            out.write((f"ply\nformat binary_little_endian 1.0\nelement vertex {count}\n"
                       "property float x\nproperty float y\nproperty float z\n"
                       "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n").encode())
            xyz = struct.Struct("<3i")
            rgb = struct.Struct("<3H")
            vertex = struct.Struct("<3f3B")
            left = count
            while left:
                n = min(left, 1 << 16)
                block = f.read(n * size)
                if len(block) < n * size:
                    sys.exit(f"{source}: the file ends before its last point")
                parts = []
                for at in range(0, n * size, size):
                    x, y, z = xyz.unpack_from(block, at)
                    r, g, b = rgb.unpack_from(block, at + colour) if colour is not None else (32768, 32768, 32768)
                    parts.append(vertex.pack(x * scale[0] + offset[0] - low[0], y * scale[1] + offset[1] - low[1],
                                             z * scale[2] + offset[2] - low[2], r >> 8, g >> 8, b >> 8))
                out.write(b"".join(parts))
                left -= n


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
