/*
 * Keeps the shared face list in step with the drawing's points, either for a given set of moves or
 * when the drawing or the list has changed since the last sync. The drawing is read under
 * stateMutex and the faces under facesMutex, each released before the other is taken, so the list
 * finally written may differ from the one first read. Both paths raise facesRevision at most once
 * a call.
 */
#include "scene/face_link.h"
#include "scene/place_grid.h"
#include "scene/polygon.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace zelt {

// Point from[i] goes to to[i]; the result tells whether a face or a surface moved. Tied faces take
// their places from the drawing as it stands, not from `to`, so the drawing must already hold the
// move.
bool VrShared::followPointMoves(const std::vector<glm::dvec3>& from, const std::vector<glm::dvec3>& to,
                                std::vector<Face>* before)
{
    if (from.size() != to.size()) return false;
    // A face tied to drawing points follows its points by id; only a face without them is matched by position
    // (the first moved point within 1 mm, found through a grid of 1 mm cells).
    std::unordered_map<std::uint32_t, glm::dvec3> corner;
    {
        std::lock_guard lock(facesMutex);
        for (const Face& f : faces)
            if (!f.cornerPointIds.empty() && f.cornerPointIds.size() == f.vertices.size())
                for (std::uint32_t id : f.cornerPointIds) corner.emplace(id, glm::dvec3(0.0));
    }
    if (!corner.empty()) {
        std::lock_guard lock(stateMutex);
        for (auto it = corner.begin(); it != corner.end();) {
            if (const draw::DrawPoint* p = drawing.findPoint(it->first)) {
                it->second = p->p;
                ++it;
            } else {
                // A face with an id the drawing lacks fails the tied test below and is matched by
                // position instead.
                it = corner.erase(it);
            }
        }
    }
    // A stack of coincident moved points is one spot, standing for the first of them. Made when a face without
    // corner points first asks.
    std::optional<PlaceGrid> grid;
    std::vector<std::size_t> firstOfSpot;
    auto movedTo = [&](const glm::dvec3& v, glm::dvec3& out) {
        if (!grid) {
            grid.emplace(from);
            firstOfSpot.assign(grid->spotCount(), from.size());
            for (std::size_t k = 0; k < from.size(); ++k) {
                std::size_t& first = firstOfSpot[grid->spotOf(k)];
                if (first == from.size()) first = k;
            }
        }
        // The lowest index in `from` wins, not the nearest spot: with index 7 at 0.1 mm and index
        // 3 at 0.9 mm, the corner goes to to[3].
        std::size_t best = from.size();
        grid->forSpotsNear(v, [&](std::uint32_t, std::uint32_t s) {
            ++faceRelinkDistanceTests;
            const glm::dvec3 d = v - grid->place(s);
            if (firstOfSpot[s] < best && d.x * d.x + d.y * d.y + d.z * d.z <= 1e-6) best = firstOfSpot[s];
        });
        if (best == from.size()) return false;
        out = to[best];
        return true;
    };
    bool moved = false;
    {
        std::lock_guard lock(facesMutex);
        if (before) *before = faces;
        for (Face& f : faces) {
            bool changed = false;
            // Checked again, as the list may have changed since the ids were gathered; it also
            // ensures that corner[id] below finds an entry and adds none.
            const bool tied = !f.cornerPointIds.empty() && f.cornerPointIds.size() == f.vertices.size() &&
                              std::all_of(f.cornerPointIds.begin(), f.cornerPointIds.end(),
                                          [&](std::uint32_t id) { return corner.count(id) != 0; });
            for (std::size_t i = 0; i < f.vertices.size(); ++i) {
                glm::dvec3 next;
                if (tied) next = corner[f.cornerPointIds[i]];
                else if (!movedTo(f.vertices[i], next)) continue;
                if (next != f.vertices[i]) {
                    f.vertices[i] = next;
                    changed = true;
                }
            }
            if (changed) {
                f.normal = newellNormal(f.vertices);
                moved = true;
            }
        }
        if (moved) facesRevision.fetch_add(1);
    }
    // Called with facesMutex released; a surface that moves makes the result true without raising
    // facesRevision here.
    if (!from.empty() && surfacesFollowMoves && surfacesFollowMoves(from, to)) moved = true;
    return moved;
}

void VrShared::syncFacesToPoints()
{
    // Read before the drawing is copied, so a change in between is linked again, not missed: with
    // 4 read here and 5 copied, 4 is stored and the next call sees 5.
    std::uint64_t drawingGen;
    {
        std::lock_guard lock(stateMutex);
        drawingGen = drawingGeneration;
    }
    bool cornerSearch = false;
    {
        std::lock_guard lock(facesMutex);
        if (std::int64_t(drawingGen) == faceSyncDrawingGeneration &&
            std::int64_t(facesRevision.load()) == faceSyncFacesRevision)
            return;
        // No face, nothing to follow: the walk over every point below would find nothing to do.
        if (faces.empty()) {
            faceSyncDrawingGeneration = std::int64_t(drawingGen);
            faceSyncFacesRevision = std::int64_t(facesRevision.load());
            return;
        }
        cornerSearch = facesWantCornerSearch(faces);
    }
    std::optional<FacePointIndex> index;
    {
        std::lock_guard lock(stateMutex);
        index.emplace(drawing, cornerSearch);
    }
    std::lock_guard lock(facesMutex);
    if (index->link(faces, faceRelinkDistanceTests)) facesRevision.fetch_add(1);
    // Stored after the raise above: if linking takes the revision from 7 to 8, 8 is kept and the
    // next call returns early.
    faceSyncDrawingGeneration = std::int64_t(drawingGen);
    faceSyncFacesRevision = std::int64_t(facesRevision.load());
}

}  // namespace zelt
