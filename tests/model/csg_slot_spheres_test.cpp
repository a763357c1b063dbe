// The sphere hierarchy over a list's places finds exactly the live places whose polygon's sphere a plane does not
// settle, in order, however many places were removed and whatever the polygons' sizes and distances.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/geometric.hpp>

#include "model/csg_slot_spheres.h"

namespace zelt {
namespace {

TEST(CsgSlotSpheres, FindsThePlacesEveryPlaceTestedAloneWouldFind)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (const double spread : {1.0, 1e3}) {
        for (const std::size_t count : {1u, 5u, 64u, 700u}) {
            SCOPED_TRACE(std::to_string(count) + " places over " + std::to_string(spread));
            CsgPolygonStore store;
            std::vector<std::uint32_t> places;
            for (std::size_t i = 0; i < count; ++i) {
                // Triangles of many sizes, one in twenty without a sphere (a corner past the double range).
                const glm::dvec3 at(unit(random) * spread, unit(random) * spread, unit(random) * spread);
                const double size = std::pow(10.0, -3 + 3 * (unit(random) + 1) / 2);
                glm::dvec3 corners[3] = {at, at + glm::dvec3(size, 0, 0), at + glm::dvec3(0, size, size)};
                if (i % 20 == 7) corners[2].x = 1e308 * 10;
                places.push_back(store.add(corners, 3, CsgPlane{}));
            }
            CsgSlotSpheres spheres(store, places.data(), places.size());
            std::vector<bool> live(count, true);
            for (int round = 0; round < 40; ++round) {
                for (int k = 0; k < 3 && count > 1; ++k) {
                    const auto place = std::uint32_t(random() % count);
                    spheres.remove(place);
                    live[place] = false;
                }
                CsgPlane plane;
                plane.normal = glm::normalize(glm::dvec3(unit(random), unit(random), unit(random)));
                plane.w = unit(random) * spread;
                const double slack = 1e-7;
                for (const bool keepBehind : {true, false}) {
                    std::vector<std::uint32_t> found, expected;
                    spheres.reaching(plane, slack, keepBehind, store, places.data(), found);
                    for (std::uint32_t p = 0; p < count; ++p) {
                        const glm::dvec4 s = store.spheres[places[p]];
                        const double d = glm::dot(plane.normal, glm::dvec3(s)) - plane.w;
                        const bool settled = keepBehind ? d < -(s.w + slack) : d > s.w + slack;
                        if (live[p] && !settled) expected.push_back(p);
                        EXPECT_EQ(spheres.holds(p), bool(live[p]));
                    }
                    EXPECT_EQ(found, expected);
                }
            }
        }
    }
}

}  // namespace
}  // namespace zelt
