// Every entry of the main menu in the running program, submenus included: each one is enabled unless the rule
// of its own entry keeps it disabled at that moment, and the reason is listed per entry. The Skins submenu then
// changes what the window draws.
#include "app/panel_driver.h"

#include <gtest/gtest.h>

#include <regex>

#include <cstdio>
#include <map>
#include <set>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

// The window that holds a menu level: the bar's menu, then one more for each submenu opened inside it.
std::string menuWindow(int depth)
{
    char name[16];
    std::snprintf(name, sizeof name, "##Menu_%02d", depth);
    return name;
}

// The entries of one open level, waiting until the level is drawn (a hovered submenu opens a frame later).
std::map<std::string, bool> levelItems(Ui& ui, int depth, const std::string& mustHold)
{
    std::map<std::string, bool> items;
    for (int i = 0; i < 50; ++i) {
        items = ui.menuItems(menuWindow(depth));
        if (items.count(mustHold)) break;
        Ui::nudge();
    }
    return items;
}

// The open level's window on the screen (x, y, width, height).
bool levelRect(Ui& ui, int depth, int rect[4])
{
    const std::string reply = ui.ask(R"({"cmd":"windows"})");
    std::smatch m;
    if (!std::regex_search(reply, m, std::regex("\"name\":\"" + menuWindow(depth) +
                                                R"re("[^}]*?"rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re")))
        return false;
    for (int i = 0; i < 4; ++i) rect[i] = std::stoi(m[std::size_t(i) + 1]);
    return true;
}

// Opens a submenu by resting the pointer on its entry. A level taller than the room below the bar scrolls: the
// wheel over the level's left part (where its first entries are plain ones) brings the lower ones up.
bool hoverEntry(Ui& ui, int depth, const std::string& label, const std::string& shownFirst = {})
{
    Rect r;
    for (int i = 0; i < 50; ++i) {
        // An entry listed under the level's bottom edge is cut off there: the pointer must rest inside the level.
        int level[4];
        const bool levelKnown = levelRect(ui, depth, level);
        if (ui.findIn(menuWindow(depth), label, 0, r) && (!levelKnown || r.y + r.h <= level[1] + level[3]))
            return ui.send("mousemove " + r.centre() + " mousemove_relative 2 0");
        if (!shownFirst.empty() && i % 5 == 4 && levelKnown)
            ui.send("mousemove " + std::to_string(level[0] + 30) + " " + std::to_string(level[1] + level[3] / 2) +
                    " click 5 click 5 click 5");
        Ui::nudge();
    }
    return false;
}

struct Level {
    std::string path;     // "Edit", "View/Skins", ...
    std::string first;    // an entry the level always holds, to know it is drawn
};

// Why an entry is disabled in a session that has just started with the studio skin: no cloud, no VR session,
// nothing done yet, no saved layout and no workspace chosen.
const std::map<std::string, std::string>& disabledReasons()
{
    static const std::map<std::string, std::string> reasons = {
        {"Edit/Undo", "no history yet"},
        {"Edit/Redo", "nothing undone"},
        {"Edit/Repeat last", "no move, rotate, scale, extrude or command done yet"},
        {"Edit/Deselect", "no VR session runs"},
        {"Edit/Delete selection", "no VR session runs, no line selected in VR"},
        {"VR/Start VR", "no cloud is open"},
        {"VR/Stop VR", "no VR session"},
        {"VR/Recenter view", "no VR session runs"},
        {"View/Panels can leave the window", "Dear ImGui 1.86 has no viewports"},
        {"View/Layouts/Delete current layout", "no layout is current"},
        {"View/Skins/Workspace/Reset the workspace", "no workspace is current"},
        {"View/Skins/Workspace/Set the layout as the workspace's default", "no workspace is current"},
    };
    return reasons;
}

// The entry at the top of each bar menu, shown whatever the menu's length.
std::string firstEntry(const std::string& menu)
{
    static const std::map<std::string, std::string> first = {
        {"File", "New"}, {"Edit", "Undo"}, {"VR", "Start VR"}, {"View", "Open"}, {"Help", "User manual..."}};
    const auto it = first.find(menu);
    return it == first.end() ? std::string() : it->second;
}

// Opens a menu of the bar and waits until its popup lists its first entry; a click that closed a menu still
// closing is repeated.
bool openBarMenu(Ui& ui, const std::string& menu)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!ui.click(menu)) return false;
        if (levelItems(ui, 0, firstEntry(menu)).count(firstEntry(menu))) return true;
        ui.send("key Escape key Escape");
    }
    return false;
}

// Opens each level in turn from the bar and records every entry and whether it is disabled, by path.
std::map<std::string, bool> enumerateMenus(Ui& ui, const std::vector<Level>& levels)
{
    std::map<std::string, bool> all;
    for (const Level& level : levels) {
        std::vector<std::string> parts;
        for (std::size_t start = 0, slash; start <= level.path.size(); start = slash + 1) {
            slash = level.path.find('/', start);
            if (slash == std::string::npos) slash = level.path.size();
            parts.push_back(level.path.substr(start, slash - start));
        }
        bool opened = openBarMenu(ui, parts[0]);
        EXPECT_TRUE(opened) << parts[0] << ": " << ui.last;
        for (std::size_t d = 1; d < parts.size() && opened; ++d)
            opened = hoverEntry(ui, int(d - 1), parts[d], d == 1 ? firstEntry(parts[0]) : std::string());
        EXPECT_TRUE(opened) << level.path << ": " << ui.last;
        const std::map<std::string, bool> items = levelItems(ui, int(parts.size() - 1), level.first);
        EXPECT_TRUE(items.count(level.first)) << level.path << " > " << level.first << ": " << ui.last;
        for (const auto& [label, disabled] : items) all[level.path + "/" + label] = disabled;
        EXPECT_TRUE(ui.send("key Escape key Escape key Escape"));
    }
    return all;
}

TEST(MainMenuItemsGui, EveryEntryIsEnabledUnlessItsOwnRuleHoldsItBack)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    ASSERT_TRUE(app.startBare(dir.path()) && ui.connect()) << app.stderrText();
    ASSERT_TRUE(ui.waitFor("##vtop")) << "a first start takes the studio skin: " << ui.last;
    const std::vector<Level> levels = {
        {"File", "Quit"},
        {"Edit", "Project info..."},
        {"Edit/Transform orientation", "Global"},
        {"Edit/Pivot point", "Median point"},
        {"VR", "Start VR"},
        {"View", "Compact UI"},
        {"View/Layouts", "New layout from current..."},
        {"View/Skins", "Old look"},
        {"View/Skins/Brightness", "Darkest"},
        {"View/Skins/Workspace", "Minimal"},
        {"Help", "About ZELTA..."},
    };
    const std::map<std::string, bool> all = enumerateMenus(ui, levels);
    ASSERT_GT(all.size(), 60u) << "every level was read";
    std::set<std::string> seenDisabled;
    for (const auto& [path, disabled] : all) {
        const auto reason = disabledReasons().find(path);
        if (disabled) {
            seenDisabled.insert(path);
            if (reason != disabledReasons().end())
                std::printf("disabled: %s -- %s\n", path.c_str(), reason->second.c_str());
            else
                ADD_FAILURE() << path << " is disabled without a reason of its own";
        }
    }
    // Each listed entry is there and disabled now (a reason that no longer holds is a stale row).
    for (const auto& [path, reason] : disabledReasons())
        EXPECT_TRUE(seenDisabled.count(path)) << path << " should be disabled: " << reason;
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

// The mean colour of a screen rectangle, to tell one look from another.
std::array<double, 3> meanColour(const std::filesystem::path& shot, const Rect& r)
{
    test::Image image;
    std::array<double, 3> mean{0, 0, 0};
    if (!test::screenshot(shot, r, image) || image.width == 0) return mean;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c) mean[std::size_t(c)] += image.at(x, y)[c];
    for (double& m : mean) m /= double(image.width) * double(image.height);
    return mean;
}

bool chooseIn(Ui& ui, const std::vector<std::string>& path)
{
    if (!openBarMenu(ui, path[0])) return false;
    for (std::size_t d = 1; d + 1 < path.size(); ++d)
        if (!hoverEntry(ui, int(d - 1), path[d], d == 1 ? firstEntry(path[0]) : std::string())) return false;
    // The entry itself may lie below the screen's edge in a long menu: brought up first.
    const int depth = int(path.size() - 2);
    if (!hoverEntry(ui, depth, path.back(), depth == 0 ? firstEntry(path[0]) : std::string())) return false;
    return ui.clickIn(menuWindow(depth), path.back());
}

// Waits until the mean colour of the rectangle differs from `before` by more than a step of grey.
bool colourMoves(const std::filesystem::path& shot, const Rect& r, const std::array<double, 3>& before)
{
    for (int i = 0; i < 40; ++i) {
        const std::array<double, 3> now = meanColour(shot, r);
        if (std::abs(now[0] - before[0]) + std::abs(now[1] - before[1]) + std::abs(now[2] - before[2]) > 3.0) return true;
        Ui::nudge();
    }
    return false;
}

TEST(MainMenuItemsGui, TheSkinsSubmenuChangesWhatIsDrawn)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    ASSERT_TRUE(app.startBare(dir.path()) && ui.connect()) << app.stderrText();
    ASSERT_TRUE(ui.waitFor("##vtop")) << ui.last;
    const std::filesystem::path shot = dir / "look.ppm";
    const Rect panelArea{400, 2, 150, 8, {}};  // the menu bar between the menus and the title

    // Brightness: Medium lightens the studio greys.
    const std::array<double, 3> dark = meanColour(shot, panelArea);
    ASSERT_TRUE(chooseIn(ui, {"View", "Skins", "Brightness", "Medium"})) << ui.last;
    EXPECT_TRUE(colourMoves(shot, panelArea, dark)) << "the panels take the medium greys";

    // The options bar and the task bar go when unticked.
    ASSERT_TRUE(chooseIn(ui, {"View", "Skins", "Options bar"})) << ui.last;
    EXPECT_TRUE(ui.gone("##vtop")) << "the options bar is gone";
    EXPECT_TRUE(ui.waitFor("Custom##studioWsBtn")) << "its workspace button moved to the title bar";
    ASSERT_TRUE(ui.click("Spectator 3D")) << ui.last;
    ASSERT_TRUE(ui.waitFor("##tfit")) << ui.last;
    ASSERT_TRUE(chooseIn(ui, {"View", "Skins", "Task bar"})) << ui.last;
    EXPECT_TRUE(ui.gone("##tfit")) << "the task bar is gone";

    // Two columns of tools: the sixteen slots stand side by side in pairs.
    auto columns = [&] {
        std::set<int> xs;
        for (const Rect& r : ui.rows("##slot")) xs.insert(r.x);
        return xs.size();
    };
    ASSERT_EQ(columns(), 1u) << ui.last;
    ASSERT_TRUE(chooseIn(ui, {"View", "Skins", "Two columns of tools"})) << ui.last;
    bool two = false;
    for (int i = 0; i < 30 && !two; ++i, Ui::nudge()) two = columns() == 2;
    EXPECT_TRUE(two) << ui.last;

    // A workspace chosen from the submenu becomes the current one; then it can be reset.
    ASSERT_TRUE(chooseIn(ui, {"View", "Skins", "Workspace", "Drafting"})) << ui.last;
    EXPECT_TRUE(ui.waitFor("Drafting##studioWsBtn")) << ui.last;
    ASSERT_TRUE(openBarMenu(ui, "View")) << ui.last;
    ASSERT_TRUE(hoverEntry(ui, 0, "Skins", "Open") && hoverEntry(ui, 1, "Workspace")) << ui.last;
    const std::map<std::string, bool> ws = levelItems(ui, 2, "Reset the workspace");
    ASSERT_TRUE(ws.count("Reset the workspace")) << ui.last;
    EXPECT_FALSE(ws.at("Reset the workspace")) << "a current workspace can be reset";
    EXPECT_FALSE(ws.at("Set the layout as the workspace's default"));
    ASSERT_TRUE(ui.clickIn(menuWindow(2), "Set the layout as the workspace's default")) << ui.last;
    EXPECT_TRUE(ui.waitFor("This layout is now the default of Drafting -- Reset puts it back")) << ui.last;
    ASSERT_TRUE(openBarMenu(ui, "View")) << ui.last;
    ASSERT_TRUE(hoverEntry(ui, 0, "Skins", "Open") && hoverEntry(ui, 1, "Workspace")) << ui.last;
    EXPECT_TRUE(levelItems(ui, 2, "Back to ZELTA's default of the workspace").count(
        "Back to ZELTA's default of the workspace"))
        << "a workspace with a default of the user's offers to drop it: " << ui.last;
    ASSERT_TRUE(ui.clickIn(menuWindow(2), "Back to ZELTA's default of the workspace")) << ui.last;
    EXPECT_TRUE(ui.waitFor("Workspace: Drafting (reset)")) << ui.last;

    // Compact UI off spaces the rows out: the slots grow apart.
    const std::vector<Rect> before = ui.rows("##slot");
    ASSERT_TRUE(chooseIn(ui, {"View", "Compact UI"})) << ui.last;
    bool spaced = false;
    for (int i = 0; i < 30 && !spaced; ++i, Ui::nudge()) {
        const std::vector<Rect> after = ui.rows("##slot");
        spaced = after.size() == before.size() && after.size() > 2 &&
                 after.back().y - after.front().y != before.back().y - before.front().y;
    }
    EXPECT_TRUE(spaced) << ui.last;

    // New look: the studio-only entries go, the status line says so, and the picture changes.
    const std::array<double, 3> studio = meanColour(shot, panelArea);
    ASSERT_TRUE(chooseIn(ui, {"View", "Skins", "New look"})) << ui.last;
    EXPECT_TRUE(ui.waitFor("Skin: New look", nullptr, 0, true)) << ui.last;
    EXPECT_TRUE(colourMoves(shot, panelArea, studio)) << "the new look's colours";
    ASSERT_TRUE(openBarMenu(ui, "View")) << ui.last;
    ASSERT_TRUE(hoverEntry(ui, 0, "Skins", "Open")) << ui.last;
    const std::map<std::string, bool> skins = levelItems(ui, 1, "Old look");
    EXPECT_FALSE(skins.count("Brightness")) << "the studio-only entries are gone";
    EXPECT_FALSE(skins.count("Workspace"));
    ASSERT_TRUE(ui.clickIn(menuWindow(1), "Old look")) << ui.last;
    EXPECT_TRUE(ui.waitFor("Skin: Old look -- the palette ZELTA shipped up to 2.7.4.")) << ui.last;
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
