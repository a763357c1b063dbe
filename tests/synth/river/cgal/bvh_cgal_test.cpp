// The triangle hierarchy's nearest hits against CGAL's AABB tree on the same triangles and rays.
#include "synth/river/bvh.h"
#include "synth/river/rng.h"
#include "synth/river/scene.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>
#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <vector>

namespace zelt::synth::river {
namespace {

using K = CGAL::Simple_cartesian<double>;
using CgalTriangle = K::Triangle_3;
using Iterator = std::vector<CgalTriangle>::const_iterator;
using Primitive = CGAL::AABB_triangle_primitive<K, Iterator>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, Primitive>>;

// Triangles of the sizes the valley's objects have (roof planes, walls, car bodies), strewn over a 500 m site.
Scene strewnScene(int count)
{
    // Seeded with a constant, so each run tests the same triangles. The one default material is
    // there because every triangle refers to index 0.
    Scene s;
    s.materials.push_back(Material{});
    Rng rng(77);
    for (int k = 0; k < count; ++k) {
        const float x = float(rng.range(0, 500)), y = float(rng.range(0, 500)), z = float(rng.range(300, 330));
        const float size = float(rng.range(0.3, 8));
        auto corner = [&] {
            // Each coordinate lies within size of the first corner's. Braces fix the evaluation
            // order from left to right, which keeps the random draws repeatable.
            return std::array<float, 3>{x + size * float(rng.range(-1, 1)), y + size * float(rng.range(-1, 1)),
                                        z + size * float(rng.range(-1, 1))};
        };
        s.triangles.push_back(Triangle{{x, y, z}, corner(), corner(), 0});
    }
    return s;
}

TEST(RiverBvhCgal, NearestHitsMatchCgalsAabbTree)
{
    const Scene s = strewnScene(20000);
    Bvh bvh;
    bvh.build(s);
    std::vector<CgalTriangle> triangles;
    for (const Triangle& t : s.triangles)
        triangles.emplace_back(K::Point_3(t.a[0], t.a[1], t.a[2]), K::Point_3(t.b[0], t.b[1], t.b[2]),
                               K::Point_3(t.c[0], t.c[1], t.c[2]));
    // The tree's primitives hold iterators into the vector, so it must not grow or be destroyed
    // while the tree is in use.
    Tree tree(triangles.begin(), triangles.end());
    tree.accelerate_distance_queries();
    Rng rng(78);
    int both = 0, disagreements = 0;
    for (int r = 0; r < 100000; ++r) {
        // Rays start at height 400, above any corner (at most 330 + 8 = 338), and point downwards.
        const double ox = rng.range(0, 500), oy = rng.range(0, 500), oz = 400;
        double dx = rng.range(-0.6, 0.6), dy = rng.range(-0.6, 0.6), dz = -1;
        const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
        // With a unit direction, t is a distance and can be compared with the one measured for
        // CGAL.
        dx /= len, dy /= len, dz /= len;
        double t = 0;
        std::uint32_t tri = 0;
        const bool ours = bvh.intersect(ox, oy, oz, dx, dy, dz, 1e9, 0, t, tri);
        const K::Ray_3 ray(K::Point_3(ox, oy, oz), K::Vector_3(dx, dy, dz));
        const auto hit = tree.first_intersection(ray);
        // Stays at -1 for a miss, and also when the intersection is a segment and not a point, as
        // for a ray lying in a triangle's plane.
        double cgalT = -1;
        if (hit) {
            if (const K::Point_3* p = boost::get<K::Point_3>(&hit->first))
                cgalT = std::sqrt(CGAL::squared_distance(ray.source(), *p));
        }
        // Counts a ray when only one side reports a hit, or when both do but more than 1e-4 apart.
        if (ours != (cgalT >= 0) || (ours && std::abs(t - cgalT) > 1e-4)) {
            ++disagreements;
            continue;
        }
        both += ours;
    }
    // Without this, a scene that nearly all rays miss would pass on agreed misses alone.
    EXPECT_GT(both, 5000);
    // Edge-on hits may fall either way between two exact tests; nothing else may differ.
    EXPECT_LE(disagreements, 5) << "of 100000 rays";
}

}  // namespace
}  // namespace zelt::synth::river
