#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "model/mesh_boolean.h"
#include "model/mesh_copies.h"
#include "model/mesh_solidify.h"
#include "model/modifier.h"
#include "model/object_mesh.h"
#include "scene/drawing.h"

namespace zelt {

bool Modifier::apply(MeshGeom& mesh, const ModifierFrame& frame, const MeshGeom* other, std::string* message) const
{
    if (!on) return true;
    const auto fail = [&](const char* why) {
        if (message) *message = why;
        return false;
    };
    const auto count = [](double v) { return int(std::clamp(std::trunc(v), -1e9, 1e9)); };
    if (kind == "mirror") {
        const double merge = param("merge", 0.001);
        const char* axes[] = {"x", "y", "z"};
        for (int a = 0; a < 3; ++a)
            if (param(axes[a], a == 0 ? 1 : 0) != 0) mirrorMesh(mesh, frame, a, merge);
    } else if (kind == "array") {
        arrayMesh(mesh, frame, count(param("n", 3)), {param("dx", 1), param("dy", 0), param("dz", 0)},
                  flag("rel", true), param("merge", 0));
    } else if (kind == "solidify") {
        solidifyMesh(mesh, param("t", 0.1), std::clamp(param("off", -1), -1.0, 1.0), flag("rim", true));
    } else if (kind == "subsurf") {
        subdivideMesh(mesh, count(param("n", 1)), flag("smooth", true));
    } else if (kind == "decimate") {
        decimateMesh(mesh, param("r", 0.5));
    } else if (kind == "shrinkwrap") {
        // The cloud reaches the stack through a sampler that is not handed in yet: nothing to wrap onto.
        return fail("no cloud");
    } else if (kind == "boolean") {
        if (!other || other->faces.empty()) return fail("pick the other object");
        mesh = booleanMesh(mesh, *other, count(param("op", 1)));
    }
    return true;
}

MeshGeom objectMesh(const draw::Drawing& drawing, const std::vector<Face>& faceList, std::uint32_t objectId)
{
    std::vector<std::uint32_t> entityIds, pointIds;
    drawing.objectContents(objectId, &entityIds, &pointIds);
    std::unordered_set<std::uint32_t> members(pointIds.begin(), pointIds.end());
    for (std::uint32_t id : entityIds)
        if (const draw::Entity* e = drawing.findEntity(id)) members.insert(e->pts.begin(), e->pts.end());

    MeshGeom mesh;
    std::unordered_map<std::uint32_t, std::int32_t> vertexOf;
    const auto vertex = [&](std::uint32_t pointId) {
        const auto [it, added] = vertexOf.try_emplace(pointId, std::int32_t(mesh.verts.size()));
        if (added) mesh.verts.push_back(drawing.findPoint(pointId)->p);
        return it->second;
    };
    const auto key = [](std::uint32_t a, std::uint32_t b) {
        if (b < a) std::swap(a, b);
        return std::uint64_t(a) << 32 | b;
    };
    std::unordered_set<std::uint64_t> faceEdges;
    for (const Face& face : faceList) {
        const auto& ids = face.cornerPointIds;
        if (ids.size() != face.vertices.size() || ids.size() < 3) continue;
        bool taken = true;
        for (std::uint32_t id : ids) taken = taken && members.count(id) && drawing.findPoint(id);
        if (!taken) continue;
        std::vector<std::int32_t> corners;
        for (std::uint32_t id : ids) corners.push_back(vertex(id));
        for (std::size_t i = 0; i < ids.size(); ++i) faceEdges.insert(key(ids[i], ids[(i + 1) % ids.size()]));
        mesh.faces.push_back(std::move(corners));
    }
    for (std::uint32_t id : entityIds) {
        const draw::Entity* e = drawing.findEntity(id);
        if (!e || (e->k != draw::KindLine && e->k != draw::KindPolyline) || e->pts.size() < 2) continue;
        const bool closed = e->k == draw::KindPolyline && (e->f & draw::kEntityClosed);
        const std::size_t segments = e->pts.size() - (closed ? 0 : 1);
        for (std::size_t i = 0; i < segments; ++i) {
            const std::uint32_t a = e->pts[i], b = e->pts[(i + 1) % e->pts.size()];
            if (a == b || faceEdges.count(key(a, b)) || !drawing.findPoint(a) || !drawing.findPoint(b)) continue;
            mesh.edges.emplace_back(vertex(a), vertex(b));
        }
    }
    return mesh;
}

}  // namespace zelt
