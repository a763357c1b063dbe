#pragma once
// Faces tied to the drawing's points: each corner's point id (found by position for a face that has none), the
// corners moved onto their points, and the face's object taken from its points. The drawing is copied once,
// under its lock, into the index; the faces are then linked without that lock, wherever they stand (the shared
// face list, or a project's faces before they are published).
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/face.h"
#include "scene/id_index.h"
#include "scene/place_grid.h"

namespace zelt {

class VrShared;
namespace draw {
class Drawing;
}

// True when a face lacks corner ids (or has the wrong count of them): only then are places grouped for the
// position search.
bool facesWantCornerSearch(const std::vector<Face>& faces);

class FacePointIndex {
public:
    // Copies what linking needs from `drawing` (the caller holds whatever guards it); `cornerSearch` also keeps
    // the points' places for faces without corner ids.
    FacePointIndex(const draw::Drawing& drawing, bool cornerSearch);

    // Links the faces to the copied drawing; true when one changed. `distanceTests` counts the distances
    // measured placing corners.
    bool link(std::vector<Face>& faces, std::uint64_t& distanceTests);

private:
    struct KnownPoint {
        glm::dvec3 p;
        std::uint32_t ob = 0;
    };
    struct OwnLast {
        std::uint32_t lastAt = 0, lastId = 0;
    };
    static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;
    static constexpr std::uint32_t kMixed = 0xFFFFFFFFu;
    struct Spot {
        std::uint32_t lastAt = 0, lastId = 0;
        std::uint32_t ob = 0;  // the one object of its points, 0 none yet, kMixed when several (then in ownLast_)
        OwnLast own;           // the last point of that one object
    };

    const KnownPoint* knownPoint(std::uint32_t id) const;
    std::uint32_t objectOfPoint(std::uint32_t id) const;
    void groupPlaces();
    const OwnLast* ownLastOf(std::uint32_t s, std::uint32_t object) const;
    std::uint32_t nearestPoint(const glm::dvec3& v, std::uint32_t object, std::uint64_t& distanceTests) const;

    bool cornerSearch_ = false;
    // Each point id's position (from its first record) and object (from its first record in one). Ids below the
    // drawing's counter find theirs in a table by id: a drawing of a million points then costs two walks, not a
    // million hash nodes.
    std::vector<KnownPoint> known_;
    std::vector<std::uint32_t> slotById_;
    std::unordered_map<std::uint32_t, std::uint32_t> slotOfOtherId_;
    draw::IdIndex objectIds_;  // a set: a flat table, no node per object
    std::vector<glm::dvec3> placeOfRecord_;  // each point record's place and id, in the drawing's order
    std::vector<std::uint32_t> idOfRecord_;
    // The points grouped by exact position (a stack of coincident copies is one spot), each spot with its last
    // point, and its last point per object.
    std::optional<PlaceGrid> grid_;
    std::vector<Spot> spots_;
    std::unordered_map<std::uint64_t, OwnLast> ownLast_;  // (spot, object) -> its last point, spots of several
};

// Replaces the scene's faces with `read` linked to its drawing, on the caller's thread (a project's reader): the
// next syncFacesToPoints then finds them linked and does nothing. `index`, when given, was made from the drawing
// published as `generation` (from the caller's own copy, so that no lock is held while it is made); else it is made
// from the drawing as it stands, under its lock. A drawing changed since is linked again by that sync.
void publishLinkedFaces(VrShared& scene, std::vector<Face> read, std::optional<FacePointIndex> index = std::nullopt,
                        std::uint64_t generation = 0);

}  // namespace zelt
