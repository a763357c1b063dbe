// The long jobs of the program run through its window as a user runs them, each timed from outside: its wall time
// and the longest gap between two frames the frame loop published meanwhile (the automation pipe's frame_gaps,
// marked as the job is started and read once it has ended). Each benchmark is one program run; its rows are
// printed on standard output as "row<TAB>job<TAB>seconds<TAB>longest gap ms" (then, for a job the program carries
// out in one call on the UI thread, a field naming those steps with their times), or "row<TAB>job<TAB>-<TAB>why"
// for a job that could not run. bench/frame_gap_table.sh runs them one by one, each in a session of its own.
// ZELT_FRAME_GAP_WORK is the folder the runs share (the river survey's project made by one run is opened by the
// next); ZELT_FRAME_GAP_QUICK=1 scales the heavy jobs down.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unordered_map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench_window_program.h"
#include "app/assistant_calls.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/panels/docked/ortho_export.h"
#include "app/project/save_first.h"
#include "app/project_pack.h"
#include "app/registration/project_window.h"
#include "cad/dxf_export_data.h"
#include "cad/dxf_writer.h"
#include "model/mesh_geom.h"
#include "scene/vr_shared.h"
#include "render/stream_test_cloud.h"
#include "synth/river/survey.h"
#include "synth/scanjob.h"

namespace {

namespace fs = std::filesystem;
using namespace zelt;
using Clock = std::chrono::steady_clock;

bool quick()
{
    const char* q = std::getenv("ZELT_FRAME_GAP_QUICK");
    return q && *q && *q != '0';
}

fs::path workDir()
{
    const char* w = std::getenv("ZELT_FRAME_GAP_WORK");
    fs::path dir = w && *w ? fs::path(w) : fs::temp_directory_path() / "zelt_frame_gap_rows";
    fs::create_directories(dir);
    return dir;
}

// `heldBy`, when not empty, names the steps that hold the window for the job in one go, each with its time.
void printRow(const std::string& job, double seconds, double gapMs, const std::string& heldBy = {})
{
    std::printf("row\t%s\t%.2f\t%.0f", job.c_str(), seconds, gapMs);
    if (!heldBy.empty()) std::printf("\t%s", heldBy.c_str());
    std::printf("\n");
    std::fflush(stdout);
}
void printWhy(const std::string& job, const std::string& why)
{
    std::printf("row\t%s\t-\t%s\n", job.c_str(), why.c_str());
    std::fflush(stdout);
}

using bench::replyNumber;

// One program in a window, its automation pipe connected, and the jobs it ran.
struct Run {
    test::TempDir settings;
    test::AppProcess app;
    test::Ui ui;
    Clock::time_point marked;
    std::size_t markedAt = 0;  // the program's standard error up to the mark

    bool start(std::vector<std::string> args, std::vector<std::string> env = {})
    {
        env.push_back("XDG_DESKTOP_DIR=" + (settings / "desk").string());
        for (const std::string& e : test::assistantLinkEnv("zelta_frame_gap_rows")) env.push_back(e);
        return app.start(settings.path(), std::move(env), std::move(args)) &&
               app.waitForText("[app] first frame presented") && app.settleFrames() && ui.connect();
    }
    // Started on the cloud, until it has loaded and the program is idle.
    bool startOn(const fs::path& las)
    {
        return start({las.string()}) && app.waitForText("[cloud] " + las.string() + ": Loaded") && idle();
    }
    // The program's own lines (its stages' frame gaps among them) are kept in the work folder's app.log.
    ~Run()
    {
        if (app.pid() > 0 && !app.exited()) {
            ui.pipe.close();
            test::closeApp(app, true);
        }
        if (FILE* log = std::fopen((workDir() / "app.log").string().c_str(), "a")) {
            const std::string text = app.stderrText();
            std::fwrite(text.data(), 1, text.size(), log);
            std::fclose(log);
        }
    }
    void mark()
    {
        markedAt = app.stderrText().size();
        ui.ask(R"({"cmd":"frame_gaps","mark":true})");
        marked = Clock::now();
    }
    bool textSinceMark(const std::string& text) { return app.waitForText(text, markedAt); }
    bool idle() { return bench::programIdle(ui); }
    // The row of the job started at the mark, ended now.
    void row(const std::string& job, const std::string& heldBy = {})
    {
        const double seconds = std::chrono::duration<double>(Clock::now() - marked).count();
        printRow(job, seconds, replyNumber(ui.ask(R"({"cmd":"frame_gaps"})"), "longest_ms"), heldBy);
    }
    // The first line the program wrote since the mark that `pattern` matches, its groups in `m` (the line copied to
    // standard error, for the table's log); false when there is none.
    bool loggedSinceMark(const std::string& pattern, std::smatch& m)
    {
        loggedText = app.stderrText().substr(markedAt);
        if (!std::regex_search(loggedText, m, std::regex(pattern))) return false;
        std::fprintf(stderr, "%s\n", m[0].str().c_str());
        return true;
    }
    std::string loggedText;  // what loggedSinceMark's match points into
    // The 3D view's longest frame while large changes since the mark were built on its workers, as it logged them
    // ("the view's frames while its workers built at most N ms"; empty when none was).
    std::string viewFramesWhileBuilt()
    {
        const std::string text = app.stderrText().substr(markedAt);
        const std::regex line(R"(\[view\] a large change was built on the workers over [0-9]+ frames, the longest ([0-9]+) ms)");
        int longest = -1;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
            longest = std::max(longest, std::stoi((*it)[1].str()));
        return longest < 0 ? std::string() : "the view's frames while its workers built at most " + std::to_string(longest) + " ms";
    }
    // File > Open of a project in the running window, as the assistant opens it (the Open panel's job), marked as it
    // is asked for; false when it did not land.
    bool openProject(const fs::path& project)
    {
        mark();
        JsonValue answer;
        while (answer.get("result").asString().empty() && !test::pastTestDeadline())
            answer = test::callAssistantTool("zelta_open", R"({"path":")" + project.string() + R"("})");
        return textSinceMark("[project] " + project.string() + ": landed");
    }
    std::string status() { return test::callAssistantTool("zelta_state", "{}").get("status").asString(); }
    // Waits until the status line begins with `prefix` and holds none of `running`.
    bool statusEnds(const std::string& prefix, const std::string& running)
    {
        while (!test::pastTestDeadline()) {
            const std::string s = status();
            if (s.rfind(prefix, 0) == 0 && s.find(running) == std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
};

// A benchmark's body: its rows printed; the error text of the step that failed, which skips it.
void runRows(benchmark::State& state, const std::function<std::string()>& body)
{
    for (auto _ : state) {
        const std::string error = body();
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
}

// The scan job View > Generate a synthetic scan job... makes at its defaults (seed 7, 200,000 points a station, the
// stations outside too; 20,000 points a station typed into its field when quick), into the Desktop folder; its
// Load all opens the stations into a project saved first, loaded as they are; then Global register, then Register
// and solve.
void BM_ScanJob(benchmark::State& state)
{
    runRows(state, [] {
        const int points = quick() ? 20000 : ScanJobParams{}.pointsPerScan;
        Run run;
        if (!run.start({})) return std::string("the program did not start");
        test::Ui& ui = run.ui;
        if (!ui.chooseMenu("View", "Generate a synthetic scan job...") || !ui.waitFor("Generate##scanjob"))
            return std::string("the scan-job window did not open");
        if (quick()) {
            test::Rect r;
            if (!ui.waitFor("Points per station##jpts", &r) ||
                !ui.send("mousemove " + r.centre() + " click 1 key ctrl+a type " + std::to_string(points) + " key Return") ||
                !test::waitFieldText(ui.pipe, "Points per station##jpts", std::to_string(points)))
                return std::string("the points a station were not typed");
        }
        if (!ui.click("Generate##scanjob") || !ui.waitFor("Load all", nullptr, 0, true))
            return std::string("the scan job was not generated");
        std::vector<std::string> scans;
        for (const auto& e : fs::directory_iterator(run.settings / "desk" / "scan_job"))
            if (e.path().filename().string().rfind("scan_", 0) == 0 && e.path().extension() == ".las")
                scans.push_back(e.path().string());
        test::Rect loadAll;
        if (!ui.waitFor("Load all", &loadAll, 0, true) || !ui.send("mousemove " + loadAll.centre() + " click 1") ||
            !test::answerSaveFirst(ui.pipe, (run.settings / "scan_job.zelta").string()) ||
            !ui.waitFor("Load as they are##folderask"))
            return std::string("Load all did not ask how to load the stations");
        run.mark();
        if (!ui.click("Load as they are##folderask")) return std::string("Load as they are was not pressed");
        for (const std::string& s : scans)
            if (!run.textSinceMark("[cloud] " + s + ": Loaded")) return "the station " + s + " did not load";
        if (!run.idle()) return std::string("the loads did not end");
        run.row("Load all: the scan job's " + std::to_string(scans.size()) + " stations (seed 7, " +
                std::to_string(points) + " points a station)");

        if (!ui.showFromMenu("View", "Layers", "Unlock all##lunlockall") || !ui.click("Unlock all##lunlockall") ||
            !ui.showFromMenu("View", "Registration", "Global register##regglobal") || !run.idle())
            return std::string("the Registration window did not open");
        run.mark();
        if (!ui.click("Global register##regglobal")) return std::string("Global register was not pressed");
        if (!run.textSinceMark("[reg] batch registration ended") || !test::waitForTheRunsEnd(ui) || !run.idle())
            return std::string("Global register did not end");
        run.row("Global register");

        if (!ui.click("Register options##regopts")) return std::string("Register options did not open");
        run.mark();
        if (!test::pressInRegisterOptions(ui, "Register and solve (2 passes)##regauto")) return std::string("Register and solve was not pressed");
        if (!run.textSinceMark("[reg] batch registration ended") || !test::waitForTheRunsEnd(ui) || !run.idle())
            return std::string("Register and solve did not end");
        run.row("Register and solve");
        return std::string();
    });
}
BENCHMARK(BM_ScanJob)->Iterations(1);

// An R12 DXF of `entities` entities on 7 layers: nine in ten LINEs in rows of joined segments, the rest CIRCLEs.
std::string writeDrawing(const fs::path& path, int entities)
{
    DxfExportData data;
    const int lines = entities / 10 * 9;
    for (int i = 0; i < entities; ++i) {
        const std::string layer = "LAYER_" + std::to_string(i % 7);
        if (i < lines) {
            LineRecord l;
            const double x = (i % 1000) * 0.5, y = (i / 1000) * 2.0;
            l.a = {x, y, 0};
            l.b = {x + 0.5, y + (i % 2 ? 0.25 : 0.0), 0};
            std::snprintf(l.layer, sizeof l.layer, "%s", layer.c_str());
            data.lines.push_back(l);
        } else {
            DxfCircle c;
            const int k = i - lines;
            c.centre = {600.0 + (k % 200) * 2.0, (k / 200) * 2.0, 0};
            c.radius = 0.75;
            c.layer = layer;
            data.circles.push_back(c);
        }
    }
    std::string error;
    return writeDxf(path.string(), data, &error) ? std::string() : error;
}

// One LINE typed through the assistant link and its undo, five times over, each call timed until the program is
// idle again: a row for the LINE and one for its undo, each the median call (the first one named beside it) and
// the longest gap over the five.
std::string lineAndUndoRows(Run& run, const std::string& where)
{
    std::vector<double> lines, undos;
    double lineGap = 0, undoGap = 0;
    auto timed = [&run](const char* tool, const std::string& arguments, std::vector<double>& walls, double& gap) {
        run.mark();
        test::callAssistantTool(tool, arguments);
        if (!run.idle()) return false;
        walls.push_back(std::chrono::duration<double>(Clock::now() - run.marked).count());
        gap = std::max(gap, replyNumber(run.ui.ask(R"({"cmd":"frame_gaps"})"), "longest_ms"));
        return true;
    };
    for (int i = 0; i < 5; ++i) {
        const std::string to = std::to_string(40 + i) + ",-9";
        if (!timed("zelta_command", R"({"lines":["LINE","0,-5",")" + to + R"(",""]})", lines, lineGap))
            return "the LINE " + where + " did not end";
        if (!timed("zelta_undo", R"({"steps":1})", undos, undoGap)) return "the undo " + where + " did not end";
    }
    auto median = [](std::vector<double> walls) {
        std::sort(walls.begin(), walls.end());
        return walls[walls.size() / 2];
    };
    auto firstOne = [](double seconds) {
        char text[64];
        std::snprintf(text, sizeof text, " (median of 5; the first %.2f s)", seconds);
        return std::string(text);
    };
    printRow("LINE " + where + firstOne(lines.front()), median(lines), lineGap);
    printRow("its undo" + firstOne(undos.front()), median(undos), undoGap);
    return std::string();
}

// One LINE and its undo in the empty drawing; Draw / Edit's Import DXF and its Append, of a drawing of a tenth of
// the size (then undone) and of a 200,000-entity drawing side by side; then the same LINE and undo in the big one.
void BM_BigDrawing(benchmark::State& state)
{
    runRows(state, [] {
        const int big = quick() ? 20000 : 200000;
        Run run;
        if (!run.start({})) return std::string("the program did not start");
        test::Ui& ui = run.ui;
        // Draw / Edit's DXF interchange card, scrolled to and opened, then its Import DXF...
        int card[4], button[4];
        if (!test::showFromMenu(ui.pipe, "View", "Draw / Edit", "Draw and Snap") ||
            !test::findShownItem(ui.pipe, "Draw and Snap", card))
            return std::string("the Draw / Edit panel did not open");
        if (!run.idle()) return std::string("the program did not settle");
        if (const std::string e = lineAndUndoRows(run, "in the empty drawing"); !e.empty()) return e;
        const int panelX = card[0] + card[2] / 2, panelY = card[1] + 40;
        if (!test::scrollToShownItem(ui.pipe, "DXF interchange", panelX, panelY, card) || !test::clickRect(ui.pipe, card))
            return std::string("the DXF interchange card did not open");
        for (const int entities : {big / 10, big}) {
            const std::string name = std::to_string(entities / 1000) + ",000-entity DXF";
            const fs::path dxf = workDir() / ("drawing_" + std::to_string(entities) + ".dxf");
            if (!fs::exists(dxf))
                if (const std::string e = writeDrawing(dxf, entities); !e.empty()) return "the drawing was not written: " + e;
            if (!test::scrollToShownItem(ui.pipe, "Import DXF...", panelX, panelY, button) ||
                !test::clickUntilShown(ui.pipe, "Import DXF...", "##fd_path") ||
                !test::answerFileDialog(ui.pipe, dxf.string(), "Open##fd_ok") || !ui.waitFor("Append"))
                return std::string("the Import DXF window did not open");
            run.mark();
            if (!ui.click("Append")) return std::string("Append was not pressed");
            if (!ui.gone("Append") || !ui.gone("Cancel##dxfjob") || !run.idle()) return std::string("the Append did not end");
            run.row("Append of the " + name, run.viewFramesWhileBuilt());
            if (entities == big) break;
            // The small drawing taken back, so that the big one is appended to an empty drawing too.
            test::callAssistantTool("zelta_undo", R"({"steps":1})");
            if (!run.idle()) return std::string("the undo of the small Append did not end");
        }

        return lineAndUndoRows(run, "in it");
    });
}
BENCHMARK(BM_BigDrawing)->Iterations(1);

// The 200,000-entity DXF (a tenth of it when quick) opened through File > Open, as a drop opens it: from the
// press on Load until its import window offers the choice.
void BM_DxfOpen(benchmark::State& state)
{
    runRows(state, [] {
        const int entities = quick() ? 20000 : 200000;
        const fs::path dxf = workDir() / ("drawing_" + std::to_string(entities) + ".dxf");
        if (!fs::exists(dxf))
            if (const std::string e = writeDrawing(dxf, entities); !e.empty()) return "the drawing was not written: " + e;
        Run run;
        if (!run.start({})) return std::string("the program did not start");
        test::Ui& ui = run.ui;
        if (!ui.chooseMenu("File", "Open...") || !ui.click("Browse...") ||
            !test::answerFileDialog(ui.pipe, dxf.string(), "Open##fd_ok") || !run.idle())
            return std::string("the DXF was not picked");
        run.mark();
        if (!ui.click("Load")) return std::string("Load was not pressed");
        if (!ui.waitFor("Append") || !run.idle()) return std::string("the import window did not offer its choice");
        run.row("Open of the " + std::to_string(entities / 1000) + ",000-entity DXF (File > Open, to its import window)");
        return std::string();
    });
}
BENCHMARK(BM_DxfOpen)->Iterations(1);

fs::path riverSurvey()
{
    return workDir() / (quick() ? "river_quick.las" : "river.las");
}
fs::path riverProject()
{
    return workDir() / (quick() ? "river_quick.zelta" : "river.zelta");
}

// The river survey at the generator's defaults (a fifth of its length and width when quick): Height grid, then
// Contours, as the Beta tools start them; the project is saved with both for the next run.
void BM_RiverTerrain(benchmark::State& state)
{
    runRows(state, [] {
        const fs::path las = riverSurvey();
        if (!fs::exists(las)) {
            synth::river::Params p;
            if (quick()) p.siteLength /= 5, p.siteWidth /= 5;
            std::string summary, error;
            if (!synth::river::writeRiverSurvey(las.string(), p, nullptr, &summary, &error))
                return "the river survey was not written: " + error;
        }
        Run run;
        if (!run.startOn(las)) return std::string("the survey did not open");
        run.mark();
        JsonValue started = test::callAssistantTool("zelta_run_tool", R"({"tool":"height_grid"})");
        if (!started.get("started").boolValue) return std::string("Height grid did not start");
        if (!run.textSinceMark("_height.las: Loaded ") || !run.idle()) return std::string("Height grid did not end");
        run.row("Height grid (river survey)");
        run.mark();
        started = test::callAssistantTool("zelta_run_tool", R"({"tool":"contours"})");
        if (!started.get("started").boolValue) return std::string("Contours did not start");
        if (!run.statusEnds("Contours: ", "...") || !run.idle()) return std::string("Contours did not end");
        run.row("Contours (river survey)");
        // Saved as a pack, not timed: the next run opens it.
        const fs::path project = riverProject();
        fs::remove(project);
        if (!run.ui.chooseMenu("File", "Save project as...") ||
            !test::answerFileDialog(run.ui.pipe, project.string(), "Save##fd_ok") ||
            !run.app.waitForText("[project] Project saved: " + project.filename().string()) || !run.idle())
            return std::string("the project was not saved");
        return std::string();
    });
}
BENCHMARK(BM_RiverTerrain)->Iterations(1);

// The river survey's project with its height grid made: opened in the running window (until every cloud has
// landed and the program is idle), then saved again after a change.
void BM_RiverProject(benchmark::State& state)
{
    runRows(state, [] {
        const fs::path project = riverProject();
        if (!fs::exists(project)) {
            printWhy("Open of the river project", "no project: the Height grid run did not save it");
            return std::string("no river project");
        }
        const double gb = double(fs::file_size(project)) / 1e9;
        char size[32];
        std::snprintf(size, sizeof size, "%.1f GB", gb);
        Run run;
        if (!run.start({})) return std::string("the program did not start");
        if (!run.openProject(project) || !run.textSinceMark("_height.las: Loaded") || !run.idle())
            return std::string("the project did not land");
        run.row(std::string("Open of the river project (") + size + ")");
        // A change to save: a line drawn, then File > Save project.
        test::callAssistantTool("zelta_command", R"({"lines":["LINE","0,0","1,1",""]})");
        if (!run.idle()) return std::string("the line was not drawn");
        // Ctrl+S with the 3D view's tab clicked first, so that the keys go to the program and not a text field.
        int viewTab[4];
        if (!test::findShownItem(run.ui.pipe, "Spectator 3D", viewTab) || !test::clickRect(run.ui.pipe, viewTab))
            return std::string("the 3D view's tab was not found");
        run.mark();
        if (test::sendInput(run.ui.pipe, "key ctrl+s") != 0 || !run.textSinceMark("[project] pack save landed") ||
            !run.idle())
            return std::string("the project was not saved");
        run.row(std::string("Save of the river project (") + size + ")");
        return std::string();
    });
}
BENCHMARK(BM_RiverProject)->Iterations(1);

// The cube cloud the window rows open (at 1,000 m from the origin).
fs::path cubeCloud()
{
    const fs::path las = workDir() / (quick() ? "cube_1m.las" : "cube_10m.las");
    std::string error;
    if (!fs::exists(las) && !test::writeCubeLas(las, quick() ? 1000000 : 10000000, &error)) return {};
    return las;
}

// The program started on the cube cloud; why not, when it could not be.
std::string startOnCube(Run& run)
{
    const fs::path las = cubeCloud();
    if (las.empty()) return "the cube was not written";
    return run.startOn(las) ? std::string() : std::string("the cube did not open");
}

// A closed sphere of 6 n^2 quads: a cube's faces cut n x n, each corner pushed out onto the sphere.
MeshGeom quadSphere(int n, const glm::dvec3& centre, double radius)
{
    MeshGeom m;
    std::unordered_map<long long, int> index;  // lattice point -> vertex: the six sides share their edges
    auto vertex = [&](int x, int y, int z) {
        const long long key = (static_cast<long long>(x) * (n + 1) + y) * (n + 1) + z;
        if (const auto it = index.find(key); it != index.end()) return it->second;
        const glm::dvec3 p(2.0 * x / n - 1, 2.0 * y / n - 1, 2.0 * z / n - 1);
        m.verts.push_back(centre + radius * glm::normalize(p));
        return index[key] = int(m.verts.size() - 1);
    };
    // Each side: the lattice coordinate held at 0 or n, the other two stepped; wound so the faces look out.
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    auto at = [&](int a, int b) {
                        int c[3];
                        c[axis] = side * n, c[(axis + 1) % 3] = a, c[(axis + 2) % 3] = b;
                        return vertex(c[0], c[1], c[2]);
                    };
                    std::vector<int> f = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
                    if (side == 0) std::swap(f[1], f[3]);
                    m.faces.push_back(f);
                }
    return m;
}

// The object made of `mesh` in the scene, carrying the modifier stack `mods` (none when empty); its id.
std::uint32_t addObject(VrShared& scene, const MeshGeom& mesh, const char* name, const std::string& mods)
{
    std::uint32_t id = 0;
    scene.editDrawing([&](draw::Drawing& d) {
        std::lock_guard faces(scene.facesMutex);
        const std::size_t first = scene.faces.size();
        std::vector<std::uint32_t> lines;
        meshToDrawing(d, scene.faces, mesh, "0", kMeshLineRgba, kMeshFaceColour, &lines);
        id = d.createObject(lines, {}, name, {0, 0, 0});
        for (std::size_t f = first; f < scene.faces.size(); ++f) scene.faces[f].objectId = id;
        if (draw::Object* o = d.findObject(id); o && !mods.empty()) o->setAttr("_mods", mods);
        return id != 0;
    });
    return id;
}

// A project saved before its modifier result was made, opened in the running window: until it has landed, its
// cloud has loaded, the pump has made the result and the program is idle. 0: the shrinkwrap
// project (a cube carrying "shrinkwrap on=1 d=1000000 mode=1", its cloud far from the cube); 1 and 2: a sphere of
// 200,000 faces (20,000 when quick) under a Boolean with a cube through it, or under one Subdivision.
void BM_ModifierProject(benchmark::State& state)
{
    const int kind = int(state.range(0));
    runRows(state, [kind] {
        const int n = quick() ? 58 : 183;  // 6 n^2 faces
        char faces[64];
        std::snprintf(faces, sizeof faces, "%d,%03d faces", 6 * n * n / 1000, 6 * n * n % 1000);
        const std::string job = kind == 0 ? std::string("Shrinkwrap project")
                                          : std::string(kind == 1 ? "Boolean" : "Subdivision") + " rebuild (" + faces + ")";
        const fs::path las = cubeCloud();
        if (las.empty()) return std::string("the cube was not written");
        const fs::path pack = workDir() / ("modifier_" + std::to_string(kind) + (quick() ? "_quick" : "") + ".zelta");
        VrShared scene;
        std::vector<std::string> clouds;
        if (kind == 0) {
            // The cloud stands at 1,000 m; the cube at the origin.
            addObject(scene, quadSphere(1, {0, 0, 0}, 1), "Cube", "shrinkwrap on=1 d=1000000 mode=1");
            clouds.push_back(las.string());
        } else if (kind == 1) {
            const std::uint32_t cube = addObject(scene, quadSphere(1, {0.6, 0.6, 0.6}, 0.8), "Cutter", "");
            addObject(scene, quadSphere(n, {0, 0, 0}, 1), "Sphere", "boolean on=1 op=1 obj=" + std::to_string(cube));
        } else {
            addObject(scene, quadSphere(n, {0, 0, 0}, 1), "Sphere", "subsurf on=1 n=1");
        }
        if (const std::string e = test::writeProjectPack(pack, scene, clouds); !e.empty()) return "the project was not written: " + e;
        Run run;
        if (!run.start({})) return std::string("the program did not start");
        if (!run.openProject(pack) || (kind == 0 && !run.textSinceMark("[cloud] " + las.string() + ": Loaded")))
            return std::string("the project did not land");
        // The result stands beside its hidden source: the drawing holds more faces than the sources once it is made.
        const double sources = kind == 0 ? 6 : kind == 1 ? 6 + 6.0 * n * n : 6.0 * n * n;
        double drawn = -1;
        while (!test::pastTestDeadline() && (drawn < 0 || drawn == sources)) {
            drawn = test::callAssistantTool("zelta_state", "{}").get("drawing").get("faces").number(-1);
            test::settleFrames(run.ui.pipe, 2);
        }
        if (drawn == sources || !run.idle()) return std::string("the result was not made");
        // The result is written into a copy of the drawing on the worker and the copy put in with its faces in one
        // frame, as the program logged it with the longest gap of the frames up to then; the view rebuilds its
        // picture in the frames after.
        std::smatch m;
        const bool logged = run.loggedSinceMark(
            R"(\[modifiers\] results rebuilt over .* longest frame gap ([0-9]+) ms; the longest writing took ([0-9]+) ms, its publication ([0-9]+) ms)", m);
        const std::string view = run.viewFramesWhileBuilt();
        run.row(job, logged ? "the landing's own frames at most " + m[1].str() + " ms (the put-in " + m[3].str() +
                                  " ms, the writing " + m[2].str() + " ms on the worker)" +
                                  (view.empty() ? "" : ", " + view)
                            : std::string());
        // The frames once the result is in and the program idle: what a frame that changes nothing costs over it.
        run.mark();
        test::settleFrames(run.ui.pipe, 40);
        const std::string gaps = run.ui.ask(R"({"cmd":"frame_gaps"})");
        std::fprintf(stderr, "[bench] the frames after it: %.0f over %.2f s, the longest %.0f ms\n",
                     replyNumber(gaps, "frames"), replyNumber(gaps, "seconds"), replyNumber(gaps, "longest_ms"));
        return std::string();
    });
}
BENCHMARK(BM_ModifierProject)->Arg(0)->Arg(1)->Arg(2)->Iterations(1);

// View VR's Start VIRTUAL VR on a cube of 10 M points (1 M when quick), until its session runs and 60 frames later.
void BM_VirtualVr(benchmark::State& state)
{
    runRows(state, [] {
        Run run;
        if (const std::string e = startOnCube(run); !e.empty()) return e;
        const std::string button = "Start VIRTUAL VR (no headset)";
        if (!run.ui.showFromMenu("View", "View VR", button)) return std::string("the View VR panel did not open");
        run.mark();
        if (!run.ui.click(button)) return std::string("Start VIRTUAL VR was not pressed");
        bool running = false;
        while (!running && !test::pastTestDeadline())
            running = test::callAssistantTool("zelta_state", "{}").get("vr_session").boolValue;
        if (!running) return std::string("the VR session did not start");
        test::settleFrames(run.ui.pipe, 60);
        run.row("Start VIRTUAL VR");
        return std::string();
    });
}
BENCHMARK(BM_VirtualVr)->Iterations(1);

// The View 3D panel's orthophoto PNG export of the same cube at the panel's defaults, until its world file is
// written; then its BigTIFF export, the same way.
void BM_Orthophoto(benchmark::State& state)
{
    runRows(state, [] {
        Run run;
        if (const std::string e = startOnCube(run); !e.empty()) return e;
        const fs::path png = run.settings / "ortho.png";
        // Marked before the card opens: the wall time holds the file dialog's typing too.
        run.mark();
        if (!test::exportOrthophotoPng(run.ui.pipe, png) || !run.idle()) return std::string("the orthophoto was not exported");
        run.row("Orthophoto export");
        const fs::path tif = run.settings / "ortho.tif";
        run.mark();
        if (!test::exportOrthophotoBigTiff(run.ui.pipe, tif) || !run.idle())
            return std::string("the BigTIFF orthophoto was not exported");
        run.row("Orthophoto BigTIFF export");
        return std::string();
    });
}
BENCHMARK(BM_Orthophoto)->Iterations(1);

}  // namespace
