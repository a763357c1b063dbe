#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "model/cocircular_flips.h"
#include "model/delaunay2d.h"
#include "model/delaunay2d_strips.h"

namespace zelt {
namespace {

struct StripCase {
    std::string name;
    PlanePoints points;
    unsigned strips;
    double overlap;
    bool joined;  // whether the strips' triangles are kept rather than one triangulation of all
    bool cocircular;  // four points on a circle: the diagonals may differ until the flips settle them
};

// A grid of side n, spacing 1, from `origin`, each node moved by `shift` times a fixed pattern.
PlanePoints grid(int n, double shift, glm::dvec2 origin = {0, 0})
{
    PlanePoints p;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const auto h = std::uint32_t(i * 7919 + j * 104729);
            p.push_back({origin.x + i + shift * (double(h % 1000) / 1000 - 0.5),
                         origin.y + j + shift * (double(h / 1000 % 1000) / 1000 - 0.5)});
        }
    return p;
}

std::vector<StripCase> stripCases()
{
    std::vector<StripCase> cases;
    cases.push_back({"grid off its nodes", grid(40, 0.4), 3, 3, true, false});
    cases.push_back({"overlap under a spacing", grid(40, 0.4), 3, 0.3, false, false});
    cases.push_back({"cocircular squares", grid(40, 0), 4, 3, true, true});
    cases.push_back({"grid with jitter", grid(40, 1e-6), 2, 3, true, true});
    cases.push_back({"far from the origin", grid(40, 0.4, {6.4e6, 4.1e6}), 3, 3, true, false});
    PlanePoints runs = grid(30, 0.3);  // long collinear runs along the rim, longer than the overlap
    for (int k = 0; k < 60; ++k) runs.push_back({-10 + 0.5 * k, -3}), runs.push_back({-10 + 0.5 * k, 33});
    cases.push_back({"collinear rims", runs, 3, 2, true, false});
    PlanePoints repeated = grid(30, 0.3);
    repeated.push_back(repeated[200]);
    cases.push_back({"a repeated point", repeated, 3, 2, false, false});
    PlanePoints gap = grid(40, 0.3);  // a hole wider than the overlap across a strip's side
    gap.erase(std::remove_if(gap.begin(), gap.end(), [](const glm::dvec2& q) { return std::hypot(q.x - 20, q.y - 20) < 9; }),
              gap.end());
    cases.push_back({"a hole wider than the overlap", gap, 2, 1, false, false});
    return cases;
}

// The triangles with their smallest corner first, in order; after the cocircular flips where asked.
TriangleList canonical(TriangleList tris, const std::vector<std::int32_t>& twins, const PlanePoints& p, bool flip)
{
    std::vector<double> heights(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) heights[i] = std::sin(p[i].x * 0.3) * std::cos(p[i].y * 0.2) + 0.01 * p[i].x;
    if (flip) flipNearCocircular(tris, twins, p, heights, 1e-6, true);
    for (auto& t : tris) std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    std::sort(tris.begin(), tris.end());
    return tris;
}

// The same triangles as one triangulation of all the points; where points lie on one circle, after the flips.
TEST(Delaunay2dInStrips, GivesTheTrianglesOfOneTriangulation)
{
    for (const auto& c : stripCases()) {
        std::vector<std::int32_t> wholeTwins, stripTwins;
        const TriangleList whole = delaunay2d(c.points, &wholeTwins);
        bool joined = false;
        const TriangleList strips = delaunay2dInStrips(c.points, c.strips, c.overlap, stripTwins, &joined);
        EXPECT_EQ(joined, c.joined) << c.name;
        ASSERT_EQ(stripTwins.size(), 3 * strips.size()) << c.name;
        for (std::size_t h = 0; h < stripTwins.size(); ++h) {
            if (stripTwins[h] < 0) continue;
            const auto g = std::size_t(stripTwins[h]);
            ASSERT_EQ(std::size_t(stripTwins[g]), h) << c.name;
            ASSERT_EQ(strips[g / 3][g % 3], strips[h / 3][(h + 1) % 3]) << c.name;
        }
        const TriangleList expected = canonical(whole, wholeTwins, c.points, c.cocircular);
        const TriangleList got = canonical(strips, stripTwins, c.points, c.cocircular);
        ASSERT_EQ(got.size(), expected.size()) << c.name;
        std::size_t differ = 0;
        for (std::size_t t = 0; t < got.size(); ++t) differ += got[t] != expected[t];
        EXPECT_EQ(differ, 0u) << c.name;
    }
}

}  // namespace
}  // namespace zelt
