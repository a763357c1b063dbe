/*
 * Keeps the line segments stored in surfaces in step with the drawing, matching by position since
 * no line ids are kept. The operations that start from the selection copy what they need under one
 * group of mutexes, release it, and then work on the next, so the surfaces mutex is never taken
 * here while the edit or state mutex is held. A changed break line or a moved boundary line leads
 * to a new triangulation, with a copy of the surface put back if that fails. surfacesRevision goes
 * up once per operation, when at least one surface was re-meshed.
 */
#include "model/surface_lines.h"
#include "scene/vr_shared.h"

#include <algorithm>

#include <glm/geometric.hpp>

namespace zelt {

namespace {

// Compares squares, so no root is needed: 1e-6 is 0.001 squared. Ends 0.0006 apart in both x and y
// give 7.2e-7 and match; 0.0008 in both gives 1.28e-6 and they do not.
bool near1mm(const glm::dvec3& a, const glm::dvec3& b)
{
    const glm::dvec3 d = a - b;
    return glm::dot(d, d) <= 1e-6;
}

// Re-meshes with a copy put back on failure; true on success.
bool retriangulate(Surface3d& s, double spacing)
{
    // The callers edit the line lists before calling, so this copy already holds their edits: a
    // failed re-mesh brings back the old triangles but not the old lines.
    const Surface3d kept = s;
    if (s.triangulate(spacing)) return true;
    s = kept;
    return false;
}

// Copies the segments out so that the caller can take the surfaces mutex with neither of these
// held. The edit mutex comes before the state mutex; other code holding both has to use the same
// order or the two can deadlock. Selected indices outside the line table are skipped.
std::vector<SurfaceSegment> selectedLineSegments(VrShared& shared)
{
    std::vector<SurfaceSegment> out;
    std::lock_guard edit(shared.editMutex);
    std::lock_guard state(shared.stateMutex);
    for (std::int32_t i : shared.selectedLines)
        if (i >= 0 && std::size_t(i) < shared.lines.size()) out.push_back({shared.lines[std::size_t(i)].a, shared.lines[std::size_t(i)].b});
    return out;
}

}  // namespace

// Tries each surface on its own: one that fails to triangulate is put back while the others keep
// their new break lines. The call fails when no surface at all was re-meshed, and then no undo
// step is recorded.
std::size_t remeshWithBreakLines(VrShared& shared, UndoHistory& history, const std::vector<int>& selectedSurfaces,
                                 double spacing, std::string* message)
{
    auto fail = [&](const char* text) {
        if (message) *message = text;
        return std::size_t(0);
    };
    if (selectedSurfaces.empty()) return fail("select a 3D surface first");
    const std::vector<SurfaceSegment> segments = selectedLineSegments(shared);
    if (segments.empty()) return fail("select the lines to use as break lines");
    // Taken before the loop touches a surface, since the undo step needs the lists as they were.
    std::vector<Surface3d> before = snapshotSurfaces(shared).surfaces;
    std::size_t total = 0, remeshed = 0;
    {
        std::lock_guard lock(shared.surfacesMutex);
        for (int index : selectedSurfaces) {
            if (index < 0 || std::size_t(index) >= shared.surfaces.size()) continue;
            Surface3d& s = shared.surfaces[std::size_t(index)];
            // Copied before the segments are appended, unlike in retriangulate, so a failure takes
            // the new break lines away again together with the mesh.
            const Surface3d kept = s;
            std::size_t added = 0;
            // The search also sees segments appended a moment ago, so a line selected twice is
            // stored once.
            for (const auto& seg : segments)
                if (s.findBreakLine(seg[0], seg[1]) < 0) s.breakLines.push_back(seg), ++added;
            if (!added) continue;
            if (s.triangulate(spacing)) {
                // Counts per surface: three new segments on two surfaces return 6, not 3.
                total += added;
                ++remeshed;
            } else {
                s = kept;
            }
        }
        if (remeshed) shared.surfacesRevision.fetch_add(1);
    }
    if (!remeshed) return fail("could not re-mesh with those break lines (are they over the surface?)");
    // Runs after the surfaces mutex is released, and once for the whole batch, so a single undo
    // takes back all the surfaces.
    recordSurfacesUndo(shared, history, std::move(before));
    return total;
}

// Works in three steps, each under its own mutex: collect the stored segments, find the drawing
// lines at those positions, then change the selection. Selection indices therefore come from the
// line table as it stood in the second step.
std::size_t selectSurfaceLines(VrShared& shared, const std::vector<int>& selectedSurfaces, bool boundary, bool add,
                               std::string* message)
{
    std::vector<SurfaceSegment> wanted;
    {
        std::lock_guard lock(shared.surfacesMutex);
        for (int index : selectedSurfaces) {
            if (index < 0 || std::size_t(index) >= shared.surfaces.size()) continue;
            const Surface3d& s = shared.surfaces[std::size_t(index)];
            const auto& lines = boundary ? s.boundaryLines : s.breakLines;
            wanted.insert(wanted.end(), lines.begin(), lines.end());
        }
    }
    auto fail = [&](const char* text) {
        if (message) *message = text;
        return std::size_t(0);
    };
    if (wanted.empty())
        return fail(boundary ? "this surface has no boundary lines (it was not resampled against selected lines)"
                             : "this surface has no break lines");
    std::vector<std::int32_t> found;
    {
        std::lock_guard lock(shared.stateMutex);
        // Walks the drawing lines rather than the wanted segments, so a line held by two surfaces
        // is found once.
        for (std::size_t i = 0; i < shared.lines.size(); ++i) {
            const LineRecord& l = shared.lines[i];
            if (std::any_of(wanted.begin(), wanted.end(), [&](const SurfaceSegment& w) { return segmentsMatch(w, l.a, l.b); }))
                found.push_back(std::int32_t(i));
        }
    }
    // Returns before the selection is cleared, so a search without a match leaves the user's
    // selection alone.
    if (found.empty())
        return fail(boundary ? "the boundary lines are no longer in the drawing" : "the break lines are no longer in the drawing");
    {
        std::lock_guard lock(shared.editMutex);
        if (!add) shared.selectedLines.clear();
        for (std::int32_t i : found)
            if (std::find(shared.selectedLines.begin(), shared.selectedLines.end(), i) == shared.selectedLines.end())
                shared.selectedLines.push_back(i);
    }
    shared.editCounter.fetch_add(1);
    return found.size();
}

void splitSurfaceBreakLine(VrShared& shared, const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& m,
                           double spacing)
{
    std::lock_guard lock(shared.surfacesMutex);
    bool changed = false;
    for (Surface3d& s : shared.surfaces) {
        if (s.breakLines.empty()) continue;
        const std::int32_t i = s.findBreakLine(a, b);
        if (i < 0) continue;
        // A copy, because the erase below would leave a reference pointing at another element or
        // past the end. The pieces take their outer ends from it, not from a and b, which may
        // differ slightly from the stored ends.
        const SurfaceSegment stored = s.breakLines[std::size_t(i)];
        s.breakLines.erase(s.breakLines.begin() + i);
        // A piece without length is dropped: when m lies on a stored end, one piece remains, equal
        // to the old line.
        for (const SurfaceSegment& piece : {SurfaceSegment{stored[0], m}, SurfaceSegment{m, stored[1]}})
            if (glm::length(piece[1] - piece[0]) >= 1e-9) s.breakLines.push_back(piece);
        // The |= always makes the call; a short-circuiting || would leave later surfaces without a
        // re-mesh once one had changed.
        changed |= retriangulate(s, spacing);
    }
    if (changed) shared.surfacesRevision.fetch_add(1);
}

void surfacesForgetLines(VrShared& shared, const std::vector<SurfaceSegment>& deleted, double spacing)
{
    std::lock_guard lock(shared.surfacesMutex);
    bool changed = false;
    for (Surface3d& s : shared.surfaces) {
        // Goes backwards so that an erase shifts just the entries already checked, and removes all
        // matches, not just the first.
        for (const auto& d : deleted)
            for (std::size_t k = s.boundaryLines.size(); k-- > 0;)
                if (segmentsMatch(s.boundaryLines[k], d[0], d[1])) s.boundaryLines.erase(s.boundaryLines.begin() + std::ptrdiff_t(k));
        bool removed = false;
        for (const auto& d : deleted)
            if (const std::int32_t i = s.findBreakLine(d[0], d[1]); i >= 0) {
                s.breakLines.erase(s.breakLines.begin() + i);
                removed = true;
            }
        // Waits until all deleted segments are gone, so a surface that loses several break lines
        // is meshed once.
        if (removed) changed |= retriangulate(s, spacing);
    }
    if (changed) shared.surfacesRevision.fetch_add(1);
}

// Works on the list it is given and takes no lock, so guarding the faces is up to the caller. An
// edge has to match a segment end to end; a segment covering part of an edge does not remove the
// face.
std::size_t removeFacesOnLines(std::vector<Face>& faces, const std::vector<SurfaceSegment>& segments, double tolerance)
{
    const double t2 = tolerance * tolerance;
    auto close = [&](const glm::dvec3& p, const glm::dvec3& q) { return glm::dot(p - q, p - q) <= t2; };
    const auto before = faces.size();
    faces.erase(std::remove_if(faces.begin(), faces.end(),
                               [&](const Face& f) {
                                   const std::size_t n = f.vertices.size();
                                   for (std::size_t i = 0; i < n; ++i) {
                                       // The modulo closes the outline: four vertices give edges
                                       // 0-1, 1-2, 2-3 and 3-0. A face without vertices never gets
                                       // here and is kept.
                                       const glm::dvec3 &p = f.vertices[i], &q = f.vertices[(i + 1) % n];
                                       for (const auto& s : segments)
                                           if ((close(s[0], p) && close(s[1], q)) || (close(s[0], q) && close(s[1], p)))
                                               return true;
                                   }
                                   return false;
                               }),
                faces.end());
    return before - faces.size();
}

// Both lists must have the same length, as entry k of one belongs to entry k of the other;
// otherwise nothing happens. Boundary lines are handled first, then break lines, each with its own
// re-mesh.
bool surfacesFollowPoints(VrShared& shared, const std::vector<glm::dvec3>& oldPositions,
                          const std::vector<glm::dvec3>& newPositions, double spacing)
{
    if (oldPositions.empty() || oldPositions.size() != newPositions.size()) return false;
    // firstMatchWins has to be true when end and moved are the same object, as for break lines.
    // With moves 0 to 5 and 5 to 9, an end at 0 becomes 5; without the break it would then match
    // the second move and land on 9.
    auto follow = [&](const glm::dvec3& end, bool firstMatchWins, glm::dvec3& moved) {
        bool matched = false;
        for (std::size_t k = 0; k < oldPositions.size(); ++k)
            if (near1mm(end, oldPositions[k])) {
                moved = newPositions[k];
                matched = true;
                if (firstMatchWins) break;
            }
        return matched;
    };
    bool changed = false;
    std::lock_guard lock(shared.surfacesMutex);
    for (Surface3d& s : shared.surfaces) {
        if (!s.boundaryLines.empty()) {
            const Surface3d kept = s;
            bool moved = false;
            for (SurfaceSegment& seg : s.boundaryLines) {
                glm::dvec3 a = seg[0], b = seg[1];
                // An unmatched end keeps the value a or b started with. Both calls stand apart
                // from the test so that the second runs even if the first matched.
                const bool ma = follow(seg[0], false, a), mb = follow(seg[1], false, b);
                if (!ma && !mb) continue;
                // Needs the old ends as well as the new ones, so it must run before seg is
                // overwritten.
                s.moveVerticesOnSegment(seg[0], seg[1], a, b);
                seg = {a, b};
                moved = true;
            }
            if (moved) {
                // The new mesh starts from baseVertices, so whatever else vertices held is dropped
                // first. On failure the copy also brings back the old boundary ends.
                s.vertices = s.baseVertices;
                if (s.triangulate(spacing)) changed = true;
                else s = kept;
            }
        }
        if (!s.breakLines.empty()) {
            bool moved = false;
            for (SurfaceSegment& seg : s.breakLines)
                for (glm::dvec3& end : seg) moved |= follow(end, true, end);
            if (moved) changed |= retriangulate(s, spacing);
        }
    }
    if (changed) shared.surfacesRevision.fetch_add(1);
    return changed;
}

}  // namespace zelt
