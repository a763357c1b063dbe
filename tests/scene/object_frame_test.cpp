// Object frames: angles, decomposition, circles and texts between local and world coordinates.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "scene/object_frame.h"

using namespace zelt::draw;

namespace {

void expectVec(const glm::dvec3& a, const glm::dvec3& b, double tol, const char* what)
{
    EXPECT_NEAR(glm::length(a - b), 0, tol) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ")";
}

Mat3 diag(double x, double y, double z) { return {{{x, 0, 0}, {0, y, 0}, {0, 0, z}}}; }

}  // namespace

TEST(ObjectFrame, EulerRoundTripAndGimbal)
{
    expectVec(eulerDegFromRotation(rotationFromEulerDeg({10, 20, 30})), {10, 20, 30}, 1e-9, "plain");
    expectVec(eulerDegFromRotation(rotationFromEulerDeg({30, 90, 40})), {-10, 90, 0}, 1e-6, "gimbal");
    expectVec(eulerDegFromRotation(rotationFromEulerDeg({-170, -45, 179})), {-170, -45, 179}, 1e-9, "negative");
    for (auto [in, out] : {std::pair{180.0, 180.0}, {-180.0, 180.0}, {540.0, 180.0}, {1e-10, 0.0}, {-190.0, 170.0}})
        EXPECT_NEAR(wrapDegrees(in), out, 1e-12) << in;
}

TEST(ObjectFrame, DecomposeSignCases)
{
    struct Case {
        const char* what;
        Mat3 m;
        bool hinted;
        glm::dvec3 hints;
        bool ok;
        glm::dvec3 scale, degrees;
    };
    const Case cases[] = {
        {"zero column", diag(1, 0, 1), false, {}, false, {}, {}},
        {"mirror x", diag(-1, 1, 1), false, {}, true, {-1, 1, 1}, {0, 0, 0}},
        {"mirror y moves to x", diag(1, -1, 1), false, {}, true, {-1, 1, 1}, {0, 0, 180}},
        {"mirror y kept by hints", diag(1, -1, 1), true, {1, -1, 1}, true, {1, -1, 1}, {0, 0, 0}},
        {"scaled rotation", multiply(rotationFromEulerDeg({0, 0, 30}), diag(2, 3, 4)), false, {}, true, {2, 3, 4},
         {0, 0, 30}},
    };
    for (const Case& c : cases) {
        glm::dvec3 deg, sc;
        EXPECT_EQ(decomposeRotationScale(c.m, c.hinted ? &c.hints : nullptr, deg, sc), c.ok) << c.what;
        if (!c.ok) continue;
        expectVec(sc, c.scale, 1e-12, c.what);
        // 180 and -180 are one angle.
        glm::dvec3 d = deg - c.degrees;
        for (int i = 0; i < 3; ++i) d[i] = wrapDegrees(d[i]);
        expectVec(d, {0, 0, 0}, 1e-9, c.what);
    }
    EXPECT_TRUE(isUniformScale({2, -2, 2}));
    EXPECT_FALSE(isUniformScale({1, 1, 1 + 1e-6}));
}

TEST(ObjectFrame, SafeScaleAndCircles)
{
    EXPECT_EQ(safeScale({0, NAN, -2}), glm::dvec3(1, 1, -2));
    double r = 0;
    glm::dvec3 n;
    normalRadiusToLocal(identity3(), {2, 2, 1}, 1, {0, 0, 1}, r, n);
    EXPECT_NEAR(r, 0.5, 1e-12);
    normalRadiusToLocal(identity3(), {2, 1, 1}, 1, {0, 0, 1}, r, n);
    EXPECT_NEAR(r, 1 / std::sqrt(2.0), 1e-12);
    double w = 0;
    glm::dvec3 wn(9);
    normalRadiusToWorld(identity3(), {2, 1, 1}, r, n, w, wn);
    EXPECT_NEAR(w, 1, 1e-12);
    expectVec(wn, {0, 0, 1}, 1e-12, "normal back");
}

TEST(ObjectFrame, TextFrameRoundTripAndRotationBetween)
{
    Object o;
    o.rt = {0, 0, 90};
    o.sc = {2, 2, 2};
    const ObjectFrame f = objectFrame(o);
    Entity t;
    t.k = KindText;
    t.n = {0, 0, 1};
    t.ta = 0.3;
    t.th = 1;
    t.bw = 4;
    const TextFrameLocal l = textFrameToLocal(f, t);
    EXPECT_NEAR(l.height, 0.5, 1e-12);
    Entity back = t;
    textFrameToWorld(f, l, back);
    EXPECT_NEAR(back.ta, 0.3, 1e-12);
    EXPECT_NEAR(back.th, 1, 1e-12);
    EXPECT_NEAR(back.bw, 4, 1e-12);

    const Mat3 r = rotationBetween({1, 0, 0}, {0, 1, 0});
    expectVec(multiply(r, glm::dvec3(1, 0, 0)), {0, 1, 0}, 1e-12, "quarter");
    const Mat3 flip = rotationBetween({1, 0, 0}, {-1, 0, 0});
    expectVec(multiply(flip, glm::dvec3(1, 0, 0)), {-1, 0, 0}, 1e-12, "half");
    const auto m4 = objectMatrix4(o);
    EXPECT_EQ(m4[15], 1.0);
    EXPECT_NEAR(m4[1], 2.0, 1e-12);  // column 0 is R*S's x axis: (0, 2, 0)
}
