/*
 * Tests the layer between a request and the generators: folder and file names are tidied, and a
 * job state is begun, run and read. The runs go on the test's own thread, so the result is ready
 * when the run call returns. One state serves several jobs in turn, with beginSynthJob called
 * before each run.
 */
#include "synth/synth_jobs.h"

#include "synth/las_check.h"

namespace zelt {
namespace {

TEST(SynthJobs, FolderTrimmingKeepsRoots)
{
    // Trailing spaces and separators come off in turn until neither is left. A root keeps its
    // separator, since C: alone means the current folder of that drive.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/tmp/out/ ", "/tmp/out"}, {"C:\\data\\ \\", "C:\\data"}, {"  / /", "/"}, {"/", "/"},
        {"C:\\", "C:\\"},           {"D:/", "D:/"},                {"   ", ""},     {"", ""},
        {"rel/dir//", "rel/dir"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(trimSynthFolder(in), out) << "'" << in << "'";
}

TEST(SynthJobs, FileNames)
{
    // The extension counts only after a dot and in either case, so A.LAS stays and las becomes
    // las.las. An empty name takes the default of its kind.
    const std::vector<std::tuple<int, std::string, std::string>> cases = {
        {3, "helix", "helix.las"}, {3, "A.LAS", "A.LAS"}, {1, "a.b", "a.b.las"},
        {4, "", "height_field.las"}, {2, "las", "las.las"}, {1, "", "synth_dam.las"},
    };
    for (const auto& [kind, in, out] : cases) EXPECT_EQ(synthLasName(kind, in), out);
    EXPECT_STREQ(synthFileName(0), "");
    EXPECT_STREQ(synthFileName(9), "");
}

TEST(SynthJobs, GenerationJobStoresItsResult)
{
    test::TempDir dir;
    SynthJobState job;
    SynthRequest rq;
    rq.kind = 3;
    rq.helixPoints = 10;  // raised to 100
    // Neither folder exists yet, so the run has to create both.
    rq.folder = (dir / "new" / "folder").string();
    rq.fileName = "h.las";
    beginSynthJob(job, rq.folder);
    EXPECT_TRUE(job.running);
    runSynthGeneration(job, rq);
    std::string status, result;
    bool ok = false;
    job.read(status, result, ok);
    EXPECT_TRUE(job.done);
    EXPECT_TRUE(ok);
    EXPECT_EQ(result, "wrote " + rq.folder + "/h.las\n  100 points on a helix");
    EXPECT_EQ(test::readLasPoints(rq.folder + "/h.las").size(), 100u);

    // A refused run and a cancelled one end as failures with the generator's text.
    rq.kind = 2;
    rq.sheet.size = 5000;
    beginSynthJob(job, rq.folder);
    runSynthGeneration(job, rq);
    job.read(status, result, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(result, "Failed: that size / spacing is more than 60 million ground points -- coarsen it");
    // With valid settings again, the cancel flag is the only reason left to fail.
    rq.sheet = GroundSheetParams{};
    beginSynthJob(job, rq.folder);
    job.cancel = true;
    runSynthGeneration(job, rq);
    job.read(status, result, ok);
    EXPECT_EQ(result, "Failed: cancelled");
}

TEST(SynthJobs, ScanJobListsItsStationsAndReportsProgress)
{
    test::TempDir dir;
    SynthJobState job;
    ScanJobParams P;
    P.houseW = P.houseD = 5;
    P.roomsX = P.roomsY = 1;
    P.siteW = P.siteD = 14;
    P.pointsPerScan = 1000;
    P.stationsOutside = false;
    P.writeReference = P.writeObj = false;
    beginSynthJob(job, dir.path().string());
    runSynthScanJob(job, P, dir.path().string());
    std::string status, result;
    bool ok = false;
    std::vector<std::string> files;
    job.read(status, result, ok, &files);
    EXPECT_TRUE(ok) << result;
    EXPECT_EQ(status, "Done");
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(job.progress.load(), 1.0f);
    // 6 m is less than the 5 + 8 = 13 m needed, so the job is refused, and the two names of the
    // first run must be gone from the list read afterwards.
    P.siteW = 6;
    beginSynthJob(job, dir.path().string());
    runSynthScanJob(job, P, dir.path().string());
    job.read(status, result, ok, &files);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(files.empty());
}

}  // namespace
}  // namespace zelt
