// The RCS writer's frame, octree and drivers: the frame's size and depth, where leaves stop splitting, the
// progress phases, and the streamed driver's refusals, which leave no spill files behind.
#include "cloud/recap/recap_export.h"
#include "cloud/recap/recap_rcs_writer.h"
#include "platform/file_faults.h"
#include "recap_test_cloud.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace zelt;

TEST(RcsFrame, SizeAndDepthFollowTheWidestAxis)
{
    struct Case {
        std::int64_t span;  // mm along x
        bool ok;
        std::int64_t halfSizeMm;
        int minDepth, depth;
    } cases[] = {
        {0, true, 256, 4, 7},
        {46'000'000, true, 33'136'128, 8, 8},
        {47'000'000, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Splitting the span as -span / 2 and span - span / 2 keeps hi - lo equal to the span even
        // when it is odd: 46,000,000 runs from -23,000,000 to 23,000,000, and 3 would run from -1
        // to 2.
        const std::int64_t lo[3] = {-c.span / 2, 0, 0}, hi[3] = {c.span - c.span / 2, 0, 0};
        recap::RFrame frame;
        std::string err;
        EXPECT_EQ(recap::checkFrameExtent(lo, hi, frame, &err), c.ok) << c.span;
        if (!c.ok) {
            EXPECT_EQ(err, "the cloud is too large for a ReCap scan (over ~45 km across)");
            // A refused extent has no frame to compare, so the zeros in its table row are not
            // checked.
            continue;
        }
        EXPECT_EQ(frame.halfSizeMm, c.halfSizeMm) << c.span;
        EXPECT_EQ(frame.minDepth, c.minDepth) << c.span;
        EXPECT_EQ(frame.depth, c.depth) << c.span;
    }
    // The refusal words the limit in the unit of the coordinates.
    const std::int64_t lo[3] = {-23'500'000, 0, 0}, hi[3] = {23'500'000, 0, 0};
    // Both kinds of foot share the wording in miles, so the text depends on isFeet and not on the
    // exact unit.
    for (const LengthUnit unit : {LengthUnit::metre, LengthUnit::foot, LengthUnit::usSurveyFoot}) {
        recap::RFrame frame;
        std::string err;
        EXPECT_FALSE(recap::checkFrameExtent(lo, hi, frame, &err, unit));
        EXPECT_EQ(err, isFeet(unit) ? "the cloud is too large for a ReCap scan (over ~8.5 mi across)"
                                    : "the cloud is too large for a ReCap scan (over ~45 km across)");
    }
}

TEST(RcsTree, OnePointIsAChainToALeafOnTheShallowestLevel)
{
    const std::int64_t zero[3] = {0, 0, 0};
    recap::RFrame frame;
    ASSERT_TRUE(recap::checkFrameExtent(zero, zero, frame, nullptr));
    // cellStart holds running totals: cell k owns the points from cellStart[k] up to cellStart[k +
    // 1]. A frame of depth 7 has 8^7 = 2^21 finest cells, and one more entry closes the last cell.
    std::vector<std::uint64_t> cellStart((std::uint64_t(1) << 21) + 1, 0);
    const std::uint64_t key = recap::cellKey(frame, recap::WPt{});
    // Every entry after the key becomes 1, so only the cell at key has a start and an end that
    // differ.
    for (std::uint64_t k = key + 1; k < cellStart.size(); ++k) cellStart[k] = 1;
    recap::RTree tree;
    ASSERT_TRUE(recap::buildRTree(cellStart, frame, tree, nullptr));
    // One node on each level, from the root at 0 down to minDepth 4, makes five.
    EXPECT_EQ(tree.nodeCount, 5u);
    ASSERT_EQ(tree.leaves.size(), 1u);
    EXPECT_EQ(tree.nodes[tree.leaves[0]].level, 4);
}

TEST(RcsTree, NodesSplitAbove520000PointsUntilTheDeepestLevel)
{
    const std::int64_t lo[3] = {0, 0, 0}, hi[3] = {100'000, 0, 0};
    recap::RFrame frame;
    ASSERT_TRUE(recap::checkFrameExtent(lo, hi, frame, nullptr));
    // The array size of 8^7 cells and the expected level 7 below both rest on this depth.
    ASSERT_EQ(frame.depth, 7);
    // All points in one finest cell, so no split can divide them: the leaf ends on the deepest level.
    for (std::uint64_t n : {520'000ull, 520'001ull}) {
        std::vector<std::uint64_t> cellStart((std::uint64_t(1) << 21) + 1, 0);
        // Cell 0 runs from 0 to n; the later cells are empty because they start and end at n.
        for (std::uint64_t k = 1; k < cellStart.size(); ++k) cellStart[k] = n;
        recap::RTree tree;
        ASSERT_TRUE(recap::buildRTree(cellStart, frame, tree, nullptr));
        ASSERT_EQ(tree.leaves.size(), 1u);
        // 520,000 points still fit a leaf on level 4, and one more forces splits down to level 7.
        // The pair straddles the limit only while kLeafPointLimit is 520,000, so the counts have
        // to move with it.
        EXPECT_EQ(tree.nodes[tree.leaves[0]].level, n > recap::kLeafPointLimit ? 7 : 4) << n;
    }
}

TEST(RcsExport, ProgressRunsThroughItsPhasesToTheEnd)
{
    test::TempDir dir;
    std::vector<std::string> phases;
    // Starting below zero lets a first report of 0 count as rising; equal values in a row pass
    // too.
    float last = -1;
    bool rising = true;
    const ProgressFn progress = [&](float f, std::string_view phase) {
        rising = rising && f >= last;
        last = f;
        // Only consecutive repeats are merged, so a phase that came back after another would be
        // listed twice and fail the comparison below.
        if (phases.empty() || phases.back() != phase) phases.emplace_back(phase);
    };
    std::string err;
    ASSERT_TRUE(recap::writeRcs(dir / "p.rcs", test::recapCloud(2'000, 30'000, 0, 0, 0), 0, nullptr, &err, progress));
    EXPECT_TRUE(rising);
    EXPECT_EQ(last, 1.0f);
    EXPECT_EQ(phases, (std::vector<std::string>{"Sorting the cloud into ReCap cells...", "Building the ReCap octree...",
                                                "Writing the ReCap scan...", "ReCap scan written."}));
}

TEST(RcsExport, RefusalsLeaveNeitherAScanNorSpillFiles)
{
    const auto pts = test::recapCloud(3'000, 10'000, 0, 0, 0);
    struct Case {
        const char* name;
        std::size_t firstCount, secondCount;
        bool sourceFails;
        const char* text;
    } cases[] = {
        {"empty", 0, 0, false, "no points to export"},
        {"changed", 3'000, 2'999, false, "the cloud changed while it was being written"},
        {"source", 3'000, 3'000, true, "the cloud could not be read"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        int calls = 0;
        const recap::PointSource source = [&](const recap::PointSink& sink, std::string* err) {
            // The driver reads a non-empty source twice, so 3,000 points and then 2,999 imitate a
            // cloud that shrank between the passes.
            const std::size_t n = calls++ == 0 ? c.firstCount : c.secondCount;
            sink(pts.data(), n);
            // The failure comes after the sink has taken all 3,000 points, so the counts agree and
            // only the returned false reveals it. The comma expression sets the text first and
            // then yields false.
            if (c.sourceFails && calls == 2) return *err = "the cloud could not be read", false;
            return true;
        };
        std::string err;
        EXPECT_FALSE(recap::writeRcsStreamed(dir / "s.rcs", source, 0, nullptr, &err, {}, dir / "tmp", 1'000, 0));
        EXPECT_EQ(err, c.text) << c.name;
        EXPECT_FALSE(fs::exists(dir / "s.rcs")) << c.name;
        EXPECT_FALSE(fs::exists(dir / "tmp")) << c.name << ": the spill folder goes with its files";
    }
    // A write that fails part way keeps the earlier scan at the target and leaves nothing beside it.
    test::TempDir dir;
    // The temporary stream closes at the end of the statement, so the old content is in place
    // before the writer runs.
    std::ofstream(dir / "old.rcs") << "earlier scan";
    // The first write fails before anything is written, the third after two have gone through.
    for (unsigned nth : {1u, 3u}) {
        std::string err;
        {
            platform::FileFailureScope fail(platform::FileOp::Write, nth, ENOSPC);
            EXPECT_FALSE(recap::writeRcs(dir / "old.rcs", pts, 0, nullptr, &err, {})) << nth;
        }
        EXPECT_EQ(err, "write failed (disk full?)");
        std::ifstream in(dir / "old.rcs");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier scan");
        // Counting the folder's entries catches a leftover under any name, not just an expected
        // temporary one.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
    std::string err;
    EXPECT_FALSE(recap::writeRcs("/nonexistent/folder/x.rcs", pts, 0, nullptr, &err, {}));
    EXPECT_EQ(err, "cannot write /nonexistent/folder/x.rcs");
}

}  // namespace
