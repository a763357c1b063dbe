// The frame's markers and guide dashes: sizes that look the same at any scale, which drawing points get a
// marker, grip radii of selected entities, dash counts and shares; and, in a running session on lavapipe,
// 20,000 point markers drawn as instances, the last of them visible in the mirror and the one past the cap not.
#include "cloud/loaded_octree.h"
#include "platform/environment.h"
#include "scene/drawing.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"
#include "vr/markers.h"
#include "vr/session_record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace zelt {
namespace {

// Both inputs of the first check give one size, so they lie at or below the floor. The second
// argument is the cloud's scale: at scale 2 a size of 1 halves, so size times scale, which is what
// the viewer sees, stays the same.
TEST(VrMarkerSizes, SphereSizeHasAFloorAndTheScaleDividesOut)
{
    EXPECT_FLOAT_EQ(markerBaseSize(0.1f, 1.0f), markerBaseSize(0.2f, 1.0f));
    EXPECT_FLOAT_EQ(markerBaseSize(1.0f, 2.0f), 0.5f * markerBaseSize(1.0f, 1.0f));
    EXPECT_FLOAT_EQ(gripHoverRadius(1.0f, 1.0f), 0.02f);
}

// Runs the marker code without a session thread or a headset: the tests fill the fields that a
// running frame would set. The shared state is declared before the session that points to it, so
// it is destroyed after it.
struct MarkerFixture : ::testing::Test {
    VrShared shared;
    VrSession s;
    void SetUp() override
    {
        s.shared = &shared;
        s.frameScale = 1.0f;
        s.handValid = {true, true};
    }
    // The callback given to editDrawing has to return a bool. This wrapper returns true for each
    // edit, so a test body lists only what it creates.
    void edit(const std::function<void(draw::Drawing&)>& f)
    {
        shared.editDrawing([&](draw::Drawing& d) {
            f(d);
            return true;
        });
    }
};

TEST_F(MarkerFixture, OnlyShownStandalonePointsOfVisibleLayersGetMarkers)
{
    const std::uint8_t red[4] = {255, 0, 0, 255};
    {
        // The lock ends with this block, so layersMutex is free again before the drawing is edited
        // and the markers are built.
        std::lock_guard lock(shared.layersMutex);
        Layer hidden;
        // The name has to equal the layer string passed to createPoint below, because that string
        // is what ties the third point to this invisible layer.
        std::strcpy(hidden.name, "hidden");
        hidden.visible = 0;
        shared.layers.push_back(hidden);
    }
    edit([&](draw::Drawing& d) {
        d.createPoint({1, 0, 0}, "0", red, draw::kPointStandalone);                              // own colour
        d.createPoint({2, 0, 0}, "0", red, draw::kPointStandalone | draw::kPointColourByLayer);  // the layer's
        d.createPoint({3, 0, 0}, "hidden", red, draw::kPointStandalone);
        // One end of this line carries the standalone flag and the other does not, and neither
        // gets a marker: a point that a line uses loses its marker whatever its flag says.
        d.addLine(d.createPoint({4, 0, 0}, "0", red, draw::kPointStandalone), d.createPoint({5, 0, 0}, "0"), "0");
    });
    buildMarkers(s);
    // Five points go in and two markers come out: the hidden layer takes one away and the line's
    // ends two more. This is an ASSERT because the checks below index both entries.
    ASSERT_EQ(s.markers.markers.size(), 2u);
    EXPECT_EQ(s.markers.markers[0].r, 255);
    EXPECT_EQ(s.markers.markers[0].g, 0);
    // Both points were created with the same red, whose green is 0, so 234 can only come from the
    // layer.
    EXPECT_EQ(s.markers.markers[1].g, 234) << "layer 0's colour";
    EXPECT_FLOAT_EQ(s.markers.markers[0].size, 0.8f * markerBaseSize(1.0f, 1.0f));
    EXPECT_FLOAT_EQ(s.markers.markers[0].alpha, 0.95f);
}

TEST_F(MarkerFixture, GripRadiiFollowTheSelectedEntitiesAndTheHoveredOneIsHighlighted)
{
    edit([&](draw::Drawing& d) {
        // The neighbours a-b and b-c are 0.01 apart and a-c about 0.014, so the closest pair that
        // sets the grip radius is 0.01.
        const std::uint32_t a = d.createPoint({0, 0, 0}), b = d.createPoint({0.01, 0, 0}), c = d.createPoint({0.01, 0.01, 0});
        d.addPolyline({a, b, c}, false, "0");
        d.addCircle(d.createPoint({5, 0, 0}), 0.05, {0, 0, 1}, "0");
    });
    // An open polyline of three points becomes two entries in shared.lines with the same entity
    // id. Counting the entries that share the first one's id confirms that index 0 belongs to the
    // polyline and not to the circle.
    std::size_t polylineLines = 0;
    {
        std::lock_guard lock(shared.stateMutex);
        // The two vectors run in parallel, one id per line. The loop below reads both with the
        // same index, so unequal lengths must stop the test here.
        ASSERT_EQ(shared.lineEntityIds.size(), shared.lines.size());
        for (std::size_t i = 0; i < shared.lines.size(); ++i)
            if (shared.lineEntityIds[i] == shared.lineEntityIds[0]) ++polylineLines;
        // One segment of each entity is enough: index 0 is a piece of the polyline and the last
        // index a piece of the circle, yet the grips cover the whole of both entities.
        s.vrLineSel = {0, std::int32_t(shared.lines.size() - 1)};
    }
    ASSERT_EQ(polylineLines, 2u);
    // The tip is about 0.00014 from b, well inside the grip radius of 0.0024, while a and c are
    // about 0.01 away. Only grip 1 can therefore be the hovered one.
    s.tipWorld[1] = {0.0101f, 0.0001f, 0};
    buildMarkers(s);
    ASSERT_EQ(s.grips.size(), 5u) << "three point grips and a centre grip, one point grip for the circle";
    EXPECT_NEAR(s.grips[0].radius, 0.0024f, 1e-6f) << "0.24 x the closest pair, below h";
    EXPECT_EQ(s.grips[3].kind, 1);
    // 0.24 x 0.05 = 0.012. Grip 4 follows the polyline's three point grips (0 to 2) and its centre
    // grip (3).
    EXPECT_NEAR(s.grips[4].radius, 0.012f, 1e-6f) << "circle: 0.24 x radius, no centre grip";
    EXPECT_EQ(s.hoveredGrip, 1);
    // None of these points was created standalone, so the list holds grip markers alone and marker
    // i belongs to grip i. That is why markers 3 and 1 below can be read as the centre grip and
    // the hovered grip.
    ASSERT_EQ(s.markers.markers.size(), 5u);
    EXPECT_EQ(s.markers.markers[3].r, 235);
    EXPECT_FLOAT_EQ(s.markers.markers[1].alpha, 0.9f) << "the hovered grip is highlighted";
}

TEST_F(MarkerFixture, GuidesGetDashesByTheirShareOfTheBuffer)
{
    s.frameScale = 1.0f;  // unit 0.03: dashes 0.03 long every 0.06
    std::vector<VrVertex> dashes;
    // 10 / 0.06 = 166.7, rounded up to 167 dashes because the last one starts before the end of
    // the guide. Each dash takes two vertices, which makes 334.
    appendGuideDashes(dashes, {0, 0, 0}, {10, 0, 0}, 0.06f, {255, 255, 255, 255}, kGuideDashVertices);
    EXPECT_EQ(dashes.size(), 2u * 167);
    EXPECT_NEAR(dashes[1].x - dashes[0].x, 0.03f, 1e-5f);
    {
        std::lock_guard lock(shared.guideMutex);
        // At the spacing used above, 300 such guides would need 300 x 334 = 100,200 vertices, so
        // the dashes have to be stretched to fit the buffer.
        shared.guides.assign(300, GuideRecord{{0, 0, 0}, {10, 0, 0}});
    }
    // The vector still holds the 334 vertices of the first part. The length of its first dash,
    // checked below, shows that the old content is replaced and not appended to.
    buildGuideDashes(s, dashes);
    EXPECT_LE(dashes.size(), std::size_t(kGuideDashVertices));
    // The slack of 600 vertices is one dash of two vertices for each of the 300 guides, which
    // allows for rounding each share down to whole dashes.
    EXPECT_GT(dashes.size(), std::size_t(kGuideDashVertices) - 600) << "the guides share the buffer, none is dropped";
    // 54 periods over a length of 10 give a period of 0.185 and a dash of 0.093, against 0.03
    // before.
    EXPECT_NEAR(dashes[1].x - dashes[0].x, 10.0f / 54 / 2, 1e-3f) << "longer dashes, each half of its period";
}

// Counts the mirror pixels that the predicate accepts, four bytes to a pixel. The lock keeps the
// session from replacing the picture during the count. An empty picture gives 0, and the i + 3
// bound keeps the predicate from reading past the end.
int colourPixels(VrShared& shared, bool (*match)(const std::uint8_t*))
{
    std::lock_guard lock(shared.mirrorMutex);
    int n = 0;
    for (std::size_t i = 0; i + 3 < shared.mirrorPixels.size(); i += 4) n += match(&shared.mirrorPixels[i]) ? 1 : 0;
    return n;
}

TEST(VrMarkerProbe, TwentyThousandPointMarkersAreDrawnAsInstancesUpToTheLast)
{
    // Vulkan reads this variable when the instance is created, so it must be set before startVr.
    // The object lives to the end of the test and so covers the whole session.
    platform::ScopedEnvironmentVariable layers("VK_INSTANCE_LAYERS", std::string("VK_LAYER_KHRONOS_validation"));
    const test::TempDir dir;
    VrShared shared;
    shared.vrLogPath = (dir.path() / "vr_runtime.txt").string();
    shared.virtualVr.store(1);
    shared.renderScale.store(1.0f);
    shared.virtualViewWidth.store(256);
    shared.virtualViewHeight.store(256);
    shared.mirrorRequestWidth.store(0);
    shared.mirrorHz.store(120);
    shared.sphereSize.store(20.0f);
    const std::uint8_t grey[4] = {120, 120, 120, 255}, green[4] = {0, 255, 0, 255}, blue[4] = {0, 0, 255, 255};
    shared.editDrawing([&](draw::Drawing& d) {
        // The grey points share one place away from the origin, so they use up the marker count
        // without covering the green marker. Creation order matters here: 19,999 grey ones make
        // the green one number 20,000 and the blue one number 20,001.
        for (int i = 0; i < 19999; ++i) d.createPoint({0.3, 0.3, 0.3}, "0", grey, draw::kPointStandalone);
        d.createPoint({0, 0, 0}, "0", green, draw::kPointStandalone);    // the 20,000th: drawn
        d.createPoint({-0.2, 0, 0}, "0", blue, draw::kPointStandalone);  // past the cap: not drawn
        return true;
    });
    auto cloud = std::make_shared<LoadedOctree>();
    for (int a = 0; a < 3; ++a) cloud->boundsMin[a] = -0.5f, cloud->boundsMax[a] = 0.5f;
    // Capturing starts before the session does, so that messages from its start-up are included as
    // well.
    testing::internal::CaptureStdout();
    shared.startVr(cloud, 0.3f, 3.0f);
    // Lavapipe draws 20,000 spheres per eye on the CPU: wait for the second mirror picture only.
    auto mirrors = [&] {
        std::lock_guard lock(shared.mirrorMutex);
        return shared.mirrorSerial;
    };
    // The loop also ends when the session ends early, so a failed start cannot hang the test. The
    // lambda returns a copy of the serial, so the mirror lock is not held during the sleep.
    while (mirrors() < 2 && !shared.vrEnded.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The picture is read before the stop request. The thresholds leave room for shading, and the
    // grey markers' red of 120 would fail both predicates at full brightness.
    const int greenPixels = colourPixels(shared, [](const std::uint8_t* p) { return p[0] < 60 && p[1] > 180 && p[2] < 60; });
    const int bluePixels = colourPixels(shared, [](const std::uint8_t* p) { return p[0] < 60 && p[1] < 60 && p[2] > 180; });
    shared.requestVrStop();
    while (!shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    shared.joinVrIfEnded();
    // The captured text is taken only after the session has ended and been joined, so messages
    // from its shutdown are in it too.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Validation"), std::string::npos) << out.substr(0, 3000);
    EXPECT_GT(greenPixels, 4) << "the 20,000th marker is drawn";
    EXPECT_EQ(bluePixels, 0) << "markers stop at 20,000";
}

}  // namespace
}  // namespace zelt
