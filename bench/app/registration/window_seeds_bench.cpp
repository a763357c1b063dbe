// The scan window's generated jobs of seeds 16-20, run through the real window as a user runs them: View >
// Generate a synthetic scan job..., its seed and points a station typed in, the stations outside on or off (rooms
// only), the range scale error left at the window's own, the job written without its reference cloud and model
// (they do not change the scans), Generate, Load all, Layers' Unlock all, then Global register or Register and
// solve from the Registration window. Its report, saved through Save report..., gives the final poses; each
// station is scored against job.json as the slow tests score it (right: within 2 cm and 0.2 deg of its truth in
// its bundle) and printed in their lines ("  scan_... solved 0.0040 m, 0.012 deg", its "off" line, the case's
// "| seedN_... | right ..." row), with the state the Clouds table shows for it and, for a station not called
// solved, the reason its State cell shows on hover; and the frames the window drew while the run went on, with the
// longest gap between two ("frames CASE: ..."). One benchmark is one case and one program run:
//   BM_WindowSeed/seed16_rooms_world_stretched[_solve], ..._outside_..., 100,000 points a station
//   BM_WindowSeed/..._200k[_solve] at the window's own 200,000.
// bench/registration_window_seeds.sh runs them one by one, each in a session of its own, and sets them beside the
// slow tests' DISABLED_WindowSeeds cases.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench_window_program.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/project/save_first.h"
#include "app/registration/global_run.h"
#include "app/registration/house_window.h"
#include "app/registration/project_window.h"
#include "app/registration/report_rows.h"
#include "synth/scanjob.h"

namespace {

namespace fs = std::filesystem;
using namespace zelt;
using Clock = std::chrono::steady_clock;

struct SeedCase {
    int seed = 16;
    bool outside = false;
    int points = 100000;
    bool registerAndSolve = false;
};

// The slow tests' name of the same case (the scan window's perturbed world frame and range scale error).
std::string caseName(const SeedCase& c)
{
    return "seed" + std::to_string(c.seed) + (c.outside ? "_outside" : "_rooms") + "_world_stretched" +
           (c.points != 100000 ? "_" + std::to_string(c.points / 1000) + "k" : "") + (c.registerAndSolve ? "_solve" : "");
}

// A number typed into the field as a user types it, until the field shows it.
bool typeInto(test::Ui& ui, const std::string& field, int value)
{
    test::Rect r;
    const std::string text = std::to_string(value);
    return ui.waitFor(field, &r) && ui.send("mousemove " + r.centre() + " click 1 key ctrl+a type " + text + " key Return") &&
           test::waitFieldText(ui.pipe, field, text);
}

// The checkbox of the scan window's settings turned into sight and set to `on` (a click on its box when it is not).
bool setCheckbox(test::Ui& ui, const std::string& label, bool on)
{
    test::Rect r;
    if (!ui.steadyInSight(label, r) || !ui.find(label, r)) return false;
    if (r.checked() == on) return true;
    if (!ui.send("mousemove " + std::to_string(r.x + 8) + " " + std::to_string(r.y + r.h / 2) + " click 1")) return false;
    for (int frame = 0; frame < 60 && !test::pastTestDeadline(); ++frame) {
        if (ui.find(label, r) && r.checked() == on) return true;
        test::settleFrames(ui.pipe, 1);
    }
    return false;
}

// The Clouds table's own window (its rows scroll within it): a cloud's name shows in other panels too (the
// spectator view lists every cloud), so its row is looked for there only.
const char* const kCloudsTable = "##regdash";

// The table's row of the cloud turned into the table's own sight, held still there; `row` gets where it stands.
// The table hands the automation only the rows it draws (those in or near its sight), so a row not among them is
// turned toward by the wheel over the table: down first (the rows are read in the table's order), then up.
bool rowInTablesSight(test::Ui& ui, const std::string& name, test::Rect& row)
{
    test::Rect header;
    if (!ui.scrollIntoView("Cloud", header) || !ui.find("Cloud", header, 0, false, kCloudsTable)) return false;
    int notchesDown = 0;
    for (int notch = 0; notch < 400 && !test::pastTestDeadline(); ++notch) {
        test::Rect clip, again;
        if (!ui.find("Cloud", header, 0, false, kCloudsTable) || !ui.windowClip(header, clip)) return false;
        bool above = false, below = true;
        if (ui.find(name, row, 0, false, kCloudsTable)) {
            // Below the frozen header row: a row under it is out of sight.
            const int top = header.y + header.h;
            above = row.y < top;
            below = row.y + row.h > clip.y + clip.h;
            if (!above && !below) {
                test::settleFrames(ui.pipe, 2);
                if (ui.find(name, again, 0, false, kCloudsTable) && again.y == row.y) return true;
                continue;
            }
        } else {
            // Not drawn: down until the table's foot, then up.
            below = notchesDown < 200;
            above = !below;
        }
        notchesDown += below;
        if (!ui.send("mousemove " + clip.centre() + " click " + (above ? "4" : "5"))) return false;
        test::settleFrames(ui.pipe, 2);
    }
    return false;
}

// What the Clouds table shows for each station: its State cell's text and, when that is not "solved" or
// "fixed", what the cell shows on hover.
struct TableRow {
    std::string state, hover;
};
// A station the report holds back has its row pictured too (test-output/window_seeds_CASE_NAME.png), to be
// looked at where the table's cell and the report disagree.
std::map<std::string, TableRow> cloudsTable(test::Ui& ui, const std::vector<std::string>& names,
                                            const std::vector<test::ReportCloudRow>& report, const std::string& caseName)
{
    static const char* const kStates[] = {"fixed", "solved", "suspect", "not connected", "unregistered", "connected"};
    std::map<std::string, TableRow> out;
    for (const std::string& name : names) {
        test::Rect row;
        if (!rowInTablesSight(ui, name, row)) continue;
        for (const test::ReportCloudRow& r : report)
            if (r.file == name && r.state != "solved" && r.state != "fixed")
                test::screenshot("window_seeds_" + caseName + "_" + name + ".png");
        for (const char* state : kStates)
            for (const test::Rect& cell : ui.rows(state, kCloudsTable))
                if (std::abs((cell.y + cell.h / 2) - (row.y + row.h / 2)) < row.h / 2) {
                    out[name].state = state;
                    // The tooltip of a station held back: why (a solved or fixed one shows none).
                    if (std::string(state) == "suspect" || std::string(state) == "not connected")
                        for (const std::string& text : test::hoverTexts(ui, cell))
                            out[name].hover += (out[name].hover.empty() ? "" : " | ") + text;
                }
    }
    return out;
}

// The case's lines and row as the slow tests print them, from the report the window saved: each station's state
// and error in its bundle, which way it is off and where it stands from the fixed station, the Clouds table's
// state and hover, then the row of right, suspect, unplaced and wrong.
void printScores(const std::string& name, const fs::path& job, const std::vector<test::ReportCloudRow>& rows,
                 const std::map<std::string, TableRow>& table, double seconds)
{
    const auto truth = test::jobPoses(job / "job.json");
    const std::map<std::string, test::PoseError> errors = test::poseErrorsInTheirBundles(rows, truth);
    std::map<std::string, test::TruePlace> places;
    const test::TruePlace* fixedPlace = nullptr;
    if (test::truePlaces(rows, truth, places))
        for (const test::ReportCloudRow& r : rows)
            if (r.fixed) fixedPlace = &places.at(r.file);
    int right = 0, suspect = 0, unplaced = 0, wrong = 0, offButNamed = 0, tableDiffers = 0;
    for (const test::ReportCloudRow& r : rows) {
        if (r.fixed || r.state == "fixed" || !errors.count(r.file)) continue;
        const test::PoseError& e = errors.at(r.file);
        const bool onTruth = e.metres < 0.02 && e.degrees < 0.2;
        test::printStation(r, e);
        test::printWhichWayOff(r, places, fixedPlace);
        const auto shown = table.find(r.file);
        // The report's "unconnected" is the table's "not connected".
        const std::string reported = r.state == "unconnected" ? "not connected" : r.state;
        if (shown == table.end()) {
            std::printf("    table: not read\n");
            ++tableDiffers;
        } else {
            std::printf("    table: %s%s%s\n", shown->second.state.c_str(), shown->second.hover.empty() ? "" : ": ",
                        shown->second.hover.c_str());
            tableDiffers += shown->second.state != reported;
        }
        if (r.state == "solved") {
            onTruth ? ++right : ++wrong;
        } else {
            r.state == "suspect" ? ++suspect : ++unplaced;
            offButNamed += !onTruth;
        }
    }
    std::printf("| %-36s | right %2d | suspect %2d | unplaced %2d | (%d of those off the truth) | wrong %2d | %.0f s | farther - |\n",
                name.c_str(), right, suspect, unplaced, offButNamed, wrong, seconds);
    std::printf("table %s: %d station(s) whose Clouds table state was not read or is not the report's\n", name.c_str(),
                tableDiffers);
    std::fflush(stdout);
}

// One case in one program run; the error text of the step that did not end (empty when it ran through).
std::string runCase(const SeedCase& c)
{
    test::TempDir settings;
    test::AppProcess app;
    test::Ui ui;
    const std::string name = caseName(c);
    const fs::path job = settings / "desk" / "scan_job";
    struct Closed {
        test::AppProcess& app;
        test::Ui& ui;
        ~Closed()
        {
            // The program's own lines ("[reg] ...") follow the case's on standard error.
            std::fprintf(stderr, "%s", app.stderrText().c_str());
            if (app.pid() > 0 && !app.exited()) {
                ui.pipe.close();
                test::closeApp(app, true);
            }
        }
    } closed{app, ui};
    if (!app.start(settings.path(), {"XDG_DESKTOP_DIR=" + (settings / "desk").string()}) ||
        !app.waitForText("[app] first frame presented") || !app.settleFrames() || !ui.connect())
        return "the program did not start";
    if (!ui.chooseMenu("View", "Generate a synthetic scan job...") || !ui.waitFor("Generate##scanjob"))
        return "the scan-job window did not open";
    if (!typeInto(ui, "Points per station##jpts", c.points) || !typeInto(ui, "Seed##jseed", c.seed))
        return "the points a station or the seed were not typed";
    if (!setCheckbox(ui, "Stations outside (ring around the house + site grid)##jc", c.outside) ||
        !setCheckbox(ui, "Write world_reference.las (the model sampled, no noise)##jo", false) ||
        !setCheckbox(ui, "Write world.obj (the model)##jo", false))
        return "the stations outside or the job's outputs were not set";
    const Clock::time_point generated = Clock::now();
    if (!ui.click("Generate##scanjob") || !ui.waitFor("Load all", nullptr, 0, true)) return "the job was not generated";
    std::vector<std::string> scans, names;
    for (const auto& e : fs::directory_iterator(job))
        if (e.path().filename().string().rfind("scan_", 0) == 0 && e.path().extension() == ".las") {
            scans.push_back(e.path().string());
            names.push_back(e.path().filename().string());
        }
    std::sort(names.begin(), names.end());
    std::printf("case %s: %zu stations generated in %.0f s\n", name.c_str(), scans.size(),
                std::chrono::duration<double>(Clock::now() - generated).count());
    test::Rect loadAll;
    if (!ui.waitFor("Load all", &loadAll, 0, true) || !ui.send("mousemove " + loadAll.centre() + " click 1") ||
        !test::answerSaveFirst(ui.pipe, (settings / "scan_job.zelta").string()) ||
        !ui.waitFor("Load as they are##folderask") || !ui.click("Load as they are##folderask"))
        return "Load all did not load the stations";
    for (const std::string& s : scans)
        if (!app.waitForText("[cloud] " + s + ": Loaded")) return "the station " + s + " did not load";
    if (!bench::programIdle(ui)) return "the loads did not end";
    if (!ui.showFromMenu("View", "Layers", "Unlock all##lunlockall") || !ui.click("Unlock all##lunlockall") ||
        !ui.showFromMenu("View", "Registration", "Global register##regglobal") || !bench::programIdle(ui))
        return "the Registration window did not open";

    const std::size_t from = app.stderrText().size();
    const Clock::time_point started = Clock::now();
    ui.ask(R"({"cmd":"frame_gaps","mark":true})");
    if (c.registerAndSolve) {
        if (!ui.click("Register options##regopts") ||
            !test::pressInRegisterOptions(ui, "Register and solve (2 passes)##regauto"))
            return "Register and solve was not pressed";
    } else if (!ui.click("Global register##regglobal")) {
        return "Global register was not pressed";
    }
    if (!app.waitForText("[reg] batch registration ended", from) || !test::waitForTheRunsEnd(ui) || !bench::programIdle(ui))
        return "the run did not end";
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // The frames the window drew from the press to the run's end, and the longest gap between two of them.
    const std::string gaps = ui.ask(R"({"cmd":"frame_gaps"})");
    std::printf("frames %s: %.0f frames in %.0f s, the longest gap %.0f ms\n", name.c_str(),
                bench::replyNumber(gaps, "frames"), bench::replyNumber(gaps, "seconds"),
                bench::replyNumber(gaps, "longest_ms"));
    if (c.registerAndSolve && !ui.click("Close##regopts")) return "Register options did not close";

    const fs::path report = settings / "report.csv";
    if (!ui.click("Register options##regopts") || !test::pressInRegisterOptions(ui, "Save report...##regreport") ||
        !test::answerFileDialog(ui.pipe, report.string(), "Save##fd_ok") ||
        !ui.waitFor("Registration report written: " + report.string()))
        return "the report was not saved";
    const std::vector<test::ReportCloudRow> rows = test::reportClouds(report);
    if (rows.size() != scans.size()) return "the report holds " + std::to_string(rows.size()) + " clouds";
    const std::map<std::string, TableRow> table = cloudsTable(ui, names, rows, name);
    std::printf("[ RUN      ] BM_WindowSeed/%s\n", name.c_str());
    // The line under the table that counts the clouds by their state.
    test::Rect counts;
    std::smatch counted;
    if (ui.waitFor(" without a pair or connection", &counts, 0, true) &&
        std::regex_search(counts.reply, counted, std::regex(R"re("label":"([^"]*)")re")))
        std::printf("table counts %s: %s\n", name.c_str(), counted[1].str().c_str());
    printScores(name, job, rows, table, seconds);
    return {};
}

std::vector<SeedCase> everyCase()
{
    std::vector<SeedCase> out;
    for (const bool solve : {false, true})
        for (const int points : {100000, 200000})
            for (int seed = 16; seed <= 20; ++seed)
                for (const bool outside : {false, true}) out.push_back({seed, outside, points, solve});
    return out;
}

const bool kRegistered = [] {
    for (const SeedCase& c : everyCase())
        benchmark::RegisterBenchmark(("BM_WindowSeed/" + caseName(c)).c_str(),
                                     [c](benchmark::State& state) {
                                         for (auto _ : state) {
                                             const std::string error = runCase(c);
                                             if (!error.empty()) {
                                                 std::printf("case %s: %s\n", caseName(c).c_str(), error.c_str());
                                                 state.SkipWithError(error.c_str());
                                             }
                                         }
                                     })
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    return true;
}();

}  // namespace
