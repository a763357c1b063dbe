# ZELTA link: keeps the ZELTA collection of this Blender in step with a running ZELTA through a shared folder.
# ZELTA writes "to_blender.json" and its buffer, this add-on writes "to_zelta.json" and its buffer; each side
# acknowledges what it took in its own acknowledgement file. Positions are metres, Z up, relative to the link
# origin that ZELTA sends.

bl_info = {
    "name": "ZELTA link",
    "author": "ZELTA",
    "version": (1, 0, 0),
    "blender": (3, 6, 0),
    "location": "View3D > Sidebar > ZELTA",
    "description": "Meshes (and a thinned point cloud) to and from a running ZELTA",
    "category": "Import-Export",
}

import hashlib
import json
import math
import os
import struct
import time
import uuid

import bpy
from bpy.props import BoolProperty, StringProperty

try:
    import numpy as np
except ImportError:  # the module still loads; exchanging meshes needs numpy
    np = None

FORMAT = "zelta-link"
VERSION = 1
COLL = "ZELTA"
CLOUD_KEY = "cloud"
SESSION = uuid.uuid4().hex[:12]

_state = {
    "running": False,
    "seen": None,
    "seen_mtime": 0.0,
    "seq": 0,
    "hash": {},
    "dirty": 0.0,
    "last_beat": 0.0,
    "status": "off",
    "zelta_ack": None,
}


# ---------------------------------------------------------------- the folder and its files

def default_dir():
    """ZELTA's default link folder: its per-user folder's BlenderLink."""
    base = os.environ.get("LOCALAPPDATA") or os.environ.get("XDG_DATA_HOME")
    if not base:
        base = os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(base, "ZELTA", "BlenderLink")


def link_dir():
    try:
        prefs = bpy.context.preferences.addons[__name__].preferences
        folder = prefs.folder.strip()
    except (AttributeError, KeyError):
        folder = ""
    if folder:
        return bpy.path.abspath(folder)
    return default_dir()


def _make_dir(folder):
    os.makedirs(folder, mode=0o700, exist_ok=True)


def _atomic_write(path, data):
    """The bytes go to path + ".tmp", which then replaces path: a reader never sees half a file."""
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)


def _frombuf(buf, pair, dtype, width):
    """The block a range pair [offset, count] names: count elements of width values of dtype."""
    if np is None:
        raise RuntimeError("numpy is not available")
    offset, count = int(pair[0]), int(pair[1])
    if count <= 0:
        return np.zeros((0, width) if width > 1 else 0, dtype=dtype)
    arr = np.frombuffer(buf, dtype=dtype, count=count * width, offset=offset)
    return arr.reshape(count, width) if width > 1 else arr


def _append_block(parts, size, data):
    """Appends the bytes and zero bytes up to a multiple of 4; the block's offset."""
    offset = size[0]
    pad = (-len(data)) % 4
    parts.append(data)
    if pad:
        parts.append(b"\0" * pad)
    size[0] += len(data) + pad
    return offset


def read_manifest(path):
    """The manifest as a dict, or None when it is missing, unreadable or not a JSON object."""
    try:
        with open(path, "rb") as f:
            value = json.loads(f.read().decode("utf-8"))
    except (OSError, ValueError):
        return None
    return value if isinstance(value, dict) else None


def _clean_old_buffers(folder, keep):
    now = time.time()
    for name in os.listdir(folder):
        if name.startswith("to_zelta_") and name.endswith(".bin") and name != keep:
            path = os.path.join(folder, name)
            try:
                if now - os.path.getmtime(path) > 30.0:
                    os.remove(path)
            except OSError:
                pass


def write_ack():
    """blender_ack.json: what was taken last, and the heartbeat. Never raises."""
    try:
        folder = link_dir()
        _make_dir(folder)
        seen = _state["seen"]
        ack = {
            "format": FORMAT,
            "session": SESSION,
            "seq": seen[1] if seen else 0,
            "of": seen[0] if seen else "",
            "time": time.time(),
            "pid": os.getpid(),
            "blender": bpy.app.version_string,
        }
        _atomic_write(os.path.join(folder, "blender_ack.json"), json.dumps(ack).encode("utf-8"))
        _state["last_beat"] = time.time()
    except Exception as e:  # the heartbeat must not stop the timer
        print("ZELTA link: acknowledgement not written (%s)" % e)


# ---------------------------------------------------------------- meshes

def build_mesh(name, verts, sizes, corners, edges):
    mesh = bpy.data.meshes.new(name)
    mesh.vertices.add(len(verts))
    if len(verts):
        mesh.vertices.foreach_set("co", np.asarray(verts, dtype=np.float32).ravel())
    if len(edges):
        mesh.edges.add(len(edges))
        mesh.edges.foreach_set("vertices", np.asarray(edges, dtype=np.int32).ravel())
    if len(sizes):
        sizes = np.asarray(sizes, dtype=np.int32)
        starts = np.zeros(len(sizes), dtype=np.int32)
        if len(sizes) > 1:
            starts[1:] = np.cumsum(sizes)[:-1]
        mesh.loops.add(len(corners))
        mesh.loops.foreach_set("vertex_index", np.asarray(corners, dtype=np.int32))
        mesh.polygons.add(len(sizes))
        mesh.polygons.foreach_set("loop_start", starts)
        if bpy.app.version < (4, 0, 0):
            mesh.polygons.foreach_set("loop_total", sizes)
    mesh.update(calc_edges=True)
    mesh.validate(clean_customdata=False)
    return mesh


def mesh_arrays(mesh):
    """Vertices, face sizes, corners and loose edges of a mesh, as numpy arrays."""
    nv, nf, nl = len(mesh.vertices), len(mesh.polygons), len(mesh.loops)
    verts = np.zeros(nv * 3, dtype=np.float32)
    mesh.vertices.foreach_get("co", verts)
    sizes = np.zeros(nf, dtype=np.int32)
    mesh.polygons.foreach_get("loop_total", sizes)
    corners = np.zeros(nl, dtype=np.int32)
    mesh.loops.foreach_get("vertex_index", corners)
    ne = len(mesh.edges)
    edge_verts = np.zeros(ne * 2, dtype=np.int32).reshape(ne, 2)
    if ne:
        flat = np.zeros(ne * 2, dtype=np.int32)
        mesh.edges.foreach_get("vertices", flat)
        edge_verts = flat.reshape(ne, 2)
    used = np.zeros(ne, dtype=bool)
    if nl and ne:
        loop_edges = np.zeros(nl, dtype=np.int32)
        mesh.loops.foreach_get("edge_index", loop_edges)
        used[loop_edges] = True
    loose = edge_verts[~used] if ne else edge_verts
    return verts.reshape(nv, 3), sizes, corners, loose.astype(np.int32)


def evaluated_arrays(obj):
    depsgraph = bpy.context.evaluated_depsgraph_get()
    evaluated = obj.evaluated_get(depsgraph)
    mesh = evaluated.to_mesh()
    try:
        return mesh_arrays(mesh)
    finally:
        evaluated.to_mesh_clear()


def placement(obj):
    """loc, rot (degrees, XYZ) and scale of the object's world matrix."""
    loc, quat, scale = obj.matrix_world.decompose()
    rot = quat.to_euler("XYZ")
    return list(loc), [math.degrees(a) for a in rot], list(scale)


def obj_hash(verts, sizes, corners, edges, matrix_rows, material_name):
    """SHA-1 of the four arrays, the world matrix row by row to 6 decimals, and the active material's name."""
    h = hashlib.sha1()
    for arr, dtype in ((verts, np.float32), (sizes, np.int32), (corners, np.int32), (edges, np.int32)):
        h.update(np.ascontiguousarray(arr, dtype=dtype).tobytes())
    values = [round(float(v), 6) for row in matrix_rows for v in row]
    h.update(struct.pack("<16d", *values))
    h.update((material_name or "").encode("utf-8"))
    return h.hexdigest()


def _object_hash(obj, arrays):
    mat = obj.active_material
    rows = [list(row) for row in obj.matrix_world]
    return obj_hash(arrays[0], arrays[1], arrays[2], arrays[3], rows, mat.name if mat else "")


# ---------------------------------------------------------------- Blender data

def layer_material(name, rgba):
    mat = bpy.data.materials.get(name)
    if mat is None:
        mat = bpy.data.materials.new(name)
        mat["zelta_layer"] = True
    if rgba is not None and len(rgba) == 4:
        wanted = [round(float(c), 4) for c in rgba]
        if [round(c, 4) for c in mat.diffuse_color] != wanted:
            mat.diffuse_color = wanted
            if not mat.use_nodes:
                mat.use_nodes = True
            node = mat.node_tree.nodes.get("Principled BSDF")
            if node is not None:
                node.inputs["Base Color"].default_value = wanted
                node.inputs["Alpha"].default_value = wanted[3]
    return mat


def link_collection():
    coll = bpy.data.collections.get(COLL)
    if coll is None:
        coll = bpy.data.collections.new(COLL)
    scene = bpy.context.scene
    if coll.name not in scene.collection.children:
        scene.collection.children.link(coll)
    return coll


def _all_objects(coll):
    out = list(coll.objects)
    for child in coll.children:
        out.extend(_all_objects(child))
    return out


def find_key(coll, key):
    for obj in _all_objects(coll):
        if obj.get("zelta_key") == key:
            return obj
    return None


def make_active(coll):
    layer = bpy.context.view_layer

    def walk(lc):
        if lc.collection == coll:
            return lc
        for child in lc.children:
            found = walk(child)
            if found:
                return found
        return None

    found = walk(layer.layer_collection)
    if found:
        layer.active_layer_collection = found


def unlinked_selection():
    coll = bpy.data.collections.get(COLL)
    inside = set(_all_objects(coll)) if coll else set()
    return [o for o in bpy.context.selected_objects if o.type == "MESH" and o not in inside]


def cloud_material():
    mat = bpy.data.materials.get("ZELTA cloud")
    if mat is None:
        mat = bpy.data.materials.new("ZELTA cloud")
        mat.use_nodes = True
        nodes = mat.node_tree.nodes
        attr = nodes.new("ShaderNodeAttribute")
        attr.attribute_name = "Col"
        bsdf = nodes.get("Principled BSDF")
        if bsdf is not None:
            mat.node_tree.links.new(attr.outputs["Color"], bsdf.inputs["Base Color"])
    return mat


def cloud_points_modifier(obj, radius):
    group = bpy.data.node_groups.get("ZELTA points")
    if group is None:
        group = bpy.data.node_groups.new("ZELTA points", "GeometryNodeTree")
        if hasattr(group, "interface"):
            group.interface.new_socket("Geometry", in_out="INPUT", socket_type="NodeSocketGeometry")
            group.interface.new_socket("Geometry", in_out="OUTPUT", socket_type="NodeSocketGeometry")
        else:
            group.inputs.new("NodeSocketGeometry", "Geometry")
            group.outputs.new("NodeSocketGeometry", "Geometry")
        nodes = group.nodes
        gin = nodes.new("NodeGroupInput")
        gout = nodes.new("NodeGroupOutput")
        m2p = nodes.new("GeometryNodeMeshToPoints")
        m2p.name = "m2p"
        setmat = nodes.new("GeometryNodeSetMaterial")
        setmat.inputs["Material"].default_value = cloud_material()
        group.links.new(gin.outputs[0], m2p.inputs["Mesh"])
        group.links.new(m2p.outputs["Points"], setmat.inputs["Geometry"])
        group.links.new(setmat.outputs["Geometry"], gout.inputs[0])
    group.nodes["m2p"].inputs["Radius"].default_value = radius
    mod = obj.modifiers.get("ZELTA points")
    if mod is None:
        mod = obj.modifiers.new("ZELTA points", "NODES")
    mod.node_group = group


def receive_cloud(coll, buf, record):
    pts = _frombuf(buf, record.get("p", [0, 0]), np.float32, 3)
    cols = _frombuf(buf, record.get("c", [0, 0]), np.uint8, 3)
    mesh = bpy.data.meshes.new("ZELTA cloud")
    mesh.vertices.add(len(pts))
    if len(pts):
        mesh.vertices.foreach_set("co", pts.ravel())
    if len(cols) == len(pts) and len(pts):
        try:
            attr = mesh.color_attributes.new("Col", "BYTE_COLOR", "POINT")
            rgba = np.ones((len(pts), 4), dtype=np.float32)
            rgba[:, :3] = cols.astype(np.float32) / 255.0
            if hasattr(attr.data[0], "color_srgb"):
                attr.data.foreach_set("color_srgb", rgba.ravel())
            else:
                attr.data.foreach_set("color", rgba.ravel())
        except Exception as e:
            print("ZELTA link: cloud colours not set (%s)" % e)
    mesh.update()
    obj = find_key(coll, CLOUD_KEY)
    if obj is None:
        obj = bpy.data.objects.new("ZELTA cloud", mesh)
        obj["zelta_key"] = CLOUD_KEY
        obj["zelta_readonly"] = True
        coll.objects.link(obj)
    else:
        old = obj.data
        obj.data = mesh
        if old.users == 0:
            bpy.data.meshes.remove(old)
    obj.hide_select = True
    try:
        cloud_points_modifier(obj, float(record.get("radius", 0.01)))
    except Exception as e:
        print("ZELTA link: no point display (%s)" % e)
    return len(pts)


# ---------------------------------------------------------------- receiving

def receive(force=False):
    folder = link_dir()
    path = os.path.join(folder, "to_blender.json")
    if not os.path.exists(path):
        return "nothing from ZELTA yet"
    manifest = read_manifest(path)
    if manifest is None or manifest.get("format") != FORMAT:
        return "not a ZELTA link file"
    pair = (manifest.get("session", ""), manifest.get("seq", 0))
    if not force and pair == _state["seen"]:
        return ""
    mtime = os.path.getmtime(path)
    bin_name = str(manifest.get("bin", ""))
    if not bin_name or os.path.basename(bin_name) != bin_name or bin_name in (".", ".."):
        return "not a ZELTA link file"
    with open(os.path.join(folder, bin_name), "rb") as f:
        buf = f.read()
    scene = bpy.context.scene
    scene["zelta_origin"] = [float(v) for v in manifest.get("origin", [0.0, 0.0, 0.0])][:3]
    coll = link_collection()
    for layer in manifest.get("layers", []):
        layer_material(layer.get("name", "0"), layer.get("rgba"))

    made = updated = removed = kept = 0
    for rec in manifest.get("objects", []):
        key = rec.get("key", "")
        if not key:
            continue
        verts = _frombuf(buf, rec.get("v", [0, 0]), np.float32, 3)
        sizes = _frombuf(buf, rec.get("fs", [0, 0]), np.int32, 1)
        corners = _frombuf(buf, rec.get("fl", [0, 0]), np.int32, 1)
        edges = _frombuf(buf, rec.get("e", [0, 0]), np.int32, 2)
        obj = find_key(coll, key)
        if obj is not None and obj.get("zelta_applied"):
            kept += 1
            continue
        name = rec.get("name") or key
        mesh = build_mesh(name, verts, sizes, corners, edges)
        if obj is None:
            obj = bpy.data.objects.new(name, mesh)
            obj["zelta_key"] = key
            coll.objects.link(obj)
            made += 1
        else:
            old = obj.data
            obj.data = mesh
            if old is not None and old.users == 0:
                bpy.data.meshes.remove(old)
            if obj.name != name:
                obj.name = name
            updated += 1
        obj["zelta_seen"] = True
        obj["zelta_readonly"] = bool(rec.get("readonly", False))
        obj.parent = None
        obj.rotation_mode = "XYZ"
        obj.location = rec.get("loc", [0.0, 0.0, 0.0])
        obj.rotation_euler = [math.radians(a) for a in rec.get("rot", [0.0, 0.0, 0.0])]
        obj.scale = rec.get("scale", [1.0, 1.0, 1.0])
        mat = layer_material(rec.get("layer") or "0", rec.get("rgba"))
        if len(mesh.materials):
            mesh.materials[0] = mat
        else:
            mesh.materials.append(mat)
        bpy.context.view_layer.update()
        _state["hash"][key] = _object_hash(obj, mesh_arrays(obj.data))

    if "keys" in manifest:
        keys = set(manifest["keys"])
        for obj in _all_objects(coll):
            key = obj.get("zelta_key")
            if key and key not in keys and key != CLOUD_KEY and obj.get("zelta_seen"):
                _state["hash"].pop(key, None)
                bpy.data.objects.remove(obj, do_unlink=True)
                removed += 1
    cloud = 0
    if "cloud" in manifest:
        cloud = receive_cloud(coll, buf, manifest["cloud"])

    _state["seen"] = pair
    _state["seen_mtime"] = mtime
    write_ack()
    text = "from ZELTA #%d: %d new, %d updated" % (pair[1], made, updated)
    if removed:
        text += ", %d removed" % removed
    if kept:
        text += ", %d kept (sent with modifiers applied)" % kept
    if "cloud" in manifest:
        text += ", cloud %d points" % cloud
    return text


# ---------------------------------------------------------------- sending

def linked_objects():
    coll = bpy.data.collections.get(COLL)
    if coll is None:
        return []
    return [o for o in _all_objects(coll)
            if o.type == "MESH" and o.get("zelta_key") != CLOUD_KEY and not o.get("zelta_readonly")]


def send(objects=None, only_changed=True):
    folder = link_dir()
    _make_dir(folder)
    try:
        applied = bpy.context.preferences.addons[__name__].preferences.send_applied
    except (AttributeError, KeyError):
        applied = False
    if objects is None:
        objects = linked_objects()
    coll = link_collection()
    scene = bpy.context.scene
    origin = list(scene.get("zelta_origin", [0.0, 0.0, 0.0]))
    parts, size, records = [], [0], []
    for obj in objects:
        if obj.type != "MESH" or obj.get("zelta_readonly"):
            continue
        if obj.name not in coll.all_objects:
            coll.objects.link(obj)
        if not obj.get("zelta_key"):
            obj["zelta_key"] = "b" + uuid.uuid4().hex[:12]
        key = obj["zelta_key"]
        with_mods = applied and len(obj.modifiers) > 0
        if with_mods:
            arrays = evaluated_arrays(obj)
        else:
            if obj.mode == "EDIT":
                obj.update_from_editmode()
            arrays = mesh_arrays(obj.data)
        digest = _object_hash(obj, arrays)
        if only_changed and _state["hash"].get(key) == digest:
            continue
        if with_mods:
            obj["zelta_applied"] = True
        elif "zelta_applied" in obj:
            del obj["zelta_applied"]
        verts, sizes, corners, edges = arrays
        loc, rot, scale = placement(obj)
        rec = {
            "key": key,
            "name": obj.name,
            "layer": obj.active_material.name if obj.active_material else "",
            "loc": loc,
            "rot": rot,
            "scale": scale,
            "v": [_append_block(parts, size, np.ascontiguousarray(verts, dtype="<f4").tobytes()), len(verts)],
            "fs": [_append_block(parts, size, np.ascontiguousarray(sizes, dtype="<i4").tobytes()), len(sizes)],
            "fl": [_append_block(parts, size, np.ascontiguousarray(corners, dtype="<i4").tobytes()), len(corners)],
            "e": [_append_block(parts, size, np.ascontiguousarray(edges, dtype="<i4").tobytes()), len(edges)],
        }
        if obj.active_material:
            rec["rgba"] = [float(c) for c in obj.active_material.diffuse_color]
        records.append(rec)
        _state["hash"][key] = digest
    if not records:
        return "nothing changed"
    _state["seq"] += 1
    bin_name = "to_zelta_%s_%d.bin" % (SESSION, _state["seq"])
    _atomic_write(os.path.join(folder, bin_name), b"".join(parts))
    manifest = {
        "format": FORMAT,
        "version": VERSION,
        "from": "blender",
        "session": SESSION,
        "seq": _state["seq"],
        "origin": origin,
        "bin": bin_name,
        "objects": records,
        "blender": bpy.app.version_string,
    }
    _atomic_write(os.path.join(folder, "to_zelta.json"), json.dumps(manifest).encode("utf-8"))
    _clean_old_buffers(folder, bin_name)
    return "to ZELTA #%d: %d object(s)" % (_state["seq"], len(records))


# ---------------------------------------------------------------- running

def _on_depsgraph(scene, depsgraph):
    if not _state["running"] or not getattr(scene, "zelta_auto_send", False):
        return
    coll = bpy.data.collections.get(COLL)
    if coll is None:
        return
    inside = set(_all_objects(coll))
    for update in depsgraph.updates:
        target = update.id
        if isinstance(target, bpy.types.Object):
            obj = bpy.data.objects.get(target.name)
            if (obj is not None and obj in inside and obj.type == "MESH" and not obj.get("zelta_readonly")
                    and (update.is_updated_geometry or update.is_updated_transform)):
                _state["dirty"] = time.time()
                return
        elif isinstance(target, bpy.types.Mesh) and update.is_updated_geometry:
            _state["dirty"] = time.time()
            return


def _redraw():
    for window in bpy.context.window_manager.windows:
        for area in window.screen.areas:
            if area.type == "VIEW_3D":
                area.tag_redraw()


def _tick():
    if not _state["running"]:
        return None
    try:
        scene = bpy.context.scene
        folder = link_dir()
        path = os.path.join(folder, "to_blender.json")
        if scene.zelta_auto_receive and os.path.exists(path) and os.path.getmtime(path) != _state["seen_mtime"]:
            result = receive()
            if result:
                _state["status"] = result
                _state["dirty"] = 0.0
        if scene.zelta_auto_send and _state["dirty"] and time.time() - _state["dirty"] > 1.0:
            active = bpy.context.active_object
            if not (active is not None and active.mode == "EDIT"):
                _state["dirty"] = 0.0
                result = send()
                if result != "nothing changed":
                    _state["status"] = result
        if time.time() - _state["last_beat"] > 5.0:
            write_ack()
        ack = read_manifest(os.path.join(folder, "zelta_ack.json"))
        if ack is not None:
            _state["zelta_ack"] = ack
    except Exception as e:
        _state["status"] = "error: %s" % e
        print("ZELTA link: %s" % e)
    try:
        _redraw()
    except Exception:
        pass
    return 0.5


def start():
    if _state["running"]:
        return
    folder = link_dir()
    _make_dir(folder)
    path = os.path.join(folder, "to_blender.json")
    waiting = read_manifest(path)
    if waiting is not None:
        _state["seen"] = (waiting.get("session", ""), waiting.get("seq", 0))
        _state["seen_mtime"] = os.path.getmtime(path)
    _state["running"] = True
    _state["status"] = "on: " + folder
    try:
        make_active(link_collection())
    except Exception as e:
        print("ZELTA link: the ZELTA collection not made active (%s)" % e)
    if _on_depsgraph not in bpy.app.handlers.depsgraph_update_post:
        bpy.app.handlers.depsgraph_update_post.append(_on_depsgraph)
    if not bpy.app.timers.is_registered(_tick):
        bpy.app.timers.register(_tick, first_interval=0.2, persistent=True)
    write_ack()


def stop():
    _state["running"] = False
    _state["status"] = "off"
    if _on_depsgraph in bpy.app.handlers.depsgraph_update_post:
        bpy.app.handlers.depsgraph_update_post.remove(_on_depsgraph)
    if bpy.app.timers.is_registered(_tick):
        bpy.app.timers.unregister(_tick)


def _autostart():
    try:
        prefs = bpy.context.preferences.addons[__name__].preferences
        if prefs.auto_start:
            start()
    except Exception as e:
        print("ZELTA link: not started (%s)" % e)
    return None


# ---------------------------------------------------------------- user interface

class ZELTA_OT_start(bpy.types.Operator):
    bl_idname = "zelta.link_start"
    bl_label = "Start the link"
    bl_description = "Watch the link folder: take ZELTA's pushes, send your edits"

    def execute(self, context):
        start()
        return {"FINISHED"}


class ZELTA_OT_stop(bpy.types.Operator):
    bl_idname = "zelta.link_stop"
    bl_label = "Stop the link"

    def execute(self, context):
        stop()
        return {"FINISHED"}


class ZELTA_OT_receive(bpy.types.Operator):
    bl_idname = "zelta.receive"
    bl_label = "Receive from ZELTA"
    bl_description = "Take ZELTA's last push now (again, if already taken)"

    def execute(self, context):
        try:
            result = receive(force=True)
        except Exception as e:
            self.report({"ERROR"}, "ZELTA link: %s" % e)
            return {"CANCELLED"}
        _state["status"] = result or "nothing new"
        self.report({"INFO"}, _state["status"])
        return {"FINISHED"}


# Blender reads properties from class annotations; they are made here so the annotations stay plain names.
_SEND_SELECTED = BoolProperty(name="Selected only", default=False)
_SEND_EVERYTHING = BoolProperty(name="Everything (not only what changed)", default=False)
_PREF_FOLDER = StringProperty(name="Link folder", subtype="DIR_PATH", default="",
                              description="Empty: ZELTA's default (its per-user folder's BlenderLink)")
_PREF_AUTO_START = BoolProperty(name="Start the link when Blender starts", default=True)
_PREF_SEND_APPLIED = BoolProperty(name="Send with modifiers applied", default=False,
                                  description="ZELTA gets what you see; such an object is then not replaced by "
                                              "ZELTA's edits")


class ZELTA_OT_send(bpy.types.Operator):
    bl_idname = "zelta.send"
    bl_label = "Send to ZELTA"
    bl_description = "Send the linked objects (and the selected meshes: they join the ZELTA collection)"

    selected: _SEND_SELECTED
    everything: _SEND_EVERYTHING

    def execute(self, context):
        if self.selected:
            objects = [o for o in context.selected_objects if o.type == "MESH"]
            if not objects:
                self.report({"WARNING"}, "Select a mesh")
                return {"CANCELLED"}
        else:
            objects = linked_objects() + unlinked_selection()
        try:
            result = send(objects, only_changed=not self.everything)
        except Exception as e:
            self.report({"ERROR"}, "ZELTA link: %s" % e)
            return {"CANCELLED"}
        _state["status"] = result
        self.report({"INFO"}, result)
        return {"FINISHED"}


class ZELTA_PT_panel(bpy.types.Panel):
    bl_label = "ZELTA link"
    bl_space_type = "VIEW_3D"
    bl_region_type = "UI"
    bl_category = "ZELTA"

    def draw(self, context):
        layout = self.layout
        if _state["running"]:
            layout.operator("zelta.link_stop", icon="PAUSE")
        else:
            layout.operator("zelta.link_start", icon="PLAY")
        layout.prop(context.scene, "zelta_auto_receive")
        layout.prop(context.scene, "zelta_auto_send")
        row = layout.row()
        row.operator("zelta.receive", icon="IMPORT")
        row.operator("zelta.send", icon="EXPORT").selected = False
        layout.operator("zelta.send", text="Send the selected meshes", icon="EXPORT").selected = True
        box = layout.box()
        box.label(text=_state["status"])
        ack = _state["zelta_ack"]
        if ack:
            age = time.time() - float(ack.get("time", 0))
            text = "ZELTA: took #%s" % ack.get("seq", 0)
            if age < 3600:
                text += " (%.0f s ago)" % age
            box.label(text=text)
            if age > 15:
                box.label(text="ZELTA is not answering", icon="ERROR")
        box.label(text="Folder: " + link_dir())
        outside = unlinked_selection()
        if outside:
            warn = layout.box()
            warn.label(text="Not in the ZELTA collection, not sent:", icon="ERROR")
            names = ", ".join(o.name for o in outside[:3]) + (" ..." if len(outside) > 3 else "")
            warn.label(text=names)
            warn.label(text="Send the selected meshes (or move them to ZELTA)")


class ZELTA_Prefs(bpy.types.AddonPreferences):
    bl_idname = __name__

    folder: _PREF_FOLDER
    auto_start: _PREF_AUTO_START
    send_applied: _PREF_SEND_APPLIED

    def draw(self, context):
        self.layout.prop(self, "folder")
        self.layout.prop(self, "auto_start")
        self.layout.prop(self, "send_applied")


_classes = (ZELTA_OT_start, ZELTA_OT_stop, ZELTA_OT_receive, ZELTA_OT_send, ZELTA_PT_panel, ZELTA_Prefs)


def register():
    for cls in _classes:
        bpy.utils.register_class(cls)
    bpy.types.Scene.zelta_auto_receive = BoolProperty(
        name="Take ZELTA's pushes", default=True, description="Update the ZELTA collection when ZELTA sends")
    bpy.types.Scene.zelta_auto_send = BoolProperty(
        name="Send my edits", default=True,
        description="A second after an edit to a linked object (on leaving Edit mode), send it to ZELTA")
    bpy.app.timers.register(_autostart, first_interval=1.0)


def unregister():
    stop()
    for cls in reversed(_classes):
        bpy.utils.unregister_class(cls)
    del bpy.types.Scene.zelta_auto_receive
    del bpy.types.Scene.zelta_auto_send
