#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include <glm/common.hpp>

#include "model/mesh_boolean.h"
#include "model/mesh_copies.h"
#include "model/mesh_shrinkwrap.h"
#include "model/mesh_solidify.h"
#include "model/modifier.h"

namespace zelt {

namespace {

constexpr const char* kKept = "; the mesh was kept as it was before this step.";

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

// About what the mesh takes in memory: a vertex, a face's list and its corners, a loose edge.
double bytesOf(const MeshGeom& mesh)
{
    double corners = 0;
    for (const auto& f : mesh.faces) corners += double(f.size());
    return 24.0 * double(mesh.verts.size()) + 48.0 * double(mesh.faces.size()) + 4.0 * corners +
           8.0 * double(mesh.edges.size());
}

// Why a step whose result holds `size` faces and loose edges cannot be made from the mesh (its bytes taken to
// grow as its size does), or empty when it can.
std::string sizeRefusal(const MeshGeom& mesh, double size)
{
    std::string why;
    if (size > double(kModifierFaceBudget))
        why = "the result would be too large (over 5,000,000 faces)";
    else if (bytesOf(mesh) * size / std::max(sizeOf(mesh), 1.0) > kModifierByteBudget)
        why = "the result would take more than 2 GB of memory";
    if (!why.empty()) why += kKept;
    return why;
}

// 100080000 as "100,080,000".
std::string groupedDigits(double value)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.0f", value);
    std::string out;
    const std::string text = digits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && (text.size() - i) % 3 == 0) out += ',';
        out += text[i];
    }
    return out;
}

}  // namespace

bool Modifier::apply(MeshGeom& mesh, const ModifierFrame& frame, const MeshGeom* other,
                     const gen::CloudSource& clouds, std::string* message, bool* refused) const
{
    if (refused) *refused = false;
    if (!on) return true;
    const auto fail = [&](const std::string& why) {
        if (message) *message = why;
        return false;
    };
    const auto refuse = [&](const std::string& why) {
        if (refused) *refused = true;
        return fail(why);
    };
    const auto count = [](double v) { return int(std::clamp(std::trunc(v), -1e9, 1e9)); };
    // Every kernel works on a copy or builds its result apart, so that running out of memory halfway through
    // leaves the mesh as it was.
    try {
        if (kind == "mirror") {
            const double merge = param("merge", 0.001);
            const char* axes[] = {"x", "y", "z"};
            double size = sizeOf(mesh);  // each axis doubles it at most
            for (int a = 0; a < 3; ++a)
                if (param(axes[a], a == 0 ? 1 : 0) != 0) size *= 2.0;
            if (const std::string why = sizeRefusal(mesh, size); !why.empty()) return refuse(why);
            MeshGeom work = mesh;
            for (int a = 0; a < 3; ++a)
                if (param(axes[a], a == 0 ? 1 : 0) != 0) mirrorMesh(work, frame, a, merge);
            mesh = std::move(work);
        } else if (kind == "array") {
            const int n = std::clamp(count(param("n", 3)), 1, kArrayMaxCount);
            if (const std::string why = sizeRefusal(mesh, sizeOf(mesh) * n); !why.empty()) return refuse(why);
            MeshGeom work = mesh;
            arrayMesh(work, frame, count(param("n", 3)), {param("dx", 1), param("dy", 0), param("dz", 0)},
                      flag("rel", true), param("merge", 0));
            mesh = std::move(work);
        } else if (kind == "solidify") {
            if (const std::string why = sizeRefusal(mesh, solidifiedSize(mesh)); !why.empty()) return refuse(why);
            MeshGeom work = mesh;
            solidifyMesh(work, param("t", 0.1), std::clamp(param("off", -1), -1.0, 1.0), flag("rim", true));
            mesh = std::move(work);
        } else if (kind == "subsurf") {
            const double size = subdividedSize(mesh, std::clamp(count(param("n", 1)), 0, 4));
            if (const std::string why = sizeRefusal(mesh, size); !why.empty()) return refuse(why);
            MeshGeom work = mesh;
            subdivideMesh(work, count(param("n", 1)), flag("smooth", true));
            mesh = std::move(work);
        } else if (kind == "decimate") {
            MeshGeom work = mesh;
            decimateMesh(work, param("r", 0.5));
            mesh = std::move(work);
        } else if (kind == "shrinkwrap") {
            if (!clouds.sample || mesh.verts.empty()) return fail("no cloud");
            const double reach = std::max(param("d", 0.5), 0.001);
            const int mode = count(param("mode", 0));
            glm::dvec3 lo = mesh.verts.front(), hi = lo;
            for (const glm::dvec3& v : mesh.verts) lo = glm::min(lo, v), hi = glm::max(hi, v);
            const auto refuseReach = [&] {
                char d[32];
                std::snprintf(d, sizeof d, "%.10g", reach);
                return refuse(std::string("the reach of ") + d + clouds.lengths(" m") + " would search more than " +
                              groupedDigits(shrinkwrapCellBudget(mesh.verts.size())) + " cells of the cloud" + kKept);
            };
            // Told from the clouds' bounds first: a search past its budget takes no copy of the points.
            if (clouds.outline && shrinkwrapLeastCells(mesh, clouds.outline(lo - reach, hi + reach), mode, reach) >
                                      shrinkwrapCellBudget(mesh.verts.size()))
                return refuseReach();
            const std::shared_ptr<const gen::CloudSample> sample = clouds.sample(lo - reach, hi + reach);
            if (!sample || sample->points.empty()) return fail("no cloud points within reach");
            if (!shrinkwrapMesh(mesh, *sample, mode, reach, param("off", 0))) return refuseReach();
        } else if (kind == "boolean") {
            if (!other || other->faces.empty()) return fail("pick the other object");
            // The cut pieces of both meshes make the result: inputs past the budget leave no room for it.
            if (const std::string why = sizeRefusal(mesh, sizeOf(mesh) + sizeOf(*other)); !why.empty())
                return refuse(why);
            MeshGeom result = booleanMesh(mesh, *other, count(param("op", 1)));
            if (const std::string why = sizeRefusal(result, sizeOf(result)); !why.empty()) return refuse(why);
            mesh = std::move(result);
        }
    } catch (const std::bad_alloc&) {
        return refuse(std::string("there was not enough memory for it") + kKept);
    }
    return true;
}

}  // namespace zelt
