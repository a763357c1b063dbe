// The Import mesh window in a headless UI frame: the up axis live only for OBJ and STL, the units change the
// facts, the first read's placement and join defaults per file, the face limit held to its range, and a failed
// import that keeps the window open.
#include <gtest/gtest.h>
#include "app/exchange/mesh_exchange.h"
#include "app/panels/floating/tool_windows.h"

#include "app/exchange/exchange_fixture.h"
#include "app/document/document.h"
#include "model/mesh_exchange.h"
#include "support/imgui_items.h"

#include <imgui_internal.h>
#include "support/test_files.h"

namespace zelt {
namespace {

struct ImportWindowTest : test::ExchangeFixture {
    std::string at(const std::string& name) { return (dir.path() / name).string(); }
    // A triangle 1 m wide at x0, written as the file's kind.
    std::string triangleFile(const std::string& name, double x0 = 0, bool origin = false)
    {
        ExportMesh m;
        m.name = "tri";
        m.vertices = {x0, 0, 0, x0 + 1, 0, 0, x0, 1, 0};
        m.triangles = {0, 1, 2};
        m.faces = {{0, 1, 2}};
        std::string error;
        EXPECT_TRUE(writeMeshFile(at(name), {m}, {origin, false, {0, 0, 0}, {}}, nullptr, &error)) << error;
        return at(name);
    }
    void open(const std::string& path)
    {
        app->exchange.importMeshPick();
        ASSERT_TRUE(answerDialog(path));
    }
    void draw() { app->exchange.drawMeshImport(); }
    // Two frames: the window's first frame sizes it, the second lays its items where they are clicked.
    void show(test::ImGuiItems& items)
    {
        items.frame([this] { draw(); });
        items.frame([this] { draw(); });
    }
    // A press and release of the button, the pointer resting on it first.
    void press(test::ImGuiItems& items, const std::string& label)
    {
        const ImVec2 at = items.centre(label);
        for (bool down : {false, true, false, false}) items.frame([this] { draw(); }, at, down);
    }
    void cancel(test::ImGuiItems& items)
    {
        show(items);
        press(items, "Cancel");
    }
    // A click on the combo (found by its id in the window) opens its list.
    bool comboOpens(test::ImGuiItems& items, const char* label)
    {
        ImGuiWindow* window = ImGui::FindWindowByName("Import mesh##5it");
        if (!window) return false;
        const ImVec2 at = items.rectOf(window->GetID(label)).GetCenter();
        items.clickAt(at, [this] { draw(); });
        const bool opened = ImGui::GetCurrentContext()->OpenPopupStack.Size > 0;
        ImGui::GetCurrentContext()->OpenPopupStack.resize(0);
        items.frame([this] { draw(); });
        return opened;
    }
};

TEST_F(ImportWindowTest, UpAxisIsLiveForObjAndStlOnly)
{
    const std::string files[] = {triangleFile("tri.obj"), triangleFile("tri.stl"), triangleFile("tri.glb")};
    const bool live[] = {true, true, false};
    test::ImGuiItems items(ui);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[i]);
        open(files[i]);
        show(items);
        EXPECT_EQ(comboOpens(items, "Up axis"), live[i]);
        EXPECT_TRUE(comboOpens(items, "Units in the file"));
        cancel(items);
        ASSERT_FALSE(app->exchange.meshImportOpen);
    }
}

TEST_F(ImportWindowTest, FactsUnitsDefaultsAndTheLimit)
{
    test::ImGuiItems items(ui);
    open(triangleFile("tri.obj"));
    show(items);
    EXPECT_NE(app->exchange.meshImportFacts.find("Size 1.000 x 1.000 x 0.000 m"), std::string::npos)
        << app->exchange.meshImportFacts;
    EXPECT_EQ(app->exchange.meshImportPlacement, 2) << "no cursor: the middle of the view";
    EXPECT_FALSE(app->exchange.meshImportJoinFlat) << "OBJ keeps its faces";
    app->exchange.meshImportPlacement = 1;
    app->exchange.meshImportUnits = 1;
    app->exchange.meshImportReread = true;
    show(items);
    EXPECT_NE(app->exchange.meshImportFacts.find("Size 0.001 x 0.001 x 0.000 m"), std::string::npos)
        << app->exchange.meshImportFacts;
    EXPECT_EQ(app->exchange.meshImportPlacement, 1) << "the user's choices stay while the window is open";

    for (auto [typed, held] : {std::pair{50, 100}, std::pair{3000000, 2000000}}) {
        app->exchange.meshImportMaxFaces = typed;
        items.frame([this] { draw(); });
        EXPECT_EQ(app->exchange.meshImportMaxFaces, held);
    }
    cancel(items);
    EXPECT_TRUE(app->exchange.meshImportFirstRead) << "closing arms fresh defaults";

    // A far file, and a file with a recorded origin, open with "Where the file says"; STL and GLB join their
    // triangles; with a placed cursor a near file opens at the cursor.
    app->exchange.meshImportUnits = 0;
    open(triangleFile("far.stl", 300000));
    show(items);
    EXPECT_EQ(app->exchange.meshImportPlacement, 0);
    EXPECT_TRUE(app->exchange.meshImportJoinFlat);
    cancel(items);
    open(triangleFile("origin.glb", 5, true));
    show(items);
    EXPECT_EQ(app->exchange.meshImportPlacement, 0);
    EXPECT_TRUE(app->exchange.meshImportJoinFlat);
    EXPECT_NE(app->exchange.meshImportFacts.find("The file records where it belongs"), std::string::npos);
    cancel(items);
    app->document.cursorPlaced = true;
    open(triangleFile("near.obj"));
    show(items);
    EXPECT_EQ(app->exchange.meshImportPlacement, 1);
}

TEST_F(ImportWindowTest, AFailedReadDisablesImportAndAFailedImportKeepsTheWindow)
{
    test::writeFile(at("bad.obj"), "v 1 2\n");
    test::ImGuiItems items(ui);
    open(at("bad.obj"));
    show(items);
    EXPECT_FALSE(app->exchange.meshImportError.empty());
    press(items, "Import");
    EXPECT_TRUE(app->exchange.meshImportOpen);

    // Readable at the facts read, gone when Import is pressed.
    const std::string path = triangleFile("going.obj");
    open(path);
    show(items);
    ASSERT_TRUE(app->exchange.meshImportError.empty()) << app->exchange.meshImportError;
    std::filesystem::remove(path);
    const test::ExchangeFixture::Counts start = counts();
    press(items, "Import");
    EXPECT_TRUE(app->exchange.meshImportOpen);
    EXPECT_EQ(status().rfind("Import mesh: ", 0), 0u) << status();
    EXPECT_EQ(counts(), start);
    // Cancel closes it.
    press(items, "Cancel");
    EXPECT_FALSE(app->exchange.meshImportOpen);
}

}  // namespace
}  // namespace zelt
