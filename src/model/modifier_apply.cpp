#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

#include "model/mesh_boolean.h"
#include "model/mesh_copies.h"
#include "model/mesh_shrinkwrap.h"
#include "model/mesh_solidify.h"
#include "model/modifier.h"

namespace zelt {

namespace {

// Faces plus loose edges of the mesh after `levels` subdivisions: an n-gon becomes n quads, a quad four, and a
// loose edge two, each level.
double subdividedSize(const MeshGeom& mesh, int levels)
{
    double corners = 0;
    for (const auto& f : mesh.faces)
        if (f.size() >= 3) corners += double(f.size());
    if (levels <= 0) return double(mesh.faces.size() + mesh.edges.size());
    const double growth = std::pow(4.0, levels - 1);
    return corners * growth + double(mesh.edges.size()) * std::pow(2.0, levels);
}

// Faces plus loose edges: what the budget counts.
double sizeOf(const MeshGeom& mesh) { return double(mesh.faces.size() + mesh.edges.size()); }

// At most what solidifying leaves: both shells, and a rim quad on every face side and two on every loose edge.
double solidifiedSize(const MeshGeom& mesh)
{
    double sides = 0;
    for (const auto& f : mesh.faces) sides += double(f.size());
    return 2.0 * double(mesh.faces.size()) + sides + 2.0 * double(mesh.edges.size());
}

}  // namespace

bool Modifier::apply(MeshGeom& mesh, const ModifierFrame& frame, const MeshGeom* other,
                     const gen::CloudSampler& sampler, std::string* message) const
{
    if (!on) return true;
    const auto fail = [&](const char* why) {
        if (message) *message = why;
        return false;
    };
    const auto count = [](double v) { return int(std::clamp(std::trunc(v), -1e9, 1e9)); };
    const char* tooLarge = "the result would be too large (over 5,000,000 faces)";
    if (kind == "mirror") {
        const double merge = param("merge", 0.001);
        const char* axes[] = {"x", "y", "z"};
        double size = sizeOf(mesh);  // each axis doubles it at most
        for (int a = 0; a < 3; ++a)
            if (param(axes[a], a == 0 ? 1 : 0) != 0) size *= 2.0;
        if (size > double(kModifierFaceBudget)) return fail(tooLarge);
        for (int a = 0; a < 3; ++a)
            if (param(axes[a], a == 0 ? 1 : 0) != 0) mirrorMesh(mesh, frame, a, merge);
    } else if (kind == "array") {
        const int n = std::clamp(count(param("n", 3)), 1, kArrayMaxCount);
        if (double(mesh.faces.size() + mesh.edges.size()) * n > double(kModifierFaceBudget)) return fail(tooLarge);
        arrayMesh(mesh, frame, count(param("n", 3)), {param("dx", 1), param("dy", 0), param("dz", 0)},
                  flag("rel", true), param("merge", 0));
    } else if (kind == "solidify") {
        if (solidifiedSize(mesh) > double(kModifierFaceBudget)) return fail(tooLarge);
        solidifyMesh(mesh, param("t", 0.1), std::clamp(param("off", -1), -1.0, 1.0), flag("rim", true));
    } else if (kind == "subsurf") {
        if (subdividedSize(mesh, std::clamp(count(param("n", 1)), 0, 4)) > double(kModifierFaceBudget))
            return fail(tooLarge);
        subdivideMesh(mesh, count(param("n", 1)), flag("smooth", true));
    } else if (kind == "decimate") {
        decimateMesh(mesh, param("r", 0.5));
    } else if (kind == "shrinkwrap") {
        if (!sampler || mesh.verts.empty()) return fail("no cloud");
        const double reach = std::max(param("d", 0.5), 0.001);
        glm::dvec3 lo = mesh.verts.front(), hi = lo;
        for (const glm::dvec3& v : mesh.verts) lo = glm::min(lo, v), hi = glm::max(hi, v);
        const std::shared_ptr<const gen::CloudSample> sample = sampler(lo - reach, hi + reach);
        if (!sample || sample->points.empty()) return fail("no cloud points within reach");
        shrinkwrapMesh(mesh, *sample, count(param("mode", 0)), reach, param("off", 0));
    } else if (kind == "boolean") {
        if (!other || other->faces.empty()) return fail("pick the other object");
        // The cut pieces of both meshes make the result: inputs past the budget leave no room for it.
        if (sizeOf(mesh) + sizeOf(*other) > double(kModifierFaceBudget)) return fail(tooLarge);
        MeshGeom result = booleanMesh(mesh, *other, count(param("op", 1)));
        if (sizeOf(result) > double(kModifierFaceBudget)) return fail(tooLarge);
        mesh = std::move(result);
    }
    return true;
}

}  // namespace zelt
