#include "app/synth/windows.h"
#include <imgui.h>
#include "core/thread_start.h"
#include "synth/river/parallel.h"

#include "support/headless_imgui.h"
#include "support/test_paths.h"
#include "platform/process_cpus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace zelt {
namespace {

struct Frames {
    ImGuiContext* ctx = test::createHeadlessImGui();
    ~Frames() { ImGui::DestroyContext(ctx); }
    void draw(SynthWindows& w, const SynthWindowHost& host)
    {
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        w.drawSynthModals(host);
        ImGui::Render();
    }
    // Frames until the job is reaped (or about ten seconds).
    void untilIdle(SynthWindows& w, const SynthWindowHost& host, SynthJobState& job)
    {
        while (job.running.load()) {  // however long a busy machine takes: ctest's timeout stops a hang
            draw(w, host);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

TEST(SynthWindows, FolderStartsAtTheProjectOrTheDesktop)
{
    test::TempDir dir;
    ::setenv("XDG_DESKTOP_DIR", (dir / "desk").c_str(), 1);
    Frames f;
    {
        SynthWindows w;
        SynthWindowHost host;
        host.projectPath = [] { return std::string(); };
        w.synthOpen = w.scanJobOpen = true;
        f.draw(w, host);
        EXPECT_EQ(std::string(w.synthFolder), (dir / "desk").string());
        EXPECT_EQ(std::string(w.scanJobFolder), (dir / "desk" / "scan_job").string());
        EXPECT_STREQ(w.synthName, "");  // the lessons write no single file
    }
    SynthWindows w;
    SynthWindowHost host;
    host.projectPath = [&] { return (dir / "proj" / "site.zelta").string(); };
    w.synthOpen = true;
    w.synthKind = 3;
    f.draw(w, host);
    EXPECT_EQ(std::string(w.synthFolder), (dir / "proj").string());
    EXPECT_STREQ(w.synthName, "helix.las");
    ::unsetenv("XDG_DESKTOP_DIR");
}

// A helix of 500 points named coil, to be written into the folder as typed.
void setSmallHelix(SynthWindows& w, const std::string& folder)
{
    w.synthOpen = true;
    w.synthKind = 3;
    w.synthHelixPoints = 500;
    std::snprintf(w.synthFolder, sizeof w.synthFolder, "%s", folder.c_str());
    std::snprintf(w.synthName, sizeof w.synthName, "coil");
}

TEST(SynthWindows, GenerateRunsOnItsThreadAndTheFrameReapsIt)
{
    test::TempDir dir;
    Frames f;
    SynthWindows w;
    SynthWindowHost host;
    setSmallHelix(w, dir.path().string() + "/out/ ");
    f.draw(w, host);
    w.startSynthGeneration();
    EXPECT_TRUE(w.synthJob.running.load());
    w.startSynthGeneration();  // ignored while the job runs
    f.untilIdle(w, host, w.synthJob);
    EXPECT_FALSE(w.synthJob.running.load());
    std::string status, result;
    bool ok = false;
    w.synthJob.read(status, result, ok);
    EXPECT_TRUE(ok) << result;
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "coil.las"));
    EXPECT_EQ(w.synthJob.folder, (dir / "out").string());

    // A folder of blanks and separators starts nothing.
    std::snprintf(w.synthFolder, sizeof w.synthFolder, "  ");
    w.startSynthGeneration();
    EXPECT_FALSE(w.synthJob.running.load());
}

TEST(SynthWindows, AJobWhoseThreadTheSystemRefusesEndsWithItsReasonAndTheNextStartRuns)
{
    test::TempDir dir;
    Frames f;
    SynthWindows w;
    SynthWindowHost host;
    setSmallHelix(w, dir.path().string() + "/out");
    f.draw(w, host);
    {
        ThreadStartFailureScope refused(1);
        w.startSynthGeneration();
    }
    f.untilIdle(w, host, w.synthJob);
    std::string status, result;
    bool ok = true;
    w.synthJob.read(status, result, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(result, "Failed: cannot start the job (the system could not start another thread: Resource temporarily "
                      "unavailable)");
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "coil.las"));

    w.startSynthGeneration();
    f.untilIdle(w, host, w.synthJob);
    w.synthJob.read(status, result, ok);
    EXPECT_TRUE(ok) << result;
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "coil.las"));
}

// The scan job's window set for a one-room house of two small scans, written into dir/job, drawn once; the host
// keeps what the job hands to the cloud list.
struct SmallScanJob {
    Frames f;
    SynthWindows w;
    std::vector<std::string> opened;
    SynthWindowHost host;
    std::string result;
    std::vector<std::string> files;

    explicit SmallScanJob(const std::filesystem::path& dir)
    {
        host.openClouds = [this](const std::vector<std::string>& handed) { opened = handed; };
        w.scanJobOpen = true;
        ScanJobParams& p = w.scanJobParams;
        p.houseW = p.houseD = 5;
        p.roomsX = p.roomsY = 1;
        p.siteW = p.siteD = 14;
        p.pointsPerScan = 1000;
        p.stationsOutside = false;
        p.writeReference = p.writeObj = false;
        std::snprintf(w.scanJobFolder, sizeof w.scanJobFolder, "%s", (dir / "job").c_str());
        f.draw(w, host);
    }

    // Starts the job and draws frames until it is reaped: whether it succeeded (its line in result, the scans it
    // names in files).
    bool run()
    {
        w.startSynthScanJob();
        f.untilIdle(w, host, w.scanJob);
        std::string status;
        bool ok = false;
        w.scanJob.read(status, result, ok, &files);
        return ok;
    }
};

TEST(SynthWindows, ScanJobHandsItsStationsToTheCloudList)
{
    test::TempDir dir;
    SmallScanJob job(dir.path());
    EXPECT_TRUE(job.run()) << job.result;
    EXPECT_EQ(job.files.size(), 2u);
}

TEST(SynthWindows, AScanJobWhoseSweepThreadTheSystemRefusesEndsWithItsReasonAndWritesNoScan)
{
    test::TempDir dir;
    SmallScanJob job(dir.path());
    const auto scans = [&] {
        int n = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir / "job", ec))
            n += e.path().extension() == ".las" ? 1 : 0;
        return n;
    };
    if (zelt::platform::cpusThisProcessMayRunOn() < 2)
        GTEST_SKIP() << "one hardware thread: the sweep starts no workers";
    {
        // The job's own thread starts; the first of the sweep's workers is refused.
        ThreadStartFailureScope refused(2);
        EXPECT_FALSE(job.run());
        EXPECT_GE(threadStartCalls(), 2u);
    }
    EXPECT_EQ(job.result, "Failed: the system could not start another thread: Resource temporarily unavailable");
    EXPECT_TRUE(job.files.empty());
    EXPECT_EQ(scans(), 0);
    EXPECT_TRUE(job.opened.empty());

    EXPECT_TRUE(job.run()) << job.result;
    EXPECT_EQ(job.files.size(), 2u);
    EXPECT_EQ(scans(), 2);
}

// The river generator's rows edit the window's record, its size line follows the settings every frame, and the
// job flies the edited record: a small site gives the LAS, which the job names for the window to open.
TEST(SynthWindows, RiverSurveyShowsItsEstimateAndFliesTheEditedSettings)
{
    test::TempDir dir;
    Frames f;
    SynthWindows w;
    SynthWindowHost host;
    w.synthOpen = true;
    w.synthKind = 5;
    std::snprintf(w.synthFolder, sizeof w.synthFolder, "%s", dir.path().c_str());
    f.draw(w, host);
    EXPECT_STREQ(w.synthName, "synth_river.las");
    EXPECT_EQ(riverEstimateLine(w.synthRiver), "About 222 million points, 7.0 GB.");
    w.synthRiver.missions = 9;  // the row pulls it back into 1..3 on the next frame
    w.synthRiver.pulseRate = 16000;
    f.draw(w, host);
    EXPECT_EQ(w.synthRiver.missions, 3);
    EXPECT_EQ(riverEstimateLine(w.synthRiver).rfind("About ", 0), 0u);

    std::string warning;
    synth::river::Params huge;
    huge.siteLength = huge.siteWidth = 20000;
    huge.pulseRate = 2000000;
    riverEstimateLine(huge, &warning);
    EXPECT_NE(warning.find("4,294,967,295"), std::string::npos);
    riverEstimateLine(synth::river::Params{}, &warning);
    EXPECT_EQ(warning, "");

    w.synthRiver.siteLength = 400;
    w.synthRiver.siteWidth = 300;
    w.synthRiver.missions = 1;
    w.synthRiver.pulseRate = 2000;
    w.startSynthGeneration();
    f.untilIdle(w, host, w.synthJob);
    std::string status, result;
    bool ok = false;
    std::vector<std::string> files;
    w.synthJob.read(status, result, ok, &files);
    EXPECT_TRUE(ok) << result;
    EXPECT_EQ(result.rfind("wrote " + (dir / "synth_river.las").string(), 0), 0u) << result;
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], (dir / "synth_river.las").string());
    EXPECT_TRUE(std::filesystem::exists(dir / "synth_river_truth.json"));

    // A worker thread that cannot start ends the job with the platform's reason instead of ending the program,
    // and the old survey stays as it was.
    const auto before = std::filesystem::file_size(dir / "synth_river.las");
    synth::river::setRiverWorkersForTesting(4);
    synth::river::failRiverThreadStartForTesting(1);
    w.startSynthGeneration();
    f.untilIdle(w, host, w.synthJob);
    synth::river::failRiverThreadStartForTesting(0);
    synth::river::setRiverWorkersForTesting(0);
    w.synthJob.read(status, result, ok, &files);
    EXPECT_FALSE(ok);
    EXPECT_EQ(result.rfind("Failed: ", 0), 0u) << result;
    EXPECT_EQ(std::filesystem::file_size(dir / "synth_river.las"), before);
}

TEST(SynthWindows, ARiverSurveyCancelledDuringTheFlightLeavesNoUnfinishedFile)
{
    test::TempDir dir;
    Frames f;
    SynthWindows w;
    SynthWindowHost host;
    w.synthOpen = true;
    w.synthKind = 5;
    std::snprintf(w.synthFolder, sizeof w.synthFolder, "%s", dir.path().c_str());
    f.draw(w, host);
    // A survey long enough to be flying when the Cancel button is pressed, written with its trajectory.
    w.synthRiver.siteLength = 1500;
    w.synthRiver.siteWidth = 800;
    w.synthRiver.missions = 2;
    w.synthRiver.pulseRate = 200000;
    w.synthRiver.writeTrajectory = true;
    w.startSynthGeneration();
    std::string status, result;
    bool ok = true;
    bool flying = false;
    while (w.synthJob.running.load() && !flying) {
        f.draw(w, host);
        w.synthJob.read(status, result, ok);
        flying = status.rfind("Flying strip ", 0) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(flying) << "the flight had begun before the cancel: " << status << " / " << result;
    w.synthJob.cancel.store(true);  // what Cancel##synth does
    f.untilIdle(w, host, w.synthJob);
    w.synthJob.read(status, result, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(result, "Failed: cancelled");
    // Nothing half-written is left: no LAS, no trajectory, no temporary of either.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST(SynthWindows, ShutdownStopsARunningJob)
{
    test::TempDir dir;
    SynthWindows w;
    w.synthKind = 0;  // all lessons: long enough to be running at the shutdown
    std::snprintf(w.synthFolder, sizeof w.synthFolder, "%s", dir.path().c_str());
    w.startSynthGeneration();
    w.shutdown();
    std::string status, result;
    bool ok = true;
    w.synthJob.read(status, result, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(result, "Failed: cancelled");
    EXPECT_FALSE(std::filesystem::exists(dir / "c12_persist_capstone.las"));
}

}  // namespace
}  // namespace zelt
