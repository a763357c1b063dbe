// The Import mesh and Export mesh windows in the running program: a box brought in from an OBJ file through
// File > Import mesh, written out as a GLB through File > Export mesh (the file dialogs answered as a user
// would) that the glTF validator passes with no errors, and that GLB imported again as one object.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "core/json_value.h"
#include "model/exchange_tools.h"
#include "model/mesh_exchange.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace zelt {
namespace {

using test::Rect;

TEST(MeshWindowsGui, ABoxGoesOutAsGlbAndComesBackAsOneObject)
{
    ZELT_REQUIRE_DISPLAY();
    // Declared before the app, so it is destroyed after it: the folder the program was started
    // with outlasts the process object.
    test::TempDir dir;
    ExportMesh box;
    box.name = "Box";
    box.layer = "Walls";
    box.vertices = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 0, 0, 2, 2, 0, 2, 2, 2, 2, 0, 2, 2};
    box.faces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    // A quad a, b, c, d is cut into the triangles a, b, c and a, c, d, which keeps its winding:
    // {0, 3, 2, 1} becomes 0, 3, 2 and 0, 2, 1. The six quads make the 12 triangles that the
    // export's status has to name further down.
    for (const auto& f : box.faces)
        box.triangles.insert(box.triangles.end(), {std::uint32_t(f[0]), std::uint32_t(f[1]), std::uint32_t(f[2]),
                                                   std::uint32_t(f[0]), std::uint32_t(f[2]), std::uint32_t(f[3])});
    std::string error;
    const std::string obj = (dir / "box.obj").string(), glb = (dir / "box.glb").string();
    ASSERT_TRUE(writeMeshFile(obj, {box}, {false, true, {0, 0, 0}, {}}, nullptr, &error)) << error;

    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    test::Ui ui;
    ASSERT_TRUE(ui.connect());

    ASSERT_TRUE(ui.chooseMenu("File", "Import mesh (OBJ / glTF / STL)...")) << ui.last;
    ASSERT_TRUE(test::answerFileDialog(ui.pipe, obj, "Open##fd_ok")) << ui.last;
    Rect join;
    ASSERT_TRUE(ui.waitFor("Join flat neighbouring triangles into faces", &join)) << ui.last;
    EXPECT_FALSE(join.checked()) << "an OBJ keeps its faces";
    test::Image shot;
    // The shot is placed by the check box, from 20 pixels left of it and 220 above. A window near
    // the screen's edge would give a negative corner, so both are held at 0.
    const Rect window{std::max(0, join.x - 20), std::max(0, join.y - 220), 480, 360, {}};
    test::screenshot(dir / "import_mesh_window.png", window, shot);
    ASSERT_TRUE(ui.click("Import")) << ui.last;
    // Six faces and not 12 shows that the quads came through whole and were not read as triangles.
    ASSERT_TRUE(ui.waitFor("Imported box.obj: 1 object(s), 6 faces", nullptr, 0, true)) << ui.last;

    ASSERT_TRUE(ui.chooseMenu("File", "Export mesh (OBJ / glTF / STL / PLY)...")) << ui.last;
    ASSERT_TRUE(ui.click("Export...")) << ui.last;
    ASSERT_TRUE(test::answerFileDialog(ui.pipe, glb, "Save##fd_ok")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Exported 1 object(s), 8 vertices, 12 triangles", nullptr, 0, true)) << ui.last;
    ASSERT_TRUE(std::filesystem::exists(glb));

    ASSERT_TRUE(ui.chooseMenu("File", "Import mesh (OBJ / glTF / STL)...")) << ui.last;
    ASSERT_TRUE(test::answerFileDialog(ui.pipe, glb, "Open##fd_ok")) << ui.last;
    // The wait fills the same rect anew, so checked() below speaks of this second window and not
    // of the OBJ's.
    ASSERT_TRUE(ui.waitFor("Join flat neighbouring triangles into faces", &join)) << ui.last;
    EXPECT_TRUE(join.checked()) << "a GLB's triangles are joined";
    ASSERT_TRUE(ui.click("Import")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Imported box.glb: 1 object(s)", nullptr, 0, true)) << ui.last;

    // Without node or the validator's module this block is skipped and the test still passes on
    // the round trip alone.
    if (!platform::findExecutable("node").empty() &&
        std::filesystem::exists(test::validatorModules() / "node_modules/gltf-validator")) {
        std::string out;
        ASSERT_TRUE(test::runTool({"node", test::exchangeData("validate_gltf.cjs").string(),
                                   test::validatorModules().string(), glb},
                                  out))
            << out;
        JsonValue report;
        ASSERT_TRUE(JsonValue::parse(out, report)) << out;
        // A report without numErrors reads as -1 and fails, where a default of 0 would pass for a
        // clean file.
        EXPECT_EQ(report.get("numErrors").number(-1), 0) << out;
    }
}

}  // namespace
}  // namespace zelt
