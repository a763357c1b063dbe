// Autosaves and Export mesh taken 0 to 10 s after a project with modifier stacks opened, frame by frame as the
// program runs them: how many wrote less than the drawing holds (points, entities and faces of the autosave;
// vertex and face lines of the OBJ), and whether the drawing itself settled whole. Target: none short.
#include "app/app.h"
#include "app/exchange/mesh_exchange.h"
#include "app/objects/modifiers.h"
#include "app/project/flow.h"
#include "app/vr/bridge.h"
#include "cloud/scans/work_folders.h"
#include "model/mesh_geom.h"
#include "model/modifier.h"
#include "model/primitives.h"
#include "platform/child_process.h"
#include "platform/paths.h"
#include "project/pack_save.h"
#include "project/project_document.h"
#include "scene/vr_shared.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/headless_imgui.h"

namespace {

namespace fs = std::filesystem;
using zelt::App;

// The defaulted comparison covers all three numbers, so a difference in any one of them, in either
// direction, makes two counts unequal.
struct Counts {
    std::size_t points = 0, entities = 0, faces = 0;
    bool operator==(const Counts&) const = default;
};

// Both locks are held together, the state's first, so the three sizes belong to one moment of the
// scene.
Counts countsOf(zelt::VrShared& scene)
{
    std::lock_guard state(scene.stateMutex);
    std::lock_guard faces(scene.facesMutex);
    return {scene.drawing.points.size(), scene.drawing.entities.size(), scene.faces.size()};
}

// Loads the file into a scene of its own, apart from the running App's. A load that fails returns
// zeros, which cannot match a drawing that holds something, so an unreadable autosave counts as
// short.
Counts countsInFile(const fs::path& path)
{
    zelt::VrShared scene;
    std::vector<std::string> clouds;
    zelt::ProjectLoadRequest request;
    request.cloudPaths = &clouds;
    std::string error;
    if (!zelt::loadProjectJson(path.string(), scene, request, error)) return {};
    return countsOf(scene);
}

// Returns the vertex lines and then the face lines. A file that cannot be opened gives 0 and 0.
std::pair<std::size_t, std::size_t> objLines(const fs::path& path)
{
    std::ifstream in(path);
    std::size_t vertices = 0, faces = 0;
    for (std::string line; std::getline(in, line);) {
        // With position 0, rfind tests only the start of the line. The space after the letter
        // matters: "vn 0 0 1" is not counted as a vertex.
        vertices += line.rfind("v ", 0) == 0;
        faces += line.rfind("f ", 0) == 0;
    }
    return {vertices, faces};
}

double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Returns the new object's id, or 0 when it was not created, in which case the edit's callback
// returns false as well.
std::uint32_t addObject(App& app, const zelt::MeshGeom& mesh, const char* name)
{
    std::uint32_t id = 0;
    app.shared.editDrawing([&](zelt::draw::Drawing& d) {
        std::lock_guard faces(app.shared.facesMutex);
        // The object's id exists only after createObject, while the mesh's faces are added before
        // it. The old size marks where the new faces begin, so the loop below tags those and
        // leaves other objects' faces alone.
        const std::size_t first = app.shared.faces.size();
        std::vector<std::uint32_t> lines;
        zelt::meshToDrawing(d, app.shared.faces, mesh, "0", zelt::kMeshLineRgba, zelt::kMeshFaceColour, &lines);
        id = d.createObject(lines, {}, name, {0, 0, 0});
        for (std::size_t f = first; f < app.shared.faces.size(); ++f) app.shared.faces[f].objectId = id;
        return id != 0;
    });
    return id;
}

// A unit cube from x0 to x0 + 1. The bits of i choose the corner, bit 0 for x, bit 1 for y, bit 2
// for z: with x0 = 10, i = 5 gives (11, 0, 1).
zelt::MeshGeom cube(double x0)
{
    zelt::MeshGeom m;
    for (int i = 0; i < 8; ++i) m.verts.push_back({x0 + (i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
    // Each side lists its corners counter-clockwise seen from outside, so the normals point
    // outwards; keep that order when changing a side.
    m.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    return m;
}

struct Session {
    ImGuiContext* ctx = zelt::test::createHeadlessImGui();
    std::unique_ptr<App> app = std::make_unique<App>();
    // The modifiers run on real time, the same clock that frames() waits by.
    Session() { app->modifiers.clock = seconds; }
    ~Session()
    {
        // The App has to go while its ImGui context still exists. Left to the member's own
        // destructor, it would be destroyed after this body, with the context already gone.
        app.reset();
        ImGui::DestroyContext(ctx);
    }
    // One frame in the program's order: the saved state once settled, the faces and the results pump, the
    // project machinery.
    void frame()
    {
        app->project.noteSavedStateWhenSettled();
        app->vr.absorbVrChanges();
        ImGui::SetCurrentContext(ctx);
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        app->project.jobProgress.clear();
        app->project.projectMachinery();
        ImGui::Render();
        // The sleep paces the loop at roughly the frame time told to ImGui and leaves background
        // work real time to advance.
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    void frames(double forSeconds)
    {
        // The time is checked before each frame, so 0 seconds runs no frame at all, and the last
        // frame may end a little past the limit.
        for (const double end = seconds() + forSeconds; seconds() < end;) frame();
    }
};

void BM_WritesAfterAnOpen(benchmark::State& state)
{
    const fs::path dir = fs::temp_directory_path() / ("zelta_opened_writes_" + std::to_string(zelt::platform::currentProcessId()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Settings and work folders are pointed into the temporary folder before the first App is
    // made, and put back at the end.
    zelt::platform::overrideSettingsDir(dir / "settings");
    zelt::workFolderHooks().dataDir = dir / "ZELTA";
    const fs::path project = dir / "site.zelta";
    Counts drawn;
    std::pair<std::size_t, std::size_t> drawnObj;
    {
        // A sphere of 32,768 faces and three cubes whose stacks make results over their hidden sources.
        Session made;
        App& app = *made.app;
        zelt::Layer zero;
        std::strcpy(zero.name, "0");
        {
            std::lock_guard lock(app.shared.layersMutex);
            app.shared.layers = {zero};
        }
        zelt::PrimitiveSpec sphere;
        sphere.kind = 3;
        // 256 segments times 128 rings give the 32,768 faces.
        sphere.segments = 256;
        sphere.rings = 128;
        zelt::PrimitivePlacement at;
        at.location[0] = 20;
        addObject(app, zelt::makePrimitive(sphere, at), "Sphere");
        const std::pair<double, const char*> stacks[] = {{1, "mirror"}, {5, "array n=3"}, {10, "mirror;subsurf n=2"}};
        for (const auto& [x, text] : stacks) {
            const std::vector<zelt::Modifier> stack = zelt::parseModifierStack(text);
            app.modifiers.setObjectModifierStack(addObject(app, cube(x), text), stack, zelt::modifierStackText(stack),
                                                "Modifier settings");
        }
        // The stacks' results are made while frames run, so the reference counts are taken only
        // after these.
        made.frames(0.5);
        drawn = countsOf(app.shared);
        std::string message;
        app.exchange.exportMeshes((dir / "drawn.obj").string(), false, message);
        drawnObj = objLines(dir / "drawn.obj");
        zelt::ProjectSaveInputs in;
        in.projectPath = project.string();
        zelt::PackSaveRequest request;
        request.path = project.string();
        zelt::saveProjectJson(request.document, app.shared, in);
        zelt::PackSaveResult result;
        zelt::PackSaveProgress progress;
        // The worker is called directly on this thread, so the project file is finished before the
        // trials open it.
        if (!zelt::packSaveWorker(request, result, progress)) {
            state.SkipWithError(("the project was not written: " + result.error).c_str());
            return;
        }
    }

    int shortAutosaves = 0, shortExports = 0, shortDrawings = 0, autosaves = 0, exports = 0;
    for (auto _ : state) {
        Session session;
        App& app = *session.app;
        for (int trial = 0; trial < 40; ++trial) {
            const bool autosave = trial % 2 == 0;
            // The integer division gives an autosave and the export after it the same delay:
            // trials 6 and 7 both wait 1.5 s.
            const double delay = 0.5 * double(trial / 2);  // 0, 0.5, .. 9.5 s after the landing
            app.project.startProjectLoad(project.string(), true, false, false);
            while (app.project.projectOpening) session.frame();
            session.frames(delay);
            if (autosave) {
                app.project.noteSavedStateWhenSettled();
                app.project.startAutosave();
                if (!app.project.packSave) {
                    std::printf("autosave %d did not start: %s\n", trial / 2, app.project.autosaveMessage.c_str());
                    ++shortAutosaves;
                    continue;
                }
                // The path is copied now because the loop below runs until packSave is empty, and
                // the request goes with it.
                const fs::path written = app.project.packSave->request.path;
                while (app.project.packSave) session.frame();
                ++autosaves;
                const Counts c = countsInFile(written);
                if (!(c == drawn)) {
                    ++shortAutosaves;
                    std::printf("autosave at %.1f s: %zu points, %zu entities, %zu faces against %zu, %zu, %zu\n", delay,
                                c.points, c.entities, c.faces, drawn.points, drawn.entities, drawn.faces);
                }
            } else {
                std::string message;
                const bool ok = app.exchange.exportMeshes((dir / "opened.obj").string(), false, message);
                ++exports;
                const auto lines = objLines(dir / "opened.obj");
                // An export that reports failure counts as short whatever its file holds.
                if (!ok || lines != drawnObj) {
                    ++shortExports;
                    std::printf("export at %.1f s: %zu vertices, %zu faces against %zu, %zu (%s)\n", delay, lines.first,
                                lines.second, drawnObj.first, drawnObj.second, message.c_str());
                }
            }
            // More frames before the last comparison tell a write taken too early from a drawing
            // that never became whole.
            session.frames(0.3);
            if (!(countsOf(app.shared) == drawn)) ++shortDrawings;
        }
    }
    std::printf("short: %d of %d autosaves, %d of %d exports; drawings short once settled: %d of %d\n", shortAutosaves,
                autosaves, shortExports, exports, shortDrawings, autosaves + exports);
    state.counters["short_autosaves"] = shortAutosaves;
    state.counters["short_exports"] = shortExports;
    state.counters["short_drawings"] = shortDrawings;
    zelt::workFolderHooks() = zelt::WorkFolderHooks{};
    zelt::platform::overrideSettingsDir({});
    fs::remove_all(dir);
}
// One iteration holds all 40 trials; with every autosave started, the delays alone take 190 s and
// the settling another 12 s.
BENCHMARK(BM_WritesAfterAnOpen)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
