// Object placements from moved points, and the fit and eigen-solver behind them.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "scene/drawing.h"
#include "scene/object_fit.h"

using namespace zelt::draw;

namespace {

constexpr double kDeg = M_PI / 180;

Transform rotateZ(double degrees, const glm::dvec3& about)
{
    const double c = std::cos(degrees * kDeg), s = std::sin(degrees * kDeg);
    return {{{c, -s, 0, about.x - c * about.x + s * about.y},
             {s, c, 0, about.y - s * about.x - c * about.y},
             {0, 0, 1, 0}}};
}

// An object of four points (a square of lines) standing at rotation (0, 0, 10), plus a linked copy far away.
struct Placed {
    Drawing d;
    std::uint32_t obj = 0, copy = 0;
    std::vector<std::uint32_t> pts;
    explicit Placed(const std::vector<glm::dvec3>& corners = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}})
    {
        std::vector<std::uint32_t> ids;
        for (const glm::dvec3& c : corners) ids.push_back(d.createPoint(c));
        const auto lines = addLineChain(d, ids, corners.size() > 2);
        std::string err;
        obj = d.createObject(lines, {}, "Box", {0, 0, 0}, &err);
        d.syncLinkedCopies();
        d.setObjectXform(obj, {1, 1, 0}, {0, 0, 10}, {1, 1, 1});
        std::vector<std::uint32_t> ents;
        d.objectContents(obj, &ents, nullptr);
        copy = d.findEntity(duplicateEntities(d, ents, {50, 0, 0})[0])->ob;
        d.syncLinkedCopies();
        d.objectDirectContents(obj, nullptr, &pts);
    }
    std::vector<glm::dvec3> locals() const
    {
        std::vector<glm::dvec3> l;
        for (std::uint32_t p : pts) l.push_back(d.findPoint(p)->lc);
        return l;
    }
};

void expectSameLocals(const std::vector<glm::dvec3>& a, const std::vector<glm::dvec3>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(glm::length(a[i] - b[i]), 0, 1e-7) << what << " " << i;
}

}  // namespace

TEST(PlacementFit, MovesTurnsScalesAndMirrors)
{
    {
        Placed p;
        const auto before = p.locals();
        p.d.transformPoints(p.pts, {{{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 0}}});
        EXPECT_TRUE(p.d.syncLinkedCopies());
        EXPECT_NEAR(glm::length(p.d.findObject(p.obj)->pv - glm::dvec3(2, 3, 0)), 0, 1e-9);
        EXPECT_NEAR(p.d.findObject(p.obj)->rt.z, 10, 1e-9);
        expectSameLocals(before, p.locals(), "translation");
    }
    {
        Placed p;
        const auto before = p.locals();
        const glm::dvec3 copyPivot = p.d.findObject(p.copy)->pv;
        p.d.transformPoints(p.pts, rotateZ(30, {7, -3, 0}));
        EXPECT_TRUE(p.d.syncLinkedCopies());
        EXPECT_NEAR(p.d.findObject(p.obj)->rt.z, 40, 1e-6);
        expectSameLocals(before, p.locals(), "turn");
        EXPECT_EQ(p.d.findObject(p.copy)->pv, copyPivot);
    }
    {
        Placed p;
        const auto before = p.locals();
        p.d.transformPoints(p.pts, {{{2, 0, 0, 5}, {0, 2, 0, 0}, {0, 0, 2, 0}}});
        p.d.syncLinkedCopies();
        const glm::dvec3 sc = p.d.findObject(p.obj)->sc;
        EXPECT_NEAR(sc.x, 2, 1e-6);
        EXPECT_NEAR(sc.y, 2, 1e-6);
        expectSameLocals(before, p.locals(), "uniform scale");
    }
    {
        Placed p;
        p.d.transformPoints(p.pts, {{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}});
        p.d.syncLinkedCopies();
        const Object& o = *p.d.findObject(p.obj);
        EXPECT_LT(o.sc.x * o.sc.y * o.sc.z, 0) << "a mirror is kept as a negative scale";
        EXPECT_EQ(p.d.objectSignature(p.obj), p.d.objectSignature(p.copy));
    }
    {  // a stretch along x only: no fit; the copy receives the stretched content
        Placed p;
        p.d.transformPoints(p.pts, {{{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}});
        p.d.syncLinkedCopies();
        EXPECT_EQ(p.d.findObject(p.obj)->sc, glm::dvec3(1, 1, 1));
        EXPECT_EQ(p.d.objectSignature(p.obj), p.d.objectSignature(p.copy));
    }
    {  // a single moved point of four: content change
        Placed p;
        const glm::dvec3 pivot = p.d.findObject(p.obj)->pv;
        p.d.transformPoints({p.pts[0]}, {{{1, 0, 0, 0.3}, {0, 1, 0, 0}, {0, 0, 1, 0}}});
        p.d.syncLinkedCopies();
        EXPECT_EQ(p.d.findObject(p.obj)->pv, pivot);
        EXPECT_EQ(p.d.objectSignature(p.obj), p.d.objectSignature(p.copy));
    }
    {  // points on one line, turned: the collinear fit keeps the turn about the line itself
        Placed p({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}});
        const auto before = p.locals();
        p.d.transformPoints(p.pts, rotateZ(25, {0, 0, 0}));
        EXPECT_TRUE(p.d.syncLinkedCopies());
        EXPECT_NEAR(p.d.findObject(p.obj)->rt.z, 35, 1e-6);
        expectSameLocals(before, p.locals(), "collinear");
    }
}

TEST(PlacementFit, SolverPieces)
{
    const double m[9] = {2, 1, 0, 1, 2, 0, 0, 0, 5};
    double ev[3], vec[9];
    jacobiEigen(3, m, ev, vec);
    std::vector<double> sorted(ev, ev + 3);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NEAR(sorted[0], 1, 1e-12);
    EXPECT_NEAR(sorted[1], 3, 1e-12);
    EXPECT_NEAR(sorted[2], 5, 1e-12);
    Mat3 r;
    double s;
    glm::dvec3 t;
    EXPECT_FALSE(fitSimilarity({}, {}, identity3(), r, s, t));
    EXPECT_FALSE(fitSimilarity({{1, 1, 1}, {1, 1, 1}}, {{0, 0, 0}, {2, 0, 0}}, identity3(), r, s, t));
    const std::vector<glm::dvec3> src{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::vector<glm::dvec3> dst;
    const Mat3 turn = rotationFromEulerDeg({10, 20, 30});
    for (const auto& q : src) dst.push_back(3.0 * multiply(turn, q) + glm::dvec3(1, 2, 3));
    ASSERT_TRUE(fitSimilarity(src, dst, identity3(), r, s, t));
    EXPECT_NEAR(s, 3, 1e-9);
    EXPECT_NEAR(glm::length(t - glm::dvec3(1, 2, 3)), 0, 1e-9);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(r[i][j], turn[i][j], 1e-9);
}
