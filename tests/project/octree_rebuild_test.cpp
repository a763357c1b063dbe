// The octree rebuild after a cloud was saved as LAS: the new folder replaces the old one only when the build
// succeeded, the result belongs to the LAS it was built from, and one rebuild runs at a time.
#include "project/octree_rebuild.h"

#include "cloud/octree/octree_builder.h"
#include "render/stream_test_cloud.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Runs the octree rebuild on a small LAS beside an existing octree folder with recognisable
// contents, so each test can tell whether the old folder was kept or replaced. Two tests call
// runOctreeRebuild and check its result on return; the last uses startOctreeRebuild, which works
// in the background and is waited for through state.running. In result, 1 stands for success and 2
// for failure.
struct OctreeRebuild : ::testing::Test {
    test::TempDir dir;
    fs::path las, folder;
    void SetUp() override
    {
        las = dir / "scan.las";
        folder = dir / "scan.octree";
        std::string error;
        ASSERT_TRUE(test::writeCubeLas(las, 3000, &error)) << error;
        // The folder the open cloud reads: an older build with its own marker.
        test::writeFile(folder / "metadata.json", "{\"old\": true}");
        test::writeFile(folder / "points.bin", "old points");
    }
    // The hooks are shared by the whole process, so a write failure set by one test would
    // otherwise reach the next.
    void TearDown() override { octreeBuildHooks() = OctreeBuildHooks{}; }
    void wait(OctreeRebuildState& state)
    {
        // Polls for at most 2000 times 5 ms, about 10 seconds, so a build that hangs fails the
        // test instead of blocking the run.
        for (int i = 0; i < 2000 && state.running.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(state.running.load());
    }
};

TEST_F(OctreeRebuild, ASuccessfulBuildReplacesTheFolderAndNamesItsPointCount)
{
    OctreeRebuildState state;
    std::vector<std::string> phases;
    int sidecarCalls = 0;
    state.beforeSwap = [&](const fs::path& from, const fs::path& into) {
        ++sidecarCalls;
        EXPECT_EQ(from, las);
        EXPECT_NE(into, folder) << "the sidecar goes into the new folder before it takes the old one's place";
    };
    runOctreeRebuild(state, las.string(), folder.string());
    EXPECT_EQ(state.result.load(), 1);
    EXPECT_EQ(state.statusText(), "Octree rebuilt (3000 points).");
    EXPECT_EQ(state.resultLasPath(), las.string());
    EXPECT_EQ(sidecarCalls, 1);
    EXPECT_EQ(test::readFile(folder / "metadata.json").find("\"old\""), std::string::npos);
    EXPECT_TRUE(fs::exists(folder / "hierarchy.bin"));
    // Neither the work folder nor the set-aside old folder may remain after the swap.
    EXPECT_FALSE(fs::exists(rebuildWorkFolder(folder)));
    EXPECT_FALSE(fs::exists(dir / "scan.octree.old~"));
}

TEST_F(OctreeRebuild, AFailedBuildLeavesTheOldFolderWholeAndSaysWhy)
{
    struct Case {
        const char* what;
        bool missingLas;
    } cases[] = {{"a full disk while writing points", false}, {"a LAS that is gone", true}};
    // The order matters: the second case deletes the LAS, after which no build in this folder
    // could get as far as writing points.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        octreeBuildHooks().failWrite = [](const std::string& name, std::uint64_t) { return name == "points.bin"; };
        if (c.missingLas) {
            // Clears the write failure set just above, so that the missing LAS is the only cause
            // left.
            octreeBuildHooks() = OctreeBuildHooks{};
            fs::remove(las);
        }
        OctreeRebuildState state;
        runOctreeRebuild(state, las.string(), folder.string());
        EXPECT_EQ(state.result.load(), 2);
        // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
        // reason after it open.
        EXPECT_EQ(state.statusText().rfind("Octree rebuild failed: ", 0), 0u) << state.statusText();
        EXPECT_EQ(test::readFile(folder / "metadata.json"), "{\"old\": true}");
        EXPECT_EQ(test::readFile(folder / "points.bin"), "old points");
        EXPECT_FALSE(fs::exists(rebuildWorkFolder(folder)));
    }
}

TEST_F(OctreeRebuild, OneRunsAtATimeAndANewStartForgetsTheOldResult)
{
    OctreeRebuildState state;
    // An old result waits to be shown.
    state.finish(true, "/data/other.las", "Octree rebuilt (5 points).");
    ASSERT_EQ(state.result.load(), 1);
    // An empty LAS or folder path is refused, and neither refusal may block the valid start that
    // follows.
    EXPECT_FALSE(startOctreeRebuild(state, "", folder.string()));
    EXPECT_FALSE(startOctreeRebuild(state, las.string(), ""));
    ASSERT_TRUE(startOctreeRebuild(state, las.string(), folder.string()));
    // The build may already have finished here, so both an empty path and the new LAS are right;
    // only the old "/data/other.las" would be wrong.
    const std::string owner = state.resultLasPath();
    EXPECT_TRUE(owner.empty() || owner == las.string()) << "the old result is gone: " << owner;
    EXPECT_FALSE(startOctreeRebuild(state, (dir / "b.las").string(), (dir / "b.octree").string())) << "one at a time";
    // The background build still uses state and the temporary folder, so it has to end before the
    // test leaves and destroys them.
    wait(state);
    EXPECT_EQ(state.result.load(), 1);
    EXPECT_EQ(state.resultLasPath(), las.string());
    EXPECT_FALSE(fs::exists(dir / "b.octree"));
}

}  // namespace
}  // namespace zelt
