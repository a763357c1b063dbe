// A long session as a new user makes it, in the real window: lines, a polyline, an aligned dimension and a text
// typed on the command line, undo and redo, the assistant link switched off and on between calls of its state
// tool, a layer added, a colour typed as hex in Properties, an autosave, and a path typed into "Save project
// as...". Under the project's sanitizer build (scripts/sanitize-gui.sh) it shows any heap damage the steps make;
// here it checks that each step took and that the saved project holds the drawing.
#include "app/app_process.h"
#include "scene/vr_shared.h"
#include "app/assistant_calls.h"
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

namespace zelt {
namespace {

double drawnEntities()
{
    return test::callAssistantTool("zelta_state", "{}").get("drawing").get("entities").number(-1);
}

// Waits until the drawing holds `n` entities (a key or a typed line can take a few frames to act).
bool entitiesBecome(double n)
{
    for (int i = 0; !test::pastTestDeadline(); ++i) {
        if (drawnEntities() == n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The view's tab clicked, so the program's keys reach it, then the key held over a frame.
bool keyOverView(test::Ui& ui, const std::string& key)
{
    return ui.click("Spectator 3D") && test::sendInput(ui.pipe, "key " + key) == 0;
}

const std::string kLinkSwitch = "Let an AI assistant drive this ZELTA";

// A checkbox clicked until it shows `on` (a busy frame can miss a click).
bool setCheckbox(test::Ui& ui, const std::string& label, bool on)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        test::Rect shown;
        if (ui.find(label, shown) && shown.checked() == on) return true;
        if (!ui.click(label)) return false;
        for (const int until = test::frameNumber(ui.pipe) + 20; test::frameNumber(ui.pipe) < until && !test::pastTestDeadline();) {
            test::Rect box;
            if (ui.find(label, box) && box.checked() == on) return true;
            test::Ui::nudge();
        }
    }
    return false;
}

// The colour row's swatch: the unlabelled item drawn right after "By layer" in the Properties panel.
bool swatchBesideByLayer(test::Ui& ui, test::Rect& swatch)
{
    const std::string list = ui.ask(R"({"cmd":"list","window":"Properties"})");
    const std::size_t byLayer = list.find("\"label\":\"By layer\"");
    const std::size_t next = byLayer == std::string::npos ? byLayer : list.find("\"label\":\"\"", byLayer + 1);
    std::smatch m;
    const std::string rest = next == std::string::npos ? std::string() : list.substr(next);
    if (!std::regex_search(rest, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) return false;
    swatch = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), {}};
    return swatch.w > 0;
}

TEST(LongSessionGui, DraftingUndoAssistantLayersColoursAutosaveThenSaveAsRunClean)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    // The shortest idle time before an autosave, no countdown, mouse moves not counting as actions.
    test::writeFile(dir / "zelta_autosave.txt", "idleMin 1\ncountdown 0\ninputCounts 0\nageOn 0\nfocusOn 0\n");
    std::vector<std::string> env = test::assistantLinkEnv("zeltalong");
    env.push_back("LOCALAPPDATA=" + (dir / "local").string());
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), env));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    test::Ui ui;
    ASSERT_TRUE(ui.connect());

    // Drafting on the command line.
    ASSERT_TRUE(test::drawTwoLines(ui.pipe));
    ASSERT_TRUE(entitiesBecome(2)) << app.stderrText();
    ASSERT_TRUE(test::typeCommand(ui.pipe, {"PLINE", "#0,2,0", "#2,4,0", "#4,2,0", ""}));
    ASSERT_TRUE(entitiesBecome(3)) << app.stderrText();
    // The dimension is kept beside the drawing's entities (the saved project is read for it at the end).
    ASSERT_TRUE(test::typeCommand(ui.pipe, {"DIMALIGNED", "#-3,0,1", "#-1,0,1", "#-2,1,1"}));
    ASSERT_TRUE(test::typeCommand(ui.pipe, {"TEXT", "#0,-2,0", "0.3", "0", "a note typed in a long session", ""}));
    ASSERT_TRUE(entitiesBecome(4)) << app.stderrText();

    // Undo twice and redo twice over the view.
    ASSERT_TRUE(keyOverView(ui, "ctrl+z"));
    ASSERT_TRUE(keyOverView(ui, "ctrl+z"));
    ASSERT_TRUE(entitiesBecome(3)) << "two undo steps: the text and the dimension";
    ASSERT_TRUE(keyOverView(ui, "ctrl+y"));
    ASSERT_TRUE(keyOverView(ui, "ctrl+y"));
    ASSERT_TRUE(entitiesBecome(4)) << "two redo steps";

    // The assistant link switched off and on from its window, its state tool called between.
    ASSERT_TRUE(ui.showFromMenu("File", "AI assistant link (MCP)...", "Let an AI assistant drive this ZELTA"));
    int calls = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 9; ++i, ++calls) ASSERT_EQ(drawnEntities(), 4.0) << "call " << calls;
        ASSERT_TRUE(setCheckbox(ui, kLinkSwitch, false)) << ui.last;
        ASSERT_TRUE(setCheckbox(ui, kLinkSwitch, true)) << ui.last;
    }
    EXPECT_GE(calls, 26);
    // The link's window closed again from its menu entry: it floats over the panels the next steps click.
    ASSERT_TRUE(ui.chooseMenu("File", "AI assistant link (MCP)...")) << ui.last;
    test::Rect linkSwitch;
    for (int i = 0; i < 20 && ui.find(kLinkSwitch, linkSwitch); ++i) test::Ui::nudge();
    ASSERT_FALSE(ui.find(kLinkSwitch, linkSwitch)) << "the link's window closed";

    // A layer added in the Layers panel.
    const std::size_t layersBefore = test::callAssistantTool("zelta_layers", "{}").get("layers").size();
    ASSERT_TRUE(ui.showFromMenu("View", "Layers", "Add layer##laddtop")) << ui.last;
    ASSERT_TRUE(ui.click("Add layer##laddtop"));
    std::size_t layersAfter = layersBefore;
    for (int i = 0; layersAfter != layersBefore + 1 && !test::pastTestDeadline(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        layersAfter = test::callAssistantTool("zelta_layers", "{}").get("layers").size();
    }
    EXPECT_EQ(layersAfter, layersBefore + 1);

    // Everything selected; Properties' colour picked by typing its hex value.
    // The Properties panel shows the colour row only for a selection: the command is typed again until it took.
    ASSERT_TRUE(test::selectAllTyped(ui.pipe)) << "SELECT ALL selected the drawing";
    ASSERT_TRUE(ui.showFromMenu("View", "Properties", "By layer")) << ui.last;
    ASSERT_TRUE(ui.waitFor("By layer")) << ui.last;
    ASSERT_TRUE(setCheckbox(ui, "By layer", false)) << ui.last;
    // The colour row's swatch opens the picker.
    test::Rect swatch;
    ASSERT_TRUE(swatchBesideByLayer(ui, swatch)) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + swatch.centre() + " click 1"), 0);
    test::Rect hex;
    ASSERT_TRUE(ui.waitFor("##Text", &hex)) << "the picker's hex field: " << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + hex.centre() + " click 1 key ctrl+a "
                             "type --delay 40 'FF8000'"),
              0);
    ASSERT_EQ(test::sendInput(ui.pipe, "key Return key Escape"), 0);

    // Left alone a minute, the session is autosaved.
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove 800 450"), 0);
    ASSERT_TRUE(app.waitForText("[autosave] Autosaved to")) << app.stderrText();

    // "Save project as...": the path typed into the dialog's field.
    ASSERT_TRUE(test::saveAsThroughDialog(ui.pipe, (dir / "long session").string()));
    ASSERT_TRUE(app.waitForText("[project] Project saved: long session.zelta (")) << app.stderrText();
    EXPECT_EQ(test::savedDrawing(dir / "long session.zelta").size(), 4u);
    {
        VrShared scene;
        std::string error;
        std::vector<std::string> clouds;
        ProjectLoadRequest request;
        request.cloudPaths = &clouds;
        ASSERT_TRUE(loadProjectJson((dir / "long session.zelta").string(), scene, request, error)) << error;
        EXPECT_EQ(scene.dimensions.size(), 1u) << "the aligned dimension";
    }

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
