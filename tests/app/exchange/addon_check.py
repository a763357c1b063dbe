#!/usr/bin/env python3
"""Loads the installed add-on under stand-ins for Blender's modules and checks its pure helpers against the files
the program wrote into the link folder. Prints "ok" or raises.

    addon_check.py ADDON_FILE LINK_FOLDER
"""
import importlib.util
import json
import os
import struct
import sys
import types


def stub_blender():
    bpy = types.ModuleType("bpy")
    bpy.app = types.SimpleNamespace(version=(4, 2, 0), version_string="4.2.0", handlers=types.SimpleNamespace(
        depsgraph_update_post=[]), timers=types.SimpleNamespace(register=lambda *a, **k: None,
                                                                 is_registered=lambda f: False))
    bpy.path = types.SimpleNamespace(abspath=lambda p: p)
    bpy.context = types.SimpleNamespace(preferences=types.SimpleNamespace(addons={}))

    class Base:
        pass

    bpy.types = types.SimpleNamespace(Operator=Base, Panel=Base, AddonPreferences=Base, Object=Base, Mesh=Base)
    props = types.ModuleType("bpy.props")
    props.BoolProperty = lambda **k: ("bool", k)
    props.StringProperty = lambda **k: ("string", k)
    bpy.props = props
    sys.modules["bpy"] = bpy
    sys.modules["bpy.props"] = props


def main(addon_path, folder):
    stub_blender()
    os.environ["LOCALAPPDATA"] = os.path.dirname(os.path.dirname(folder))
    spec = importlib.util.spec_from_file_location("zelta_link", addon_path)
    addon = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(addon)
    import numpy as np

    # Both sides meet in the same folder when neither is told one.
    assert addon.link_dir() == folder, (addon.link_dir(), folder)
    assert len(addon.SESSION) == 12 and all(c in "0123456789abcdef" for c in addon.SESSION)

    # The program's push, read as the add-on reads it.
    manifest = addon.read_manifest(os.path.join(folder, "to_blender.json"))
    assert manifest["format"] == addon.FORMAT and manifest["from"] == "zelta"
    buf = open(os.path.join(folder, manifest["bin"]), "rb").read()
    rec = manifest["objects"][0]
    verts = addon._frombuf(buf, rec["v"], np.float32, 3)
    sizes = addon._frombuf(buf, rec["fs"], np.int32, 1)
    corners = addon._frombuf(buf, rec["fl"], np.int32, 1)
    edges = addon._frombuf(buf, rec["e"], np.int32, 2)
    assert verts.shape == (rec["v"][1], 3) and int(sizes.sum()) == len(corners), (verts.shape, sizes, corners)
    assert edges.shape == (0, 2) or edges.shape[1] == 2
    first = struct.unpack_from("<3f", buf, rec["v"][0])
    assert tuple(float(v) for v in verts[0]) == first
    assert addon.read_manifest(os.path.join(folder, "missing.json")) is None
    with open(os.path.join(folder, "broken.json"), "w") as f:
        f.write("[1, 2")
    assert addon.read_manifest(os.path.join(folder, "broken.json")) is None

    # The atomic write leaves no temporary file and replaces the target whole.
    target = os.path.join(folder, "atomic.bin")
    addon._atomic_write(target, b"first")
    addon._atomic_write(target, b"second")
    assert open(target, "rb").read() == b"second" and not os.path.exists(target + ".tmp")

    # Blocks start at multiples of 4; colours of 5 points take 15 bytes and 1 zero byte.
    parts, size = [], [0]
    a = addon._append_block(parts, size, b"\1" * 15)
    b = addon._append_block(parts, size, b"\2" * 8)
    data = b"".join(parts)
    assert (a, b, len(data)) == (0, 16, 24) and data[15:16] == b"\0"

    # The acknowledgement, as the program reads it.
    addon._state["seen"] = (manifest["session"], manifest["seq"])
    addon.write_ack()
    ack = json.load(open(os.path.join(folder, "blender_ack.json")))
    assert ack["format"] == "zelta-link" and ack["session"] == addon.SESSION
    assert ack["seq"] == manifest["seq"] and ack["of"] == manifest["session"] and ack["blender"] == "4.2.0"
    assert isinstance(ack["time"], float) and ack["pid"] == os.getpid()

    # The hash follows the arrays, the placement and the material.
    rows = [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]
    h1 = addon.obj_hash(verts, sizes, corners, edges, rows, "Walls")
    assert h1 == addon.obj_hash(verts.copy(), sizes, corners, edges, rows, "Walls")
    assert h1 != addon.obj_hash(verts, sizes, corners, edges, rows, "Roof")
    moved = [r[:] for r in rows]
    moved[0][3] = 1.0
    assert h1 != addon.obj_hash(verts, sizes, corners, edges, moved, "Walls")
    assert len(h1) == 40
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
