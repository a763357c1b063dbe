// Whole sessions against the simulated headset that draw a cube lattice with one red point at its centre, read
// back through the desktop mirror: the red point where numpy projects it for the left eye, the background
// colour on sRGB and UNORM swapchains, every point mode, MSAA 1 and 4, level of detail on and off, with the
// Vulkan validation layer (synchronisation validation on) silent.
#include "cloud/loaded_octree.h"
#include "platform/environment.h"
#include "render/desktop_view.h"
#include "render/image_codecs.h"
#include "scene/drawing.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"
#include "vr/xr_layer.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace zelt {
namespace {

// 4 x 4 x 4 grey points on a 1 m cube (none at the centre) and the red point at the centre.
std::shared_ptr<LoadedOctree> latticeWithRedCentre()
{
    auto cloud = std::make_shared<LoadedOctree>();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                cloud->points.push_back(OctPoint{-0.375f + 0.25f * float(i), -0.375f + 0.25f * float(j),
                                                 -0.375f + 0.25f * float(k), 150, 150, 150, 255});
    cloud->points.push_back(OctPoint{0, 0, 0, 255, 0, 0, 255});
    for (int a = 0; a < 3; ++a) cloud->boundsMin[a] = -0.5f, cloud->boundsMax[a] = 0.5f;
    LoadedNode root;
    root.count = std::uint32_t(cloud->points.size());
    root.min[0] = root.min[1] = root.min[2] = -0.5f;
    root.size = 1.0f;
    cloud->loadedNodes.push_back(root);
    return cloud;
}

struct Probe {
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    glm::mat4 stageFromCloud{1};
    std::string out;
    std::uint64_t frames = 0;
};

Probe runProbe(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, std::uint64_t frames, float pointSize)
{
    Probe probe;
    testing::internal::CaptureStdout();
    shared.startVr(cloud, 0.3f, pointSize);
    while (shared.vrFrameCount.load() < frames && !shared.vrEnded.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        std::lock_guard lock(shared.mirrorMutex);
        probe.pixels = shared.mirrorPixels;
        probe.width = shared.mirrorWidth;
        probe.height = shared.mirrorHeight;
    }
    {
        std::lock_guard lock(shared.vrPoseMutex);
        probe.stageFromCloud = shared.vrStageFromCloud;
    }
    probe.frames = shared.vrFrameCount.load();
    shared.requestVrStop();
    while (!shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    shared.joinVrIfEnded();
    probe.out = testing::internal::GetCapturedStdout();
    return probe;
}

// numpy's pixel of the cloud point p seen by the simulated headset's left eye (head at (0, 1.7, 0) looking
// along -z, eye 0.032 m to the left, 45 degrees each way) in a size x size image.
bool numpyPixel(const glm::mat4& stageFromCloud, const glm::vec3& p, int size, double& px, double& py)
{
    std::string args;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) args += " " + std::to_string(stageFromCloud[c][r]);
    args += " " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + " " +
            std::to_string(size);
    const std::string script = R"(
import sys, numpy as np
v = list(map(float, sys.argv[1:]))
M = np.array(v[:16]).reshape(4, 4).T
p = np.array(v[16:19] + [1.0]); size = v[19]
eye = np.array([-0.032, 1.7, 0.0])
view = np.eye(4); view[:3, 3] = -eye
t = np.tan(np.pi / 4); n, f = 0.02, 5000.0
P = np.zeros((4, 4))
P[0, 0] = 2 / (t + t); P[1, 1] = 2 / (-t - t); P[2, 2] = -f / (f - n); P[3, 2] = -1; P[2, 3] = -(n * f) / (f - n)
c = P @ view @ M @ p
ndc = c[:3] / c[3]
print('%.6f %.6f' % ((ndc[0] + 1) / 2 * size, (ndc[1] + 1) / 2 * size))
)";
    const test::TempDir dir;
    const std::string path = (dir.path() / "project.py").string();
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    bool ok = false;
    if (FILE* pipe = popen(("/usr/bin/python3 " + path + args + " 2>/dev/null").c_str(), "r")) {
        ok = std::fscanf(pipe, "%lf %lf", &px, &py) == 2;
        pclose(pipe);
    }
    return ok;
}

// The centroid of the clearly red pixels; false when there are none.
bool redCentroid(const Probe& probe, double& x, double& y)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int j = 0; j < probe.height; ++j)
        for (int i = 0; i < probe.width; ++i) {
            const std::uint8_t* px = &probe.pixels[(std::size_t(j) * probe.width + i) * 4];
            // Pure red only: the controllers' red axes are (235, 80, 80).
            if (px[0] > 200 && px[1] < 40 && px[2] < 40) sx += i + 0.5, sy += j + 0.5, ++n;
        }
    if (n == 0) return false;
    x = sx / n, y = sy / n;
    return true;
}

constexpr int kEye = 256;

struct ProbeCase {
    const char* name;
    int msaa;
    bool srgb;
    int pointMode;  // 0 square, 1 round, 2 splat, 3 octahedron
    bool lod;
    int slabs = 0;  // saved work planes' section slabs across z
};

class VrRenderProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(VrRenderProbe, TheRedCentreLandsWhereNumpyProjectsItOnTheBackground)
{
    const ProbeCase& c = GetParam();
    platform::ScopedEnvironmentVariable layers("VK_INSTANCE_LAYERS", std::string("VK_LAYER_KHRONOS_validation"));
    platform::ScopedEnvironmentVariable sync("VK_LAYER_ENABLES",
                                             std::string("VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT"));
    const test::TempDir dir;
    VrShared shared;
    shared.vrLogPath = (dir.path() / "vr_runtime.txt").string();
    shared.virtualVr.store(1);
    shared.renderScale.store(1.0f);
    shared.virtualViewWidth.store(kEye);  // small eyes: lavapipe draws on the CPU
    shared.virtualViewHeight.store(kEye);
    shared.msaaSamples.store(c.msaa);
    shared.mirrorRequestWidth.store(0);
    shared.mirrorHz.store(120);
    shared.roundPoints.store(c.pointMode == 1 ? 1 : 0);
    shared.splatPoints.store(c.pointMode == 2 ? 1 : 0);
    shared.octaPoints.store(c.pointMode == 3 ? 1 : 0);
    shared.lodCulling.store(c.lod ? 1 : 0);
    if (!c.srgb) xrLayer::setVirtualSwapchainFormats({VK_FORMAT_R8G8B8A8_UNORM});
    if (c.slabs) {
        shared.sectionEnabled.store(1);
        shared.sectionRelPlane.store(1);
        std::lock_guard lock(shared.workPlanesMutex);
        for (int i = 0; i < c.slabs; ++i) {
            WorkPlane plane;
            plane.frame[14] = 0.375 * (i - 1);  // z -0.375, 0 (the red centre) and 0.375
            plane.slabOn = 1;
            plane.slabThick = 0.1f;
            shared.workPlanes.push_back(plane);
        }
    }
    const Probe probe = runProbe(shared, latticeWithRedCentre(), c.pointMode == 0 && c.lod ? 300 : 90,
                                 c.pointMode == 3 ? 20.0f : 3.0f);  // octahedra are sized in cloud units
    xrLayer::setVirtualSwapchainFormats({});

    EXPECT_EQ(probe.out.find("Validation"), std::string::npos) << probe.out.substr(0, 3000);
    ASSERT_EQ(probe.width, kEye) << shared.statusText();
    ASSERT_EQ(probe.height, kEye);
    ASSERT_EQ(probe.pixels.size(), std::size_t(kEye) * kEye * 4);
    const std::uint8_t* corner = &probe.pixels[(std::size_t(8) * kEye + 8) * 4];
    EXPECT_NEAR(corner[0], 5, 1);
    EXPECT_NEAR(corner[1], 8, 1);
    EXPECT_NEAR(corner[2], 13, 1);
    double gx = 0, gy = 0, wx = 0, wy = 0;
    ASSERT_TRUE(redCentroid(probe, gx, gy)) << "no red pixel in the mirror";
    if (!numpyPixel(probe.stageFromCloud, glm::vec3(0), kEye, wx, wy)) GTEST_SKIP() << "python3 with numpy is needed";
    EXPECT_NEAR(gx, wx, 2.0);
    EXPECT_NEAR(gy, wy, 2.0);
    if (c.pointMode == 0 && c.msaa == 4 && c.srgb) {
        std::string error;
        writePngFile((std::filesystem::path(ZELT_BINARY_DIR) / "vr_probe_mirror.png").string(), probe.width,
                     probe.height, probe.pixels.data(), error);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, VrRenderProbe,
                         testing::Values(ProbeCase{"SquareMsaa4Srgb", 4, true, 0, true},
                                         ProbeCase{"RoundMsaa1Srgb", 1, true, 1, false},
                                         ProbeCase{"SplatMsaa4Unorm", 4, false, 2, false},
                                         ProbeCase{"OctaMsaa1Unorm", 1, false, 3, true},
                                         ProbeCase{"SquareMsaa1UnormLodOff", 1, false, 0, false},
                                         ProbeCase{"OctaMsaa4SrgbThreeSlabs", 4, true, 3, true, 3},
                                         ProbeCase{"SquareMsaa1UnormThreeSlabs", 1, false, 0, false, 3}),
                         [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

int cyanPixels(VrShared& shared)
{
    std::lock_guard lock(shared.mirrorMutex);
    int n = 0;
    for (std::size_t i = 0; i + 3 < shared.mirrorPixels.size(); i += 4) {
        const std::uint8_t* p = &shared.mirrorPixels[i];
        if (p[0] < 60 && p[1] > 170 && p[2] > 200) ++n;
    }
    return n;
}

// A drawing line through the lattice: drawn in its own colour, and in the selection's cyan from the frame after
// a desktop writer selected it without an edit.
TEST(VrRenderProbeLines, ADesktopSelectionTurnsTheLineCyanInTheNextFrames)
{
    const test::TempDir dir;
    VrShared shared;
    shared.vrLogPath = (dir.path() / "vr_runtime.txt").string();
    shared.virtualVr.store(1);
    shared.renderScale.store(1.0f);
    shared.virtualViewWidth.store(kEye);
    shared.virtualViewHeight.store(kEye);
    shared.mirrorRequestWidth.store(0);
    shared.mirrorHz.store(120);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    shared.editDrawing([&](draw::Drawing& d) {
        return draw::addShapeFromPositions(d, draw::ShapeLine, {{-0.45, 0.05, 0}, {0.45, 0.05, 0}}, {0, 0, 1}, "0",
                                           white) > 0;
    });
    testing::internal::CaptureStdout();
    shared.startVr(latticeWithRedCentre(), 0.3f, 3.0f);
    auto framesPast = [&](std::uint64_t n) {
        const std::uint64_t target = shared.vrFrameCount.load() + n;
        while (shared.vrFrameCount.load() < target && !shared.vrEnded.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    framesPast(5);
    const int before = cyanPixels(shared);
    {
        std::lock_guard lock(shared.editMutex);
        shared.selectedLines = {0};
    }
    framesPast(5);
    const int after = cyanPixels(shared);
    std::vector<std::int32_t> selected;
    {
        std::lock_guard lock(shared.editMutex);
        selected = shared.selectedLines;
    }
    shared.requestVrStop();
    while (!shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    shared.joinVrIfEnded();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(before, 0) << "the line is white until selected";
    EXPECT_GT(after, 20) << "the selected line is cyan in the mirror";
    EXPECT_EQ(selected, (std::vector<std::int32_t>{0})) << "the session kept the desktop's selection";
}

// The desktop deletes, undoes and redoes points and changes the selection while the session draws the same cloud
// (the session re-uploads and rebuilds its overlay from the very array the desktop writes). Run under
// ThreadSanitizer by scripts/race-check-vr.sh; here it checks the edits reach the headset: the deleted red centre
// leaves the mirror, its undo brings it back, a selected point shows in the overlay's cyan.
TEST(VrRenderProbeEdits, ADesktopDeletingPointsWhileTheSessionDrawsIsSeenInTheMirror)
{
    const test::TempDir dir;
    VrShared shared;
    shared.vrLogPath = (dir.path() / "vr_runtime.txt").string();
    shared.virtualVr.store(1);
    shared.renderScale.store(1.0f);
    shared.virtualViewWidth.store(kEye);
    shared.virtualViewHeight.store(kEye);
    shared.mirrorRequestWidth.store(0);
    shared.mirrorHz.store(120);
    const std::shared_ptr<LoadedOctree> cloud = latticeWithRedCentre();
    const std::uint32_t red = std::uint32_t(cloud->points.size() - 1);
    SpectatorView desktop;
    auto select = [&](std::initializer_list<std::uint32_t> indices) {
        std::lock_guard lock(shared.pointSelectionMutex);
        shared.pointSelectionMask.assign(cloud->points.size(), 0);
        for (std::uint32_t i : indices) shared.pointSelectionMask[i] = 1;
        ++shared.selectionGeneration;
    };
    auto framesPast = [&](std::uint64_t n) {
        const std::uint64_t target = shared.vrFrameCount.load() + n;
        while (shared.vrFrameCount.load() < target && !shared.vrEnded.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    auto redPixels = [&] {
        Probe p;
        std::lock_guard lock(shared.mirrorMutex);
        p.pixels = shared.mirrorPixels;
        p.width = shared.mirrorWidth;
        p.height = shared.mirrorHeight;
        double x = 0, y = 0;
        return redCentroid(p, x, y);
    };

    testing::internal::CaptureStdout();
    shared.startVr(cloud, 0.3f, 3.0f);
    // Edits from the first frame on, the session's start (its first upload) included.
    for (std::uint32_t round = 0; shared.vrFrameCount.load() < 40 && !shared.vrEnded.load();
         ++round) {
        const std::uint32_t a = round % red, b = (round * 7 + 3) % red;
        select({a, b});
        desktop.deleteSelectedPoints(shared, cloud);
        const std::uint32_t listed[] = {(round * 13 + 5) % red};
        desktop.deleteListedPoints(shared, cloud, 0, true, listed);
        desktop.undoPointDelete(shared, cloud);
        desktop.redoPointDelete(shared, cloud);
        desktop.undoPointDelete(shared, cloud);
        desktop.undoPointDelete(shared, cloud);
        select({(round * 5 + 1) % red});
    }
    framesPast(3);
    const bool redBefore = redPixels();
    select({});
    const std::uint32_t centre[] = {red};
    desktop.deleteListedPoints(shared, cloud, 0, true, centre);
    framesPast(3);
    const bool redDeleted = redPixels();
    desktop.undoPointDelete(shared, cloud);
    select({0, 1, 2, 3});
    framesPast(3);
    const bool redBack = redPixels();
    const int cyan = cyanPixels(shared);
    shared.requestVrStop();
    while (!shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    shared.joinVrIfEnded();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_GE(shared.vrFrameCount.load(), 40u) << shared.statusText() << out.substr(0, 2000);
    for (std::uint32_t i = 0; i < red; ++i) EXPECT_FALSE(std::isnan(cloud->points[i].x)) << "every delete was undone";
    EXPECT_TRUE(redBefore);
    EXPECT_FALSE(redDeleted) << "the deleted centre left the headset";
    EXPECT_TRUE(redBack) << "its undo brought it back";
    EXPECT_GT(cyan, 0) << "the selected points show in the overlay";
}

}  // namespace
}  // namespace zelt
