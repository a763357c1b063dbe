#include "model/object_meshes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/grouped_runs.h"
#include "core/parallel.h"
#include "model/object_mesh.h"
#include "scene/drawing.h"
#include "scene/id_index.h"
#include "scene/object_members.h"
#include "scene/object_frame.h"

namespace zelt {

namespace {

bool faceShapeKept(const Face& face)
{
    return face.cornerPointIds.size() == face.vertices.size() && face.cornerPointIds.size() >= 3;
}

struct StampHash {
    std::uint64_t h = 0x14650FB0739D0383ull;
    void add(std::uint64_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); }
    void micro(double v) { add(std::uint64_t(std::llround(v * 1000000.0))); }
};

}  // namespace

std::string objectExchangeKey(const draw::Object& object, bool* readOnly)
{
    // Read in place: the attributes are not copied for every object of a push.
    static const std::string modifierOf = "_modof", blenderKey = "_blkey";
    const std::string* modOf = object.findAttr(modifierOf);
    const bool isResult = modOf && !modOf->empty();
    if (readOnly) *readOnly = isResult;
    if (isResult) return "m" + *modOf;
    if (const std::string* key = object.findAttr(blenderKey); key && !key->empty()) return *key;
    return "v" + std::to_string(object.id);
}

std::uint64_t objectMeshStamp(const ObjectMesh& r)
{
    StampHash s;
    for (const glm::dvec3& v : r.mesh.vertices) {
        s.micro(v.x);
        s.micro(v.y);
        s.micro(v.z);
    }
    for (const auto& face : r.mesh.faces) {
        s.add(face.size());
        for (std::int32_t i : face) s.add(std::uint64_t(std::int64_t(i)));
    }
    for (const auto& e : r.mesh.edges) {
        s.add(std::uint64_t(std::int64_t(e[0])));
        s.add(std::uint64_t(std::int64_t(e[1])));
    }
    for (int c = 0; c < 3; ++c) {
        s.micro(r.loc[c]);
        s.micro(r.rot[c]);
        s.micro(r.scale[c]);
    }
    for (std::uint8_t b : r.rgba) s.add(b);
    const std::string text = r.layer + "|" + r.name;
    for (unsigned char c : text) s.add(c);
    return s.h;
}

ModMesh objectToModMesh(const draw::Drawing& drawing, const std::vector<Face>& faces, std::uint32_t objectId,
                        const Face** firstFace)
{
    return toModMesh(objectMesh(drawing, faces, objectId, {false, true, firstFace}));
}

std::vector<ObjectMesh> drawingObjectMeshes(const draw::Drawing& drawing, const std::vector<Face>& faces,
                                            const std::unordered_map<std::string, draw::Rgba>& layerColours,
                                            const std::unordered_set<std::uint32_t>* only)
{
    std::vector<ObjectMesh> out;
    forEachObjectMesh(drawing, faces, layerColours, only, [&](ObjectMesh& r) { out.push_back(std::move(r)); });
    return out;
}

void forEachObjectMesh(const draw::Drawing& drawing, const std::vector<Face>& faces,
                       const std::unordered_map<std::string, draw::Rgba>& layerColours,
                       const std::unordered_set<std::uint32_t>* only, const std::function<void(ObjectMesh&)>& each)
{
    // The objects that may give a record, with their parts.
    std::vector<const draw::Object*> objects;
    draw::IdIndex indexOf;  // by object id: a flat table, no node per object
    indexOf.reserve(drawing.objects.size());
    for (const draw::Object& o : drawing.objects) {
        if (only && !only->count(o.id)) continue;
        if ((o.f & draw::kObjectHidden) || !drawing.isObjectShown(o.id)) continue;
        if (!indexOf.contains(o.id)) indexOf.set(o.id, objects.size());
        objects.push_back(&o);
    }
    // Which objects' point sets hold each point (nearly always one), by the point's store position (ids of no
    // point aside): a table, not a set per object, as a push may hold a hundred thousand objects. An object's
    // point set P is its own points and every point of its direct entities. The rare further owners of a
    // point are kept aside, so the table is two numbers a point.
    std::vector<std::vector<std::int32_t>> moreOwners;
    struct Owners {
        std::int32_t first = -1;
        std::int32_t more = -1;  // its list in moreOwners, or -1
    };
    const auto holds = [&](const Owners& o, std::int32_t i) {
        if (o.first == i) return true;
        if (o.more < 0) return false;
        for (std::int32_t m : moreOwners[std::size_t(o.more)])
            if (m == i) return true;
        return false;
    };
    const draw::FlatLookup<draw::DrawPoint> pointAt(drawing.points, drawing.pointIndex, drawing.nextId);
    std::vector<Owners> ownersAt(drawing.points.size());
    std::unordered_map<std::uint32_t, Owners> ownersOfMissing;
    const auto ownersOf = [&](std::uint32_t id) -> Owners* {
        const std::uint32_t at = pointAt.position(id);
        if (at != draw::FlatLookup<draw::DrawPoint>::kNone) return &ownersAt[at];
        const auto it = ownersOfMissing.find(id);
        return it == ownersOfMissing.end() ? nullptr : &it->second;
    };
    // Their direct contents in one pass over the points and the entities (records of one object mostly follow
    // each other: one lookup per run).
    const auto addPoint = [&](std::size_t i, std::uint32_t id) {
        const std::uint32_t at = pointAt.position(id);
        Owners& o = at != draw::FlatLookup<draw::DrawPoint>::kNone ? ownersAt[at] : ownersOfMissing[id];
        const std::int32_t object = std::int32_t(i);
        if (holds(o, object)) return;
        if (o.first < 0) {
            o.first = object;
            return;
        }
        if (o.more < 0) o.more = std::int32_t(moreOwners.size()), moreOwners.emplace_back();
        moreOwners[std::size_t(o.more)].push_back(object);
    };
    constexpr std::size_t kNoObject = ~std::size_t(0);
    std::uint32_t lastOwner = 0;
    std::size_t lastIndex = kNoObject;
    const auto indexOfOwner = [&](std::uint32_t ob) {
        if (ob == 0) return kNoObject;
        if (ob != lastOwner) {
            const std::size_t at = indexOf.position(ob);
            lastOwner = ob;
            lastIndex = at == draw::IdIndex::kNone ? kNoObject : at;
        }
        return lastIndex;
    };
    for (const draw::DrawPoint& p : drawing.points)
        if (const std::size_t i = indexOfOwner(p.ob); i != kNoObject) addPoint(i, p.id);
    // Each object's entities (in store order) and faces (in face-list order) as runs of two compressed tables:
    // no list of its own per object.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entityOf;  // (object, entity id)
    for (const draw::Entity& e : drawing.entities)
        if (const std::size_t i = indexOfOwner(e.ob); i != kNoObject) {
            entityOf.push_back({std::uint32_t(i), e.id});
            for (std::uint32_t p : e.pts) addPoint(i, p);
        }
    // One pass over the faces: a face goes to every object whose point set holds all its corners.
    std::vector<std::pair<std::uint32_t, const Face*>> faceOf;  // (object, face)
    for (const Face& face : faces) {
        if (!faceShapeKept(face)) continue;
        const Owners* front = ownersOf(face.cornerPointIds.front());
        if (!front || front->first < 0) continue;
        const auto consider = [&](std::int32_t candidate) {
            for (std::uint32_t id : face.cornerPointIds) {
                const Owners* o = ownersOf(id);
                if (!o || !holds(*o, candidate) || !pointAt.find(id)) return;
            }
            faceOf.push_back({std::uint32_t(candidate), &face});
        };
        consider(front->first);
        if (front->more >= 0)
            for (std::int32_t m : moreOwners[std::size_t(front->more)]) consider(m);
    }
    const auto runs = [&](const auto& pairs, auto& start, auto& items) {
        groupIntoRuns(
            pairs.size(), objects.size(), [&](std::size_t k) { return pairs[k].first; },
            [&](std::size_t k) { return pairs[k].second; }, start, items);
    };
    std::vector<std::size_t> entityStart, faceStart;
    std::vector<std::uint32_t> entityIds;
    std::vector<const Face*> faceRefs;
    runs(entityOf, entityStart, entityIds);
    runs(faceOf, faceStart, faceRefs);
    // The object's record into `r` (as made); false for an object with neither face nor loose edge. Reads only.
    const auto makeRecord = [&](std::size_t i, ObjectMesh& r, std::vector<std::uint32_t>& objectEntities,
                                std::vector<const Face*>& objectFaces) {
        const draw::Object& o = *objects[i];
        objectEntities.assign(entityIds.begin() + std::ptrdiff_t(entityStart[i]),
                              entityIds.begin() + std::ptrdiff_t(entityStart[i + 1]));
        objectFaces.assign(faceRefs.begin() + std::ptrdiff_t(faceStart[i]),
                           faceRefs.begin() + std::ptrdiff_t(faceStart[i + 1]));
        r.mesh = toModMesh(meshOfParts(drawing, objectFaces, objectEntities, true));
        if (r.mesh.faces.empty() && r.mesh.edges.empty()) return false;
        r.id = std::int32_t(o.id);
        r.key = objectExchangeKey(o, &r.readOnly);
        r.name = o.nm;
        r.layer = o.li[0] ? std::string(o.li) : std::string("0");
        const auto layer = layerColours.find(r.layer);
        const draw::Rgba byLayer = layer != layerColours.end() ? layer->second : o.rgba;
        const Face* first = objectFaces.empty() ? nullptr : objectFaces.front();
        if (first)
            r.rgba = first->colourByLayer ? byLayer : first->colour;
        else
            r.rgba = (o.f & draw::kObjectColourByLayer) ? byLayer : o.rgba;
        r.loc = o.pv;
        r.rot = o.rt;
        r.scale = o.sc;
        r.matrix = draw::objectMatrix4(o);
        r.stamp = objectMeshStamp(r);
        return true;
    };
    // Records are made a block at a time, on several threads for many objects (a record costs a microsecond or
    // so: a thread pays from some sixteen thousand), and handed over in order: a block is all that is held at
    // once. On one thread the block is one record, handed over while it is still at hand.
    const std::uint64_t threads = parallelWorkerCount(std::uint64_t(objects.size()) * 4);
    const std::size_t blockSize = threads > 1 ? 16384 : 1;
    std::vector<ObjectMesh> block;
    std::vector<char> made;
    for (std::size_t from = 0; from < objects.size(); from += blockSize) {
        const std::size_t count = std::min(blockSize, objects.size() - from);
        block.resize(count);
        made.assign(count, 0);
        parallelFor(count, std::min<std::uint64_t>(threads, count), [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
            std::vector<std::uint32_t> objectEntities;
            std::vector<const Face*> objectFaces;
            for (std::uint64_t k = begin; k < end; ++k) {
                block[k] = ObjectMesh{};  // the last block's record goes here too, on the thread
                made[k] = makeRecord(from + k, block[k], objectEntities, objectFaces);
            }
        });
        for (std::size_t k = 0; k < count; ++k)
            if (made[k]) each(block[k]);
    }
}

}  // namespace zelt
