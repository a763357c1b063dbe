// The open flow's sorting of the picked list: a project opens on its own, several clouds queue (the kinds that
// may need converting are prepared first), a drawing waits for its question, unknown kinds are counted; names
// and extensions compare in lower case.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/project/flow.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/project/machinery_frames.h"
#include "app/project/save_first.h"
#include "support/dxf_import_landing.h"
#include "support/test_paths.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <fstream>

namespace zelt {
namespace {

// One picked list and everything sorting it must produce. An empty string or list means that
// nothing of that sort may happen, and this is checked too.
struct SortCase {
    const char* what;
    std::vector<std::string> names;  // created in a temporary folder, picked in this order
    bool join;
    std::string status;
    std::vector<std::string> queued;  // file names queued to open one after another
    std::string openedProject, joinedProject;
    std::vector<std::string> prepared;  // file names handed to the folder-open job first
};

TEST(OpenFlow, ThePickedListIsSortedByKind)
{
    // The counts in the status lines follow from the picks: four files with one project leave "the
    // other 3", and "Opening 2 clouds" adds up both ways in, as with scan.rcp, which queues, and
    // room.pts, which is prepared first.
    const std::vector<SortCase> cases = {
        {"a project opens alone and the rest is left", {"site.zelta", "a.las", "b.laz", "plan.dxf"}, false,
         "Opening site.zelta -- the other 3 left as they are: a project brings its own clouds", {}, "site.zelta", "", {}},
        {"two projects: the first opens, the second is another", {"one.zelta", "two.json"}, false,
         "Opening one.zelta -- the other 1 left as they are: a project brings its own clouds", {}, "one.zelta", "", {}},
        {"join ticked brings the project in", {"other.ZELTA"}, true, "Joining other.ZELTA to the open project", {}, "",
         "other.ZELTA", {}},
        {"LAS and E57 are prepared first, in capitals too", {"a.LAS", "b.e57"}, false, "Opening 2 clouds", {}, "",
         "", {"a.LAS", "b.e57"}},
        {"a converted kind is prepared, a ReCap project queues", {"scan.rcp", "room.pts"}, false, "Opening 2 clouds",
         {"scan.rcp"}, "", "", {"room.pts"}},
        {"a metadata.json in capitals is an octree", {"METADATA.JSON", "c.ply"}, false, "Opening 2 clouds",
         {"METADATA.JSON"}, "", "", {"c.ply"}},
        {"no extension and unknown extensions are counted", {"README", "photo.jpg"}, false,
         "2 file(s) of a kind ZELTA cannot open were left", {}, "", "", {}},
    };
    // Folder and App are new for every case, so no queue or pending path carries over from the
    // case before.
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        std::vector<std::string> paths;
        for (const std::string& name : c.names) {
            // One byte of content is enough for every kind, as the sorting goes by the file's
            // name. The unnamed stream closes at the end of the statement, so the file is complete
            // before it is picked.
            std::ofstream(dir / name) << "x";
            paths.push_back((dir / name).string());
        }
        App app;
        // Needed for the cloud cases: in an untitled project the picked clouds would wait for the
        // project to be saved instead of being sorted.
        ASSERT_TRUE(test::intoSavedProject(app, dir.path()));
        app.cloudList.openJoin = c.join;
        app.cloudList.setPickedFiles(paths);
        app.cloudList.openLoadPicked();
        EXPECT_EQ(app.shared.statusText(), c.status);
        std::vector<std::string> queued;
        // The queue holds full paths; the table has bare names because the temporary folder
        // differs on each run.
        for (const std::string& q : app.cloudList.queuedOpens) queued.push_back(std::filesystem::path(q).filename().string());
        EXPECT_EQ(queued, c.queued);
        std::vector<std::string> prepared;
        for (const std::string& p : app.cloudList.folderOpenJob.paths) prepared.push_back(std::filesystem::path(p).filename().string());
        EXPECT_EQ(prepared, c.prepared);
        // No machinery turn runs in this test, so a requested open or join is still pending here
        // and can be compared, full path included.
        EXPECT_EQ(app.project.pendingOpenPath, c.openedProject.empty() ? "" : (dir / c.openedProject).string());
        EXPECT_EQ(app.project.pendingJoinPath, c.joinedProject.empty() ? "" : (dir / c.joinedProject).string());
        EXPECT_TRUE(app.cloudList.openPicked.empty()) << "the list is emptied once sorted";
    }
}

TEST(OpenFlow, PickedEntriesCarryNameKindAndSize)
{
    test::TempDir dir;
    // 1024 * 1024 bytes must show as exactly 1.0, so a megabyte here is 1,048,576 bytes and not a
    // million.
    std::ofstream(dir / "a.las") << std::string(1024 * 1024, 'x');
    App app;
    // The second file is never created. It still gets its entry, with -1 as its size, so an
    // unreadable file differs from an empty one.
    app.cloudList.setPickedFiles({(dir / "a.las").string(), (dir / "gone.e57").string()});
    ASSERT_EQ(app.cloudList.openPicked.size(), 2u);
    EXPECT_EQ(app.cloudList.openPicked[0].name, "a.las");
    EXPECT_EQ(app.cloudList.openPicked[0].kind, "point cloud (LAS)");
    EXPECT_DOUBLE_EQ(app.cloudList.openPicked[0].sizeMb, 1.0);
    EXPECT_EQ(app.cloudList.openPicked[1].sizeMb, -1.0) << "a size that cannot be read";
}

TEST(OpenFlow, ADrawingThatCannotBeReadIsReportedAndNothingWaits)
{
    test::TempDir dir;
    std::ofstream(dir / "broken.dxf") << "not a drawing";
    std::ofstream(dir / "other.dxf") << "0\nEOF\n";
    App app;
    app.cloudList.setPickedFiles({(dir / "broken.dxf").string(), (dir / "other.dxf").string()});
    app.cloudList.openLoadPicked();
    ASSERT_TRUE(app.project.dxfReadRunning()) << "the drawing is read on a worker, as Import DXF reads it";
    // The outcome is known only once the worker's read has landed; until then the status line has
    // nothing to say about the drawing.
    test::landDxfRead(app);
    const std::string status = app.shared.statusText();
    // `rfind` with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(status.rfind("DXF: ", 0), 0u) << status;
    // The note about the second drawing has to survive in the same status line even though reading
    // the first one failed.
    EXPECT_NE(status.find("; only the first drawing was imported"), std::string::npos) << status;
    EXPECT_TRUE(app.project.dxfImportPath.empty());
}

TEST(OpenFlow, AnUnsavedProjectKeepsThePickedListWhileItAsks)
{
    test::TempDir dir;
    std::ofstream(dir / "next.zelta") << "x";
    App app;
    // One more than the current hash can never equal it, so the project counts as changed without
    // anything being drawn.
    app.project.savedStateHash = app.project.projectStateHash() + 1;  // something is unsaved
    ASSERT_TRUE(app.project.hasUnsavedChanges());
    app.cloudList.setPickedFiles({(dir / "next.zelta").string()});
    app.cloudList.openLoadPicked();
    EXPECT_TRUE(app.project.pendingOpenPath.empty());
    EXPECT_TRUE(app.project.saveBeforeOpenRequested);
    // The pick is kept, since the question may be answered with a save and the list is then still
    // needed; sorting it now would have emptied it.
    EXPECT_EQ(app.cloudList.openPicked.size(), 1u);
}

// Clouds picked into an untitled project wait for "Save the project first": saved (Enter), the project is a pack
// and the picked list opens; cancelled (Esc), nothing opens and the status line says why.
TEST(OpenFlow, CloudsPickedIntoAnUntitledProjectOpenOnceItIsSaved)
{
    // The key that answers the question, whether the clouds then open, and how the status line
    // must begin.
    struct Case {
        int key;
        bool opens;
        std::string status;
    } cases[] = {
        {GLFW_KEY_ENTER, true, "Opening 2 clouds"},
        {GLFW_KEY_ESCAPE, false, "Not opened: a point cloud opens into a saved project."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        test::TempDir dir;
        std::ofstream(dir / "scan.rcp") << "x";
        std::ofstream(dir / "room.pts") << "x";
        test::MachineryFrames frames;
        App app;
        // The picker answers at once with a name that has no extension; the check for a pack below
        // therefore also covers a bare name typed by the user.
        app.project.pickSaveAsPath = [&](const std::string&, const std::string&, ProjectFlow::PickedPath done) {
            done((dir / "site").string());
        };
        app.cloudList.setPickedFiles({(dir / "scan.rcp").string(), (dir / "room.pts").string()});
        app.cloudList.openLoadPicked();
        EXPECT_TRUE(app.project.saveFirstModal);
        EXPECT_TRUE(app.cloudList.queuedOpens.empty() && app.cloudList.folderOpenJob.paths.empty()) << "nothing opens yet";
        EXPECT_EQ(app.cloudList.openPicked.size(), 2u) << "the picked list waits";

        // Needs a turn of its own: the question must be on screen before the key goes down, or the
        // press would pass without anything to answer.
        frames.turn(app);  // the question opens
        ImGuiIO& io = ImGui::GetIO();
        // ImGui finds Enter and Escape through this map, which gives their index in `KeysDown`. No
        // window backend fills it in a headless UI, so without it the press would go unnoticed.
        io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
        io.KeysDown[c.key] = true;
        frames.turn(app);
        // Held for exactly one frame, which makes one press; left down, it could also answer a
        // window that opens later.
        io.KeysDown[c.key] = false;
        // Gives the answer time to become a running save. The wait below returns at once when no
        // save is running, so without these turns it could end before the save began.
        for (int i = 0; i < 3; ++i) frames.turn(app);
        frames.untilSaveLands(app);
        // One more turn after the landing, so that the waiting list can be opened into the project
        // that is now saved.
        frames.turn(app);
        EXPECT_EQ(app.project.projectIsPack(), c.opens);
        // After Enter the two clouds part ways, scan.rcp into the queue and room.pts to the
        // folder-open job, one each; after Escape both stay empty.
        EXPECT_EQ(app.cloudList.queuedOpens.size(), c.opens ? 1u : 0u);
        EXPECT_EQ(app.cloudList.folderOpenJob.paths.size(), c.opens ? 1u : 0u);
        EXPECT_EQ(app.shared.statusText().rfind(c.status, 0), 0u) << app.shared.statusText();
    }
}

}  // namespace
}  // namespace zelt
