// What an autosave and an Export mesh write in the first frame after a project opened, before the faces have
// found their points and before the modifier results have been looked at: the drawing whole, as it stands once
// the results have settled.
#include "app/app.h"
#include "app/exchange/mesh_exchange.h"
#include "app/objects/modifiers.h"
#include "app/project/flow.h"
#include "app/vr/bridge.h"
#include "cloud/scans/work_folders.h"
#include "project/project_document.h"
#include "scene/vr_shared.h"

#include "app/objects/modifier_fixture.h"
#include "app/project/machinery_frames.h"
#include "app/project_pack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct DrawingCounts {
    std::size_t points = 0, entities = 0, faces = 0;
    bool operator==(const DrawingCounts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DrawingCounts& c)
{
    return out << c.points << " points, " << c.entities << " entities, " << c.faces << " faces";
}

DrawingCounts countsOf(VrShared& scene)
{
    std::lock_guard state(scene.stateMutex);
    std::lock_guard faces(scene.facesMutex);
    return {scene.drawing.points.size(), scene.drawing.entities.size(), scene.faces.size()};
}

// The drawing a project file holds, read as the program reads it.
DrawingCounts countsInFile(const fs::path& path)
{
    VrShared scene;
    std::vector<std::string> clouds;
    ProjectLoadRequest request;
    request.cloudPaths = &clouds;
    std::string error;
    EXPECT_TRUE(loadProjectJson(path.string(), scene, request, error)) << error;
    return countsOf(scene);
}

// The vertex and face lines of a written OBJ.
std::pair<std::size_t, std::size_t> objLines(const fs::path& path)
{
    std::ifstream in(path);
    std::size_t vertices = 0, faces = 0;
    for (std::string line; std::getline(in, line);) {
        vertices += line.rfind("v ", 0) == 0;
        faces += line.rfind("f ", 0) == 0;
    }
    return {vertices, faces};
}

struct OpenedWrites : test::ModifierFixture {
    test::MachineryFrames frames;
    void SetUp() override
    {
        test::ModifierFixture::SetUp();
        workFolderHooks().dataDir = dir.path() / "ZELTA";
    }
    void TearDown() override
    {
        test::ModifierFixture::TearDown();
        workFolderHooks() = WorkFolderHooks{};
    }
    // The frames a user's open runs until the project has landed; the frame's own passes (faces, results)
    // wait, as when the read ends between them and the landing.
    void openAndLand(const fs::path& path)
    {
        app->project.startProjectLoad(path.string(), true, false, false);
        for (int i = 0; i < 1000 && app->project.projectOpening; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            frames.turn(*app);
        }
        ASSERT_FALSE(app->project.projectOpening) << "the project landed";
    }
    // Whole frames: the faces follow their points, the results pump runs, the machinery turns.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            clock += 1.0;
            app->vr.absorbVrChanges();
            frames.turn(*app);
            app->modifiers.waitForRebuild(30.0);  // a result's worker has made it by the next frame
        }
    }
};

// Results made by a mirror and an array keep points on the very spots of their hidden sources' points.
TEST_F(OpenedWrites, AnAutosaveAndAnExportRightAfterAnOpenHoldTheWholeDrawing)
{
    addObject(cube(-4), "Plain");
    const std::uint32_t mirrored = addObject(cube(1), "Mirrored");
    const std::uint32_t arrayed = addObject(cube(5), "Arrayed");
    setStack(mirrored, "mirror");
    setStack(arrayed, "array n=3");
    settle();
    ASSERT_NE(resultOf(mirrored), 0u);
    ASSERT_NE(resultOf(arrayed), 0u);
    const DrawingCounts drawn = countsOf(app->shared);
    std::string message;
    ASSERT_TRUE(app->exchange.exportMeshes((dir.path() / "drawn.obj").string(), false, message)) << message;
    const fs::path project = dir.path() / "site.zelta";
    ASSERT_EQ(test::writeProjectPack(project, app->shared), "");

    app = std::make_unique<App>();
    app->modifiers.clock = [this] { return clock; };
    openAndLand(project);
    // The next frame's first step lets the autosave go; it and the export start before the pump's first pass.
    app->project.noteSavedStateWhenSettled();
    app->project.startAutosave();
    ASSERT_TRUE(app->project.packSave) << app->project.autosaveMessage;
    const fs::path autosave = app->project.packSave->request.path;
    const bool exported = app->exchange.exportMeshes((dir.path() / "opened.obj").string(), false, message);
    frames.untilSaveLands(*app);
    ASSERT_FALSE(app->project.packSave) << "the autosave landed";
    settle();

    const DrawingCounts settled = countsOf(app->shared);
    EXPECT_EQ(settled, drawn) << "opening took nothing from the drawing";
    EXPECT_EQ(countsInFile(autosave), settled);
    ASSERT_TRUE(exported) << message;
    ASSERT_TRUE(app->exchange.exportMeshes((dir.path() / "settled.obj").string(), false, message)) << message;
    EXPECT_EQ(objLines(dir.path() / "opened.obj"), objLines(dir.path() / "settled.obj"));
    EXPECT_EQ(objLines(dir.path() / "settled.obj"), objLines(dir.path() / "drawn.obj"));
}

}  // namespace
}  // namespace zelt
