// Taking Blender's pushes into the drawing: every record read and checked first, then one edit of the drawing
// with one undo step; what came from Blender is stamped as exchanged, so it is not sent back.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "app/app.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/document/document.h"
#include "app/exchange/blender_files.h"
#include "app/exchange/mesh_exchange.h"
#include "app/meshes/runner.h"
#include "core/parallel.h"
#include "core/text_numbers.h"
#include "core/texts_in_turn.h"
#include "model/mesh_geom.h"
#include "platform/utf8_path.h"
#include "platform/json_file.h"
#include "scene/drawing.h"
#include "scene/id_index.h"
#include "scene/object_batch.h"
#include "scene/object_frame.h"
#include "scene/object_members.h"

namespace zelt {

namespace {

glm::dvec3 triple(const JsonValue& v, double fallback)
{
    return {v.at(std::uint64_t(0)).number(fallback), v.at(std::uint64_t(1)).number(fallback),
            v.at(std::uint64_t(2)).number(fallback)};
}

template <typename T>
T readAt(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::string cutBytes(const std::string& text, std::size_t n) { return text.size() > n ? text.substr(0, n) : text; }

// Removes what belongs directly to the objects: their entities, their points and those the entities use, and
// the faces that stand wholly on those points. All objects in one pass over the drawing and the faces.
void clearObjectsGeometry(draw::Drawing& drawing, std::vector<Face>& faces, const draw::IdIndex& objectIds)
{
    if (objectIds.size() == 0) return;
    // The points that go are marked by the store position of the record their id finds (ids of no point aside),
    // so a push that updates a hundred thousand objects costs walks over the stores, not a set of every point.
    constexpr std::uint32_t kNone = draw::FlatLookup<draw::DrawPoint>::kNone;
    const draw::FlatLookup<draw::DrawPoint> pointAt(drawing.points, drawing.pointIndex, drawing.nextId);
    std::vector<char> pointGoes(drawing.points.size(), 0);
    std::unordered_set<std::uint32_t> missingGoes;
    const auto mark = [&](std::uint32_t id) {
        const std::uint32_t at = pointAt.position(id);
        if (at != kNone) pointGoes[at] = 1;
        else missingGoes.insert(id);
    };
    const auto goes = [&](std::uint32_t id) {
        const std::uint32_t at = pointAt.position(id);
        return at != kNone ? pointGoes[at] != 0 : missingGoes.count(id) != 0;
    };
    // Records of one object mostly follow each other: one set lookup per run.
    std::uint32_t lastOwner = 0;
    bool lastOwnerGoes = false;
    const auto ownerGoes = [&](std::uint32_t ob) {
        if (ob == 0) return false;
        if (ob != lastOwner) lastOwner = ob, lastOwnerGoes = objectIds.contains(ob);
        return lastOwnerGoes;
    };
    std::vector<char> entityOfObject(drawing.entities.size(), 0);
    for (std::size_t i = 0; i < drawing.entities.size(); ++i)
        if (const draw::Entity& e = drawing.entities[i]; ownerGoes(e.ob)) {
            entityOfObject[i] = 1;
            for (std::uint32_t id : e.pts) mark(id);
        }
    for (const draw::DrawPoint& p : drawing.points)
        if (ownerGoes(p.ob)) mark(p.id);
    faces.erase(std::remove_if(faces.begin(), faces.end(),
                               [&](const Face& f) {
                                   if (f.cornerPointIds.empty()) return false;
                                   for (std::uint32_t id : f.cornerPointIds)
                                       if (!goes(id)) return false;
                                   return true;
                               }),
                faces.end());
    // The objects' entities go, then every entity on a point that goes, then the points: each store is compacted
    // in the pass that decides what goes (the stores are large records: every further pass costs as much).
    const auto pointMarked = [&](std::uint32_t id) {
        const std::uint32_t at = pointAt.position(id);
        return at != kNone && pointGoes[at] != 0;
    };
    std::size_t kept = 0;
    for (std::size_t i = 0; i < drawing.entities.size(); ++i) {
        draw::Entity& e = drawing.entities[i];
        if (entityOfObject[i] || std::any_of(e.pts.begin(), e.pts.end(), pointMarked)) continue;
        if (kept != i) drawing.entities[kept] = std::move(e);
        ++kept;
    }
    drawing.entities.resize(kept);
    // A record goes when the record its id finds is marked: with every id its own, that is the record itself.
    // Otherwise the lookup reads the store, which is then decided whole before it is compacted.
    std::vector<char> recordGoes;
    if (!pointAt.idsUnique()) {
        recordGoes.resize(drawing.points.size());
        for (std::size_t i = 0; i < drawing.points.size(); ++i) recordGoes[i] = pointMarked(drawing.points[i].id);
    }
    const std::vector<char>& pointRecordGoes = pointAt.idsUnique() ? pointGoes : recordGoes;
    kept = 0;
    for (std::size_t i = 0; i < drawing.points.size(); ++i)
        if (!pointRecordGoes[i]) {
            if (kept != i) drawing.points[kept] = std::move(drawing.points[i]);
            ++kept;
        }
    drawing.points.resize(kept);
    drawing.rebuildIndex();
    drawing.dropUnusedPoints();
}

// One object record of a push into `r` (as made, untouched before); false for a damaged record.
bool readObject(const JsonValue& o, const std::string& buffer, const glm::dvec3& origin, ReceivedObject& r)
{
    r.key = o.get("key").asString();
    if (r.key.empty()) return false;
    r.name = o.get("name").asString();
    r.layer = o.get("layer").asString();
    const JsonValue& rgba = o.get("rgba");
    if (rgba.kind == JsonKind::Array && rgba.size() == 4) {
        for (int c = 0; c < 4; ++c)
            r.rgba[std::size_t(c)] =
                std::uint8_t(std::clamp(std::round(rgba.at(std::uint64_t(c)).number(0) * 255.0), 0.0, 255.0));
        r.hasColour = true;
    }
    r.loc = triple(o.get("loc"), 0) + origin;
    r.rot = triple(o.get("rot"), 0);
    const JsonValue& scale = o.get("scale");
    r.scale = scale.kind == JsonKind::Array && scale.size() == 3 ? triple(scale, 1) : glm::dvec3(1.0);
    for (int c = 0; c < 3; ++c)
        if (!(std::abs(r.scale[c]) >= 1e-9)) r.scale[c] = std::signbit(r.scale[c]) ? -1e-9 : 1e-9;
    const char *v = nullptr, *fs = nullptr, *fl = nullptr, *e = nullptr;
    std::size_t nv = 0, nfs = 0, nfl = 0, ne = 0;
    if (!readRangePair(buffer, o.get("v"), 12, &v, &nv) || !readRangePair(buffer, o.get("fs"), 4, &fs, &nfs) ||
        !readRangePair(buffer, o.get("fl"), 4, &fl, &nfl) || !readRangePair(buffer, o.get("e"), 8, &e, &ne))
        return false;
    draw::Object placement;
    placement.pv = r.loc;
    placement.rt = r.rot;
    placement.sc = r.scale;
    const std::array<double, 16> m = draw::objectMatrix4(placement);
    r.mesh.verts.reserve(nv);
    for (std::size_t k = 0; k < nv; ++k) {
        const double x = readAt<float>(v + k * 12), y = readAt<float>(v + k * 12 + 4), z = readAt<float>(v + k * 12 + 8);
        r.mesh.verts.push_back({m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                                   m[2] * x + m[6] * y + m[10] * z + m[14]});
    }
    const auto valid = [&](std::int32_t index) { return index >= 0 && std::size_t(index) < nv; };
    std::size_t p = 0;
    for (std::size_t f = 0; f < nfs; ++f) {
        const std::int32_t size = readAt<std::int32_t>(fs + f * 4);
        if (size < 3) {
            if (size > 0) p += std::size_t(size);
            continue;
        }
        if (p + std::size_t(size) > nfl) {
            p += std::size_t(size);
            continue;
        }
        std::vector<std::int32_t> corners;
        for (std::int32_t c = 0; c < size; ++c) {
            const std::int32_t index = readAt<std::int32_t>(fl + (p + std::size_t(c)) * 4);
            if (valid(index)) corners.push_back(index);
        }
        if (corners.size() >= 3) r.mesh.faces.push_back(std::move(corners));
        p += std::size_t(size);
    }
    for (std::size_t k = 0; k < ne; ++k) {
        const std::int32_t a = readAt<std::int32_t>(e + k * 8), b = readAt<std::int32_t>(e + k * 8 + 4);
        if (valid(a) && valid(b) && a != b) r.mesh.edges.emplace_back(a, b);
    }
    return true;
}

}  // namespace

bool BlenderLink::readObjects(const JsonValue& objects, const std::string& buffer, std::vector<ReceivedObject>& out) const
{
    // Each record is read into its own place, so a push of many objects is read on several threads (a record
    // costs a microsecond or so: a thread pays from some sixteen thousand records).
    const std::size_t n = objects.size();
    out.resize(n);
    std::atomic<bool> damaged{false};
    parallelFor(n, std::min<std::uint64_t>(parallelWorkerCount(std::uint64_t(n) * 4), n),
                [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
                    for (std::uint64_t i = begin; i < end && !damaged.load(std::memory_order_relaxed); ++i)
                        if (!readObject(objects.at(i), buffer, state.origin, out[i]))
                            damaged.store(true, std::memory_order_relaxed);
                });
    return !damaged.load();
}

bool BlenderLink::receive(const std::string& manifestText, std::string& error)
{
    BlenderLinkState& s = state;
    JsonValue manifest;
    if (!JsonValue::parse(manifestText, manifest, &error)) return false;
    if (manifest.get("format").asString() != "zelta-link") {
        error = "not a link file";
        return false;
    }
    const std::string& bin = manifest.get("bin").asString();
    if (!plainBufferName(bin)) {
        error = "a damaged object record";
        return false;
    }
    std::string buffer;
    if (!readWholeFile(pathFromUtf8(s.folder) / bin, buffer)) {
        error = "its buffer is not there (yet)";
        return false;
    }
    if (!s.originValid) workOutOrigin();
    const glm::dvec3 theirs = triple(manifest.get("origin"), 0);
    if (glm::length(theirs - s.origin) > 1e-6) {
        s.sentStamps.clear();
        s.lastKeys.clear();
        s.resendAll = true;
    }
    std::vector<ReceivedObject> records;
    if (!readObjects(manifest.get("objects"), buffer, records)) {
        error = "a damaged object record";
        return false;
    }
    if (records.empty()) return true;

    int made = 0, updated = 0, left = 0;
    std::vector<std::string> takenKeys;
    applyReceived(records, made, updated, left, takenKeys);

    // Only the stamps are kept: each object's mesh goes as soon as its stamp is taken. The meshes come in the
    // drawing's order, mostly that of the keys taken (each key taken once).
    TextsInTurn taken(takenKeys);
    app_.exchange.objectsToMeshes(false, [&](ObjectMesh& m) {
        if (taken.find(m.key) >= 0) s.sentStamps.set(m.key, m.stamp);
    });

    char text[200];
    char leftText[80] = "";
    if (left) std::snprintf(leftText, sizeof leftText, ", %d left (modifiers live in ZELTA)", left);
    std::snprintf(text, sizeof text, "From Blender #%llu: %d new, %d updated%s",
                  static_cast<unsigned long long>(manifest.get("seq").number(0)), made, updated, leftText);
    s.status = text;
    app_.shared.setStatus(std::string("Blender link: ") + text);
    return true;
}

void BlenderLink::applyReceived(const std::vector<ReceivedObject>& records, int& made, int& updated, int& left,
                                std::vector<std::string>& takenKeys)
{
    std::unordered_map<std::string, draw::Rgba> layerColours;
    std::string defaultLayer = "0";
    {
        std::lock_guard lock(app_.shared.layersMutex);
        for (const Layer& l : app_.shared.layers) layerColours[l.name] = {l.r, l.g, l.b, l.a};
        const int index = app_.shared.activeLayer.load();
        if (index >= 0 && std::size_t(index) < app_.shared.layers.size())
            defaultLayer = app_.shared.layers[std::size_t(index)].name;
    }
    const auto apply = [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t) {
        const std::uint32_t open = d.openObject;
        // One flat table of the push's keys, found once per record and once per keyed object of the drawing: a
        // push of many objects costs each object, not each times the drawing, and no node per key. Per key: its
        // last record (a key sent twice in one push is taken from its last record) and the first object that
        // holds it, by its place in the store (nothing is added to the store before the targets are known).
        constexpr std::uint32_t kNoObject = 0xFFFFFFFFu;
        struct KeySlot {
            std::size_t last = 0;
            std::uint32_t objectAt = kNoObject;
        };
        const std::string blenderKey = "_blkey", modifierOf = "_modof", modifiers = "_mods";
        TextNumbers keyNumbers(records.size());
        std::vector<KeySlot> slots;
        slots.reserve(records.size());
        std::vector<std::uint32_t> slotOf(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto [slot, fresh] = keyNumbers.numberOf(records[i].key);
            if (fresh) slots.emplace_back();
            slots[slot].last = i;
            slotOf[i] = slot;
        }
        // The keyed objects mostly lie in the store in the order their records came.
        TextsInTurn keyAmongRecords(keyNumbers.keys());
        for (std::size_t at = 0; at < d.objects.size(); ++at)
            if (const std::string* key = d.objects[at].findAttr(blenderKey); key && !key->empty())
                if (const long slot = keyAmongRecords.find(*key);
                    slot >= 0 && slots[std::size_t(slot)].objectAt == kNoObject)
                    slots[std::size_t(slot)].objectAt = std::uint32_t(at);
        const auto hasAttr = [](const draw::Object& o, const std::string& name) {
            const std::string* value = o.findAttr(name);
            return value && !value->empty();
        };
        // Each record's object (0: a new one), or none for a record left out. The objects updated lose their
        // old geometry together, before any is made, so the edit walks the drawing once however many objects
        // it updates.
        constexpr std::uint32_t kLeftOut = 0xFFFFFFFFu;
        std::vector<std::uint32_t> targets(records.size(), 0);
        // Each target's place in the store, which nothing below moves (objects made are added after it): the
        // edit finds its targets there, not by id through the index.
        std::vector<std::uint32_t> targetAt(records.size(), kNoObject);
        draw::IdIndex updating;  // a set of object ids
        updating.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const ReceivedObject& r = records[i];
            const KeySlot& slot = slots[slotOf[i]];
            if (slot.last != i) {
                targets[i] = kLeftOut;
                continue;
            }
            if (r.key[0] == 'm') {
                ++left;
                targets[i] = kLeftOut;
                continue;
            }
            const draw::Object* t = nullptr;
            if (r.key[0] == 'v') {
                char* end = nullptr;
                const unsigned long id = std::strtoul(r.key.c_str() + 1, &end, 10);
                const draw::Object* o = end && *end == '\0' && r.key.size() > 1 ? d.findObject(std::uint32_t(id)) : nullptr;
                if (o && !hasAttr(*o, blenderKey) && !hasAttr(*o, modifierOf)) t = o;
            }
            if (!t && slot.objectAt != kNoObject) t = &d.objects[slot.objectAt];
            if (t && hasAttr(*t, modifiers)) {
                ++left;
                targets[i] = kLeftOut;
                continue;
            }
            targets[i] = t ? t->id : 0;
            if (t) {
                targetAt[i] = std::uint32_t(t - d.objects.data());
                updating.set(t->id, 0);
            }
        }
        clearObjectsGeometry(d, faces, updating);
        draw::ObjectBatch batch(d);
        std::vector<draw::PlacementInPlace> placements;
        std::vector<std::uint32_t> lineIds;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (targets[i] == kLeftOut) continue;
            const ReceivedObject& r = records[i];
            const std::uint32_t target = targets[i];
            draw::Object* t = target ? &d.objects[targetAt[i]] : nullptr;
            std::string layer = defaultLayer;
            if (layerColours.count(r.layer))
                layer = r.layer;
            else if (t)
                layer = t->li[0] ? std::string(t->li) : std::string("0");
            layer = cutBytes(layer, 31);
            bool followLayer = !r.hasColour;
            if (const auto l = layerColours.find(layer); r.hasColour && l != layerColours.end()) {
                followLayer = true;
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(l->second[std::size_t(c)]) - int(r.rgba[std::size_t(c)])) > 1) followLayer = false;
            }
            const std::size_t firstFace = faces.size();
            std::uint32_t owner = 0;
            if (t) {
                // The object stays where it is in the store: making its lines and points adds no object.
                d.openObject = target;
                meshToDrawing(d, faces, r.mesh, layer.c_str(), kMeshLineRgba, kMeshFaceColour);
                // The vertices already stand at their world positions: the object only takes the record's
                // placement as its own, nothing is moved or turned again (all objects together, below).
                placements.push_back({target, r.loc, r.rot, r.scale});
                if (!r.name.empty() && r.name != t->nm) {
                    const std::string name = batch.uniqueName(cutBytes(r.name, 60).c_str());
                    std::snprintf(t->nm, sizeof t->nm, "%s", name.c_str());
                }
                std::snprintf(t->li, sizeof t->li, "%s", layer.c_str());
                owner = target;
                ++updated;
            } else {
                d.openObject = 0;
                lineIds.clear();
                meshToDrawing(d, faces, r.mesh, layer.c_str(), kMeshLineRgba, kMeshFaceColour, &lineIds);
                if (lineIds.empty()) continue;
                // The vertices already stand at their world positions: the object is made with the record's
                // rotation and scale as its own.
                owner = batch.create(lineIds, {}, cutBytes(r.name.empty() ? "Blender" : r.name, 60).c_str(), r.loc,
                                      nullptr, r.rot, r.scale);
                if (!owner) continue;
                draw::Object* o = d.findObject(owner);
                o->setAttr(blenderKey, r.key);
                std::snprintf(o->li, sizeof o->li, "%s", layer.c_str());
                ++made;
            }
            for (std::size_t f = firstFace; f < faces.size(); ++f) {
                faces[f].objectId = owner;
                if (!followLayer) {
                    faces[f].colour = r.rgba;
                    faces[f].colourByLayer = 0;
                }
            }
            takenKeys.push_back(r.key);
        }
        draw::placeInPlace(d, placements);
        d.openObject = open;
        mesh::Result result;
        result.ok = true;
        return result;
    };
    runMeshOp(app_.document.history, app_.shared, apply, true);
}

}  // namespace zelt
