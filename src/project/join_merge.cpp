#include "project/join_merge.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "project/project_document.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

bool isZero(const glm::dvec3& o) { return o.x == 0.0 && o.y == 0.0 && o.z == 0.0; }

void moveStore(JoinStore& s, const glm::dvec3& o)
{
    for (LineRecord& l : s.lines) l.a += o, l.b += o;
    for (Face& f : s.faces)
        for (glm::dvec3& v : f.vertices) v += o;
    for (Surface3d& sf : s.surfaces) {
        for (glm::dvec3& v : sf.vertices) v += o;
        for (glm::dvec3& v : sf.baseVertices) v += o;
        for (glm::dvec3& v : sf.edgePoints) v += o;
        for (glm::dvec3& v : sf.parkedPoints) v += o;
        for (auto& seg : sf.breakLines) seg[0] += o, seg[1] += o;
        for (auto& seg : sf.boundaryLines) seg[0] += o, seg[1] += o;
        sf.planePoint += o;
        sf.contours.startZ += o.z;
        // The placement of the object the surface was made from moves with the drawing.
        if (sf.sourceObject) {
            sf.sourcePlacement[0] += o.x;
            sf.sourcePlacement[1] += o.y;
            sf.sourcePlacement[2] += o.z;
        }
    }
    for (Dimension& d : s.dimensions) {
        d.a += o, d.b += o, d.c += o;
        for (glm::dvec3& b : d.breaks) b += o;
        if (d.object) d.placement[0] += o.x, d.placement[1] += o.y, d.placement[2] += o.z;
    }
    for (ControlPoint& cp : s.controlPoints)
        if (cp.hasKnown) cp.known += o;
}

}  // namespace

bool mergeJoinedProject(VrShared& scene, JoinStore& store, const glm::dvec3& offset, std::string* error)
{
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || !std::isfinite(offset.z)) {
        if (error) *error = "the joined project was not added: its offset is not a number";
        return false;
    }
    if (!isZero(offset)) moveStore(store, offset);

    // Surface layers are indices: map the joined table's to the scene's by name.
    std::vector<std::int32_t> layerMap(store.layers.size(), 0);
    {
        std::lock_guard lock(scene.layersMutex);
        for (std::size_t i = 0; i < store.layers.size(); ++i) {
            const Layer& l = store.layers[i];
            std::size_t found = scene.layers.size();
            for (std::size_t k = 0; k < scene.layers.size(); ++k)
                if (std::strncmp(scene.layers[k].name, l.name, sizeof l.name) == 0) {
                    found = k;
                    break;
                }
            if (found == scene.layers.size()) scene.layers.push_back(l);
            layerMap[i] = std::int32_t(found);
        }
        ++scene.layerRevision;
    }

    // Point and object ids of the joined drawing change; the append tells the new ones.
    std::unordered_map<std::uint32_t, std::uint32_t> idMap;
    {
        std::lock_guard lock(scene.stateMutex);
        scene.absorbLineEdits();
        draw::Drawing& d = scene.drawing;
        const std::size_t points = d.points.size(), entities = d.entities.size();
        d.append(store.drawing, offset, &idMap);
        // The append adds points and entities at the end in the source's order: that gives their new ids.
        if (d.points.size() == points + store.drawing.points.size() &&
            d.entities.size() == entities + store.drawing.entities.size()) {
            for (std::size_t i = 0; i < store.drawing.points.size(); ++i)
                idMap.try_emplace(store.drawing.points[i].id, d.points[points + i].id);
            for (std::size_t i = 0; i < store.drawing.entities.size(); ++i)
                idMap.try_emplace(store.drawing.entities[i].id, d.entities[entities + i].id);
        } else {
            idMap.clear();
        }
        scene.publishDrawing();
    }
    auto mapped = [&](std::uint32_t id) -> std::uint32_t {
        if (id == 0) return 0;
        auto it = idMap.find(id);
        return it == idMap.end() ? 0 : it->second;
    };
    for (Face& f : store.faces) f.objectId = mapped(f.objectId);
    for (Surface3d& s : store.surfaces) {
        s.sourceObject = mapped(s.sourceObject);
        s.layer = s.layer >= 0 && std::size_t(s.layer) < layerMap.size() ? layerMap[std::size_t(s.layer)] : 0;
    }
    for (Dimension& d : store.dimensions) {
        d.object = std::int32_t(mapped(std::uint32_t(d.object)));
        for (std::int32_t& r : d.refs) r = std::int32_t(mapped(std::uint32_t(r)));
    }

    {
        std::lock_guard lock(scene.facesMutex);
        scene.faces.insert(scene.faces.end(), store.faces.begin(), store.faces.end());
    }
    scene.facesRevision.fetch_add(1);
    {
        std::lock_guard lock(scene.surfacesMutex);
        scene.surfaces.insert(scene.surfaces.end(), store.surfaces.begin(), store.surfaces.end());
    }
    scene.surfacesRevision.fetch_add(1);
    {
        std::lock_guard lock(scene.dimensionsMutex);
        scene.dimensions.insert(scene.dimensions.end(), store.dimensions.begin(), store.dimensions.end());
        ++scene.dimensionRevision;
    }
    {
        std::lock_guard lock(scene.controlPointsMutex);
        for (const ControlPoint& cp : store.controlPoints) {
            bool exists = false;
            for (const ControlPoint& have : scene.controlPoints) exists = exists || have.name == cp.name;
            if (!exists) scene.controlPoints.push_back(cp);
        }
    }
    scene.controlPointsRevision.fetch_add(1);
    return true;
}

}  // namespace zelt
