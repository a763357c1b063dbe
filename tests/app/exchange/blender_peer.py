#!/usr/bin/env python3
"""Blender's side of the link folder, for the tests: it reads what the program pushes and pushes objects back,
following only the folder protocol (file names, write order, manifests, buffers, acknowledgements).

    blender_peer.py check FOLDER             checks to_blender.json and its buffer; prints a JSON summary
    blender_peer.py ack FOLDER SESSION AGE   writes blender_ack.json, its time AGE seconds ago
    blender_peer.py push FOLDER SPEC         writes a push from the JSON spec (objects in their own frames)
"""
import json
import math
import os
import struct
import sys

PREFIX = '{"format":"zelta-link","version":1,"from":"zelta","session":'


def fail(text):
    print(json.dumps({"error": text}))
    sys.exit(0)


def block(buf, pair, size, name):
    if not (isinstance(pair, list) and len(pair) == 2 and all(isinstance(v, int) and v >= 0 for v in pair)):
        fail("%s is not a range pair: %r" % (name, pair))
    offset, count = pair
    if offset % 4:
        fail("%s starts at %d, not a multiple of 4" % (name, offset))
    if offset + count * size > len(buf):
        fail("%s runs past the buffer" % name)
    return buf[offset:offset + count * size], count


def rotation(deg):
    rx, ry, rz = (math.radians(a) for a in deg)
    cx, sx, cy, sy, cz, sz = math.cos(rx), math.sin(rx), math.cos(ry), math.sin(ry), math.cos(rz), math.sin(rz)
    mx = [[1, 0, 0], [0, cx, -sx], [0, sx, cx]]
    my = [[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]]
    mz = [[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]]

    def mul(a, b):
        return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]

    return mul(mz, mul(my, mx))


def world(origin, loc, rot, scale, v):
    r = rotation(rot)
    s = [scale[i] * v[i] for i in range(3)]
    return [origin[i] + loc[i] + sum(r[i][k] * s[k] for k in range(3)) for i in range(3)]


def check(folder):
    path = os.path.join(folder, "to_blender.json")
    text = open(path, "rb").read().decode("utf-8")
    if not text.startswith(PREFIX):
        fail("the manifest does not begin as the protocol says")
    m = json.loads(text)
    name = m["bin"]
    if os.path.basename(name) != name:
        fail("bin is not a plain name")
    buf = open(os.path.join(folder, name), "rb").read()
    origin = m["origin"]
    out = {"session": m["session"], "seq": m["seq"], "full": m["full"], "keys": m["keys"], "origin": origin,
           "layers": [l["name"] for l in m["layers"]], "objects": [], "bytes": len(buf)}
    for o in m["objects"]:
        vb, nv = block(buf, o["v"], 12, "v")
        fb, nf = block(buf, o["fs"], 4, "fs")
        lb, nl = block(buf, o["fl"], 4, "fl")
        eb, ne = block(buf, o["e"], 8, "e")
        verts = [struct.unpack_from("<3f", vb, 12 * i) for i in range(nv)]
        sizes = struct.unpack("<%di" % nf, fb)
        corners = struct.unpack("<%di" % nl, lb)
        edges = [struct.unpack_from("<2i", eb, 8 * i) for i in range(ne)]
        if sum(sizes) != nl:
            fail("face sizes do not add up to the corners")
        if any(c < 0 or c >= nv for c in corners) or any(a < 0 or a >= nv or b < 0 or b >= nv for a, b in edges):
            fail("an index runs past the vertices")
        out["objects"].append({
            "key": o["key"], "name": o["name"], "layer": o["layer"], "readonly": o.get("readonly", False),
            "rgba": o["rgba"], "loc": o["loc"], "rot": o["rot"], "scale": o["scale"],
            "faces": list(sizes), "edges": ne,
            "world": [world(origin, o["loc"], o["rot"], o["scale"], v) for v in verts]})
    if "cloud" in m:
        c = m["cloud"]
        pb, np_ = block(buf, c["p"], 12, "p")
        cb, nc = block(buf, c["c"], 3, "c")
        if np_ != nc:
            fail("cloud points and colours differ in count")
        points = [struct.unpack_from("<3f", pb, 12 * i) for i in range(np_)]
        out["cloud"] = {"count": np_, "first": [origin[i] + points[0][i] for i in range(3)] if points else None,
                        "radius": text[text.index('"radius":') + 9:].split("}")[0],
                        "colour_end_pad": (c["c"][0] + 3 * nc) % 4}
    print(json.dumps(out))


def ack(folder, session, age):
    import time
    data = {"seq": 0, "of": "", "time": time.time() - float(age), "pid": 4242, "blender": "4.2.0",
            "format": "zelta-link", "session": session}
    write(os.path.join(folder, "blender_ack.json"), json.dumps(data, indent=1).encode("utf-8"))
    print("{}")


def write(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def push(folder, spec_path):
    spec = json.load(open(spec_path))
    session, seq = spec.get("session", "peer00000001"), spec["seq"]
    parts, size, records = [], 0, []

    def add(data):
        nonlocal size
        offset = size
        pad = (-len(data)) % 4
        parts.append(data + b"\0" * pad)
        size += len(data) + pad
        return offset

    for o in spec["objects"]:
        verts = o.get("verts", [])
        faces = o.get("faces", [])
        edges = o.get("edges", [])
        rec = {k: o[k] for k in ("key", "name", "layer", "loc", "rot", "scale", "rgba") if k in o}
        rec["v"] = [add(b"".join(struct.pack("<3f", *v) for v in verts)), len(verts)]
        sizes = [len(f) for f in faces]
        rec["fs"] = [add(struct.pack("<%di" % len(sizes), *sizes)), len(sizes)]
        flat = [c for f in faces for c in f]
        rec["fl"] = [add(struct.pack("<%di" % len(flat), *flat)), len(flat)]
        rec["e"] = [add(b"".join(struct.pack("<2i", *e) for e in edges)), len(edges)]
        rec.update(o.get("override", {}))
        records.append(rec)
    name = spec.get("bin", "to_zelta_%s_%d.bin" % (session, seq))
    if spec.get("write_buffer", True):
        write(os.path.join(folder, name), b"".join(parts))
    manifest = {"objects": records, "bin": name, "seq": seq, "session": session, "from": "blender",
                "origin": spec.get("origin", [0, 0, 0]), "blender": "4.2.0", "version": 1,
                "format": spec.get("format", "zelta-link")}
    write(os.path.join(folder, "to_zelta.json"), json.dumps(manifest, indent=2).encode("utf-8"))
    print(json.dumps({"bin": name}))


if __name__ == "__main__":
    command, folder = sys.argv[1], sys.argv[2]
    if command == "check":
        check(folder)
    elif command == "ack":
        ack(folder, sys.argv[3], sys.argv[4])
    elif command == "push":
        push(folder, sys.argv[3])
