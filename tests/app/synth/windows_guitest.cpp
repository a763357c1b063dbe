// The synthetic-data windows in the running program: the scan-job window is opened from the View menu's Testing section, its
// Generate button runs the job with a progress bar, and the stations it wrote open as clouds.
#include "app/analysis/beta_tools_window.h"
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/project/save_first.h"
#include "cloud/formats/las_header.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

namespace zelt {
namespace {

struct Ui {
    platform::PipeConnection pipe;
    std::string last;  // the last reply, for failure messages

    // Other programs of this user (other test runs on other displays) may hold the automation pipe: the
    // program answering is ours when it reports the pointer where this display's pointer was just put.
    bool connectToOurs()
    {
        for (int i = 0; !test::pastTestDeadline(); ++i) {
            std::string error;
            pipe.close();
            if (platform::connectPipe(links::kAutomationPipeName, 2000, pipe, error)) {
                const int x = 700 + i % 50, y = 450;
                test::sendInput(pipe, "mousemove " + std::to_string(x) + " " + std::to_string(y));
                last = test::askAutomation(pipe, R"({"cmd":"windows"})");
                if (last.find("\"mouse\":[" + std::to_string(x) + "," + std::to_string(y) + "]") != std::string::npos)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
        return false;
    }

    // The centre (or a point inset from the left) of the item with this label, when it is on screen.
    bool locate(const std::string& label, int& x, int& y, bool contains = false, int inset = -1, bool* disabled = nullptr)
    {
        const std::string request = R"({"cmd":"find","visible_only":true,"label":)" + std::string("\"") + label +
                                    "\"" + (contains ? R"(,"contains":true)" : "") + "}";
        std::string reply = test::askAutomation(pipe, request);
        if (reply.rfind("write failed", 0) == 0 || reply.rfind("read failed", 0) == 0) {
            // The program ended the connection: connect again.
            if (connectToOurs()) reply = test::askAutomation(pipe, request);
        }
        last = reply;
        std::smatch m;
        if (!std::regex_search(reply, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) return false;
        if (std::stoi(m[3]) == 0) return false;
        x = std::stoi(m[1]) + (inset < 0 ? std::stoi(m[3]) / 2 : inset);
        y = std::stoi(m[2]) + std::stoi(m[4]) / 2;
        if (disabled) *disabled = reply.find("\"disabled\":true") != std::string::npos;
        return true;
    }
    bool waitFor(const std::string& label) { return waitForItem(label, false); }
    // What a generator window shows once its Generate has been pressed: Cancel beside the progress bar while the
    // job runs, Close once it has ended. Every frame from the press on draws one of the two, so this ends as soon
    // as the test looks; a test the machine held back until the job had ended finds Close, and goes on.
    enum class Job { running, ended, neither };
    Job runningOrEnded(const std::string& window)
    {
        int x, y;
        while (!test::pastTestDeadline()) {
            if (locate("Cancel##" + window, x, y)) return Job::running;
            if (locate("Close##" + window, x, y)) return Job::ended;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return Job::neither;
    }
    // The progress row of a job just started in that window, when the test looks before the job has ended.
    void expectProgressRow(const std::string& window)
    {
        const Job job = runningOrEnded(window);
        EXPECT_NE(job, Job::neither) << "after Generate the window showed neither Cancel nor Close: " << last;
        if (job == Job::ended)
            std::printf("the job in the %s window ended before its progress row was seen\n", window.c_str());
    }
    // Whether `item`, which a job's success shows beside its outcome, comes once the job has ended (its window
    // shows Close again): looked for a few frames then, so that a failed job fails the test at once.
    bool endedShowing(const std::string& window, const std::string& item, bool contains = false)
    {
        if (!waitFor("Close##" + window)) return false;
        const int ended = test::frameNumber(pipe);
        int x, y;
        while (!locate(item, x, y, contains)) {
            const int now = test::frameNumber(pipe);
            if (now < 0 || now >= ended + 30 || test::pastTestDeadline()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    // An item whose label holds `part`.
    bool waitForPart(const std::string& part) { return waitForItem(part, true); }
    bool waitForItem(const std::string& label, bool contains)
    {
        int x, y;
        while (!test::pastTestDeadline()) {
            if (locate(label, x, y, contains)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool click(const std::string& label, int inset = -1, bool contains = false)
    {
        int x = 0, y = 0;
        while (!locate(label, x, y, contains, inset) && !test::pastTestDeadline())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (x == 0 && y == 0) return false;
        return test::sendInput(pipe, "mousemove " + std::to_string(x) + " " + std::to_string(y) +
                              " click 1") == 0;
    }
    // An entry of a main menu (which may be taller than the screen: its popup is turned down to the entry).
    bool chooseFromMenu(const std::string& menu, const std::string& entry)
    {
        int r[4];
        return click(menu) && test::menuEntryIntoView(pipe, menu, entry, r) && test::clickRect(pipe, r);
    }
    // A drag field typed into as a user does: turned down into view with the wheel over the settings when it
    // lies below them, then Ctrl+click (which makes it a text field), the value and Return.
    bool typeInto(const std::string& label, const std::string& text)
    {
        for (int turn = 0; turn < 40 && !test::pastTestDeadline(); ++turn) {
            // The settings scroll above the folder row: a field is in view once it shows above that row.
            int x = 0, y = 0, fx = 0, fy = kScreenHeight;
            locate("Folder##synthDir", fx, fy);
            if (locate(label, x, y) && y < fy - 12) {
                const std::string at = "mousemove " + std::to_string(x) + " " + std::to_string(y);
                return test::sendInput(pipe, at + " keydown ctrl click 1 keyup ctrl key ctrl+a type --delay 30 '" +
                                                 text + "' key Return") == 0;
            }
            int sx = 0, sy = 0;
            if (!locate("Seed##synthRiverSeed", sx, sy) && !locate("Site width", sx, sy)) sx = 800, sy = 400;
            if (test::sendInput(pipe, "mousemove " + std::to_string(sx) + " " + std::to_string(sy + 40) + " click 5") != 0)
                return false;
        }
        return false;
    }
    static constexpr int kScreenHeight = 900;  // the test display's
};

TEST(SynthWindowsGui, AScanJobRunsWithProgressAndItsStationsOpenAsClouds)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {"XDG_DESKTOP_DIR=" + (dir / "desk").string()}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    Ui ui;
    ASSERT_TRUE(ui.connectToOurs()) << ui.last;

    ASSERT_TRUE(ui.chooseFromMenu("View", "Generate a synthetic scan job...")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Generate##scanjob")) << "the scan-job window is open";
    // A short job: only the room stations, 20,000 points a station (typed into the field with its - and +
    // buttons, found by its label); the noise section folded away.
    ASSERT_TRUE(ui.click("Noise and errors")) << ui.last;
    ASSERT_TRUE(ui.click("Stations in the doorways##jc", 8)) << ui.last;
    ASSERT_TRUE(ui.click("Stations outside (ring around the house + site grid)##jc", 8)) << ui.last;
    int px = 0, py = 0;
    ASSERT_TRUE(ui.locate("Points per station##jpts", px, py)) << "the field is found by its label: " << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(px) + " " + std::to_string(py) +
                                           " click 1 key ctrl+a type 20000 key Return"), 0);
    ASSERT_TRUE(test::waitFieldText(ui.pipe, "Points per station##jpts", "20000")) << ui.last;
    ASSERT_TRUE(ui.click("Generate##scanjob"));
    // While it runs the window offers Cancel beside the progress bar.
    ui.expectProgressRow("scanjob");
    ASSERT_TRUE(ui.endedShowing("scanjob", "Load all", true))
        << "the job ended without its stations: " << ui.last << app.stderrText();
    EXPECT_TRUE(std::filesystem::exists(dir / "desk" / "scan_job" / "job.json"));
    EXPECT_TRUE(std::filesystem::exists(dir / "desk" / "scan_job" / "world_reference.las"));
    std::vector<std::filesystem::path> stations;
    for (auto& e : std::filesystem::directory_iterator(dir / "desk" / "scan_job"))
        if (e.path().filename().string().rfind("scan_", 0) == 0) stations.push_back(e.path());
    ASSERT_EQ(stations.size(), 6u);  // the six rooms of the default house
    std::sort(stations.begin(), stations.end());
    // Each station holds about the points typed: neither the default 200,000 nor the field's lowest 1,000.
    for (const std::filesystem::path& station : stations) {
        std::ifstream in(station, std::ios::binary);
        std::uint8_t bytes[kLasHeaderReadBytes] = {};
        in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
        LasHeader header;
        std::string error;
        ASSERT_TRUE(parseLasHeader(bytes, std::size_t(in.gcount()), station.string(), header, error)) << error;
        EXPECT_GT(header.pointCount, 15000u) << station;
        EXPECT_LT(header.pointCount, 25000u) << station;
    }
    ASSERT_TRUE(ui.click("Load all", -1, true));
    // The untitled project is saved first, as for every open; the stations then open into it.
    ASSERT_TRUE(test::answerSaveFirst(ui.pipe, (dir / "scan_job.zelta").string())) << ui.last;
    // Picked together, the stations are prepared first and then asked about, as in the open dialog.
    ASSERT_TRUE(ui.waitFor("Load as they are##folderask")) << ui.last << app.stderrText();
    ASSERT_TRUE(ui.click("Load as they are##folderask")) << ui.last;
    ASSERT_TRUE(app.waitForText("[cloud] " + stations.front().string() + ": Loaded")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[cloud] " + stations.back().string() + ": Loaded")) << app.stderrText();

    // The opened stations are not saved in a project yet: closing asks first, and its "Quit" ends the program.
    ASSERT_EQ(test::sendInput(ui.pipe, "key alt+F4"), 0);
    ASSERT_TRUE(ui.waitFor("Quit")) << "the quit question opens";
    ASSERT_TRUE(ui.click("Quit")) << ui.last;
    ui.pipe.close();
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

TEST(SynthWindowsGui, TheCloudsWindowWritesTheLessonsWithProgress)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {"XDG_DESKTOP_DIR=" + (dir / "desk").string()}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    Ui ui;
    ASSERT_TRUE(ui.connectToOurs()) << ui.last;
    ASSERT_TRUE(ui.chooseFromMenu("View", "Generate synthetic clouds...")) << ui.last;
    // The first generator, the tutorial lessons, into the Desktop folder the window starts with.
    ASSERT_TRUE(ui.click("Generate##synth")) << ui.last;
    ui.expectProgressRow("synth");  // while the lessons are written
    ASSERT_TRUE(ui.endedShowing("synth", "Open folder##synth"))
        << "the job ended without its lessons: " << ui.last << app.stderrText();
    EXPECT_TRUE(std::filesystem::exists(dir / "desk" / "manifest.csv"));
    EXPECT_TRUE(std::filesystem::exists(dir / "desk" / "c12_persist_capstone_clean.las"));
    ASSERT_TRUE(ui.click("Close##synth")) << ui.last;
    ui.pipe.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// The river survey of a small site (400 x 300 m flown at 2 kHz, two missions, the default) generated from the
// window. Call it under ASSERT_NO_FATAL_FAILURE.
void flySmallRiverSurvey(Ui& ui, test::AppProcess& app)
{
    ASSERT_TRUE(ui.chooseFromMenu("View", "Generate synthetic clouds...")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Generate##synth")) << ui.last;
    ASSERT_TRUE(ui.click("Generator")) << ui.last;  // the combo opens its list
    ASSERT_TRUE(ui.click("Drone LiDAR over a river (+ ground truth)")) << ui.last;
    EXPECT_TRUE(ui.waitFor("Site length (along the river)")) << ui.last;
    EXPECT_TRUE(ui.waitFor("River width")) << ui.last;
    EXPECT_TRUE(ui.waitFor("Write the trajectory CSV")) << ui.last;
    ASSERT_TRUE(ui.typeInto("Site length (along the river)", "400")) << ui.last;
    ASSERT_TRUE(ui.typeInto("Site width", "300")) << ui.last;
    // A rate past the field's top is held there, and the note under the field says so until the next entry.
    ASSERT_TRUE(ui.typeInto("Pulse rate", "16000")) << ui.last;
    EXPECT_TRUE(ui.waitFor("16000 is past the top of this field: held at 480 kHz (it takes 1 kHz to 480 kHz).")) << ui.last;
    ASSERT_TRUE(ui.typeInto("Pulse rate", "2")) << ui.last;
    ASSERT_TRUE(ui.click("Generate##synth")) << ui.last;
    ui.expectProgressRow("synth");  // while the valley is built and flown
    ASSERT_TRUE(ui.endedShowing("synth", "Open the survey##synth"))
        << "the job ended without its survey: " << ui.last << app.stderrText();
}

// The generated survey opened into the project `pack` (saved first, as for every open), its octree built and
// saved into the project. The program saves a new cloud into the pack as soon as it has loaded, and its Saving
// project window takes the clicks meanwhile (12 s for the default site): the next step waits for that save.
void openSurvey(Ui& ui, test::AppProcess& app, const std::filesystem::path& las, const std::filesystem::path& pack)
{
    ASSERT_TRUE(ui.click("Open the survey##synth")) << ui.last;
    ASSERT_TRUE(test::answerSaveFirst(ui.pipe, pack.string())) << ui.last;
    ASSERT_TRUE(ui.click("Build octree")) << ui.last;  // as for a file picked in the open dialog
    const std::string loaded = "[cloud] " + las.string() + ": Loaded";
    ASSERT_TRUE(app.waitForText(loaded)) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[project] pack save landed", app.stderrText().find(loaded))) << app.stderrText();
}

// Draw / Edit > DXF interchange > Import DXF... of the file, appended to the drawing.
void appendDxf(Ui& ui, const std::filesystem::path& dxf)
{
    ASSERT_TRUE(test::importDxfFromDrawEdit(ui.pipe, dxf.string())) << ui.last;
    ASSERT_TRUE(ui.waitFor("Append")) << ui.last;
    ASSERT_TRUE(ui.click("Append")) << ui.last;
}

TEST(SynthWindowsGui, TheRiverSurveyIsFlownFromTheWindowAndOpensAsACloud)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {"XDG_DESKTOP_DIR=" + (dir / "desk").string()}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connectToOurs()) << ui.last;
    ASSERT_NO_FATAL_FAILURE(flySmallRiverSurvey(ui, app));
    const std::filesystem::path las = dir / "desk" / "synth_river.las";
    EXPECT_TRUE(std::filesystem::exists(las));
    EXPECT_TRUE(std::filesystem::exists(dir / "desk" / "synth_river_truth.dxf"));
    EXPECT_TRUE(std::filesystem::exists(dir / "desk" / "synth_river_trajectory.csv"));
    std::ifstream json(dir / "desk" / "synth_river_truth.json");
    const std::string truth((std::istreambuf_iterator<char>(json)), std::istreambuf_iterator<char>());
    EXPECT_NE(truth.find("\"site\": {\"length\": 400.000, \"width\": 300.000"), std::string::npos) << truth.substr(0, 300);
    EXPECT_NE(truth.find("\"pulseRate\": 2000, "), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(openSurvey(ui, app, las, dir / "river.zelta"));
    // The project's first save came before the survey opened, with nothing to picture: its recent tile, read
    // then, shows the survey's picture once the project is saved again.
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Open")) << "its tab";
    EXPECT_TRUE(ui.waitForPart("##thumb")) << "the tile, of either kind: " << ui.last;
    const std::size_t beforeSave = app.stderrText().size();
    int viewTab[4];
    ASSERT_TRUE(test::findShownItem(ui.pipe, "Spectator 3D", viewTab));
    ASSERT_TRUE(test::clickRect(ui.pipe, viewTab)) << "the keys go to the program, not a text field";
    ASSERT_EQ(test::sendInput(ui.pipe, "key ctrl+s"), 0);
    ASSERT_TRUE(app.waitForText("[project] pack save landed", beforeSave)) << app.stderrText();
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Open")) << "its tab";
    EXPECT_TRUE(ui.waitFor("##thumb")) << "the tile shows the saved picture: " << ui.last;
    // Its truth DXF comes in as drawing lines on the truth's layers: the road centre lines Detect roads reads.
    ASSERT_NO_FATAL_FAILURE(appendDxf(ui, dir / "desk" / "synth_river_truth.dxf"));
    ASSERT_TRUE(test::showFromMenu(ui.pipe, "View", "Layers", "ROADS_INPUT")) << ui.last;
    EXPECT_TRUE(ui.waitFor("ROADS_TRUTH")) << ui.last;
    // The opened survey is not saved in a project: closing asks first, and its "Quit" ends the program.
    ASSERT_EQ(test::sendInput(ui.pipe, "key alt+F4"), 0);
    ASSERT_TRUE(ui.waitFor("Quit")) << "the quit question opens";
    ASSERT_TRUE(ui.click("Quit")) << ui.last;
    ui.pipe.close();
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// The survey's road edges drawn over its imported truth and saved with Ctrl+S: the project opens again whole,
// with no notice of damaged records, and unchanged (its window closes without a question).
TEST(SynthWindowsGui, TheRiverSurveysRoadEdgesSaveAndOpenAgainWhole)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const std::filesystem::path las = dir / "desk" / "synth_river.las", pack = dir / "river.zelta";
    {
        test::AppProcess app;
        ASSERT_TRUE(app.start(dir.path(), {"XDG_DESKTOP_DIR=" + (dir / "desk").string()}));
        ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
        Ui ui;
        ASSERT_TRUE(ui.connectToOurs()) << ui.last;
        ASSERT_NO_FATAL_FAILURE(flySmallRiverSurvey(ui, app));
        ASSERT_NO_FATAL_FAILURE(openSurvey(ui, app, las, pack));
        ASSERT_NO_FATAL_FAILURE(appendDxf(ui, dir / "desk" / "synth_river_truth.dxf"));
        ASSERT_TRUE(test::showFromMenu(ui.pipe, "View", "Layers", "ROADS_INPUT")) << ui.last;
        ASSERT_TRUE(ui.click("   synth_river.las   ", -1, true)) << "the survey's row: " << ui.last;
        // Beta tools > Detect roads and draw their edges, until its summary is on the status line.
        test::Ui panels;
        ASSERT_TRUE(panels.connect());
        test::Rect panel;
        ASSERT_TRUE(test::showBetaTools(panels, panel)) << panels.last;
        ASSERT_TRUE(test::clickInPanel(panels, panel, "Detect roads and draw their edges##roadrun")) << panels.last;
        std::string status;
        ASSERT_TRUE(test::waitForLine(panels, "Detect roads: ", std::regex(R"(Detect roads: \d+ segments on ROADS \(.*)"), status))
            << status << app.stderrText();
        // Ctrl+S over the view (the keys go to the program, not a text field).
        const std::size_t beforeSave = app.stderrText().size();
        test::Rect view;
        ASSERT_TRUE(panels.viewRect(view)) << panels.last;
        ASSERT_TRUE(panels.send("mousemove " + test::Ui::drawingArea(view).centre() + " key ctrl+s"));
        ASSERT_TRUE(app.waitForText("[project] pack save landed", beforeSave)) << app.stderrText();
        panels.pipe.close();
        ui.pipe.close();
        ASSERT_EQ(test::pressCloseKeys(), 0);
        EXPECT_EQ(app.waitForExit(), 0) << "saved: the window closes without a question. " << app.stderrText();
    }
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack)) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded")) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connectToOurs()) << ui.last;
    ASSERT_TRUE(app.settleFrames());
    int x = 0, y = 0;
    EXPECT_FALSE(ui.locate("OK##opennotes", x, y)) << "the notice of a damaged project: " << ui.last;
    EXPECT_FALSE(ui.locate("was not read as it was written", x, y, true)) << ui.last;
    EXPECT_FALSE(ui.locate("damaged drawing records", x, y, true)) << "the status line: " << ui.last;
    ui.pipe.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(app.waitForExit(), 0) << "unchanged: the window closes without a question. " << app.stderrText();
}

}  // namespace
}  // namespace zelt
