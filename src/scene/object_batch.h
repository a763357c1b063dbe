#pragma once
// Making many objects in one edit. Making an object asks the whole drawing which entities use each point and
// which object names are taken; an ObjectBatch learns both once and keeps them up to date as it goes, so N
// objects cost N times one object rather than N times the drawing.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "core/flat_key_table.h"
#include "scene/drawing_records.h"

namespace zelt::draw {

class Drawing;

// What object creation reads of a drawing: per point id, how many entries of the entities' point lists name it;
// the object names taken, with the next number worth trying per name stem.
struct ObjectCreationIndex {
    FlatKeyMap<std::uint32_t> uses;
    std::unordered_set<std::string> names;
    std::unordered_map<std::string, std::uint64_t> nextNumber;
    std::size_t entitiesSeen = 0, objectsSeen = 0;

    // Takes in the entities and objects appended since the last call (all of them again after a removal).
    void catchUp(const Drawing& drawing);
    // The same for the objects' names alone (the entities are taken in at the next catchUp).
    void catchUpNames(const Drawing& drawing);
    // For one object only: the uses of just these points (the rest are never asked) and every name, in one walk
    // without a table entry per point of the drawing.
    void learnFor(const Drawing& drawing, const FlatKeyTable<>& points);
    // The name as `Drawing::uniqueObjectName` makes it unique (at most 63 bytes), counted as taken from now on.
    std::string takeName(const char* name);
};

// The body of `Drawing::createObject` over an index that is up to date with the drawing (the index follows the
// changes it makes). The object takes the rotation (degrees) and scale as its own, its members keeping their
// world positions; a rotation or scale that no object may have is taken as none.
std::uint32_t createObjectIndexed(Drawing& drawing, ObjectCreationIndex& index,
                                  const std::vector<std::uint32_t>& entityIds,
                                  const std::vector<std::uint32_t>& pointIds, const char* name,
                                  const glm::dvec3& pivot, std::string* error,
                                  const std::vector<std::uint32_t>& objectIds,
                                  const std::vector<std::uint32_t>& extraPointIds,
                                  std::vector<std::pair<std::uint32_t, std::uint32_t>>* copiedPoints,
                                  const glm::dvec3& rotationDeg, const glm::dvec3& scale);

// The object createObject makes of entities of the open object appended just now, `first` the first of them,
// whose points no other entity uses: made without the walks over the drawing that finding that out takes. The
// members must name it as their object already (its id is the counter's next) and hold their local coordinates
// for the pivot. 0, with nothing made, when the pivot is not a finite position or the counter has run out.
std::uint32_t addObjectOverNewMembers(Drawing& drawing, const Entity& first, const char* name, const glm::dvec3& pivot);

// A new placement for an object whose members keep their world positions.
struct PlacementInPlace {
    std::uint32_t object = 0;
    glm::dvec3 pivot{0.0}, rotationDeg{0.0}, scale{1.0};
};

// What `Drawing::movePivot` and then `Drawing::setObjectRotationScale` do for each object, in one walk over the
// drawing for all of them: the placement changes, the members stay where they are in the world and their local
// coordinates follow. The signature of a definition of one object is left to `Drawing::syncLinkedCopies`, which
// every edit ends with and which works it out for the moved points anyway. An object that shares its definition
// with other objects takes the two calls themselves (its copies move with it).
void placeInPlace(Drawing& drawing, const std::vector<PlacementInPlace>& placements);

class ObjectBatch {
public:
    explicit ObjectBatch(Drawing& drawing);
    // `Drawing::createObject` for one more object of loose entities and Points. Between calls the drawing may
    // gain records at the ends of its stores and nothing else: an entity removed or given other points meanwhile
    // is not seen.
    std::uint32_t create(const std::vector<std::uint32_t>& entityIds, const std::vector<std::uint32_t>& pointIds,
                         const char* name, const glm::dvec3& pivot, std::string* error = nullptr,
                         const glm::dvec3& rotationDeg = glm::dvec3(0.0), const glm::dvec3& scale = glm::dvec3(1.0));
    // addObjectOverNewMembers named through the batch: for records just written that name the object as theirs
    // and whose points no other entity uses (a mesh written for it), made without counting the points' uses.
    std::uint32_t createOverNewMembers(const Entity& first, const char* name, const glm::dvec3& pivot);
    // A name unique among the objects, taken from then on (for an object of the edit that is renamed).
    std::string uniqueName(const char* name);

private:
    Drawing& drawing_;
    ObjectCreationIndex index_;
};

}  // namespace zelt::draw
