// The sphere hierarchy over a list's places finds, in order, every live place with a corner not beyond the kept
// side of a plane and none that the place's own test settles (CsgSlotSpheres::settles: its sphere, or its flat
// extent where the plane is near parallel to it), however many places were removed or taken by fragments of
// their polygons and whatever the polygons' sizes, distances and turns. Random triangles, and the faces of finely
// cut curved solids against the planes of their own faces, where the polygons' spheres reach across many planes
// that the flat polygons do not.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/geometric.hpp>

#include "model/csg_slot_spheres.h"
#include "model/mesh_shapes.h"

namespace zelt {
namespace {

struct Case {
    std::string name;
    CsgPolygonStore store;
    std::vector<std::uint32_t> places;
    std::vector<CsgPlane> planes;  // empty: random planes
    double spread = 1;
};

Case randomTriangles(std::mt19937& random, std::size_t count, double spread)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Case c{std::to_string(count) + " triangles over " + std::to_string(spread), {}, {}, {}, spread};
    for (std::size_t i = 0; i < count; ++i) {
        // Triangles of many sizes, one in twenty without a sphere (a corner past the double range).
        const glm::dvec3 at(unit(random) * spread, unit(random) * spread, unit(random) * spread);
        const double size = std::pow(10.0, -3 + 3 * (unit(random) + 1) / 2);
        glm::dvec3 corners[3] = {at, at + glm::dvec3(size, 0, 0), at + glm::dvec3(0, size, size)};
        if (i % 20 == 7) corners[2].x = 1e308 * 10;
        c.places.push_back(c.store.add(corners, 3, CsgPlane{}));
    }
    return c;
}

// The faces of a solid, each with its own plane, and the planes of every seventh face as the planes tried.
Case facesOf(const std::string& name, const MeshGeom& mesh)
{
    Case c{name, {}, {}, {}, 1};
    for (const auto& face : mesh.faces) {
        std::vector<glm::dvec3> corners;
        for (std::int32_t v : face) corners.push_back(mesh.verts[std::size_t(v)]);
        CsgPlane plane;
        if (!CsgPlane::fromPoints(corners, plane)) continue;
        c.places.push_back(c.store.add(corners.data(), corners.size(), plane));
        if (c.places.size() % 7 == 1) c.planes.push_back(plane);
    }
    return c;
}

TEST(CsgSlotSpheres, FindsThePlacesEveryPlaceTestedAloneWouldFind)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Case> cases;
    for (const double spread : {1.0, 1e3})
        for (const std::size_t count : {1u, 5u, 64u, 700u}) cases.push_back(randomTriangles(random, count, spread));
    cases.push_back(facesOf("a sphere of 96 segments", test::placedPrimitive(3, {0.3, -0.2, 0.1}, 2, 96)));
    cases.push_back(facesOf("a torus of 96 segments", test::placedPrimitive(6, {0, 0, 0}, 2, 96)));
    cases.push_back(facesOf("a sphere far from the origin", test::placedPrimitive(3, {1e3, -2e3, 1.5e3}, 2, 64)));
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t count = c.places.size();
        CsgSlotSpheres spheres(c.store, c.places.data(), count);
        std::vector<bool> live(count, true);
        const int rounds = c.planes.empty() ? 40 : int(c.planes.size());
        for (int round = 0; round < rounds; ++round) {
            for (int k = 0; k < 3 && count > 1; ++k) {
                const auto place = std::uint32_t(random() % count);
                spheres.remove(place);
                live[place] = false;
            }
            // A fragment of a place's polygon takes the place, as a cut leaves it: half of it towards its first corner.
            if (count > 1) {
                const auto place = std::uint32_t(random() % count);
                const CsgPolygonStore::Entry entry = c.store.polygons[c.places[place]];
                std::vector<glm::dvec3> fragment(c.store.points.begin() + entry.first,
                                              c.store.points.begin() + entry.first + entry.count);
                for (auto& p : fragment) p = fragment[0] + (p - fragment[0]) * 0.5;
                c.places[place] = c.store.add(fragment.data(), fragment.size(), entry.plane);
                spheres.replace(place, c.store, c.places[place]);
            }
            CsgPlane plane;
            if (c.planes.empty()) {
                plane.normal = glm::normalize(glm::dvec3(unit(random), unit(random), unit(random)));
                plane.w = unit(random) * c.spread;
            } else {
                plane = c.planes[std::size_t(round)];
            }
            const double slack = 1e-7 + 1e-9 * (1 + std::abs(plane.w));
            for (const bool keepBehind : {true, false}) {
                std::vector<std::uint32_t> found;
                spheres.reaching(plane, slack, keepBehind, c.store, found);
                std::size_t next = 0;
                for (std::uint32_t p = 0; p < count; ++p) {
                    EXPECT_EQ(spheres.holds(p), bool(live[p]));
                    const bool isFound = next < found.size() && found[next] == p;
                    next += isFound;
                    const bool settlesAlone = CsgSlotSpheres::settles(c.store, c.places[p], plane, slack, keepBehind);
                    bool reaches = false;  // a corner not beyond the kept side
                    const auto& entry = c.store.polygons[c.places[p]];
                    for (std::uint32_t i = entry.first; i < entry.first + entry.count; ++i) {
                        const double t = glm::dot(plane.normal, c.store.points[i]) - plane.w;
                        reaches |= keepBehind ? !(t < -slack) : !(t > slack);
                    }
                    if (live[p] && reaches) {
                        EXPECT_TRUE(isFound) << "place " << p;
                    }
                    if (!live[p] || settlesAlone) {
                        EXPECT_FALSE(isFound) << "place " << p;
                    }
                }
                EXPECT_EQ(next, found.size()) << "places found out of order or twice";
            }
        }
    }
}

}  // namespace
}  // namespace zelt
