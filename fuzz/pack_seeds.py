#!/usr/bin/env python3
"""Writes seed inputs for zelt_pack_fuzz (see the input form in pack_fuzz.cpp) into the given folder."""
import os
import struct
import sys
import zlib

DATA_START = 8192


def string(s):
    return struct.pack('<I', len(s)) + s


def ref_inline(b):
    return b'\x01' + string(b)


def ref_plain(off, size):
    return b'\x00' + struct.pack('<QQ', off, size)


def ref_chunked(off, size, raw):
    return b'\x02' + struct.pack('<QQBQ', off, size, 1, raw)


def chunked_raw(content, width):
    """A chunked stored file whose chunks keep their raw bytes (method 0)."""
    size = 262144 - 262144 % width
    chunks = [content[i:i + size] for i in range(0, len(content), size)]
    table = struct.pack('<II', width, len(chunks))
    for c in chunks:
        table += struct.pack('<IIB', len(c), len(c), 0)
    table += struct.pack('<I', zlib.crc32(table))
    return b''.join(chunks) + table + b'ZZC1' + struct.pack('<IQ', len(table), len(content))


def seed(clouds):
    body = b''
    doc = b'{"project":"seed"}'
    entries = []
    base = DATA_START + 4  # the body begins with the table length

    def put(b):
        nonlocal body
        off = base + len(body)
        body += b
        return off

    doc_ref = ref_plain(put(doc), len(doc))
    for name, files in clouds:
        e = string(name) + struct.pack('<QQQ', 1, 1, 100) + struct.pack('<9d', *([0.0] * 9))
        e += struct.pack('<I', 1) + struct.pack('<d', float('nan')) + string(b'') + string(b'/src')
        e += struct.pack('<I', len(files))
        for fname, kind, content in files:
            if kind == 'inline':
                r = ref_inline(content)
            elif kind == 'plain':
                r = ref_plain(put(content), len(content))
            else:
                stored = chunked_raw(content, kind)
                r = ref_chunked(put(stored), len(stored), len(content))
            e += string(fname) + r
        entries.append(e)
    toc = b'ZLPKTOC1' + struct.pack('<IQQ', 2, 1, 7) + doc_ref + ref_plain(0, 0) + struct.pack('<Q', 0)
    toc += struct.pack('<I', len(entries)) + b''.join(entries) + struct.pack('<I', 0)
    toc += struct.pack('<I', zlib.crc32(toc))
    return bytes([4]) + struct.pack('<I', len(toc)) + body + toc


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    pts = bytes((i * 37) & 0xFF for i in range(16 * 300 + 8))
    seeds = {
        'one_cloud': [(b'scan', [(b'points.bin', 16, pts), (b'class.bin', 1, bytes(1000)),
                                 (b'grid.txt', 'inline', b'ZELTGRID1\n'), (b'edits.bin', 'plain', bytes(300))])],
        'two_clouds': [(b'a', [(b'hierarchy.bin', 40, bytes(range(200)) * 2)]), (b'b', [])],
        'empty': [],
    }
    for name, clouds in seeds.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(seed(clouds))


if __name__ == '__main__':
    main()
