// The "Build octree?" question: its figures and texts for each kind of file, and the open flow that asks it for a
// picked file without an octree and opens a file that has one at once.
#include "app/app.h"
#include "app/clouds/files/files.h"
#include "app/clouds/list.h"
#include "cloud/cloud_loader.h"
#include "scene/vr_shared.h"
#include "app/project/save_first.h"
#include "app/clouds/opening/build_octree_text.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "platform/paths.h"
#include "support/test_files.h"
#include "support/test_paths.h"
#include "synth/synth_las.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// The text functions are called directly with made-up paths, counts and free space, so no file or
// App is needed. The table covers room that is tight, ample, too small and unknown, and a point
// count of zero.
TEST(BuildOctreeText, FiguresAndSentencesFollowTheKindTheSizeAndTheRoom)
{
    // The texts write "GB" and "MB" for powers of 1024: 2 * gib prints as 2.0 GB, and 1048576
    // bytes print as 1 MB.
    const double gib = 1073741824.0;
    struct Case {
        const char* source;
        std::uint64_t points;
        // A negative value stands for free space that could not be found out; the space sentence
        // is then empty and the level 0, as in the .RCS row.
        double freeBytes;
        std::string size, noteEnd, space;
        // 0 is for enough room or nothing to say, 1 for room that holds the octree but is tight, 2
        // for room smaller than the estimate. A count of 0 leaves both size and space empty, even
        // with 100 GiB free.
        int level;
    } cases[] = {
        // 100 M points of LAS: about 1.59 GiB, and 2 GiB free is tight.
        {"/d/site.las", 100000000, 2 * gib, "100.0 M points -> about 1.6 GB on disk.", "The original .las is untouched.",
         "2.0 GB free on that drive -- tight once the temporary files are counted.", 1},
        // 1 M points of E57 carry the LAS copy too: about 41 MiB; the source is named by its own kind.
        {"/d/scan.e57", 1000000, 100 * gib, "1.0 M points -> about 41 MB on disk.", "The original .e57 is untouched.",
         "Free space there: 100.0 GB.", 0},
        {"/d/mesh.PLY", 1000000, 1048576.0, "1.0 M points -> about 41 MB on disk.", "The original .ply is untouched.",
         "Only 1 MB free on that drive -- the octree itself will NOT fit.", 2},
        {"/d/job.RCS", 1000000, -1, "1.0 M points -> about 41 MB on disk.", "The ReCap project itself is never modified.", "", 0},
        {"/d/site.laz", 0, 100 * gib, "", "the conversion may still work.)", "", 0},
    };
    for (const Case& c : cases) {
        const BuildSourceKind kind = buildSourceKindOf(c.source);
        // The estimate depends on the kind: 1,000,000 points of plain LAS would come to 1,000,000
        // * 17 * 1.005 + 65536 bytes, about 16 MB, while the converted kinds in the table show 41
        // MB.
        const BuildOctreeText t = buildOctreeText(c.source, c.points, buildEstimateBytes(kind, c.points), c.freeBytes);
        EXPECT_EQ(t.size, c.size) << c.source;
        // Stops the test here if the note is too short; otherwise the unsigned subtraction in the
        // next check would wrap and substr would throw.
        ASSERT_GE(t.note.size(), c.noteEnd.size()) << c.source;
        EXPECT_EQ(t.note.substr(t.note.size() - c.noteEnd.size()), c.noteEnd) << c.source;
        EXPECT_EQ(t.space, c.space) << c.source;
        EXPECT_EQ(t.spaceLevel, c.level) << c.source;
        // The question wraps its texts at its own width: a line break inside a sentence would cut it short.
        EXPECT_EQ((t.intro + t.note).find('\n'), std::string::npos) << c.source;
    }
    EXPECT_EQ(buildSourceKindOf("/d/job.RCS"), BuildSourceKind::recap) << "the extension in any case";
    EXPECT_EQ(buildSourceKindOf("/d/a.xyz"), BuildSourceKind::decoded);
    EXPECT_EQ(buildSizeText(gib), "1.0 GB");
    // The unit is chosen from the unrounded byte count: one byte under the limit is still counted
    // in MB and rounds up to 1024.
    EXPECT_EQ(buildSizeText(gib - 1), "1024 MB");
    EXPECT_EQ(buildOctreeText("/d/scan.e57", 1, 100, 1000).intro.rfind("This file has not been opened here yet.", 0), 0u);
}

TEST(BuildOctreeQuestion, APickedFileWithoutAnOctreeWaitsForTheAnswerAndOneWithItOpens)
{
    test::TempDir dir;
    // Set before an App exists, so that the test works with settings in its own temporary folder;
    // the last line of the test sets the override back to an empty path.
    platform::overrideSettingsDir(dir / "settings");
    const fs::path las = dir / "site.las";
    std::vector<TestPoint> points(2000);
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = {double(i), 1.0, 2.0, 0, 0, 0};
    std::string written;
    ASSERT_TRUE(writeSyntheticLas(las.string(), points, &written)) << written;
    {
        App app;
        ASSERT_TRUE(test::intoSavedProject(app, dir.path()));
        app.cloudList.setPickedFiles({las.string()});
        app.cloudList.openLoadPicked();
        EXPECT_EQ(app.cloudFiles.buildOctreeSource, las.string());
        EXPECT_EQ(app.cloudFiles.buildEstimatePoints, 2000u) << "read from the header";
        // For these points: 2000 * 17 = 34000, times 1.005 is 34170, plus the fixed 65536 makes
        // 99706 bytes.
        EXPECT_DOUBLE_EQ(app.cloudFiles.buildEstimateBytes, 2000 * 17 * 1.005 + 65536);
        // Zero or more means that the drive's free space was really read, since a negative value
        // marks it as unknown.
        EXPECT_GE(app.cloudFiles.buildFreeBytes, 0.0);
        EXPECT_FALSE(app.loader.running.load()) << "nothing is built before the answer";
        EXPECT_EQ(app.shared.statusText(), "site.las has no octree yet");
    }
    std::string error;
    // Built at the path octreePathFor gives for the source, beside which the second App has to
    // find it.
    ASSERT_TRUE(buildOctree(las.string(), utf8Of(octreePathFor(las)), nullptr, nullptr, &error)) << error;
    {
        // A fresh App, so the question left waiting in the first one cannot affect this half.
        App app;
        // Reports a fixed 16 GiB of free memory, so the result does not hang on the machine
        // running the test.
        app.loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
        ASSERT_TRUE(test::intoSavedProject(app, dir.path()));
        app.cloudList.setPickedFiles({las.string()});
        app.cloudList.openLoadPicked();
        EXPECT_TRUE(app.cloudFiles.buildOctreeSource.empty()) << "its octree is there";
        // A cloud of 2000 points may be loaded before this line runs, so a finished load counts as
        // well as a running one.
        EXPECT_TRUE(app.loader.running.load() || app.loader.done.load());
        // Gives the load up to 2000 * 5 ms = 10 seconds to end before the App is destroyed.
        for (int i = 0; i < 2000 && app.loader.running.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    platform::overrideSettingsDir({});
}

// Neither file is a LAS: the PLY states its count in the "element vertex" line and the PTS in its
// first line, and the estimate has to use these numbers.
TEST(BuildOctreeQuestion, AConvertedKindIsSizedFromItsConvertersCount)
{
    test::TempDir dir;
    platform::overrideSettingsDir(dir / "settings");
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t points;
    } cases[] = {
        {"mesh.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                     "end_header\n0 0 0\n1 0 0\n0 1 0\n", 3},
        {"scan.pts", "4\n1 2 3\n4 5 6\n7 8 9\n1 1 1\n", 4},
    };
    for (const Case& c : cases) {
        test::writeFile(dir / c.name, c.bytes);
        App app;
        ASSERT_TRUE(test::intoSavedProject(app, dir.path()));
        app.cloudList.setPickedFiles({(dir / c.name).string()});
        app.cloudList.openLoadPicked();
        // The source path is set when the question is asked; without it the estimate fields below
        // would describe nothing, so the test stops.
        ASSERT_EQ(app.cloudFiles.buildOctreeSource, (dir / c.name).string()) << c.name;
        EXPECT_EQ(app.cloudFiles.buildEstimatePoints, c.points) << c.name;
        const BuildOctreeText t = buildOctreeText(app.cloudFiles.buildOctreeSource, app.cloudFiles.buildEstimatePoints,
                                                  app.cloudFiles.buildEstimateBytes, app.cloudFiles.buildFreeBytes);
        EXPECT_EQ(t.note.find("Could not read the file's header"), std::string::npos) << c.name << ": " << t.note;
        // The size text is empty for a count of zero, so this also shows that the count reached
        // the text.
        EXPECT_NE(t.size.find(" points -> about "), std::string::npos) << c.name << ": " << t.size;
    }
    platform::overrideSettingsDir({});
}

}  // namespace
}  // namespace zelt
