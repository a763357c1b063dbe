#include "render/line_geometry.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <numeric>
#include <cstring>

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

using zelt::LayerInfo;
using zelt::LineCache;
using zelt::LineRecord;
using zelt::LineVertex;

using Pieces = std::vector<std::pair<double, double>>;

LineRecord record(glm::dvec3 a, glm::dvec3 b, const char* layer = "0")
{
    LineRecord r;
    r.a = a;
    r.b = b;
    r.colour = {10, 20, 30, 200};
    r.ownColour = 1;
    std::strncpy(r.layer, layer, sizeof r.layer - 1);
    return r;
}

LineRecord dashed(double length, std::uint8_t style, float dash, float phase)
{
    LineRecord r = record({0, 0, 0}, {length, 0, 0});
    r.dashStyle = style;
    r.dashLength = dash;
    r.dashPhase = phase;
    return r;
}

TEST(DashPieces, PatternsPhasesAndSolidFallbacks)
{
    struct Case {
        const char* what;
        LineRecord r;
        Pieces expected;
    };
    const Case cases[] = {
        {"solid", dashed(3, 0, 1, 0), {{0, 1}}},
        {"dashed", dashed(3, 1, 1, 0), {{0, 1.0 / 3}, {0.5, 2.5 / 3}}},
        {"dotted", dashed(1, 2, 1, 0), {{0, 0.06}, {0.4, 0.46}, {0.8, 0.86}}},
        {"dash-dot", dashed(2.5, 3, 1, 0), {{0, 0.4}, {0.5, 0.524}, {0.624, 1}}},
        {"phase inside the gap", dashed(2, 1, 1, 1.25f), {{0.125, 0.625}, {0.875, 1}}},
        {"negative phase wraps", dashed(2, 1, 1, -0.25f), {{0.125, 0.625}, {0.875, 1}}},
        {"phase inside a dash", dashed(2, 1, 1, 0.5f), {{0, 0.25}, {0.5, 1}}},
        {"exactly the period limit", dashed(3, 1, 0.001f, 0), {}},
        {"too many periods", dashed(3, 1, 0.0009f, 0), {{0, 1}}},
        {"no dash length", dashed(3, 1, 0, 0), {{0, 1}}},
        {"zero length", dashed(0, 1, 1, 0), {{0, 1}}},
        {"unknown type", dashed(3, 9, 1, 0), {{0, 1}}},
    };
    Pieces out{{7, 7}};
    for (const Case& c : cases) {
        zelt::dashPieces(c.r, out, 2000);
        if (std::string(c.what) == "exactly the period limit") {
            EXPECT_EQ(out.size(), 2000u) << c.what;  // 2000 periods are still dashed
            continue;
        }
        ASSERT_EQ(out.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i].first, c.expected[i].first, 1e-5) << c.what;
            EXPECT_NEAR(out[i].second, c.expected[i].second, 1e-5) << c.what;
        }
    }
    // The drawing's own limit: more than 1500 periods along one record draws it solid.
    zelt::dashPieces(dashed(2251, 1, 1, 0), out, zelt::kMaxDashPeriods);
    EXPECT_EQ(out, (Pieces{{0, 1}}));
}

struct Scene {
    std::vector<LineRecord> lines;
    std::vector<std::int32_t> selected;
    std::vector<LayerInfo> layers{{"0", 1, 2, 3, true, false}, {"off", 4, 5, 6, false, false}};
    std::vector<zelt::ClipSlab> slabs;
    zelt::DrawingLineInputs in;
    Scene()
    {
        in.lines = &lines;
        in.selected = &selected;
        in.layers = &layers;
        in.slabs = &slabs;
        in.cloudOrigin[0] = 100;
        // Looking down -z from z = 10 (relative to the origin).
        in.viewBase = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -10));
    }
};

TEST(DrawingLines, WhatIsDrawnAndInWhichColour)
{
    Scene s;
    s.lines = {record({100, 0, 0}, {101, 0, 0}),          // own colour
               record({100, 0, 1}, {101, 0, 1}),          // layer colour
               record({100, 0, 2}, {101, 0, 2}, "off"),   // hidden layer
               record({100, 0, 3}, {101, 0, 3}),          // not drawn
               record({100, 0, 4}, {101, 0, 4}),          // not drawn but selected
               record({100, 0, 5}, {101, 0, 5}, "new")};  // a layer the copy does not know yet
    s.lines[1].ownColour = 0;
    s.lines[3].construction = 1;
    s.lines[4].construction = 1;
    s.selected = {4, 99};  // an index beyond the list is ignored
    LineCache cache;
    std::vector<LineVertex> frame;
    ASSERT_TRUE(zelt::buildDrawingLines(s.in, cache, frame));
    ASSERT_EQ(frame.size(), 8u);
    // Farthest first: z 0 (10 m away), z 1, the selected line at z 4, the unknown layer's line at z 5.
    auto colourOf = [](const LineVertex& v) { return std::array<int, 4>{v.r, v.g, v.b, v.a}; };
    EXPECT_FLOAT_EQ(frame[0].x, 0.0f);  // relative to the cloud origin
    EXPECT_FLOAT_EQ(frame[1].x, 1.0f);
    EXPECT_EQ(colourOf(frame[0]), (std::array<int, 4>{10, 20, 30, 200}));
    EXPECT_FLOAT_EQ(frame[2].z, 1.0f);
    EXPECT_EQ(colourOf(frame[2]), (std::array<int, 4>{1, 2, 3, 200}));
    EXPECT_FLOAT_EQ(frame[4].z, 4.0f);
    EXPECT_EQ(colourOf(frame[4]), (std::array<int, 4>{0, 230, 255, 255}));
    EXPECT_FLOAT_EQ(frame[6].z, 5.0f);

    s.in.drawingShown = false;
    zelt::buildDrawingLines(s.in, cache, frame);
    EXPECT_TRUE(frame.empty());
}

TEST(DrawingLines, CachedUntilTheKeyChanges)
{
    Scene s;
    s.lines = {record({100, 0, 0}, {110, 0, 0})};
    s.lines[0].dashStyle = 1;
    s.lines[0].dashLength = 1;
    LineCache cache;
    std::vector<LineVertex> frame, again;
    EXPECT_TRUE(zelt::buildDrawingLines(s.in, cache, frame));
    EXPECT_EQ(frame.size(), 14u);  // seven dashes along 10 m
    EXPECT_FALSE(zelt::buildDrawingLines(s.in, cache, again));
    EXPECT_EQ(again.size(), frame.size());

    const auto rebuilds = [&](auto change) {
        Scene t;
        t.lines = s.lines;
        LineCache c;
        std::vector<LineVertex> f;
        zelt::buildDrawingLines(t.in, c, f);
        change(t);
        return zelt::buildDrawingLines(t.in, c, f);
    };
    EXPECT_TRUE(rebuilds([](Scene& t) { t.in.viewBase[3][0] += 0.01f; }));  // the camera moved
    EXPECT_TRUE(rebuilds([](Scene& t) { t.in.lineGeneration++; }));
    EXPECT_TRUE(rebuilds([](Scene& t) { t.selected = {0}; }));
    EXPECT_TRUE(rebuilds([](Scene& t) { t.layers[0].visible = false; }));
    EXPECT_TRUE(rebuilds([](Scene& t) { t.in.cloudOrigin[2] = 1; }));
    EXPECT_TRUE(rebuilds([](Scene& t) { t.slabs = {zelt::ClipSlab{}}; }));
    EXPECT_TRUE(rebuilds([](Scene& t) { t.in.byDepth = true; }));
    EXPECT_FALSE(rebuilds([](Scene&) {}));
}

// A publication that replaced one run of lines (a line typed, its undo, an edit in the middle) redraws that run
// alone, and the frame is the one a whole build of the new list gives, vertex for vertex, ties in distance
// included; where the kept order cannot serve (a selected line past the run, depth colours) the whole list
// is built again.
TEST(DrawingLines, OneReplacedRunIsRedrawnAloneAndGivesTheWholeBuildsFrame)
{
    auto at = [](double x, double z, const char* layer = "0") { return record({100 + x, 0, z}, {101 + x, 0, z}, layer); };
    std::vector<LineRecord> start;
    for (int i = 0; i < 12; ++i) start.push_back(at(i, i % 4));  // four distances, three lines each
    start[5].dashStyle = 1;
    start[5].dashLength = 0.2f;
    // 700 records of 1500 dashes each, farthest first, pass the vertex cap inside the nearest one.
    std::vector<LineRecord> capped;
    for (int k = 0; k < 700; ++k) {
        LineRecord r = record({100, 0, -k}, {100 + 2249.75, 0, -k});
        r.dashStyle = 1;
        r.dashLength = 1;
        capped.push_back(r);
    }
    struct Change {
        const char* what;
        std::uint32_t first, goneEnd;
        std::vector<LineRecord> come;
        std::vector<std::int32_t> selected;
        bool byDepth;
        bool alone;
        bool atTheCap = false;
    };
    LineRecord construction = at(20, 1);
    construction.construction = 1;
    const Change changes[] = {
        {"at the cap, a nearer line added", 700, 700, {at(0, 1)}, {}, false, true, true},
        {"at the cap, the line it cut taken away", 0, 1, {}, {}, false, true, true},
        {"at the cap, the farthest line taken away", 699, 700, {}, {}, false, true, true},
        {"at the cap, a line as far as the cut one put in", 3, 4, {at(0, 0)}, {}, false, true, true},
        {"a line added at the end", 12, 12, {at(30, 2)}, {}, false, true},
        {"the last line taken away", 11, 12, {}, {}, false, true},
        {"three lines in the middle become five", 4, 7, {at(40, 0), at(41, 3, "off"), construction, at(42, 1), at(43, 1)}, {}, false, true},
        {"the first line replaced, one before it selected", 0, 1, {at(50, 2)}, {}, false, true},
        {"a run before a selected line", 2, 3, {at(60, 3)}, {7}, false, false},
        {"lines coloured by depth", 12, 12, {at(70, 0)}, {}, true, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        Scene s;
        s.lines = change.atTheCap ? capped : start;
        s.selected = change.selected;
        s.in.byDepth = change.byDepth;
        LineCache cache;
        std::vector<LineVertex> frame;
        ASSERT_TRUE(zelt::buildDrawingLines(s.in, cache, frame));
        zelt::LineRun run;
        run.fromGeneration = s.in.lineGeneration;
        run.first = change.first;
        run.goneEnd = change.goneEnd;
        run.comeEnd = change.first + std::uint32_t(change.come.size());
        s.lines.erase(s.lines.begin() + change.first, s.lines.begin() + change.goneEnd);
        s.lines.insert(s.lines.begin() + change.first, change.come.begin(), change.come.end());
        s.in.lineGeneration++;
        s.in.run = &run;
        ASSERT_TRUE(zelt::buildDrawingLines(s.in, cache, frame));
        EXPECT_EQ(cache.runRebuilds, change.alone ? 1u : 0u);

        LineCache whole;
        std::vector<LineVertex> expected;
        s.in.run = nullptr;
        zelt::buildDrawingLines(s.in, whole, expected);
        ASSERT_EQ(frame.size(), expected.size());
        EXPECT_EQ(std::memcmp(frame.data(), expected.data(), frame.size() * sizeof(LineVertex)), 0);
        // A second run on top of the first is redrawn from what the first left.
        if (change.alone) {
            run.fromGeneration = s.in.lineGeneration;
            run.first = run.goneEnd = run.comeEnd = 0;
            s.in.lineGeneration++;
            s.in.run = &run;
            ASSERT_TRUE(zelt::buildDrawingLines(s.in, cache, frame));
            EXPECT_EQ(cache.runRebuilds, 2u);
            ASSERT_EQ(frame.size(), expected.size());
            EXPECT_EQ(std::memcmp(frame.data(), expected.data(), frame.size() * sizeof(LineVertex)), 0);
        }
    }
}

// The scene's lines from `from` on put in as one run over a cache built before them: that run alone is redrawn,
// to the frame a whole build gives.
void expectRunPutInGivesTheWholeBuild(Scene& s, LineCache& cache, std::uint32_t from)
{
    std::vector<LineVertex> frame, expected;
    zelt::LineRun run;
    run.fromGeneration = s.in.lineGeneration;
    run.first = run.goneEnd = from;
    run.comeEnd = std::uint32_t(s.lines.size());
    s.in.lineGeneration++;
    s.in.run = &run;
    const std::uint64_t before = cache.runRebuilds;
    zelt::buildDrawingLines(s.in, cache, frame);
    EXPECT_EQ(cache.runRebuilds, before + 1);
    LineCache whole;
    s.in.run = nullptr;
    zelt::buildDrawingLines(s.in, whole, expected);
    ASSERT_EQ(frame.size(), expected.size());
    EXPECT_EQ(std::memcmp(frame.data(), expected.data(), frame.size() * sizeof(LineVertex)), 0);
}

// Enough lines for their vertices to be made in runs on several threads: the frame holds each line's own vertices
// (the line drawn alone), farthest first and among lines as far in list order, with dashes, a hidden layer, layer
// colours, construction lines, a selection and section slabs; the same lines put in as one run after a few
// are redrawn alone to the whole build's frame; and past the vertex cap.
TEST(DrawingLines, ManyLinesGiveEachLinesOwnVerticesFarthestFirst)
{
    std::vector<LineRecord> many;
    for (int k = 0; k < 30000; ++k) {
        const double z = (k % 37) * 0.25;
        LineRecord r = record({100 + k * 0.001, 0, z}, {101 + k * 0.001, 1, z}, k % 13 == 0 ? "off" : "0");
        r.ownColour = std::uint8_t(k % 2);
        if (k % 5 == 0) r.dashStyle = 1, r.dashLength = 0.3f, r.dashPhase = 0.1f;
        r.construction = std::uint8_t(k % 17 == 0);
        many.push_back(r);
    }
    std::vector<std::size_t> order(many.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) { return a % 37 < b % 37; });
    for (const bool withSlabs : {false, true}) {
        SCOPED_TRACE(withSlabs ? "with a slab" : "without slabs");
        Scene s;
        s.lines = many;
        s.selected = {3, 17 * 4, 29999};
        if (withSlabs) s.slabs = {zelt::ClipSlab{{1, 0, 0}, 15.0f, 10.0f}};
        LineCache cache;
        std::vector<LineVertex> frame;
        zelt::buildDrawingLines(s.in, cache, frame);
        std::vector<LineVertex> expected;
        for (const std::size_t k : order) {
            Scene one;
            one.lines = {many[k]};
            one.slabs = s.slabs;
            if (std::count(s.selected.begin(), s.selected.end(), std::int32_t(k))) one.selected = {0};
            LineCache own;
            std::vector<LineVertex> alone;
            zelt::buildDrawingLines(one.in, own, alone);
            expected.insert(expected.end(), alone.begin(), alone.end());
        }
        ASSERT_GT(expected.size(), 30000u);
        ASSERT_EQ(frame.size(), expected.size());
        EXPECT_EQ(std::memcmp(frame.data(), expected.data(), frame.size() * sizeof(LineVertex)), 0);

        Scene few;
        few.lines.assign(many.begin(), many.begin() + 12);
        few.selected = {3};
        few.slabs = s.slabs;
        LineCache runCache;
        zelt::buildDrawingLines(few.in, runCache, frame);
        few.lines = many;
        expectRunPutInGivesTheWholeBuild(few, runCache, 12);
    }

    // Dashed lines past the vertex cap: the lines' own vertices farthest first up to the cap, the line there cut
    // at a pair; a line put in after them is drawn as a whole build draws it.
    Scene s;
    for (int k = 0; k < 20000; ++k) {
        const double z = (k % 37) * 0.25;
        LineRecord r = record({100, 0, z}, {190, 0, z});
        r.dashStyle = 1;
        r.dashLength = 1;
        s.lines.push_back(r);
    }
    std::vector<LineVertex> expected;
    for (std::size_t k : order) {
        if (k >= s.lines.size()) continue;
        Scene one;
        one.lines = {s.lines[k]};
        LineCache own;
        std::vector<LineVertex> alone;
        zelt::buildDrawingLines(one.in, own, alone);
        expected.insert(expected.end(), alone.begin(), alone.end());
    }
    ASSERT_GT(expected.size(), zelt::kLineVertexCap);
    expected.resize(zelt::kLineVertexCap);
    LineCache cache;
    std::vector<LineVertex> frame;
    zelt::buildDrawingLines(s.in, cache, frame);
    ASSERT_EQ(frame.size(), expected.size());
    EXPECT_EQ(std::memcmp(frame.data(), expected.data(), frame.size() * sizeof(LineVertex)), 0);
    s.lines.push_back(record({100, 0, 9}, {101, 0, 9}));
    expectRunPutInGivesTheWholeBuild(s, cache, 20000);
}

TEST(DrawingLines, AtTheVertexCapTheNearestLinesFallAway)
{
    // 700 dashed records of 1500 dashes each would need 2,100,000 vertices.
    Scene s;
    for (int k = 0; k < 700; ++k) {
        LineRecord r = record({100, 0, -k}, {100 + 2249.75, 0, -k});
        r.dashStyle = 1;
        r.dashLength = 1;
        s.lines.push_back(r);
    }
    LineCache cache;
    std::vector<LineVertex> frame;
    zelt::buildDrawingLines(s.in, cache, frame);
    ASSERT_EQ(frame.size(), zelt::kLineVertexCap);
    std::size_t farthest = 0, nearest = 0;
    for (const LineVertex& v : frame) {
        farthest += v.z == -699.0f;
        nearest += v.z == 0.0f;
    }
    EXPECT_EQ(farthest, 3000u);
    EXPECT_EQ(nearest, zelt::kLineVertexCap - 699u * 3000u);
    // The full cache is served again as it is.
    EXPECT_FALSE(zelt::buildDrawingLines(s.in, cache, frame));
    EXPECT_EQ(frame.size(), zelt::kLineVertexCap);
}

TEST(DrawingLines, ClippedToTheSectionSlabs)
{
    Scene s;
    s.lines = {record({100, 0, -10}, {100, 0, 10}), record({100, 5, 5}, {105, 5, 5})};
    zelt::ClipSlab z;
    z.normal = {0, 0, 1};
    z.offset = 0;
    z.halfThickness = 1;
    zelt::ClipSlab z2 = z;
    z2.offset = 8;
    s.slabs = {z, z2};
    LineCache cache;
    std::vector<LineVertex> frame;
    zelt::buildDrawingLines(s.in, cache, frame);
    // Only the vertical line survives, once per slab it crosses; the one above both slabs is gone.
    ASSERT_EQ(frame.size(), 4u);
    std::vector<float> zs;
    for (const LineVertex& v : frame) zs.push_back(v.z);
    std::sort(zs.begin(), zs.end());
    EXPECT_NEAR(zs[0], -1.0f, 1e-5f);
    EXPECT_NEAR(zs[1], 1.0f, 1e-5f);
    EXPECT_NEAR(zs[2], 7.0f, 1e-5f);
    EXPECT_NEAR(zs[3], 9.0f, 1e-5f);
}

TEST(DrawingLines, ColouredByDepthNearestTakesTheRampsEnd)
{
    Scene s;
    s.lines = {record({100, 0, 0}, {101, 0, 0}), record({100, 0, 5}, {101, 0, 5}), record({100, 0, 9}, {101, 0, 9})};
    s.selected = {1};
    s.in.byDepth = true;
    s.in.rampType = 3;  // grey: the far end black, the near end white
    LineCache cache;
    std::vector<LineVertex> frame;
    zelt::buildDrawingLines(s.in, cache, frame);
    ASSERT_EQ(frame.size(), 6u);
    EXPECT_EQ(frame[0].r, 0);
    EXPECT_EQ(frame[2].r, 0);    // selected lines keep the selection colour
    EXPECT_EQ(frame[2].g, 230);
    EXPECT_EQ(frame[4].r, 255);
    EXPECT_EQ(frame[4].a, 200);  // the record's own alpha

    // A custom ramp comes through its packed stops.
    s.in.rampType = 5;
    s.in.customRamp = zelt::packColourRamp({{0, 1, 0, 0}, {1, 0, 0, 1}});
    zelt::buildDrawingLines(s.in, cache, frame);
    EXPECT_EQ(frame[0].r, 255);  // far: position 0, red
    EXPECT_EQ(frame[4].b, 255);  // near: position 1, blue
}

TEST(ColourRampPacking, SortsRepeatsAndFallsBack)
{
    auto packed = zelt::packColourRamp({{0.8f, 1, 1, 1}, {0.2f, 0.5f, 0, 0}});
    EXPECT_EQ(packed[0], glm::vec4(0.5f, 0, 0, 0.2f));
    for (int i = 1; i < 6; ++i) EXPECT_EQ(packed[std::size_t(i)], glm::vec4(1, 1, 1, 0.8f));
    packed = zelt::packColourRamp({});
    EXPECT_EQ(packed[0], glm::vec4(0, 0, 0, 0));
    EXPECT_EQ(packed[5], glm::vec4(1, 1, 1, 1));
    std::vector<zelt::ColourStop> many;
    for (int i = 7; i >= 0; --i) many.push_back({float(i) / 7, 0, 0, 0});
    EXPECT_FLOAT_EQ(zelt::packColourRamp(many)[5].w, 5.0f / 7);

    const std::vector<zelt::GradientPreset> ramps = {{"a", {{0, 1, 0, 0}}}, {"b", {{0, 0, 1, 0}}}};
    EXPECT_EQ(zelt::customRampStops(ramps, 6)[0].g, 1.0f);
    EXPECT_EQ(zelt::customRampStops(ramps, 9)[0].r, 1.0f);  // beyond the list: the first ramp
    EXPECT_EQ(zelt::customRampStops({}, 5).size(), 2u);

    zelt::VrShared shared;
    shared.gradientPresets = ramps;
    EXPECT_EQ(zelt::drawingCustomRamp(shared, true, 6)[0], glm::vec4(0, 1, 0, 0));
    EXPECT_EQ(zelt::drawingCustomRamp(shared, true, 4)[0], glm::vec4(0.0f));   // a built-in ramp
    EXPECT_EQ(zelt::drawingCustomRamp(shared, false, 6)[0], glm::vec4(0.0f));  // not colouring by depth
}

TEST(LineBuffer, AppendsStopAtTheVertexCap)
{
    std::vector<LineVertex> buffer(zelt::kLineVertexCap - 2);
    EXPECT_TRUE(zelt::addLineSegment(buffer, {0, 0, 0}, {1, 0, 0}, 1, 2, 3));
    EXPECT_EQ(buffer.size(), zelt::kLineVertexCap);
    EXPECT_FALSE(zelt::addDimmedLine(buffer, {0, 0, 0}, {1, 0, 0}));
    EXPECT_EQ(buffer.size(), zelt::kLineVertexCap);
}

TEST(DimmedLines, GreyFaintAndClipped)
{
    const double origin[3] = {0, 0, 0};
    const std::vector<LayerInfo> layers = {{"off", 0, 0, 0, false, false}};
    const std::vector<LineRecord> dimmed = {record({0, 0, -2}, {0, 0, 2}), record({0, 0, 0}, {1, 0, 0}, "off")};
    std::vector<LineVertex> frame;
    zelt::appendDimmedLines(dimmed, layers, origin, {}, frame);
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ((std::array<int, 4>{frame[0].r, frame[0].g, frame[0].b, frame[0].a}),
              (std::array<int, 4>{150, 150, 158, 70}));
    frame.clear();
    zelt::ClipSlab z;
    z.halfThickness = 0.5f;
    zelt::appendDimmedLines(dimmed, layers, origin, {z}, frame);
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_NEAR(frame[0].z, -0.5f, 1e-6f);
    EXPECT_NEAR(frame[1].z, 0.5f, 1e-6f);
}

zelt::Face hatchedSquare(std::uint32_t objectId, std::uint8_t fill)
{
    zelt::Face f;
    f.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    f.hatch = 1;
    f.fill = fill;
    f.hatchSpacing = 1.0f;
    f.colour = {200, 100, 50, 180};
    f.colourByLayer = 0;
    f.objectId = objectId;
    return f;
}

TEST(HatchLines, ShadeFilterAndLayer)
{
    const double origin[3] = {0, 0, 0};
    const std::unordered_set<std::uint32_t> hidden = {7};
    const std::vector<zelt::Face> faces = {hatchedSquare(0, 1), hatchedSquare(7, 0)};
    std::vector<LineVertex> frame;
    zelt::appendHatchLines({&faces}, {0, &hidden}, {}, origin, {}, frame);
    ASSERT_FALSE(frame.empty());
    for (const LineVertex& v : frame) {  // only the filled face, at 55 % brightness
        EXPECT_EQ((std::array<int, 4>{v.r, v.g, v.b, v.a}), (std::array<int, 4>{110, 55, 27, 180}));
        EXPECT_FLOAT_EQ(v.z, 0.0f);
    }

    // Isolation shows only listed objects that are not hidden: the object-less face goes.
    std::vector<LineVertex> isolated;
    const std::unordered_set<std::uint32_t> none;
    zelt::appendHatchLines({&faces}, {1, &none}, {}, origin, {}, isolated);
    ASSERT_FALSE(isolated.empty());
    EXPECT_EQ(isolated[0].r, 200);

    // Hidden layers, too few vertices and unhatched faces draw nothing.
    std::vector<zelt::Face> others = {hatchedSquare(0, 0), hatchedSquare(0, 0), hatchedSquare(0, 0)};
    std::strcpy(others[0].layer, "off");
    others[1].vertices.resize(2);
    others[2].hatch = 0;
    std::vector<LineVertex> nothing;
    zelt::appendHatchLines({&others}, {}, {{"off", 0, 0, 0, false, false}}, origin, {}, nothing);
    EXPECT_TRUE(nothing.empty());
}

TEST(Guides, DashFollowsTheOrbitDistanceUpTo400Dashes)
{
    const double origin[3] = {1000, 0, 0};
    std::vector<LineVertex> frame;
    zelt::appendGuides({{{1000, 0, 0}, {11000, 0, 0}}}, {1.2f, 0.5f, -1.0f}, 10.0f, origin, frame);
    ASSERT_EQ(frame.size(), 800u);  // a 10 km guide at 10 m: 400 dashes of L/800
    EXPECT_NEAR(frame[1].x - frame[0].x, 12.5f, 1e-3f);
    EXPECT_NEAR(frame[2].x - frame[0].x, 25.0f, 1e-3f);
    EXPECT_EQ((std::array<int, 3>{frame[0].r, frame[0].g, frame[0].b}), (std::array<int, 3>{255, 128, 0}));

    frame.clear();
    // 1 m at 10 m: dashes of 0.2 every 0.4, the last one cut at the end; a zero-length guide is skipped.
    zelt::appendGuides({{{1000, 0, 0}, {1000, 1, 0}}, {{1000, 5, 5}, {1000, 5, 5}}}, {1, 1, 1}, 10.0f, origin,
                       frame);
    ASSERT_EQ(frame.size(), 6u);
    EXPECT_NEAR(frame[4].y, 0.8f, 1e-5f);
    EXPECT_NEAR(frame[5].y, 1.0f, 1e-5f);
}

TEST(WireBoxes, TwelveEdgesPerBox)
{
    zelt::WireBox box;
    for (int i = 0; i < 8; ++i) box.corners[std::size_t(i)] = glm::vec3(float(i), 0, 0);
    box.r = 9;
    std::vector<LineVertex> frame;
    zelt::appendWireBoxes({box, box}, frame);
    ASSERT_EQ(frame.size(), 48u);
    EXPECT_FLOAT_EQ(frame[16].x, 0.0f);  // edge 0-4
    EXPECT_FLOAT_EQ(frame[17].x, 4.0f);
    EXPECT_EQ(frame[47].r, 9);
}

}  // namespace
