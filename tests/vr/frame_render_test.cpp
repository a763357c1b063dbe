// The frame's matrices against numpy, level-of-detail culling against a brute-force test of every node, the
// merging of contiguous runs, and the mirror's rate and size rules.
#include "cloud/loaded_octree.h"
#include "support/test_paths.h"
#include "vr/frame_render.h"
#include "vr/render_targets.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cstdio>
#include <random>

namespace zelt {
namespace {

// Compares the frame maths with references worked out another way: a numpy script for the
// matrices, a per-node test for culling, and hand-computed numbers for merging, mirror sizes and
// colour. This helper writes the script to a temporary file, runs it through the shell and reads
// back the numbers it prints. A failed start or script leaves the list short, which the matrix
// test takes as a reason to skip. The culling test compares points and not ranges, because the
// code under test may join neighbouring nodes into one range.
std::vector<double> numpyMatrices(const std::string& args)
{
    // The thirteen arguments are the four angles, near, far, the quaternion as x y z w, and the
    // position. Both matrices are transposed before flattening because glm stores columns first.
    // P[1, 1] divides by down minus up, which is negative for an ordinary field of view and so
    // flips y for Vulkan's clip space; depth runs from 0 at near to 1 at far.
    const std::string script = R"(
import sys, numpy as np
l, r, u, d, n, f, qx, qy, qz, qw, px, py, pz = map(float, sys.argv[1:14])
tl, tr, tu, td = np.tan([l, r, u, d])
P = np.zeros((4, 4))
P[0, 0] = 2 / (tr - tl); P[1, 1] = 2 / (td - tu); P[0, 2] = (tr + tl) / (tr - tl); P[1, 2] = (td + tu) / (td - tu)
P[2, 2] = -f / (f - n); P[3, 2] = -1; P[2, 3] = -(n * f) / (f - n)
x, y, z, w = qx, qy, qz, qw
R = np.array([[1 - 2*(y*y + z*z), 2*(x*y - z*w), 2*(x*z + y*w)],
              [2*(x*y + z*w), 1 - 2*(x*x + z*z), 2*(y*z - x*w)],
              [2*(x*z - y*w), 2*(y*z + x*w), 1 - 2*(x*x + y*y)]])
M = np.eye(4); M[:3, :3] = R; M[:3, 3] = [px, py, pz]
V = np.linalg.inv(M)
print(' '.join('%.12f' % v for v in list(P.T.flatten()) + list(V.T.flatten())))
)";
    const test::TempDir dir;
    const std::string path = (dir.path() / "m.py").string();
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    std::vector<double> values;
    // The shell splits args into the script's separate arguments. Error output is dropped, so a
    // machine without numpy yields no numbers and no noise in the test log.
    if (FILE* p = popen(("/usr/bin/python3 " + path + " " + args + " 2>/dev/null").c_str(), "r")) {
        double v;
        while (std::fscanf(p, "%lf", &v) == 1) values.push_back(v);
        pclose(p);
    }
    return values;
}

TEST(VrFrameMatrices, ProjectionAndViewEqualNumpys)
{
    // glm's constructor takes w first while XrPosef below takes x, y, z, w, so the components are
    // passed across by name.
    const glm::quat q = glm::normalize(glm::quat(0.9f, 0.1f, -0.3f, 0.2f));
    const XrPosef pose{{q.x, q.y, q.z, q.w}, {0.3f, 1.6f, -0.4f}};
    const XrFovf fov{-0.81f, 0.72f, 0.77f, -0.9f};
    char args[256];
    // Nine significant digits carry a float through text without loss. Near, far and the position
    // are written out as literals, so they must be changed together with the pose above and the
    // xrProjectionMatrix call below.
    std::snprintf(args, sizeof args, "%.9g %.9g %.9g %.9g 0.02 5000 %.9g %.9g %.9g %.9g 0.3 1.6 -0.4", fov.angleLeft,
                  fov.angleRight, fov.angleUp, fov.angleDown, q.x, q.y, q.z, q.w);
    const std::vector<double> want = numpyMatrices(args);
    // Sixteen numbers for the projection, then sixteen for the view.
    if (want.size() != 32) GTEST_SKIP() << "python3 with numpy is needed";
    const glm::mat4 p = xrProjectionMatrix(fov, 0.02f, 5000.0f), v = xrViewMatrix(pose);
    for (int i = 0; i < 16; ++i) {
        // The tolerance is relative for entries above 1 and absolute below that, so entries that
        // are zero can still be compared.
        EXPECT_NEAR((&p[0][0])[i], want[std::size_t(i)], 1e-6 * std::max(1.0, std::fabs(want[std::size_t(i)]))) << i;
        EXPECT_NEAR((&v[0][0])[i], want[std::size_t(16 + i)], 1e-6) << i;
    }
}

// Brute force: a node is drawn when some corner is inside each plane of the frustum in clip space, and (above
// level 0) it is not too small for its distance.
bool nodeDrawn(const LoadedNode& n, const glm::mat4& mvp, const glm::vec3& eye, float threshold)
{
    // Left, right, the two y planes and near. The far plane is not tested, so a node beyond it
    // still counts as drawn, and the culling under test has to agree.
    for (int plane = 0; plane < 5; ++plane) {
        bool anyInside = false;
        for (int c = 0; c < 8; ++c) {
            // The three bits of c pick the low or high side on each axis: c = 5 is high x, low y,
            // high z.
            const glm::vec4 corner(n.min[0] + ((c & 1) ? n.size : 0), n.min[1] + ((c & 2) ? n.size : 0),
                                   n.min[2] + ((c & 4) ? n.size : 0), 1.0f);
            const glm::vec4 clip = mvp * corner;
            const float value = plane == 0 ? clip.w + clip.x
                                : plane == 1 ? clip.w - clip.x
                                : plane == 2 ? clip.w + clip.y
                                : plane == 3 ? clip.w - clip.y
                                             : clip.z;
            anyInside |= value >= 0;
        }
        // A node is rejected only when all eight corners are outside the same plane. A large node
        // around the view has corners outside several planes and is still kept.
        if (!anyInside) return false;
    }
    // The coarsest level is exempt from the size test, so a distant cloud does not vanish
    // altogether.
    if (n.level == 0) return true;
    const glm::vec3 lo(n.min[0], n.min[1], n.min[2]);
    // Clamping the eye into the cube gives the cube's nearest point. The distance is 0 when the
    // eye is inside, and the d > 0 check then keeps the node without dividing by zero.
    const float d = glm::length(eye - glm::clamp(eye, lo, lo + glm::vec3(n.size)));
    // With size 8 and threshold 0.25 a node is kept up to a distance of 32, where 8 / 32 is
    // exactly 0.25, and dropped beyond it.
    return !(d > 0 && n.size / d < threshold);
}

TEST(VrLodCulling, EqualsABruteForceTestOnFiftyRandomViews)
{
    // The fixed seed gives the same nodes and views on each run, so a failing view number can be
    // reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<LoadedNode> nodes;
    std::uint32_t first = 0;
    // The levels hold 1, 8, 64 and 512 cubes, 585 nodes in all. At five points each, first ends at
    // 2925, which later sizes the per-point arrays.
    for (int level = 0; level < 4; ++level) {
        const int cells = 1 << level;
        const float size = 64.0f / float(cells);
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j)
                for (int k = 0; k < cells; ++k) {
                    LoadedNode n;
                    n.first = first;
                    n.count = 5;
                    first += 5;
                    n.min[0] = i * size, n.min[1] = j * size, n.min[2] = k * size;
                    n.size = size;
                    n.level = std::uint8_t(level);
                    // Within a level spacings differ by at most 1.1 / 0.9 = 1.22, which is inside
                    // the merging limit of 1.25. Between levels they differ by at least 1.64, so
                    // the views exercise both merged and separate runs.
                    n.spacing = 0.5f * size * (0.9f + 0.2f * unit(random));
                    nodes.push_back(n);
                }
    }
    for (int view = 0; view < 50; ++view) {
        // Each eye coordinate lies between -16 and 80 while the cloud fills 0 to 64, so eyes can
        // fall inside the cloud as well as outside it.
        const glm::vec3 eye(unit(random) * 96 - 16, unit(random) * 96 - 16, unit(random) * 96 - 16);
        const glm::vec3 target(unit(random) * 64, unit(random) * 64, unit(random) * 64);
        const glm::mat4 mvp = glm::perspectiveRH_ZO(glm::radians(40.0f + 60.0f * unit(random)), 1.0f, 0.05f, 500.0f) *
                              glm::lookAtRH(eye, target, glm::vec3(0, 0, 1));
        // Detail runs from 0.2 to 4, which makes the size threshold 0.25 / detail run from 1.25
        // down to 0.0625.
        const float detail = 0.2f + 3.8f * unit(random);
        std::vector<VrDrawRange> ranges;
        lodDrawRanges(nodes, mvp, eye, detail, ranges);
        // drawn counts how often a point is covered while want holds only 0 or 1, so a point drawn
        // twice fails just as a missing one does.
        std::vector<std::uint8_t> drawn(first, 0), want(first, 0);
        for (const VrDrawRange& r : ranges)
            for (std::uint32_t p = r.firstPoint; p < r.firstPoint + r.pointCount; ++p) ++drawn[p];
        for (const LoadedNode& n : nodes)
            if (nodeDrawn(n, mvp, eye, 0.25f / detail))
                for (std::uint32_t p = n.first; p < n.first + n.count; ++p) want[p] = 1;
        ASSERT_EQ(drawn, want) << "view " << view;
    }
}

TEST(VrLodCulling, RunsMergeWithinAQuarterOfSpacingAndOnlyWhenContiguous)
{
    auto node = [](std::uint32_t first, float spacing) {
        LoadedNode n;
        n.first = first;
        n.count = 10;
        n.size = 1;
        n.spacing = spacing;
        return n;
    };
    const glm::mat4 mvp = glm::perspectiveRH_ZO(glm::radians(90.0f), 1.0f, 0.01f, 100.0f) *
                          glm::lookAtRH(glm::vec3(0.5f, 0.5f, 10), glm::vec3(0.5f, 0.5f, 0), glm::vec3(0, 1, 0));
    std::vector<VrDrawRange> ranges;
    // The second spacing is 1.25 times the first, right at the limit. The merged run reports the
    // geometric mean, sqrt(0.1 * 0.125) = 0.1118, and not the average 0.1125.
    lodDrawRanges({node(0, 0.1f), node(10, 0.125f)}, mvp, {0.5f, 0.5f, 10}, 1, ranges);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].pointCount, 20u);
    EXPECT_NEAR(ranges[0].spacing, 0.1f * std::sqrt(1.25f), 1e-6f);
    // A ratio of 1.3 is over the limit, so the runs stay apart although their points are
    // contiguous.
    lodDrawRanges({node(0, 0.1f), node(10, 0.13f)}, mvp, {0.5f, 0.5f, 10}, 1, ranges);
    EXPECT_EQ(ranges.size(), 2u);
    lodDrawRanges({node(0, 0.1f), node(11, 0.1f)}, mvp, {0.5f, 0.5f, 10}, 1, ranges);
    EXPECT_EQ(ranges.size(), 2u) << "a gap between the runs";
    lodDrawRanges({node(0, 0.0f), node(10, 0.0f)}, mvp, {0.5f, 0.5f, 10}, 1, ranges);
    ASSERT_EQ(ranges.size(), 2u) << "unknown spacings never merge";
    EXPECT_EQ(ranges[0].spacing, 0.0f);
}

TEST(VrMirror, RateAndCopySize)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0{};
    auto at = [&](double seconds) { return t0 + std::chrono::nanoseconds(std::int64_t(seconds * 1e9)); };
    // mirrorHz 30 at 90 Hz: every third frame.
    Clock::time_point last = at(0);
    int copies = 0;
    for (int frame = 1; frame <= 90; ++frame) {
        const Clock::time_point now = at(frame / 90.0 + 1e-7);
        // last moves only when a copy is made, so the interval is measured from the previous copy
        // and not from the previous frame.
        if (mirrorIsDue(now, last, 30)) ++copies, last = now;
    }
    EXPECT_EQ(copies, 30);
    EXPECT_FALSE(mirrorIsDue(at(0.99), at(0), 0)) << "0 Hz is 1 Hz";
    EXPECT_TRUE(mirrorIsDue(at(1.0), at(0), 0));
    EXPECT_TRUE(mirrorIsDue(at(1.0 / 120 + 1e-6), at(0), 500)) << "500 Hz is 120 Hz";
    // 5 ms is longer than the 2 ms that 500 Hz would need but shorter than the 8.3 ms of 120 Hz,
    // so only a capped rate gives false here.
    EXPECT_FALSE(mirrorIsDue(at(1.0 / 200), at(0), 500));

    // A request of 0 means the mirror's full size, 10 is raised to 64 and 5000 is held to the
    // mirror's width. In the last row the height follows the aspect ratio and is cut to a whole
    // number: 1000 * 1440 / 2560 = 562.5 gives 562.
    const struct {
        int requested;
        std::uint32_t mw, mh, w, h;
    } sizes[] = {{0, 1024, 1024, 1024, 1024}, {10, 1024, 1024, 64, 64}, {5000, 1024, 1024, 1024, 1024},
                 {1000, 2560, 1440, 1000, 562}};
    for (const auto& c : sizes) {
        std::uint32_t w = 0, h = 0;
        mirrorCopyExtent(c.requested, c.mw, c.mh, w, h);
        EXPECT_EQ(w, c.w) << c.requested;
        EXPECT_EQ(h, c.h) << c.requested;
    }
    std::uint32_t w = 0, h = 0;
    // The width is held to 2560 and the height shrinks by the same factor: 4400 * 2560 / 4000 =
    // 2816.
    mirrorExtent(4000, 4400, w, h);
    EXPECT_EQ(w, 2560u);
    EXPECT_EQ(h, 2816u);
    // The scale is held between 0.3 and 1.5, so 0.1 gives 300 and 2.0 gives 1500 when the second
    // argument is 0, which sets no limit. A limit of 1200 cuts the result after scaling.
    EXPECT_EQ(eyeExtent(1000, 0, 0.1f), 300u);
    EXPECT_EQ(eyeExtent(1000, 1200, 2.0f), 1200u);
    EXPECT_EQ(eyeExtent(1000, 0, 2.0f), 1500u);
    EXPECT_EQ(eyeExtent(1, 0, 1.0f), 1u);
}

TEST(VrFrameColour, SrgbLinearisationAndTheOffscreenFormat)
{
    // 5 / 255 is about 0.02, on the straight part of the sRGB curve near black, where the value is
    // just divided by 12.92. The 0.5 below lies on the power part.
    EXPECT_NEAR(srgbToLinear(5.0f / 255.0f), 5.0f / 255.0f / 12.92f, 1e-7f);
    EXPECT_NEAR(srgbToLinear(0.5f), 0.21404114f, 1e-6f);
    // Dark colours are kept sRGB-encoded offscreen when the swapchain is sRGB, so they are not crushed.
    EXPECT_EQ(offscreenColourFormat(true), VK_FORMAT_R8G8B8A8_SRGB);
    EXPECT_EQ(offscreenColourFormat(false), VK_FORMAT_R8G8B8A8_UNORM);
}

}  // namespace
}  // namespace zelt
