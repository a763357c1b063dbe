#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "model/plane_predicates.h"

namespace zelt {
namespace {

using Whole = std::array<std::int64_t, 2>;

// The exact sign of the in-circle determinant of whole-number points, in 128-bit integers.
int exactIncircleSign(const Whole& a, const Whole& b, const Whole& c, const Whole& d)
{
    const __int128 adx = a[0] - d[0], ady = a[1] - d[1], bdx = b[0] - d[0], bdy = b[1] - d[1];
    const __int128 cdx = c[0] - d[0], cdy = c[1] - d[1];
    const __int128 det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                         (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                         (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
    return (det > 0) - (det < 0);
}

int sign(double v) { return (v > 0) - (v < 0); }

TEST(Incircle, SignIsExactOnGridsOffsetsAndScales)
{
    // Whole-number quadruples (on a square, on a circle, just off it, random), each placed at several offsets and
    // scales: exact in plain doubles for small ones, past 2^53 in the products for the far or spread ones.
    std::mt19937_64 rng(9);
    std::vector<std::array<Whole, 4>> quads = {
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {{{0, 0}, {2, 0}, {2, 1}, {0, 1}}},
        {{{5, 0}, {0, 5}, {-5, 0}, {3, 4}}},
        {{{5, 0}, {0, 5}, {-5, 0}, {3, -4}}},
        {{{5, 0}, {0, 5}, {-5, 0}, {3, 3}}},
        {{{5, 0}, {0, 5}, {-5, 0}, {4, 4}}},
        {{{1000000, 0}, {0, 1000000}, {-1000000, 0}, {0, -1000001}}},
        {{{1000000, 0}, {0, 1000000}, {-1000000, 0}, {0, -999999}}},
    };
    // Whole points on one wide circle (radius 5^10, so many lie on it): exactly cocircular, or one a step off,
    // with products far past 2^53.
    std::vector<Whole> onCircle;
    constexpr std::int64_t r = 9765625;
    for (std::int64_t x = 0; x <= r; ++x) {
        const std::int64_t rest = r * r - x * x;
        auto y = std::int64_t(std::sqrt(double(rest)));
        while (y * y > rest) --y;
        while ((y + 1) * (y + 1) <= rest) ++y;
        if (y * y == rest) onCircle.insert(onCircle.end(), {{x, y}, {-y, x}, {-x, -y}, {y, -x}});
    }
    for (int k = 0; k < 200; ++k) {
        std::array<Whole, 4> q;
        for (auto& w : q) w = onCircle[rng() % onCircle.size()];
        if (k % 3 == 1) q[3][0] += 1;
        if (k % 3 == 2) q[3][1] -= 1;
        quads.push_back(q);
    }
    std::uniform_int_distribution<std::int64_t> small(-40, 40), wide(-(1 << 25), 1 << 25);
    for (int k = 0; k < 300; ++k) {
        auto& dist = k % 2 ? small : wide;
        quads.push_back({{{dist(rng), dist(rng)}, {dist(rng), dist(rng)}, {dist(rng), dist(rng)}, {dist(rng), dist(rng)}}});
    }
    const double offsets[] = {0.0, 1048576.0, 500000.0, -3.0e9};
    const double scales[] = {1.0, 0.25, 0x1p-20, 1024.0};
    int checked = 0;
    for (const auto& q : quads) {
        // Counter-clockwise a, b, c, as the predicate takes them.
        const auto turn = (q[1][0] - q[0][0]) * (q[2][1] - q[0][1]) - (q[1][1] - q[0][1]) * (q[2][0] - q[0][0]);
        if (turn == 0) continue;
        const std::array<Whole, 4> p = turn > 0 ? q : std::array<Whole, 4>{q[0], q[2], q[1], q[3]};
        const int expected = exactIncircleSign(p[0], p[1], p[2], p[3]);
        for (double offset : offsets)
            for (double scale : scales) {
                auto at = [&](const Whole& w) { return glm::dvec2(offset + scale * double(w[0]), offset + scale * double(w[1])); };
                // Offsets add rounding where the scaled whole numbers no longer fit beside them; skip those.
                bool representable = true;
                for (const Whole& w : p)
                    representable = representable && (at(w).x - offset) / scale == double(w[0]) &&
                                    (at(w).y - offset) / scale == double(w[1]);
                if (!representable) continue;
                ++checked;
                EXPECT_EQ(sign(incircle2d(at(p[0]), at(p[1]), at(p[2]), at(p[3]))), expected)
                    << "offset " << offset << " scale " << scale << " d (" << p[3][0] << ", " << p[3][1] << ")";
            }
    }
    EXPECT_GT(checked, 2000);
}

TEST(Predicates, ADifferenceThatRoundsLeavesTheSignToTheExactArithmetic)
{
    // A coordinate difference of 2^53 + 1 rounds to 2^53 while every product stays exact: plain doubles would
    // call these collinear and cocircular.
    const double p52 = 0x1p52, p53 = 0x1p53;
    EXPECT_GT(orient2d({0, -1}, {1, 0}, {p53, p53}), 0);
    EXPECT_LT(incircle2d({p53, 0}, {p52 - 1, p52}, {p52 - 1, -p52}, {-1, 0}), 0);
    EXPECT_EQ(incircle2d({p53 - 1, 0}, {p52 - 1, p52}, {p52 - 1, -p52}, {-1, 0}), 0);
}

TEST(Orient, SignIsExactAndSmallWholeNumbersGiveTheExactValue)
{
    // Collinear runs on a grid (zero), a step off them, and random triples, near and far from the origin.
    std::mt19937_64 rng(4);
    std::uniform_int_distribution<std::int64_t> small(-1000, 1000), wide(-(1ll << 40), 1ll << 40);
    struct Triple {
        Whole a, b, c;
    };
    std::vector<Triple> triples;
    for (int k = 0; k < 400; ++k) {
        auto& dist = k % 2 ? small : wide;
        const Whole a{dist(rng), dist(rng)}, step{small(rng), small(rng)};
        const std::int64_t m = small(rng);
        Whole c{a[0] + m * step[0], a[1] + m * step[1]};
        if (k % 4 == 1) c[0] += 1;
        if (k % 4 == 3) c = {dist(rng), dist(rng)};
        triples.push_back({a, {a[0] + step[0], a[1] + step[1]}, c});
    }
    for (const double offset : {0.0, 0.5, 1.0e9})
        for (const auto& t : triples) {
            const __int128 exact = __int128(t.c[1] - t.a[1]) * (t.b[0] - t.a[0]) - __int128(t.b[1] - t.a[1]) * (t.c[0] - t.a[0]);
            auto at = [&](const Whole& w) { return glm::dvec2(offset + double(w[0]), offset + double(w[1])); };
            if (double(at(t.a).x - offset) != double(t.a[0]) || double(at(t.c).x - offset) != double(t.c[0])) continue;
            const double got = orient2d(at(t.a), at(t.b), at(t.c));
            EXPECT_EQ(sign(got), (exact > 0) - (exact < 0)) << "offset " << offset;
            if (exact > -(__int128(1) << 53) && exact < (__int128(1) << 53) && std::abs(t.a[0]) < 5000 && offset == 0.0) {
                EXPECT_EQ(got, double(exact));
            }
        }
}

}  // namespace
}  // namespace zelt
