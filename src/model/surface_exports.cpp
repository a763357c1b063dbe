/*
 * Collects selected surfaces, and for meshes also faces, into plain export records and passes them
 * to the DXF, LandXML or mesh writer. The records are filled under the surface or face mutex and
 * own copies of the geometry, so the file is written with neither lock held. Invalid indices,
 * previews and surfaces without usable content are skipped, and an export fails only when nothing
 * is left. Point exports take a surface's vertices directly, while the LandXML and mesh exports
 * first reduce it to the vertices its triangles use.
 */
#include "model/surface_exports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "cad/dxf_placement.h"
#include "cad/dxf_writer.h"
#include "scene/layer_table.h"
#include "scene/polygon.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// Returns copies, so the names stay usable after layersMutex is released; position i is the name
// of layer i.
std::vector<std::string> layerNames(VrShared& shared)
{
    std::vector<std::string> names;
    std::lock_guard lock(shared.layersMutex);
    for (const Layer& l : shared.layers) names.push_back(layerName(l));
    return names;
}

// "0" is the default layer that every DXF drawing has.
std::string nameOr0(const std::string& name) { return name.empty() ? "0" : name; }

std::string layerOf(const std::vector<std::string>& names, const Surface3d& s)
{
    if (s.layer < 0 || std::size_t(s.layer) >= names.size()) return "0";
    return nameOr0(names[std::size_t(s.layer)]);
}

// Returns null for an index out of range or a preview. The pointer leads into the shared list, so
// it may be used only while surfacesMutex is held.
const Surface3d* exported(const std::vector<Surface3d>& list, int index)
{
    if (index < 0 || std::size_t(index) >= list.size()) return nullptr;
    const Surface3d& s = list[std::size_t(index)];
    return s.preview ? nullptr : &s;
}

bool finite(const glm::dvec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool hasTin(const Surface3d& s) { return !s.triangles.empty() && s.vertices.size() >= 3; }

// The surface's TIN as the exports write it: only the vertices that triangles use, renumbered in their order,
// minus the offset (outside readers count every listed point as part of the surface). Triangles that name a
// vertex past the list are left out.
void usedTin(const Surface3d& s, const glm::dvec3& offset, std::vector<double>& points, std::vector<std::uint32_t>& triangles)
{
    // The largest 32-bit value marks a vertex that no triangle has used yet.
    constexpr std::uint32_t kUnused = ~std::uint32_t(0);
    std::vector<std::uint32_t> renumbered(s.vertices.size(), kUnused);
    std::uint32_t next = 0;
    // Indices are appended without clearing, so the caller must pass an empty triangles vector;
    // points is overwritten by the assign below.
    triangles.reserve(s.triangles.size() * 3);
    for (const auto& t : s.triangles) {
        if (t[0] >= s.vertices.size() || t[1] >= s.vertices.size() || t[2] >= s.vertices.size()) continue;
        for (std::uint32_t v : t) {
            // New numbers follow first use. Triangles {5,2,9} and {2,5,7} map 5 to 0, 2 to 1, 9 to
            // 2 and 7 to 3, which gives the indices 0,1,2,1,0,3 and four points.
            if (renumbered[v] == kUnused) renumbered[v] = next++;
            triangles.push_back(renumbered[v]);
        }
    }
    points.assign(std::size_t(next) * 3, 0.0);
    for (std::size_t v = 0; v < s.vertices.size(); ++v) {
        if (renumbered[v] == kUnused) continue;
        const glm::dvec3 p = s.vertices[v] - offset;
        // Copies x, y and z as three neighbouring doubles into the slot of the new number, so
        // vertex 3 fills positions 9 to 11.
        std::copy_n(&p.x, 3, points.begin() + std::ptrdiff_t(renumbered[v]) * 3);
    }
}

}  // namespace

// Locks only the layer list; a caller passing a surface from the shared list has to guard that
// surface itself.
std::string surfaceLayerName(VrShared& shared, const Surface3d& surface) { return layerOf(layerNames(shared), surface); }

std::size_t surfacePointsToDxf(VrShared& shared, const std::vector<int>& surfaces, bool labels, double labelHeight,
                               DxfExportData& out, std::string& error)
{
    if (surfaces.empty()) {
        error = "select a 3D surface first";
        return 0;
    }
    const std::vector<std::string> names = layerNames(shared);
    DxfExportData data;
    std::size_t total = 0;
    {
        std::lock_guard lock(shared.surfacesMutex);
        for (int index : surfaces) {
            const Surface3d* s = exported(shared.surfaces, index);
            if (!s || s->vertices.empty()) continue;
            DxfPoints set;
            set.layer = layerOf(names, *s) + "_POINTS";
            for (const glm::dvec3& v : s->vertices) {
                // NaN or infinite coordinates can't be written as a usable point, so the vertex is
                // left out of both the points and the returned total.
                if (!finite(v)) continue;
                set.xyz.push_back(v);
                if (!labels) continue;
                DxfText t;
                char text[64];
                std::snprintf(text, sizeof text, "%.2f", v.z);
                t.text = text;
                // The text is set off by half its height in x and y to keep clear of the point: a
                // height of 0.2 moves it by 0.1. Its z stays that of the vertex.
                t.position = {v.x + labelHeight / 2, v.y + labelHeight / 2, v.z};
                t.height = labelHeight;
                t.layer = set.layer + "_TEXT";
                data.texts.push_back(std::move(t));
            }
            if (set.xyz.empty()) continue;
            total += set.xyz.size();
            data.points.push_back(std::move(set));
        }
    }
    if (data.points.empty()) {
        error = "the selected surface(s) have no points to export";
        return 0;
    }
    out = std::move(data);
    return total;
}

std::size_t surfacePointsToDxfFile(VrShared& shared, const std::vector<int>& surfaces, const std::string& path,
                                   bool labels, double labelHeight, std::string& error)
{
    DxfExportData data;
    const std::size_t n = surfacePointsToDxf(shared, surfaces, labels, labelHeight, data, error);
    if (n == 0) return 0;
    // Labels were placed in world coordinates, so the placement has to be applied to points and
    // texts together, after collection.
    data.applyPlacement(makeDxfPlacement(shared));
    return writeDxf(path, data, &error) ? n : 0;
}

std::size_t exportSurfaceLandXml(VrShared& shared, const std::vector<int>& surfaces, const std::string& path,
                                 const std::string& projectName, LandXmlStats& stats, std::string& error,
                                 std::optional<std::array<double, 3>> origin, const CoordinateSystem& system)
{
    // Without an origin the coordinates are written unshifted.
    const std::array<double, 3> o = origin.value_or(std::array<double, 3>{0.0, 0.0, 0.0});
    std::vector<LandXmlSurface> out;
    {
        std::lock_guard lock(shared.surfacesMutex);
        for (int index : surfaces) {
            const Surface3d* s = exported(shared.surfaces, index);
            if (!s || !hasTin(*s)) continue;
            LandXmlSurface x;
            // Names count from 1, so list index 0 becomes surface_1. They follow the list index,
            // not the order of the selection.
            x.name = "surface_" + std::to_string(index + 1);
            usedTin(*s, glm::dvec3(o[0], o[1], o[2]), x.points, x.triangles);
            // Each break line becomes six numbers, its two ends in turn, less the same origin as
            // the TIN so that both stay aligned.
            for (const auto& b : s->breakLines)
                x.breaklines.insert(x.breaklines.end(), {b[0].x - o[0], b[0].y - o[1], b[0].z - o[2], b[1].x - o[0],
                                                         b[1].y - o[1], b[1].z - o[2]});
            out.push_back(std::move(x));
        }
    }
    if (out.empty()) {
        error = "select a 3D surface to export";
        return 0;
    }
    return exportLandXml(path, out, projectName, &stats, &error, system) ? out.size() : 0;
}

std::size_t exportSurfaceMesh(VrShared& shared, const std::vector<int>& surfaces, const std::vector<int>& faces,
                              const std::string& path, bool shiftToLocalOrigin, MeshExportReport& report,
                              std::string& error, const CoordinateSystem& system)
{
    const std::vector<std::string> names = layerNames(shared);
    std::vector<ExportMesh> items;
    {
        std::lock_guard lock(shared.surfacesMutex);
        for (int index : surfaces) {
            const Surface3d* s = exported(shared.surfaces, index);
            if (!s || !hasTin(*s)) continue;
            ExportMesh m;
            m.name = "surface_" + std::to_string(index + 1);
            m.layer = layerOf(names, *s);
            m.rgba = s->rgba;
            // No offset is taken off here: any shift is handed to the writer through the options,
            // so surfaces and faces are treated alike.
            usedTin(*s, glm::dvec3(0.0), m.vertices, m.triangles);
            items.push_back(std::move(m));
        }
    }
    {
        std::lock_guard lock(shared.facesMutex);
        for (int index : faces) {
            if (index < 0 || std::size_t(index) >= shared.faces.size()) continue;
            const Face& f = shared.faces[std::size_t(index)];
            if (f.vertices.size() < 3) continue;
            ExportMesh m;
            m.name = "face_" + std::to_string(index + 1);
            // The layer is a fixed-size array, and strnlen stops at its end even when no
            // terminator is found.
            m.layer = nameOr0(std::string(f.layer, strnlen(f.layer, sizeof f.layer)));
            m.rgba = f.colour;
            // A face is stored twice: as its outline, 0,1,2,3 for four corners, and as triangles
            // over the same vertices.
            std::vector<std::int32_t> polygon;
            for (const glm::dvec3& v : f.vertices) {
                polygon.push_back(std::int32_t(m.vertices.size() / 3));
                m.vertices.insert(m.vertices.end(), {v.x, v.y, v.z});
            }
            // The Newell normal sums over all edges, so it holds up for outlines that are concave
            // or slightly out of plane.
            m.triangles = triangulatePolygon3d(f.vertices, newellNormal(f.vertices));
            m.faces.push_back(std::move(polygon));
            items.push_back(std::move(m));
        }
    }
    if (items.empty()) {
        error = "select a 3D surface (or a face) to export";
        return 0;
    }
    MeshExportOptions options;
    options.shiftToLocalOrigin = shiftToLocalOrigin;
    options.writeMaterials = true;
    options.system = system;
    // The published shift is read only once its flag is set; until then the options keep their
    // default offset.
    if (shared.publishedShiftSet.load())
        for (int k = 0; k < 3; ++k) options.offset[std::size_t(k)] = shared.publishedShift[std::size_t(k)].load();
    return writeMeshFile(path, items, options, &report, &error) ? items.size() : 0;
}

}  // namespace zelt
