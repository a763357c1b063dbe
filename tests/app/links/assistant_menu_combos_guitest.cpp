// The windows the main menus open, in the running program on one cloud, and every combo in each as the assistant
// lists it through zelta_ui: under the label a user reads on its row, closed, with the choice it shows. Every
// window opens from its menu entry, pressed as a user presses it. A combo drawn without the interface's reporting
// helpers is not listed at all, so each window's combos are named here.
#include "app/app_process.h"
#include "app/assistant_calls.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "links/mcp_tool_result.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace zelt {
namespace {

using links::jsonString;

JsonValue callTool(const std::string& tool, const std::string& arguments) { return test::callAssistantTool(tool, arguments); }

// The names of the windows zelta_ui says are shown.
std::set<std::string> shownWindows()
{
    std::set<std::string> names;
    const JsonValue all = callTool("zelta_ui", R"({"action":"windows"})");
    for (const JsonValue& w : all.get("windows").items)
        if (w.get("shown").boolValue) names.insert(w.get("name").asString());

    return names;
}

// The window's combos as zelta_ui lists them: openable controls that show a choice (a section header shows none).
std::vector<JsonValue> listedCombos(const std::string& window)
{
    const JsonValue list =
        callTool("zelta_ui", R"({"action":"list","max":1000,"window":)" + jsonString(window) + "}");
    std::vector<JsonValue> combos;
    for (const JsonValue& c : list.get("controls").items) {
        // A control names its window in full ("Generate synthetic clouds##synth" and its regions).
        const std::string& in = c.get("window").asString();
        if (in.substr(0, in.find("##")) == window && c.get("kind").asString() == "section" &&
            c.get("value").kind == JsonKind::String)
            combos.push_back(c);
    }
    return combos;
}

// The label a user reads on the control (a label that reaches it may carry the row's "##p_" prefix).
std::string shownLabel(const std::string& label)
{
    const std::string text = label.rfind("##p_", 0) == 0 ? label.substr(4) : label;
    return text.substr(0, text.find("##"));
}

struct MenuWindow {
    const char* menu;
    const char* entry;
    const char* window;                // as zelta_ui names it
    std::vector<std::string> combos;  // the labels of its combos, as the user reads them, in the order drawn
    bool closedByItsEntry = false;     // a window of its own whose entry is ticked while it is open
    bool panel = false;                // a panel of the dock
    const char* closeButton = nullptr;  // the button that closes a dialog, which holds the menus while it is open
    const char* closeKey = nullptr;     // or the key that closes it
};

// The entry pressed in its menu: the menu's title in the main menu bar (a window may show a label of the same
// text), then the entry in the menu's popup, which is turned down with the wheel over it until the whole entry is
// in sight (a panel's tab may carry the same label). False when a busy frame missed a press.
bool chooseFromMenu(test::Ui& ui, const MenuWindow& w)
{
    constexpr int kScreenHeight = 900;  // the test display's
    test::Rect title, entry;
    if (!ui.findIn("##MainMenuBar", w.menu, 0, title) || !ui.send("mousemove " + title.centre() + " click 1")) return false;
    for (int turn = 0; turn < 30; ++turn) {
        if (ui.findIn("##Menu_00", w.entry, 0, entry) && ui.last.find("\"clipped\":true") == std::string::npos &&
            entry.y + entry.h <= kScreenHeight)
            return ui.send("mousemove " + entry.centre() + " click 1");
        if (ui.last.find("\"found\":true") == std::string::npos) {
            test::settleFrames(ui.pipe, 3);  // the popup opens in a frame to come
            continue;
        }
        if (!ui.send("mousemove " + std::to_string(title.x + 60) + " " + std::to_string(kScreenHeight / 2) + " click 5"))
            return false;
    }
    return false;
}

// Whether zelta_ui says the window is shown (true) or not (false), within some of the program's frames.
bool shownWithinFrames(test::Ui& ui, const MenuWindow& w, bool shown, int frames)
{
    for (const int until = test::frameNumber(ui.pipe) + frames; !test::pastTestDeadline();) {
        if ((shownWindows().count(w.window) > 0) == shown) return true;
        if (test::frameNumber(ui.pipe) >= until) return false;
        test::Ui::nudge();
    }
    return false;
}

// The entry pressed until zelta_ui says the window is shown (true) or not (false); a press a busy frame missed is
// made again.
bool pressEntryUntil(test::Ui& ui, const MenuWindow& w, bool shown)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt > 0 && shownWithinFrames(ui, w, shown, 0)) return true;
        if (!chooseFromMenu(ui, w)) {
            test::sendInput(ui.pipe, "key Escape");
            continue;
        }
        if (shownWithinFrames(ui, w, shown, attempt == 3 ? 100000 : 120)) return true;
    }
    return false;
}

// Opens the window from its menu entry, or closes it again by its entry. The entry of a panel in front of its dock
// region closes it, so a panel shown already is closed by its entry first and then opened by it.
bool toggleFromMenu(test::Ui& ui, const MenuWindow& w, bool shown)
{
    if (w.panel && shown && shownWithinFrames(ui, w, true, 0) && !pressEntryUntil(ui, w, false)) return false;
    if (!w.panel && shownWithinFrames(ui, w, shown, 0)) return true;
    return pressEntryUntil(ui, w, shown);
}

TEST(AssistantMenuCombosGui, EveryWindowTheMenusOpenListsEachOfItsCombosWithItsLabelAndOpenState)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    test::Ui ui;
    test::Rect drawing;
    ASSERT_NO_FATAL_FAILURE(test::startOnCube(dir, 20000, app, ui, drawing, test::assistantLinkEnv("zeltamenucombos")));

    // The panels of the View menu first (they take their places in the dock), then the windows of their own,
    // each closed again by its entry where the entry is ticked while it is open. The search reads every panel the
    // first time it is asked for, so it comes last.
    const std::vector<MenuWindow> windows = {
        {"View", "Open", "Open", {"Memory guard"}, false, true},
        {"View", "View VR", "View VR", {"Tool"}, false, true},
        {"View", "View 3D", "View 3D", {}, false, true},
        {"View", "Draw / Edit", "Draw / Edit", {"Tool"}, false, true},
        {"View", "Surfaces", "Surfaces", {}, false, true},
        {"View", "Work plane", "Work plane", {}, false, true},
        {"View", "Point cloud edit", "Point cloud edit", {"Hide points", "Shape mode"}, false, true},
        {"View", "Controls", "Controls", {"Orbit button", "Pan button"}, false, true},
        {"View", "Section", "Section", {}, false, true},
        {"View", "Layers", "Layers", {"Show", "Order"}, false, true},
        {"View", "Registration", "Registration", {"Kind", "Method"}, false, true},
        {"View", "Control points", "Control points", {"Reference cloud"}, false, true},
        {"View", "Properties", "Properties", {"Colour by"}, false, true},
        {"View", "Command line", "Command line", {}, false, true},
        {"View", "Geometric features", "Geometric features", {"Colour scale", "Colour scale"}, false, true},
        {"View", "Scan grid", "Scan grid", {}, false, true},
        {"View", "Outliner", "Outliner", {}, false, true},
        {"View", "Autosave", "Autosave", {"Copy", "Then"}, false, true},
        {"View", "Spectator 3D", "Spectator 3D", {}, false, true},
        {"View", "VR mirror", "VR mirror", {}, false, true},
        {"View", "Beta tools", "Beta tools", {}, false, true},
        {"View", "Debug options", "Debug options", {}, false, true},
        {"File", "Blender link...", "Blender link", {}},
        {"File", "Phone link...", "Phone link", {}},
        {"File", "Export mesh (OBJ / glTF / STL / PLY)...", "Export mesh", {}, true},
        {"File", "AI assistant link (MCP)...", "AI assistant link (MCP)", {}, true},
        {"Edit", "Adjust last operation...", "Adjust Last Operation", {}, true},
        {"Edit", "Project info...", "Project info", {}, false, false, "Close"},
        // The file picker closed again: the generators' windows wait while one is open.
        {"File", "Import mesh (OBJ / glTF / STL)...", "Import a mesh", {"File type"}, false, false, "Cancel##fd_cancel"},
        {"View", "GUI colours...", "GUI colours", {}},
        {"Help", "Controller buttons...", "Controller buttons", {"Controller kind", "On tap", "On hold", "On tap", "On hold", "On tap", "On hold", "On tap", "On hold", "On tap", "On hold", "On tap", "On hold", "On tap", "On hold", "On tap", "On hold", "On tap", "On hold", "On tap", "On hold", "On tap", "On hold", "On tap", "On hold"}},
        {"Help", "Keyboard shortcuts...", "Keyboard shortcuts", {}},
        {"Help", "About ZELTA...", "About ZELTA", {}},
        {"View", "Generate synthetic clouds...", "Generate synthetic clouds", {"Generator", "Lesson"}, false, false, "Close##synth"},
        {"View", "Generate a synthetic scan job...", "Generate a synthetic scan job", {"Coordinate frame"}, false, false, "Close##scanjob"},
        {"Edit", "Search...", "Search", {}, false, false, nullptr, "Escape"},
    };
    for (const MenuWindow& w : windows) {
        SCOPED_TRACE(std::string(w.menu) + " > " + w.entry);
        if (!toggleFromMenu(ui, w, true)) {
            ADD_FAILURE() << "not shown: " << jsonWrite(callTool("zelta_ui", R"({"action":"windows"})"));
            continue;
        }
        std::vector<std::string> labels;
        for (const JsonValue& c : listedCombos(w.window)) {
            const std::string label = shownLabel(c.get("label").asString());
            EXPECT_FALSE(label.empty()) << jsonWrite(c);
            EXPECT_FALSE(c.get("open").boolValue) << jsonWrite(c);
            labels.push_back(label);
        }
        EXPECT_EQ(labels, w.combos) << jsonWrite(callTool(
            "zelta_ui", R"({"action":"list","max":1000,"window":)" + jsonString(w.window) + "}"));
        if (w.closedByItsEntry) {
            ASSERT_TRUE(toggleFromMenu(ui, w, false));
        }
        if (w.closeButton) {
            test::Rect close;
            ASSERT_TRUE(ui.scrollIntoView(w.closeButton, close)) << ui.last;
            ASSERT_TRUE(ui.clickIn(w.window, w.closeButton)) << ui.last;
            ASSERT_TRUE(shownWithinFrames(ui, w, false, 100000));
        }
        if (w.closeKey) {
            ASSERT_EQ(test::sendInput(ui.pipe, std::string("key ") + w.closeKey), 0);
            ASSERT_TRUE(shownWithinFrames(ui, w, false, 100000));
        }
    }

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
