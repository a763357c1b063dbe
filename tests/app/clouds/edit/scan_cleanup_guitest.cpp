// The scan clean-up in the real window: two scans of one room (one caught a box standing in it) opened and
// linked into a bundle from the 3D view's menu; the bundle's "Detect moving objects" runs, says so in the status
// line, and lands one new cloud on the MOVING_OBJECTS layer whose point count is what the engine finds.
#include "analysis/scan_cleanup_engines.h"
#include "cloud/loaded_octree.h"
#include "app/clouds/edit/room_scans.h"
#include "app/panel_driver.h"
#include "cloud/formats/las_writer.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>

namespace zelt {
namespace {

struct CleanupUi : test::Ui {
    void settle(int frames = 3) { test::settleFrames(pipe, frames); }
    bool item(const std::string& part, std::string* label = nullptr, int rect[4] = nullptr)
    {
        last = test::askAutomation(pipe, R"({"cmd":"find","visible_only":true,"contains":true,"label":")" + part + "\"}");
        if (last.find("\"found\":true") == std::string::npos) return false;
        std::smatch m;
        if (label && std::regex_search(last, m, std::regex(R"re("label":"([^"]*)")re"))) *label = m[1].str();
        if (rect && std::regex_search(last, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re")))
            for (int i = 0; i < 4; ++i) rect[i] = std::stoi(m[i + 1]);
        return true;
    }
    bool waitItem(const std::string& part, std::string* label = nullptr)
    {
        while (!test::pastTestDeadline()) {
            if (item(part, label)) return true;
            nudge();
            settle(1);
        }
        return false;
    }
    // Whichever of two items shows first (a line a fast job may never draw, or the line after it).
    bool waitItemOr(const std::string& part, const std::string& orPart)
    {
        while (!test::pastTestDeadline()) {
            if (item(part) || item(orPart)) return true;
            nudge();
            settle(1);
        }
        return false;
    }
    bool pressAt(int x, int y, int button)
    {
        const std::string b = std::to_string(button);
        bool ok = send("mousemove " + std::to_string(x) + " " + std::to_string(y));
        settle(2);
        ok = ok && send("mousedown " + b);
        settle(2);
        ok = ok && send("mouseup " + b);
        settle(3);
        return ok;
    }
    bool choose(const std::string& part)
    {
        int r[4] = {0, 0, 0, 0};
        return item(part, nullptr, r) && r[2] > 0 && pressAt(r[0] + r[2] / 2, r[1] + r[3] / 2, 1);
    }
    // Right clicks about the view's middle, where it framed the clouds (their pivots lie a little below it in
    // this view, the dome seen from above), until the menu offers the cloud's own entries.
    bool menuOverPivot(const std::string& cloudEntry)
    {
        test::Rect view;
        if (!viewRect(view)) return false;
        const int cx = view.x + view.w / 2, cy = view.y + view.h / 2;
        for (const int dx : {0, 10, -10})
            for (int step = 0; step <= 24; ++step) {
                const int dy = (step % 2 ? -1 : 1) * 10 * ((step + 1) / 2);
                if (!pressAt(cx + dx, cy + dy, 3) || !waitItem("Quick select...")) return false;
                if (item(cloudEntry)) return true;
                send("key Escape");
                settle(2);
            }
        return false;
    }
};

// The scan as a LAS file 1 km east and 2 km north of the room's frame, its station beside it.
void writeScan(const std::filesystem::path& las, const LoadedOctree& scan, double x, double y)
{
    LasFileSink sink("scan clean-up test");
    std::string error;
    ASSERT_TRUE(sink.open(las, false, &error)) << error;
    sink.setOffset(1000, 2000, 0);
    for (const OctPoint& p : scan.points) {
        LasPointIn in;
        in.x = 1000 + double(p.x), in.y = 2000 + double(p.y), in.z = p.z;
        in.red = std::uint16_t(p.r * 256), in.green = std::uint16_t(p.g * 256), in.blue = std::uint16_t(p.b * 256);
        in.classification = 1;
        sink.add(in);
    }
    ASSERT_EQ(sink.commit(), LasFileSink::Commit::ok);
    std::ofstream(las.string() + ".station.txt") << 1000 + x << ' ' << 2000 + y << " 1.5\n";
}

// What the engine finds in the box scan, its points as the files hold them (to the millimetre).
std::size_t engineCount(LoadedOctree& a, LoadedOctree& b)
{
    for (LoadedOctree* s : {&a, &b})
        for (OctPoint& p : s->points) {
            p.x = float(std::round(double(p.x) * 1000) / 1000), p.y = float(std::round(double(p.y) * 1000) / 1000);
            p.z = float(std::round(double(p.z) * 1000) / 1000);
        }
    std::vector<MovCloudInput> inputs(2);
    inputs[0].points = a.points.data(), inputs[0].count = a.points.size();
    inputs[0].scanner[0] = 0, inputs[0].scanner[1] = 0, inputs[0].scanner[2] = 1.5;
    inputs[1].points = b.points.data(), inputs[1].count = b.points.size();
    inputs[1].scanner[0] = 2, inputs[1].scanner[1] = 1, inputs[1].scanner[2] = 1.5;
    ScanCleanupEngines engines;
    std::atomic<bool> cancel{false};
    std::atomic<float> progress{0};
    std::vector<MovCloudResult> results;
    MovDetectReport report;
    EXPECT_TRUE(engines.detectMovingObjects(inputs, cancel, progress, results, report)) << report.message;
    return results.empty() ? 0 : results[0].indices.size();
}

TEST(ScanCleanupGui, TheBundlesMovingObjectsRunLandsTheBoxAsOneNewCloud)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    auto a = test::roomScan(0, 0, 1.5, true), b = test::roomScan(2, 1, 1.5, false);
    ASSERT_NO_FATAL_FAILURE(writeScan(dir / "scanA.las", *a, 0, 0));
    ASSERT_NO_FATAL_FAILURE(writeScan(dir / "scanB.las", *b, 2, 1));
    const std::size_t expected = engineCount(*a, *b);
    ASSERT_GE(expected, test::kRoomBoxPoints * 9 / 10);

    // A project of the two scans: opened from the command line, it brings both.
    const std::vector<std::string> clouds{(dir / "scanA.las").string(), (dir / "scanB.las").string()};
    {
        VrShared scene;
        ProjectSaveInputs in;
        in.cloudPaths = &clouds;
        std::string error;
        ASSERT_TRUE(saveProjectJsonFile((dir / "survey.json").string(), scene, in, error)) << error;
    }
    test::AppProcess app;
    ASSERT_TRUE(app.startOnClouds(dir.path(), {(dir / "survey.json").string()})) << app.stderrText();
    CleanupUi ui;
    ASSERT_TRUE(ui.connect());
    ui.settle(10);
    test::Rect row;
    ASSERT_TRUE(ui.bringPanelToFront("Layers", "0##lname")) << ui.last;
    ASSERT_TRUE(ui.waitFor("scanB.las", &row, 0, true)) << ui.last;
    ASSERT_TRUE(ui.send("mousemove " + row.centre() + " click 1"));  // scan B is the cloud to link
    ui.settle(5);
    ASSERT_TRUE(ui.menuOverPivot("point cloud 'scanA.las'")) << ui.last;
    ASSERT_TRUE(ui.choose("Link these clouds")) << ui.last;
    ASSERT_TRUE(ui.waitItem("1 cloud linked to 'scanA.las'")) << ui.last;

    // The bundle's menu: right click on its row.
    ASSERT_TRUE(ui.waitFor("Bundle 1  (2 clouds", &row, 0, true)) << ui.last;
    ASSERT_TRUE(ui.pressAt(row.x + row.w / 4, row.y + row.h / 2, 3));
    ASSERT_TRUE(ui.waitItem("Detect moving objects")) << ui.last;
    ASSERT_TRUE(ui.choose("Detect moving objects")) << ui.last;
    // The job's progress line, or its end when the run is over before a frame shows the progress (the end line
    // stays once the new cloud has landed).
    ASSERT_TRUE(ui.waitItemOr("Detect moving objects: 2 clouds judged by each other (2 with a scanner position)",
                              "Detect moving objects: 1 object"))
        << ui.last << app.stderrText();

    std::string status;
    ASSERT_TRUE(ui.waitItem("Detect moving objects: 1 object, ", &status)) << ui.last << app.stderrText();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(status, m, std::regex(R"(1 object, (\d+) points from 1 scan)"))) << status;
    const std::size_t landed = std::stoul(m[1]);
    EXPECT_NEAR(double(landed), double(expected), 0.02 * double(expected)) << status;
    ASSERT_TRUE(ui.waitFor("MOVING_OBJECTS", &row, 0, true)) << "the new cloud's layer: " << ui.last;
    ASSERT_TRUE(ui.waitFor("moving_objects.las", &row, 0, true)) << "the new cloud's row: " << ui.last;

    ui.pipe.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
