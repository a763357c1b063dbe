/*
 * Reads the scene for three kinds of measurement: cut and fill between surfaces, section profiles
 * along the selected lines, and the rows of the quantity report. Volumes and sections copy their
 * geometry under the mutexes and compute after releasing them, while the report measures as it
 * walks the lists under each lock. Sections and report positions have the published shift taken
 * off; the volume input keeps the stored coordinates. The temporary preview surface is left out of
 * all three.
 */
#include "model/surface_quantities.h"

#include <cstring>
#include <map>
#include <mutex>

#include "cad/cad_curve_queries.h"
#include "model/surface_exports.h"
#include "scene/layer_table.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// Gives zeros while no shift is published, so callers can subtract it without a test.
std::array<double, 3> publishedShift(VrShared& shared)
{
    std::array<double, 3> s{0.0, 0.0, 0.0};
    if (shared.publishedShiftSet.load())
        for (std::size_t k = 0; k < 3; ++k) s[k] = shared.publishedShift[k].load();
    return s;
}

// The length is bounded by the field's size, so a name that fills its field without a terminating
// zero is not read past its end.
std::string text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }
std::string orZero(std::string s) { return s.empty() ? "0" : s; }

// False with the reason when the index names no surface or the temporary preview mesh.
bool copyTin(VrShared& shared, int index, std::vector<double>& points, std::vector<std::uint32_t>& triangles,
             std::string& error)
{
    // Appends to points and triangles, so the caller passes them empty; the triangle indices would
    // otherwise refer to the wrong vertices.
    std::lock_guard lock(shared.surfacesMutex);
    if (index < 0 || std::size_t(index) >= shared.surfaces.size()) {
        error = "the surface chosen is no longer there; pick it again.";
        return false;
    }
    const Surface3d& s = shared.surfaces[std::size_t(index)];
    if (s.preview) {
        error = "the preview mesh is temporary and is not measured; make the surface with Transform to 3D surface.";
        return false;
    }
    for (const glm::dvec3& v : s.vertices) points.insert(points.end(), {v.x, v.y, v.z});
    for (const auto& t : s.triangles) triangles.insert(triangles.end(), t.begin(), t.end());
    return true;
}

}  // namespace

// Returns positions in the full list, not a count without the preview: with the preview second of
// three, the result is 0 and 2. The positions can go stale when the list changes, which is why
// copyTin checks them again.
std::vector<int> volumeInputSurfaces(VrShared& shared)
{
    std::vector<int> out;
    std::lock_guard lock(shared.surfacesMutex);
    for (std::size_t i = 0; i < shared.surfaces.size(); ++i)
        if (!shared.surfaces[i].preview) out.push_back(int(i));
    return out;
}

// A negative proposed index means there is no second surface: b stays unbuilt and surfaceVolume
// gets a null pointer together with datumZ. The two surfaces are copied under separate locks, and
// the slow part, building and comparing, holds none.
bool surfaceCutFill(VrShared& shared, int existing, int proposed, double datumZ, double spacing, VolumeResult& out,
                    std::string& error)
{
    std::vector<double> pa, pb;
    std::vector<std::uint32_t> ta, tb;
    if (!copyTin(shared, existing, pa, ta, error)) return false;
    if (proposed >= 0 && !copyTin(shared, proposed, pb, tb, error)) return false;
    TinModel a, b;
    if (!a.build(pa, ta, &error)) return false;
    if (proposed >= 0 && !b.build(pb, tb, &error)) return false;
    return surfaceVolume(a, proposed >= 0 ? &b : nullptr, datumZ, spacing, shared.lengthText(), &out, &error);
}

bool collectSectionProfiles(VrShared& shared, const std::vector<int>& surfaces, std::vector<SectionProfile>& profiles,
                            std::string& error)
{
    const std::array<double, 3> o = publishedShift(shared);
    // The same shift comes off the lines and, further down, off the surfaces; the two must agree
    // or the section would cut in the wrong place.
    const glm::dvec3 shift(o[0], o[1], o[2]);
    std::vector<SectionSegment> segments;
    {
        // The edit mutex guards the selection and the state mutex the lines, taken in the same
        // order as in surface_lines.cpp so that the two cannot deadlock.
        std::lock_guard edit(shared.editMutex);
        std::lock_guard state(shared.stateMutex);
        for (std::int32_t i : shared.selectedLines)
            if (i >= 0 && std::size_t(i) < shared.lines.size()) {
                const LineRecord& l = shared.lines[std::size_t(i)];
                segments.push_back({l.a - shift, l.b - shift});
            }
    }
    std::vector<glm::dvec3> chain;
    // Checked before any surface is copied, so a selection that makes no usable chain ends early
    // with its reason in error.
    if (!checkSectionChain(segments, chain, &error)) return false;
    std::vector<std::string> layers;
    {
        // The names are copied first so that the layers and surfaces mutexes are never held
        // together. A surface's layer index is therefore checked against this copy.
        std::lock_guard lock(shared.layersMutex);
        for (const Layer& l : shared.layers) layers.push_back(layerName(l));
    }
    std::vector<SectionSurface> cut;
    {
        std::lock_guard lock(shared.surfacesMutex);
        for (int index : surfaces) {
            if (index < 0 || std::size_t(index) >= shared.surfaces.size()) continue;
            const Surface3d& s = shared.surfaces[std::size_t(index)];
            if (s.triangles.empty() || s.preview) continue;
            SectionSurface c;
            // Numbered by list position from 1, as in gatherQuantityRows, so a surface has the
            // same name in a section and in the report even when others are skipped.
            c.name = "Surface " + std::to_string(index + 1);
            c.layer = s.layer >= 0 && std::size_t(s.layer) < layers.size() ? orZero(layers[std::size_t(s.layer)]) : "0";
            c.rgba = s.rgba;
            for (const glm::dvec3& v : s.vertices) c.vertices.insert(c.vertices.end(), {v.x - o[0], v.y - o[1], v.z - o[2]});
            for (const auto& t : s.triangles) c.triangles.insert(c.triangles.end(), t.begin(), t.end());
            cut.push_back(std::move(c));
        }
    }
    return cutSectionProfile(cut, chain, profiles, &error);
}

// Appends rows to the report and clears nothing, so the caller starts with an empty one. Each list
// is read under its own mutex, one after the other, so an edit may fall between the parts.
void gatherQuantityRows(VrShared& shared, QuantityReport& report)
{
    const std::array<double, 3> o = publishedShift(shared);
    std::vector<std::string> layers;
    {
        std::lock_guard lock(shared.layersMutex);
        for (const Layer& l : shared.layers) layers.push_back(layerName(l));
    }
    {
        std::lock_guard lock(shared.surfacesMutex);
        for (std::size_t i = 0; i < shared.surfaces.size(); ++i) {
            const Surface3d& s = shared.surfaces[i];
            if (s.preview) continue;
            std::vector<double> points;
            std::vector<std::uint32_t> triangles;
            for (const glm::dvec3& v : s.vertices) points.insert(points.end(), {v.x, v.y, v.z});
            for (const auto& t : s.triangles) triangles.insert(triangles.end(), t.begin(), t.end());
            TinModel tin;
            // A surface that makes no TIN gets no row, but the later ones keep their numbers: if
            // the second fails, the third is still "Surface 3".
            if (!tin.build(points, triangles)) continue;
            QuantitySurfaceRow row;
            row.name = "Surface " + std::to_string(i + 1);
            row.layer = s.layer >= 0 && std::size_t(s.layer) < layers.size() ? orZero(layers[std::size_t(s.layer)]) : "0";
            row.points = std::int32_t(s.vertices.size());
            row.triangles = std::int32_t(s.triangles.size());
            // Areas do not change when the surface is shifted, so they are used as they are; the
            // heights below need the shift taken off.
            row.planArea = tin.planArea;
            row.trueArea = tin.trueArea;
            row.zMin = tin.minZ - o[2];
            row.zMax = tin.maxZ - o[2];
            report.surfaces.push_back(std::move(row));
        }
    }
    {
        std::lock_guard lock(shared.facesMutex);
        for (std::size_t i = 0; i < shared.faces.size(); ++i) {
            const Face& f = shared.faces[i];
            // Fewer than three corners enclose no area.
            if (f.vertices.size() < 3) continue;
            std::vector<double> polygon;
            for (const glm::dvec3& v : f.vertices) polygon.insert(polygon.end(), {v.x, v.y, v.z});
            report.faces.push_back({"Face " + std::to_string(i + 1), orZero(text(f.layer, sizeof f.layer)),
                                    polygonPlanArea(polygon), polygonTrueArea(polygon)});
        }
    }
    // Held to the end of the function, since the loops below use references and pointers into the
    // drawing.
    std::lock_guard lock(shared.stateMutex);
    // Must come before the drawing is read, so that the rows include what it brings in.
    shared.absorbLineEdits();
    const draw::Drawing& d = shared.drawing;
    std::map<std::string, QuantityLayerRow> byLayer;  // ascending byte order
    for (const draw::Entity& e : d.entities) {
        const std::string layer = orZero(text(e.li, sizeof e.li));
        QuantityLayerRow& row = byLayer[layer];
        row.layer = layer;
        ++row.count;
        row.totalLength += d.entityLength(e);
        double area = 0;
        // Each entity adds to the count and length, but just those for which an area can be found
        // add to closed and enclosedArea.
        if (draw::entityArea(d, e, area)) {
            ++row.closed;
            row.enclosedArea += area;
        }
    }
    // Byte order sorts names as text, so layer "10" comes before layer "2".
    for (auto& [name, row] : byLayer) report.layers.push_back(row);
    // Gathered once, ahead of the loop, which then lists just the points that are marked
    // standalone and whose id is not in this set.
    const std::unordered_set<std::uint32_t> used = shared.usedPointIds();
    for (const draw::DrawPoint& p : d.points) {
        if (!(p.f & draw::kPointStandalone) || used.count(p.id)) continue;
        report.points.push_back({text(p.nm, sizeof p.nm), text(p.cd, sizeof p.cd), orZero(text(p.li, sizeof p.li)),
                                 p.p.x - o[0], p.p.y - o[1], p.p.z - o[2]});
    }
    for (const draw::Object& ob : d.objects) {
        QuantityObjectRow row;
        row.name = text(ob.nm, sizeof ob.nm);
        if (const draw::Def* def = d.findDef(ob.df)) row.definition = text(def->nm, sizeof def->nm);
        // A zero df means no definition: the copies are then 0 and the definition name stays
        // empty.
        row.copies = ob.df ? std::int32_t(d.objectsOfDef(ob.df).size()) : 0;
        row.layer = orZero(text(ob.li, sizeof ob.li));
        if (const draw::Object* parent = ob.pa ? d.findObject(ob.pa) : nullptr) row.inside = text(parent->nm, sizeof parent->nm);
        // The shift is a translation, so it comes off the position but not off the rotation or
        // scale.
        row.x = ob.pv.x - o[0];
        row.y = ob.pv.y - o[1];
        row.z = ob.pv.z - o[2];
        row.rotZ = ob.rt.z;
        row.scaleX = ob.sc.x;
        row.scaleY = ob.sc.y;
        row.scaleZ = ob.sc.z;
        std::vector<std::uint32_t> entities;
        // Ids that no longer lead to an entity are skipped, so they add nothing to the length.
        d.objectContents(ob.id, &entities, nullptr);
        for (std::uint32_t id : entities)
            if (const draw::Entity* e = d.findEntity(id)) row.length += d.entityLength(*e);
        report.objects.push_back(std::move(row));
    }
}

}  // namespace zelt
