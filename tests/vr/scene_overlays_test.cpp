// The scene's explaining overlays: dimension lines and texts (rebuilt only when the dimensions change), the
// drawing's notes in their layer's colour or cyan when selected, the local ortho lock's protractor, and the
// segment-length readout; in a running session on lavapipe, a dimension's lines and text seen in the mirror.
#include "cloud/loaded_octree.h"
#include "scene/drawing.h"
#include "scene/vr_shared.h"
#include "vr/scene_overlays.h"
#include "vr/session_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace zelt {
namespace {

using Rgb = std::array<int, 3>;
// Works for line and text vertices alike. It leaves alpha out, so a test that cares about alpha
// checks it separately, and as ints the channels print as numbers when a comparison fails.
template <class Vertex>
Rgb rgb(const Vertex& v)
{
    return {v.r, v.g, v.b};
}

TEST(VrLengthText, CentimetresUnderOneUnitMetresFromIt)
{
    // The unit is chosen before rounding: 0.9994 is still under one, so it reads 99.94 cm rounded
    // to "99.9 CM", while exactly 1.0 already counts as metres.
    const std::pair<double, const char*> cases[] = {
        {0.75, "75.0 CM"}, {2.5, "2.50 M"}, {0.9994, "99.9 CM"}, {1.0, "1.00 M"}, {0.0, "0.0 CM"}};
    for (const auto& [length, text] : cases) EXPECT_EQ(vrLengthText(length), text) << length;
}

// No session is started here: the tests call the overlay functions directly on a hand-filled
// VrSession that points at the fixture's own VrShared.
struct OverlayFixture : ::testing::Test {
    VrShared shared;
    VrSession s;
    void SetUp() override
    {
        s.shared = &shared;
        s.frameScale = 1.0f;
        s.handValid = {true, true};
        buildStrokeFontAtlas(s.textAtlas);
    }
    // The revision goes up under the same lock as the list, because dimensionOverlays is expected
    // to rebuild its lines only when that number moves.
    void addDimension(int kind, glm::dvec3 a, glm::dvec3 b, glm::dvec3 off, glm::dvec3 c = glm::dvec3(0))
    {
        Dimension d;
        d.kind = kind, d.a = a, d.b = b, d.off = off, d.c = c;
        std::lock_guard lock(shared.dimensionsMutex);
        shared.dimensions.push_back(d);
        ++shared.dimensionRevision;
    }
};

TEST_F(OverlayFixture, DimensionLinesByKindAreRebuiltOnlyWhenTheDimensionsChange)
{
    struct Case {
        int kind;
        glm::dvec3 off;
        // Two vertices make a segment, so 6 is a dimension line with two ticks, and 10 adds two
        // extension lines. A point label gives neither lines nor text.
        std::size_t lineVertices;
        bool text;
    } const cases[] = {
        {DimAligned, {0, 0, 0}, 6, true},     // the dimension line and two ticks, no extension lines
        {DimAligned, {0, 0, 0.2}, 10, true},  // with both extension lines
        {DimPointLabel, {0, 0, 0.2}, 0, false},
        {DimRadius, {0, 0, 0}, 6, true},      // built geometry: one segment and one arrow of two strokes
    };
    for (const Case& c : cases) {
        {
            // Clearing does not raise the revision itself. The addDimension that follows does, so
            // one step covers both changes.
            std::lock_guard lock(shared.dimensionsMutex);
            shared.dimensions.clear();
        }
        addDimension(c.kind, {0.75, 0, 0}, {0, 0, 0}, c.off);
        std::vector<VrVertex> lines;
        std::vector<VrTextVertex> texts;
        // The generation carries over from case to case, so the first call can return true only
        // because addDimension has just raised the revision.
        ASSERT_TRUE(dimensionOverlays(s, s.dimLinesGeneration, lines, texts)) << c.kind;
        EXPECT_EQ(lines.size(), c.lineVertices) << c.kind;
        EXPECT_EQ(!texts.empty(), c.text) << c.kind;
        for (const VrVertex& v : lines) EXPECT_EQ(rgb(v), (Rgb{255, 200, 40}));
        for (const VrTextVertex& v : texts) EXPECT_EQ(rgb(v), (Rgb{255, 220, 90}));
        // Three blank vertices act as a marker: no case expects 3 lines vertices, so finding 3
        // afterwards shows that the call neither cleared nor refilled the list.
        lines.assign(3, VrVertex{});
        EXPECT_FALSE(dimensionOverlays(s, s.dimLinesGeneration, lines, texts)) << "the same revision keeps the lines";
        EXPECT_EQ(lines.size(), 3u);
        EXPECT_EQ(!texts.empty(), c.text) << "the texts turn with the head every frame";
    }
}

TEST_F(OverlayFixture, ADimensionsTextFloatsAboveItsAnchorFacingTheHead)
{
    addDimension(DimAligned, {0, 0, 0}, {2.5, 0, 0}, {0, 0, 0});
    s.headUp = {0, 1, 0};
    std::vector<VrVertex> lines;
    std::vector<VrTextVertex> texts;
    dimensionOverlays(s, s.dimLinesGeneration, lines, texts);
    ASSERT_FALSE(texts.empty());
    // The bounds start inverted, so the first vertex replaces both corners. The checks then use
    // the middle of the text's box, for x 2.5 / 2 = 1.25, and need no knowledge of the glyphs.
    glm::vec3 low(1e9f), high(-1e9f);
    for (const VrTextVertex& v : texts) low = glm::min(low, {v.x, v.y, v.z}), high = glm::max(high, {v.x, v.y, v.z});
    EXPECT_NEAR(0.5f * (low.x + high.x), 1.25f, 1e-3f) << "centred on the dimension's middle";
    EXPECT_NEAR(0.5f * (low.y + high.y), 0.03f, 2e-3f) << "3 cm above it";
    EXPECT_FLOAT_EQ(low.z, high.z) << "in the head's plane";
}

TEST_F(OverlayFixture, NotesTakeTheirLayersColourCyanWhenSelectedAndNothingOnAHiddenLayer)
{
    {
        std::lock_guard lock(shared.layersMutex);
        shared.layers.resize(2);
        std::strcpy(shared.layers[0].name, "red");
        shared.layers[0].r = 200, shared.layers[0].g = 10, shared.layers[0].b = 20;
        std::strcpy(shared.layers[1].name, "hidden");
        shared.layers[1].visible = 0;
    }
    std::uint32_t note = 0;
    shared.editDrawing([&](draw::Drawing& d) {
        // The visible note stands at y 0 and the hidden one at y 1, both 0.2 high. The 0.9 limit
        // below lies between them, so one vertex of "GONE" would break it.
        note = d.addText(draw::KindText, d.createPoint({0, 0, 0}), "NOTE", 0.2, 0, {0, 0, 1}, 0, 0, "red");
        d.addText(draw::KindText, d.createPoint({0, 1, 0}), "GONE", 0.2, 0, {0, 0, 1}, 0, 0, "hidden");
        return true;
    });
    ASSERT_NE(note, 0u);
    std::vector<VrTextVertex> texts;
    noteTexts(s, texts);
    ASSERT_FALSE(texts.empty());
    for (const VrTextVertex& v : texts) {
        EXPECT_EQ(rgb(v), (Rgb{200, 10, 20}));
        EXPECT_LT(v.y, 0.9f) << "the hidden layer's note is not drawn";
    }
    {
        std::lock_guard lock(shared.stateMutex);
        // The selection holds indices into the line records, not entity ids, so the note's id has
        // to be looked up first. With several matching records the last one would be kept.
        for (std::size_t i = 0; i < shared.lineEntityIds.size(); ++i)
            if (shared.lineEntityIds[i] == note) s.vrLineSel = {std::int32_t(i)};
    }
    ASSERT_FALSE(s.vrLineSel.empty()) << "the note's box is in the line records";
    noteTexts(s, texts);
    ASSERT_FALSE(texts.empty());
    for (const VrTextVertex& v : texts) {
        EXPECT_EQ(rgb(v), (Rgb{0, 230, 255}));
        EXPECT_EQ(v.a, 255);
    }
}

TEST_F(OverlayFixture, TheProtractorHighlightsTheAxisItsAngleLiesOn)
{
    s.snap.angleLockShown = true;
    s.snap.angleLockOrigin = {0, 0, 0}, s.snap.angleLockU = {1, 0, 0}, s.snap.angleLockV = {0, 1, 0};
    s.snap.angleLockSpan = 0.5f;
    // Fixing the time fixes the blend. From the plain +V colour (90, 210, 110) towards (255, 205,
    // 70) by 0.72, red is 90 + 0.72 * 165 = 208.8, green 206.4 and blue 81.2, which round to the
    // (209, 206, 81) expected below.
    s.now = 0;  // pulse 0.72
    auto colourOf = [](const VrVertex& v) { return rgb(v); };
    auto has = [&](const std::vector<VrVertex>& lines, Rgb c) {
        return std::any_of(lines.begin(), lines.end(), [&](const VrVertex& v) { return colourOf(v) == c; });
    };
    std::vector<VrVertex> lines;
    std::vector<VrTextVertex> label;
    s.snap.angleLockDegrees = 90;
    protractorOverlay(s, lines, label);
    // Each axis direction takes two vertices: +U starts at 0, +V at 4 and -V at 6, so fewer than 8
    // would make the indexing below run past the end.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(colourOf(lines[0]), (Rgb{235, 90, 90})) << "+U plain";
    EXPECT_EQ(colourOf(lines[4]), (Rgb{209, 206, 81})) << "+V moved towards the pulse colour";
    EXPECT_EQ(colourOf(lines[6]), (Rgb{90, 210, 110})) << "-V plain";
    EXPECT_TRUE(has(lines, {255, 205, 70})) << "the arc of a right angle";
    ASSERT_FALSE(label.empty());
    EXPECT_EQ(rgb(label[0]), (Rgb{255, 210, 90}));
    auto height = [](const std::vector<VrTextVertex>& t) {
        float lo = 1e9f, hi = -1e9f;
        for (const VrTextVertex& v : t) lo = std::min(lo, v.y), hi = std::max(hi, v.y);
        return hi - lo;
    };
    // Measured now because the next call replaces the label's vertices.
    const float rightAngleHeight = height(label);

    s.snap.angleLockDegrees = 225;  // read as -135: on45
    // The same vectors are passed again without clearing. If the call appended instead of
    // replacing, lines[4] would still have the lit colour of the 90 degree case.
    protractorOverlay(s, lines, label);
    EXPECT_EQ(colourOf(lines[4]), (Rgb{90, 210, 110})) << "no axis lit";
    EXPECT_TRUE(has(lines, {180, 210, 255})) << "the direction's arrowhead in the on45 colour";
    EXPECT_TRUE(has(lines, {120, 200, 255})) << "the arc of any other angle";
    EXPECT_EQ(rgb(label[0]), (Rgb{170, 220, 255}));
    // Comparing the two heights as a ratio, 0.012 / 0.0144 = 0.833, keeps the check independent of
    // how much of the letter height a digit fills.
    EXPECT_NEAR(height(label) / rightAngleHeight, 0.012f / 0.0144f, 0.02f) << "the smaller label";

    s.snap.angleLockShown = false;
    protractorOverlay(s, lines, label);
    EXPECT_TRUE(lines.empty() && label.empty());
}

TEST_F(OverlayFixture, TheLengthReadoutNamesTheSegmentAboveItsMiddle)
{
    s.headUp = {0, 1, 0};
    std::vector<VrTextVertex> text;
    std::array<VrVertex, 6> plate;
    glm::mat4 pose;
    EXPECT_FALSE(lengthReadout(s, text, plate, pose)) << "nothing placed yet";
    // One placed point at the origin starts the segment and tipWorld[1] ends it, so the tip's x is
    // the length and half of it the middle.
    s.snap.placedPoints = {{0, 0, 0}};
    const std::pair<float, std::size_t> cases[] = {{0.75f, 7}, {2.5f, 6}};  // "75.0 CM", "2.50 M"
    for (const auto& [length, characters] : cases) {
        s.tipWorld[1] = {length, 0, 0};
        ASSERT_TRUE(lengthReadout(s, text, plate, pose));
        EXPECT_FALSE(text.empty());
        // With 7 characters this is 0.004 * (17.5 + 1.5) = 0.076, and with 6 it is 0.066, so the
        // plate follows the text's length.
        EXPECT_FLOAT_EQ(plate[1].x, 0.004f * (2.5f * float(characters) + 1.5f)) << "the plate fits " << characters;
        EXPECT_NEAR(pose[3].x, 0.5f * length, 1e-6f);
        EXPECT_NEAR(pose[3].y, 0.04f, 1e-6f);
        EXPECT_EQ(plate[0].a, 150);
    }
    // The text still holds the last readout here, so the call must empty it as well as return
    // false.
    s.handMenuOpen = true;
    EXPECT_FALSE(lengthReadout(s, text, plate, pose));
    EXPECT_TRUE(text.empty());
}

// Pixels of the mirror matching a colour test.
int mirrorPixels(VrShared& shared, bool (*match)(const std::uint8_t*))
{
    // The lock is held for the whole scan so that the session cannot replace the pixels midway.
    // Before the first copy the buffer is empty and the count is 0.
    std::lock_guard lock(shared.mirrorMutex);
    int n = 0;
    for (std::size_t i = 0; i + 3 < shared.mirrorPixels.size(); i += 4) n += match(&shared.mirrorPixels[i]) ? 1 : 0;
    return n;
}

TEST(VrSceneOverlaysProbe, ADimensionsLinesAndTextAreSeenInTheMirror)
{
    VrShared shared;
    shared.virtualVr.store(1);
    shared.renderScale.store(1.0f);
    shared.virtualViewWidth.store(1024);  // the text is 4 mm tall in the headset: a few pixels at this size
    shared.virtualViewHeight.store(1024);
    shared.mirrorRequestWidth.store(0);
    shared.mirrorHz.store(120);
    {
        Dimension d;
        // The ends are 0.6 apart, which gives the text "60.0 CM", and the offset is not zero, so
        // extension lines are drawn too.
        d.a = {-0.3, 0, 0}, d.b = {0.3, 0, 0}, d.off = {0, 0, 0.1};
        std::lock_guard lock(shared.dimensionsMutex);
        shared.dimensions.push_back(d);
        ++shared.dimensionRevision;
    }
    // The cloud has no points, so its bounds are set by hand and no point colours can be counted
    // as overlay pixels.
    auto cloud = std::make_shared<LoadedOctree>();
    for (int a = 0; a < 3; ++a) cloud->boundsMin[a] = -0.5f, cloud->boundsMax[a] = 0.5f;
    testing::internal::CaptureStdout();
    shared.startVr(cloud, 0.3f, 3.0f);
    auto mirrors = [&] {
        std::lock_guard lock(shared.mirrorMutex);
        return shared.mirrorSerial;
    };
    // Waiting on the serial rather than on frames makes sure a mirror has really been copied. The
    // vrEnded test keeps a session that fails to start from hanging the loop.
    while (mirrors() < 3 && !shared.vrEnded.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The line colour (255, 200, 40) passes here but fails the text test on blue. The full text
    // colour (255, 220, 90) fails here on green and blue, so neither can stand in for the other.
    const int linePixels =
        mirrorPixels(shared, [](const std::uint8_t* p) { return p[0] > 220 && p[1] > 180 && p[1] < 215 && p[2] < 65; });
    // The text is 4 mm tall, a few pixels here: its smoothed strokes are warm like the lines but bluer.
    const int textPixels = mirrorPixels(
        shared, [](const std::uint8_t* p) { return p[0] > 120 && p[1] > 100 && p[2] > 60 && p[0] >= p[2] + 40; });
    // The session is stopped and joined and the capture ended before the expectations, so a failed
    // one leaves no thread running and its message is not swallowed.
    shared.requestVrStop();
    while (!shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    shared.joinVrIfEnded();
    testing::internal::GetCapturedStdout();
    EXPECT_GT(linePixels, 4) << "the dimension's lines";
    EXPECT_GT(textPixels, 4) << "its \"60.0 CM\"";
}

}  // namespace
}  // namespace zelt
