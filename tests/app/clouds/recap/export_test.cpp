// The ReCap export of the selected cloud in an App without a window: the built-in writer's project read back
// (through the program's ReCap import, then numpy on the LAS) holds every kept point where the cloud is, the
// filter-hidden ones included; the streamed writer gives the same points; each refusal says why and puts a
// set-aside project back; quitting while the indexer runs ends it and restores the old project.
#include "app/app_fixture.h"
#include "app/app.h"
#include "app/clouds/far_tile.h"
#include "app/clouds/recap/export_part.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/las_check.h"
#include "app/clouds/recap/export_jobs.h"
#include "cloud/edit_journal.h"
#include "platform/utf8_path.h"
#include "cloud/octree/octree_source.h"
#include "cloud/recap/recap_export.h"
#include "cloud/recap/recap_import.h"
#include "cloud/recap/recap_test_cloud.h"
#include "core/thread_start.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Stands in for the indexer, which is not installed here.
struct FakeIndexer : RecapIndexer {
    bool waitForCancel = false;
    std::atomic<bool> running{false}, sawCancel{false};
    fs::path keptLas;  // where the LAS it was given is copied, when set
    bool run(const std::vector<std::string>& argv, const std::atomic<bool>* cancel, IndexerRun& result, std::string&) override
    {
        running = true;
        while (waitForCancel && !(cancel && cancel->load())) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (waitForCancel) {
            sawCancel = true;
            result.cancelled = true;
            result.exitCode = 137;
            return true;
        }
        test::writeFile(fs::path(argv[2]) / (argv[3] + ".rcp"), "indexed");
        if (!keptLas.empty()) fs::copy_file(argv[4], keptLas, fs::copy_options::overwrite_existing);
        return true;
    }
};

struct RecapExportApp : test::AppFixture {
    RecapExport* recap = nullptr;
    std::shared_ptr<FakeIndexer> indexer = std::make_shared<FakeIndexer>();
    void SetUp() override
    {
        AppFixture::SetUp();
        recap = &app->recapExport;
        recap->findIndexer = [] { return fs::path(); };
        recap->indexer = indexer;
    }
    void TearDown() override
    {
        recap->finishRecapExport();
        AppFixture::TearDown();
    }
    void waitForExport()
    {
        for (int i = 0; i < 4000 && recap->busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(recap->busy());
        recap->recapExportPump();
    }
    // An earlier project under the target's name, as the user would replace it.
    void oldProject(const fs::path& rcp)
    {
        test::writeFile(rcp, "old rcp");
        test::writeFile(recap::supportFolder(rcp) / (utf8Of(rcp.stem()) + ".rcs"), "old scan");
    }
    void expectOldProject(const fs::path& rcp)
    {
        EXPECT_EQ(test::readFile(rcp), "old rcp");
        EXPECT_EQ(test::readFile(recap::supportFolder(rcp) / (utf8Of(rcp.stem()) + ".rcs")), "old scan");
        EXPECT_FALSE(fs::exists(recap::stashPathOf(rcp)));
        EXPECT_FALSE(fs::exists(recap::stashPathOf(recap::supportFolder(rcp))));
    }
    // The save dialog's target through the panel's steps: asked to replace the old project, and replaced.
    void exportOver(const fs::path& rcp)
    {
        recap->takeSaveTarget(utf8Of(rcp));
        if (!recap->recapTarget.empty()) {  // the writer choice, answered with Export
            recap->recapConfirmedTarget = recap->recapTarget;
            recap->recapTarget.clear();
        }
        recap->panelPreparations();
        ASSERT_EQ(recap->recapReplacePath, utf8Of(rcp));
        EXPECT_EQ(recap->recapReplaceFiles, 2u);
        recap->answerReplace(true);
    }
};

TEST_F(RecapExportApp, TheBuiltInProjectHoldsEveryKeptPointInFileCoordinatesTheFilterHiddenOnesIncluded)
{
    list->addLoadedCloud(test::northernSixPointCloud(), "/d/a.las");
    list->addLoadedCloud(test::northernSixPointCloud(), "/d/b.las");
    list->selectCloud(0);
    CloudSlot& slot = list->clouds[0];
    slot.shift[1] = 5000000;  // file coordinates 400 km north
    LoadedOctree& c = *slot.octree;
    c.hideFlat = true;
    ASSERT_EQ(list->refreshPointFilters(0), 5) << "the level points are filter-hidden";
    ASSERT_TRUE(list->colourCloudByHeight(0));
    c.points[4].x = c.points[4].y = c.points[4].z = std::nanf("");  // deleted
    const std::vector<OctPoint> shown = c.points;

    const fs::path rcp = dir / "site.rcp";
    recap->takeSaveTarget(utf8Of(rcp));
    EXPECT_TRUE(recap->recapTarget.empty()) << "without the indexer there is no writer to choose";
    recap->panelPreparations();
    EXPECT_TRUE(recap->busy() || recap->recapExportJob.result.load() != 0);
    list->selectCloud(1);  // another cloud selected meanwhile changes nothing of the export
    waitForExport();
    EXPECT_EQ(app->shared.statusText(), recapWrittenText(utf8Of(rcp)));
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(std::memcmp(&c.points[i], &shown[i], sizeof(OctPoint)), 0) << "the cloud itself is untouched";

    fs::path las;
    std::string text;
    ASSERT_TRUE(recap::convertToLas(rcp, las, &text, {})) << text;
    std::vector<test::LasRow> rows;
    std::string skip;
    if (!test::readLasWithNumpy(las, rows, skip)) GTEST_SKIP() << skip;
    ASSERT_EQ(rows.size(), 5u) << "the deleted point stays out, the filter-hidden ones are in";
    std::sort(rows.begin(), rows.end(), [](const test::LasRow& a, const test::LasRow& b) { return a.x < b.x; });
    int k = 0;
    for (int i = 0; i < 6; ++i) {
        if (i == 4) continue;
        const test::LasRow& r = rows[std::size_t(k++)];
        EXPECT_NEAR(r.x, 1000.0 + i, 1e-3) << i;
        EXPECT_NEAR(r.y, 400000.5, 1e-3) << i;
        EXPECT_NEAR(r.z, 50.25, 1e-3) << i;
        EXPECT_EQ(r.r / 257, 100 + i) << "the cloud's own colour, not the height colour";
        EXPECT_EQ(r.g / 257, 7);
    }
}

// Four points in two nodes on disk, the first node in memory (moved there by an edit), the last point deleted
// through the edit journal.
std::shared_ptr<LoadedOctree> cloudLoadedInPart()
{
    auto cloud = std::make_shared<LoadedOctree>();
    for (int a = 0; a < 3; ++a) cloud->cloudMin[a] = cloud->octreeOrigin[a] = 1000.0 * (a + 1);
    auto source = OctreeSource::make();
    std::vector<OctPoint> file;
    for (int i = 0; i < 4; ++i) file.push_back(OctPoint{float(i), 0, 0, std::uint8_t(10 * i), 20, 30, 0});
    source->setOverride(octree_file::points, std::make_shared<const std::string>(reinterpret_cast<const char*>(file.data()), 64));
    auto nodes = std::make_shared<std::vector<OctNode>>(2);
    (*nodes)[0].count = (*nodes)[1].count = 2;
    (*nodes)[1].byteOffset = 32;
    cloud->nodes = nodes;
    cloud->source = source;
    cloud->filePoints = 4;
    cloud->points = {file[0], file[1]};
    cloud->points[1].z = 5;
    LoadedNode node;
    node.count = 2;
    cloud->loadedNodes = {node};
    auto journal = std::make_shared<EditJournal>();
    journal->deleted = {3};
    cloud->journal = journal;
    return cloud;
}

TEST_F(RecapExportApp, ACloudLoadedInPartIsWrittenWholeItsOtherPointsReadFromItsFiles)
{
    list->addLoadedCloud(cloudLoadedInPart(), "/d/part.las");
    recap->freeDiskBytes = [](const fs::path&) { return std::optional<std::uint64_t>(); };  // unknown: no refusal
    const fs::path rcp = dir / "part.rcp";
    recap->takeSaveTarget(utf8Of(rcp));
    recap->panelPreparations();
    EXPECT_EQ(recap->status(), "Writing the ReCap project (built-in writer, the whole cloud from disk)...");
    waitForExport();
    ASSERT_EQ(app->shared.statusText(), recapWrittenText(utf8Of(rcp)));
    fs::path las;
    std::string text;
    ASSERT_TRUE(recap::convertToLas(rcp, las, &text, {})) << text;
    const auto points = test::lasMmPoints(las, text);
    ASSERT_EQ(points.size(), 3u) << text;
    // x, y, z in mm and the red byte: the two in memory as edited, the third from the file.
    const std::int64_t expected[3][4] = {{1000000, 2000000, 3000000, 0}, {1001000, 2000000, 3005000, 10}, {1002000, 2000000, 3000000, 20}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::get<0>(points[std::size_t(i)]), expected[i][0]) << i;
        EXPECT_EQ(std::get<1>(points[std::size_t(i)]), expected[i][1]) << i;
        EXPECT_EQ(std::get<2>(points[std::size_t(i)]), expected[i][2]) << i;
        EXPECT_EQ(std::get<3>(points[std::size_t(i)]), expected[i][3]) << i;
    }
}

// A tile kept at its own coordinates 4,150 km from the first cloud's origin, whole in memory and loaded in part:
// the built-in writer's project and the LAS the indexer is given hold every point as the tile's file has it.
TEST_F(RecapExportApp, ACloudKeptFarFromTheFirstCloudsOriginIsWrittenAtItsSourcesCoordinates)
{
    recap->freeDiskBytes = [](const fs::path&) { return std::optional<std::uint64_t>(); };
    fs::path source;
    test::octfiles::HundredthPoints expected;
    ASSERT_NO_FATAL_FAILURE(test::openNearCloudAndBuildFarTile(*list, dir.path(), source, expected));
    indexer->keptLas = dir / "indexed.las";
    std::string error;
    for (const bool withIndexer : {false, true})
        for (const std::uint64_t budget : {std::uint64_t(1) << 20, std::uint64_t(1000)}) {
            SCOPED_TRACE(std::string(withIndexer ? "indexer " : "built-in ") + std::to_string(budget));
            ASSERT_NO_FATAL_FAILURE(test::openFarTile(*list, source, budget));
            recap->recapIndexerPath = withIndexer ? "/opt/recap/decap" : "";
            const fs::path rcp = dir / ("tile" + std::to_string(withIndexer) + std::to_string(budget) + ".rcp");
            recap->takeSaveTarget(utf8Of(rcp));
            if (withIndexer) {  // the writer choice, answered with Export
                recap->recapConfirmedTarget = recap->recapTarget;
                recap->recapTarget.clear();
            }
            recap->panelPreparations();
            ASSERT_NO_FATAL_FAILURE(waitForExport());
            fs::path las = indexer->keptLas;
            if (withIndexer) {
                ASSERT_EQ(app->shared.statusText().rfind("ReCap project written", 0), 0u) << app->shared.statusText();
            } else {
                ASSERT_EQ(app->shared.statusText(), recapWrittenText(utf8Of(rcp)));
                ASSERT_TRUE(recap::convertToLas(rcp, las, &error, {})) << error;
            }
            EXPECT_EQ(test::octfiles::lasPointsInHundredths(las), expected);
            list->removeCloud(int(list->clouds.size()) - 1);
        }
}

TEST_F(RecapExportApp, TheStreamedWriterGivesTheSamePointsAsTheWriterFromMemory)
{
    test::FixedGuids guids;
    auto cloud = test::northernSixPointCloud();
    cloud->classes = {2, 2, 3, 3, 5, 6};
    StreamedCloudJob streamed;
    streamed.cloud = cloud;
    for (int a = 0; a < 3; ++a) streamed.origin[a] = cloud->cloudMin[a];
    auto points = std::make_shared<std::vector<recap::WPt>>();
    ASSERT_TRUE(recapPointsOfCloud(*cloud, nullptr, *points, nullptr));
    RecapBuiltinJob memory{points, utf8Of(dir / "memory.rcp"), 1, {}};
    RecapStreamedJob disk{streamed, utf8Of(dir / "disk.rcp"), 1, {}, 6, 1000000};
    std::string text;
    ASSERT_TRUE(exportRecapBuiltin(memory, text)) << text;
    ASSERT_TRUE(exportRecapBuiltinStreamed(disk, {}, nullptr, text)) << text;
    fs::path a, b;
    ASSERT_TRUE(recap::convertToLas(dir / "memory.rcp", a, &text, {})) << text;
    ASSERT_TRUE(recap::convertToLas(dir / "disk.rcp", b, &text, {})) << text;
    std::string error;
    const auto fromMemory = test::lasMmPoints(a, error);
    EXPECT_EQ(fromMemory.size(), 6u) << error;
    EXPECT_EQ(fromMemory, test::lasMmPoints(b, error));
    EXPECT_FALSE(fs::exists(recap::supportFolder(dir / "disk.rcp") / recap::kSpillFolderName)) << "no spill files stay";
}

TEST_F(RecapExportApp, EveryRefusalSaysWhyAndPutsTheOldProjectBack)
{
    struct Case {
        const char* name;
        std::function<void(RecapExportApp&)> setUp;
        std::string status;
    };
    const Case cases[] = {
        {"a cloud of 100 M points on a drive with 4 GB",
         [](RecapExportApp& t) {
             t.list->clouds[0].octree->filePoints = 100000000;
             t.recap->freeDiskBytes = [](const fs::path&) { return std::optional<std::uint64_t>(4000000000ull); };
         },
         "ReCap export: not enough room on that drive -- a cloud of 100 M points needs about 4 GB free while it is "
         "written (temporary files, then the scan); 4 GB are free."},
        {"the free space unknown: the next step refuses the cloud loaded in part",
         [](RecapExportApp& t) {
             t.list->clouds[0].octree->filePoints = 100000000;
             t.recap->freeDiskBytes = [](const fs::path&) { return std::optional<std::uint64_t>(); };
         },
         "ReCap export: " + partialLoadMessage([] { LoadedOctree c = *test::northernSixPointCloud(); c.filePoints = 100000000; return c; }(), "a")},
        {"no thread to run it on",
         [](RecapExportApp& t) {
             t.recap->startJob = [](CloudWriteJob&, std::string, std::function<bool(CloudWriteJob&, std::string&)>,
                                    std::string& why) {
                 why = "Resource temporarily unavailable";
                 return false;
             };
         },
         "ReCap export: the export could not start (Resource temporarily unavailable)."},
        {"the system refuses the job's thread", [](RecapExportApp&) { injectThreadStartFailure(1); },
         "ReCap export: the export could not start (the system could not start another thread: Resource temporarily "
         "unavailable)."},
        {"every point deleted",
         [](RecapExportApp& t) {
             for (OctPoint& p : t.list->clouds[0].octree->points) p.x = std::nanf("");
         },
         "ReCap export: no visible points to export"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        list->addLoadedCloud(test::northernSixPointCloud(), "/d/a.las");
        list->clouds[0].name = "a";
        c.setUp(*this);
        const fs::path rcp = dir / "site.rcp";
        oldProject(rcp);
        exportOver(rcp);
        clearThreadStartFailures();
        EXPECT_FALSE(recap->busy());
        EXPECT_EQ(recap->status(), c.status);
        expectOldProject(rcp);
    }
}

TEST_F(RecapExportApp, QuittingWhileTheIndexerRunsEndsItAndRestoresTheOldProject)
{
    list->addLoadedCloud(test::northernSixPointCloud(), "/d/a.las");
    recap->recapIndexerPath = "/opt/recap/decap";
    indexer->waitForCancel = true;
    const fs::path rcp = dir / "site.rcp";
    oldProject(rcp);
    exportOver(rcp);
    for (int i = 0; i < 4000 && !indexer->running.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(indexer->running.load()) << recap->status();
    EXPECT_TRUE(fs::exists(recap::stashPathOf(rcp))) << "the old project is set aside while the export runs";
    EXPECT_EQ(app->shutdown(), 0);
    EXPECT_TRUE(indexer->sawCancel.load()) << "the indexer was ended";
    EXPECT_FALSE(recap->busy());
    expectOldProject(rcp);
}

TEST(RecapExportNumbers, BatchAndReplaceSizeFollowTheirBounds)
{
    EXPECT_EQ(recapBatchPoints(1000000000ull), 6875000u);
    EXPECT_EQ(recapBatchPoints(100000000ull), 1000000u);
    EXPECT_EQ(recapBatchPoints(100000000000ull), 400000000u);
    EXPECT_EQ(recapReplaceSizeText(1, 1073741824ull), "1 file, 1.0 GB in total.");
    EXPECT_EQ(recapReplaceSizeText(2, 1073741823ull), "2 files, 1024.0 MB in total.");
}

TEST_F(RecapExportApp, LocatingTheIndexerTakesOnlyAnExecutableFileNamedDecap)
{
    struct Case {
        const char* name;
        bool folder;
        fs::perms perms;
        bool taken;
    };
    const Case cases[] = {
        {"decap", false, fs::perms::owner_all, true},
        {"decap.exe", false, fs::perms::owner_all, true},
        {"Decap", false, fs::perms::owner_all, false},  // the name must hold "decap" exactly
        {"decap-notes", false, fs::perms::owner_read | fs::perms::owner_write, false},  // not a program
        {"decapdir", true, fs::perms::owner_all, false},
        {"indexer", false, fs::perms::owner_all, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recap->recapIndexerPath.clear();
        const fs::path p = dir / "bin" / c.name;
        if (c.folder) fs::create_directories(p);
        else test::writeFile(p, "#!/bin/sh\n");
        fs::permissions(p, c.perms);
        EXPECT_EQ(recap->acceptLocatedIndexer(utf8Of(p)), c.taken);
        EXPECT_EQ(recap->recapIndexerPath, c.taken ? utf8Of(p) : "");
    }
}

}  // namespace
}  // namespace zelt
