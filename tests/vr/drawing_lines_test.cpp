// The drawing's lines in the headset, checked against their source line records: tube radius and corners, the
// dash pieces cut by the section slabs, hatch tubes, the tube budget, selection colour and hidden segments,
// the two-way exchange of the line selection with the desktop, and a big drawing rebuilt on the worker.
#include "render/line_geometry.h"
#include "render/section_slab.h"
#include "scene/vr_shared.h"
#include "vr/drawing_lines.h"
#include "vr/geometry_builders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace zelt {
namespace {

// Makes a line record, solid unless a dash style is given. The colour is fixed, so the tests can
// look for its red of 200 in the finished vertices.
LineRecord record(glm::dvec3 a, glm::dvec3 b, std::uint8_t dash = 0, float dashLength = 0)
{
    LineRecord r;
    r.a = a, r.b = b;
    r.colour = {200, 100, 50, 255};
    std::strcpy(r.layer, "L");
    r.ownColour = 1;
    r.dashStyle = dash;
    r.dashLength = dashLength;
    return r;
}

// Takes the part of p - a that runs along the line away and measures what is left. For (0.5,
// 0.006, 0) and a line along x that is 0.006. The line counts as endless, so this checks a tube's
// radius but not its length. The two points must differ, or the direction is NaN.
float distanceToLine(const VrVertex& v, const glm::vec3& a, const glm::vec3& b)
{
    const glm::vec3 d = glm::normalize(b - a), p(v.x, v.y, v.z);
    return glm::length((p - a) - d * glm::dot(p - a, d));
}

TEST(VrDrawingLines, EveryTubeLiesAtTheRadiusAndThinLinesHoldTheDashPiecesInsideTheSlabs)
{
    // The first line is dashed and level at z 5, the second is solid and climbs from z 5 to 9, so
    // both dash cuts and slab cuts occur.
    const std::vector<LineRecord> records = {record({100, 200, 5}, {104, 200, 5}, 1, 0.5f),
                                             record({100, 201, 5}, {100, 201, 9})};
    const std::vector<ClipSlab> slabs = {ClipSlab{{0, 0, 1}, 6.0f, 0.5f}};  // z 6.5 .. 7.5 relative... of origin
    for (float thickness : {0.2f, 1.0f, 4.0f}) {
        for (bool sliced : {false, true}) {
            VrLineInputs in;
            in.records = &records;
            // The vertices are relative to this origin, so the first line's start at (100, 200, 5)
            // ends up at (0, 0, 5).
            in.origin[0] = 100, in.origin[1] = 200, in.origin[2] = 0;
            in.radius = lineTubeRadius(thickness);
            if (sliced) in.slabs = &slabs;
            std::vector<VrVertex> tubes, thin;
            buildLineGeometry(in, tubes, thin);
            ASSERT_EQ(tubes.size() % 48, 0u);
            ASSERT_EQ(tubes.size() / 48, thin.size() / 2) << "one tube per thin piece";
            // The radius grows with the thickness but not below 0.001: thickness 0.2 would give
            // 0.0003 and gets 0.001, 1 gives 0.0015 and 4 gives 0.006.
            EXPECT_NEAR(in.radius, std::max(0.0015f * thickness, 0.001f), 1e-9f);
            // The pieces the records should give: their dash intervals, cut by the slabs.
            std::vector<std::pair<glm::vec3, glm::vec3>> want;
            for (const LineRecord& r : records) {
                const glm::vec3 a = toCloudRelative(in.origin, r.a), b = toCloudRelative(in.origin, r.b);
                std::vector<std::pair<double, double>> dashes;
                dashPieces(r, dashes, 400);
                for (auto [t0, t1] : dashes) {
                    // The dash interval holds fractions of the whole line, so both ends are found
                    // by interpolating between a and b.
                    const glm::vec3 p0 = a + (b - a) * float(t0), p1 = a + (b - a) * float(t1);
                    if (!sliced) {
                        want.emplace_back(p0, p1);
                        continue;
                    }
                    std::vector<std::pair<float, float>> parts;
                    clipSegmentToSlabs(slabs, p0, p1, parts);
                    // The slab parts are fractions of the dash piece and not of the line, so they
                    // are measured from p0. Using a and b here would put the pieces in the wrong
                    // place.
                    for (auto [u0, u1] : parts) want.emplace_back(p0 + (p1 - p0) * u0, p0 + (p1 - p0) * u1);
                }
            }
            // Makes sure that the loop stays inside both lists. The loop also expects the pieces
            // in the order of the records and, within a record, of its dashes.
            ASSERT_EQ(thin.size(), want.size() * 2);
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_NEAR(glm::length(glm::vec3(thin[2 * i].x, thin[2 * i].y, thin[2 * i].z) - want[i].first), 0, 1e-5f);
                EXPECT_NEAR(glm::length(glm::vec3(thin[2 * i + 1].x, thin[2 * i + 1].y, thin[2 * i + 1].z) - want[i].second),
                            0, 1e-5f);
                for (std::size_t k = 0; k < 48; ++k)
                    EXPECT_NEAR(distanceToLine(tubes[48 * i + k], want[i].first, want[i].second), in.radius, 1e-6f);
            }
            EXPECT_EQ(thin[0].r, 200);
            EXPECT_EQ(tubes[0].a, 255) << "tubes are opaque";
        }
    }
}

TEST(VrDrawingLines, SelectionHiddenSegmentsHatchesAndTheBudget)
{
    std::vector<LineRecord> records = {record({0, 0, 0}, {1, 0, 0}), record({0, 1, 0}, {1, 1, 0})};
    // Marks the second line as a segment that is drawn only while it is selected.
    records[1].construction = 1;
    // With two records only index 1 exists. 7 and -2 must be skipped without reading outside the
    // list, and the count of 96 below shows that they add nothing.
    std::vector<std::int32_t> none, second = {1, 7, -2};
    VrLineInputs in;
    in.records = &records;
    in.selection = &none;
    std::vector<VrVertex> tubes, thin;
    buildLineGeometry(in, tubes, thin);
    EXPECT_EQ(tubes.size(), 48u) << "a hidden segment is not drawn";
    in.selection = &second;
    // The same output vectors are passed again. The exact counts hold only because each build
    // replaces their contents and does not append.
    buildLineGeometry(in, tubes, thin);
    ASSERT_EQ(tubes.size(), 96u) << "until it is selected";
    // The second tube starts at vertex 48 and carries the selection colour in place of the
    // record's own 200, 100, 50.
    EXPECT_EQ(tubes[48].r, 0);
    EXPECT_EQ(tubes[48].g, 230);
    EXPECT_EQ(tubes[48].b, 255);

    VrLineInputs hatch;
    // The records are still passed in, so the single tube expected below shows that this switch
    // keeps them out while the hatch is drawn.
    hatch.showLines = false;
    hatch.records = &records;
    hatch.radius = 0.01f;
    hatch.hatchSegments = {{{0, 0, 0}, {0, 2, 0}}};
    hatch.hatchColours = {{9, 9, 9, 255}};
    buildLineGeometry(hatch, tubes, thin);
    ASSERT_EQ(tubes.size(), 48u) << "only the hatch line";
    EXPECT_TRUE(thin.empty()) << "hatch lines get no thin copy";
    // Hatch tubes are thinner than the lines: a radius of 0.01 gives 0.006 here.
    EXPECT_NEAR(distanceToLine(tubes[0], {0, 0, 0}, {0, 2, 0}), 0.006f, 1e-6f);

    std::vector<LineRecord> many(6000, record({0, 0, 0}, {1, 0, 0}));
    VrLineInputs full;
    full.records = &many;
    buildLineGeometry(full, tubes, thin);
    EXPECT_EQ(tubes.size(), 5461u * 48u);
    EXPECT_EQ(thin.size(), 5461u * 2u) << "a piece without room for its tube gets no thin line either";
}

bool sameVertices(const std::vector<VrVertex>& a, const std::vector<VrVertex>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(VrVertex)) == 0;
}

// A drawing change of more lines than a headset frame builds is built on the worker: the frames it runs in keep
// the lines as they were, and once it has finished the session draws what a build in one go draws, also when
// the drawing changed again while it built.
TEST(VrDrawingLines, ABigChangeIsBuiltOnTheWorkerWhileTheLinesAsTheyWereShow)
{
    VrShared shared;
    VrSession s;
    s.shared = &shared;
    s.cloudOrigin = {10.0, 20.0, 0.0};
    // One line is selected, so the worker's build and the build in the frame also have to agree on
    // a selected line.
    s.vrLineSel = {3};
    // Sets the limit between the two sizes used below: 40 lines are built in the frame, 400 go to
    // the worker.
    s.lineBuilder.linesOnAWorker = 100;
    // `count` lines made anew, dashed and coloured by their index.
    const auto publish = [&](int count, int shift) {
        std::lock_guard lock(shared.stateMutex);
        shared.lines.clear();
        for (int i = 0; i < count; ++i) {
            LineRecord r = record({10.0 + 0.05 * i, 20.0 + shift, 1.0}, {11.0 + 0.05 * i, 24.0, 0.5 * (i % 3)},
                                  std::uint8_t(i % 2), 0.3f);
            r.colour = {std::uint8_t(40 + i % 200), 200, 90, 255};
            shared.lines.push_back(r);
        }
        // Raised after the lines are in place and still under the lock. This number is what tells
        // the session to rebuild.
        shared.lineGeneration.fetch_add(1);
    };
    std::atomic<bool> held{false};
    // The hook holds the worker back before it builds, so the frames below are sure to find it
    // busy. It refers to a local flag, so the builder has to be idle before the test ends, which
    // the loop on busy() sees to.
    s.lineBuilder.beforeBuild = [&held] {
        while (held.load()) std::this_thread::yield();
    };
    struct Case {
        const char* what;
        bool changedWhileBuilding;
    };
    for (const Case& c : {Case{"every line anew", false}, Case{"changed again while the worker builds", true}}) {
        SCOPED_TRACE(c.what);
        publish(40, 0);
        ASSERT_TRUE(rebuildDrawingLines(s)) << "40 lines are built in the frame";
        ASSERT_FALSE(s.lineBuilder.busy());
        // Copies of the 40-line build. The frames drawn while the worker is busy must still show
        // exactly these.
        const std::vector<VrVertex> tubes = s.lineTriangles, thin = s.lineThin;
        ASSERT_FALSE(tubes.empty());

        publish(400, 0);
        held.store(true);
        // The first call hands the lines to the worker and the second finds it at work. Neither
        // brings in new geometry, so both return false.
        for (int frame = 0; frame < 2; ++frame) {
            EXPECT_FALSE(rebuildDrawingLines(s));
            ASSERT_TRUE(s.lineBuilder.busy());
            EXPECT_TRUE(sameVertices(s.lineTriangles, tubes) && sameVertices(s.lineThin, thin)) << "the lines as they were";
        }
        // Changes the lines while the worker is held, so the build it delivers is already out of
        // date when it comes in.
        if (c.changedWhileBuilding) publish(400, 1);
        held.store(false);
        while (!s.lineBuilder.finished()) std::this_thread::yield();
        EXPECT_TRUE(rebuildDrawingLines(s)) << "the worker's lines come in";
        EXPECT_EQ(s.lineBuilder.busy(), c.changedWhileBuilding) << "the later change goes to the worker in turn";
        // Waits out any follow-up build. In the changed case the worker's first result is of the
        // older lines, and only the second matches the comparison below.
        while (s.lineBuilder.busy()) {
            while (!s.lineBuilder.finished()) std::this_thread::yield();
            rebuildDrawingLines(s);
        }
        const std::vector<VrVertex> madeTubes = s.lineTriangles, madeThin = s.lineThin;
        EXPECT_GT(madeTubes.size(), tubes.size());

        // The same lines built in the frame.
        s.lineBuilder.linesOnAWorker = std::size_t(-1);
        // The lines stay the same, but without a new generation the session would see nothing to
        // rebuild. The limit above is the largest value there is, so this build stays in the
        // frame.
        shared.lineGeneration.fetch_add(1);
        ASSERT_TRUE(rebuildDrawingLines(s));
        s.lineBuilder.linesOnAWorker = 100;
        EXPECT_TRUE(sameVertices(madeTubes, s.lineTriangles));
        EXPECT_TRUE(sameVertices(madeThin, s.lineThin));
    }
}

TEST(VrDrawingLines, SelectionHashFollowsOrderAndCount)
{
    EXPECT_EQ(lineSelectionHash({}), 0u);
    // 4 + 1 + 1000003 gives 1000008, while an empty selection gives 0. The check below shows that
    // the same lines in another order count as a different selection.
    EXPECT_EQ(lineSelectionHash({4}), 5u + 1000003u);
    EXPECT_NE(lineSelectionHash({1, 2}), lineSelectionHash({2, 1}));
}

TEST(VrLineSelection, ADesktopChangeWithoutAnEditComesInAndIsNotReverted)
{
    VrShared shared;
    {
        std::lock_guard lock(shared.stateMutex);
        // Five lines make 0 to 4 the valid indices for the first exchanges. The lines and the
        // selection have different mutexes, so each is changed under its own.
        shared.lines.resize(5);
    }
    VrSession s;
    s.shared = &shared;
    s.vrLineSel = {1};
    shared.editCounter.store(0);
    exchangeLineSelection(s);
    EXPECT_EQ(shared.selectedLines, (std::vector<std::int32_t>{1})) << "a pick in the headset goes out";
    {
        std::lock_guard lock(shared.editMutex);
        // The edit counter stays at 0, so the exchange has to notice the change from the list
        // itself. 9 lies beyond the five lines and must not reach the headset.
        shared.selectedLines = {3, 9};  // a desktop writer that leaves the edit counter alone
    }
    exchangeLineSelection(s);
    EXPECT_EQ(s.vrLineSel, (std::vector<std::int32_t>{3})) << "out-of-range indices are dropped";
    EXPECT_EQ(shared.vrSelectedLineCount.load(), 1);
    // Runs once more with nothing changed. The headset's old pick {1} must not be sent back over
    // the desktop's {3}.
    exchangeLineSelection(s);
    EXPECT_EQ(shared.selectedLines, (std::vector<std::int32_t>{3}));
    s.vrLineSel = {0, 4};
    exchangeLineSelection(s);
    EXPECT_EQ(shared.selectedLines, (std::vector<std::int32_t>{0, 4}));
    {
        std::lock_guard lock(shared.stateMutex);
        // With two lines left index 4 points at nothing, so only index 0 may survive the exchange
        // that follows.
        shared.lines.resize(2);  // an undo left fewer lines
    }
    shared.editCounter.fetch_add(1);
    exchangeLineSelection(s);
    EXPECT_EQ(s.vrLineSel, (std::vector<std::int32_t>{0}));
}

}  // namespace
}  // namespace zelt
