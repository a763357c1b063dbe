#pragma once
// A hierarchy of bounding spheres over the places of one long polygon list, for a list that goes down a chain of
// tree nodes whole: at each node only the places whose polygon may reach across the plane are looked at, and the
// rest stay where they are untested. A place keeps the bound it was given when a piece of its polygon takes it
// (a piece lies within the polygon it was cut from), so the bounds only ever grow looser, never wrong.
// Each node also bounds its polygons as flat pieces turned about their mean normal: on a finely cut curved
// surface a node's sphere reaches across the planes of the faces near it, so a face's plane would open many
// nodes whose polygons all lie behind it.
#include <cstdint>
#include <vector>

#include <glm/vec4.hpp>

#include "model/mesh_boolean.h"

namespace zelt {

class CsgSlotSpheres {
public:
    // Over places[0, count), each holding a polygon of store.
    CsgSlotSpheres(const CsgPolygonStore& store, const std::uint32_t* places, std::size_t count);

    // The place no longer holds a polygon of the list.
    void remove(std::uint32_t place);
    // The place holds polygon id of store now, a fragment cut from the one it held.
    void replace(std::uint32_t place, const CsgPolygonStore& store, std::uint32_t id);
    bool holds(std::uint32_t place) const { return live_[place] != 0; }

    // Whether the sphere lies wholly on one side of the plane by more than slack: behind it when keepBehind,
    // else in front of it.
    static bool settles(const glm::dvec4& sphere, const CsgPlane& plane, double slack, bool keepBehind);

    // Whether polygon id lies wholly on one side of the plane by more than slack as its sphere or its reach
    // along the plane's normal (CsgPolygonStore::reachAlong) shows.
    static bool settles(const CsgPolygonStore& store, std::uint32_t id, const CsgPlane& plane, double slack,
                        bool keepBehind);

    // Appends to hits, in ascending order, every live place whose polygon is not settled on one side of the
    // plane by more than slack (settles above): behind it when keepBehind, else in front of it.
    void reaching(const CsgPlane& plane, double slack, bool keepBehind, const CsgPolygonStore& store,
                  std::vector<std::uint32_t>& hits);

private:
    // Along a unit direction n a corner of the node's polygons lies at most
    //   |n.axis[0]| half.x + |n.axis[1]| half.y + |n.axis[2]| half.z + radius |n x axis[0]| + spread
    // from centre: the polygons' sphere centres lie within half of centre along the axes, axis[0] their mean
    // normal; radius is their largest sphere, spread the largest of radius times the normal's distance from the
    // mean, with the thickness and room for rounding. No bound when the normals cancel (usable false).
    struct Flat {
        glm::dvec3 centre{0.0}, axis[3] = {}, half{0.0};
        double radius = 0, spread = 0;
        bool usable = false;
    };
    static bool settles(const Flat& flat, const CsgPlane& plane, double slack, bool keepBehind);
    // settles for polygon id with its sphere at hand.
    static bool settles(const CsgPolygonStore& store, std::uint32_t id, const glm::dvec4& sphere,
                        const CsgPlane& plane, double slack, bool keepBehind);
    Flat flatOf(const CsgPolygonStore& store, const std::uint32_t* places, std::uint32_t first,
                std::uint32_t count) const;

    struct Node {
        glm::dvec4 sphere{0.0};
        std::uint32_t first = 0, count = 0;  // a leaf's places in order_
        std::int32_t left = -1, right = -1, parent = -1;
        std::uint32_t live = 0;
        Flat flat{};
    };
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> order_;   // the places, leaf by leaf
    // In order_'s order: each place's polygon and its sphere, so that a leaf's places are tested from memory read
    // in order rather than from wherever the store keeps them.
    std::vector<std::uint32_t> leafIds_;
    std::vector<glm::dvec4> leafSpheres_;
    std::vector<std::uint32_t> positionOf_;  // per place: its position in order_
    std::vector<std::int32_t> leafOf_;   // per place
    std::vector<std::uint8_t> live_;     // per place
    std::vector<std::int32_t> stack_;
};

}  // namespace zelt
