// The main menu's tree: its enable rules by the facts of the moment, the texts that follow the facts, and that
// an entry without an action is disabled rather than clickable.
#include "ui/main_menu.h"

#include <gtest/gtest.h>

#include <functional>

namespace zelt::ui {
namespace {

// Hooks for every action, so that only the rules decide.
MainMenuHooks allHooks()
{
    // Static because the hooks keep plain pointers to these flags after the function has returned.
    static bool flags[32] = {};
    const auto act = [] {};
    const auto actInt = [](int) {};
    MainMenuHooks h;
    h.newInstance = h.openPanel = h.save = h.saveAs = h.importMesh = h.saveDefault = h.clearDefault = h.quit = act;
    h.undo = h.redo = h.vrDeselect = h.vrDeleteSelection = h.search = h.repeatLast = act;
    h.setOrient = h.setPivot = actInt;
    h.startVr = h.stopVr = h.recenterVr = act;
    h.newViewWindow = h.newLayout = h.resetWorkspace = h.setWorkspaceDefault = h.dropWorkspaceDefault = act;
    h.applyLayout = h.deleteLayout = h.setSkin = h.setBrightness = h.requestWorkspace = actInt;
    h.togglePanelsOverlay = h.toggleViewports = h.synthClouds = h.synthScanJob = act;
    h.userManual = h.controllerButtons = h.keyboardShortcuts = h.about = act;
    h.meshExportOpen = &flags[0];
    h.projectInfoOpen = &flags[1];
    return h;
}

// Two tables share one procedure: default facts, changed by the case, then a tree built from them
// and one entry looked up. The first shows which facts are enough to enable an entry, the second
// that it is disabled when one of them is missing or another stands against it.
TEST(MainMenu, EnableRulesFollowTheFacts)
{
    struct Case {
        // Labels joined by slashes. Some labels are built from the facts, so the path must agree
        // with what make sets: two extra views open give "(2/3)", and a current layout adds its
        // name in quotes.
        const char* path;
        std::function<void(MainMenuFacts&)> make;  // the facts under which the entry must be enabled
    } cases[] = {
        {"Edit/Undo", [](MainMenuFacts& f) { f.undoAvailable = true; }},
        {"Edit/Redo", [](MainMenuFacts& f) { f.redoAvailable = true; }},
        {"Edit/Repeat last", [](MainMenuFacts& f) { f.repeatAvailable = true; }},
        {"Edit/Deselect", [](MainMenuFacts& f) { f.vrRunning = true; }},
        {"Edit/Delete selection", [](MainMenuFacts& f) { f.vrRunning = true, f.vrSelectedLineCount = 2; }},
        {"VR/Start VR", [](MainMenuFacts& f) { f.cloudPresent = true; }},
        {"VR/Stop VR", [](MainMenuFacts& f) { f.vrSessionExists = true; }},
        {"VR/Recenter view", [](MainMenuFacts& f) { f.vrRunning = true; }},
        {"View/New 3D view window (2/3)", [](MainMenuFacts& f) { f.extraViewsOpen = 2; }},
        {"View/Layouts/Delete current layout (\"Survey\")",
         [](MainMenuFacts& f) { f.layoutNames = {"Survey"}, f.currentLayout = 0; }},
        {"View/Skins/Workspace/Reset the workspace", [](MainMenuFacts& f) { f.skin = 2, f.workspaceIndex = 1; }},
        {"View/Skins/Workspace/Set the layout as the workspace's default",
         [](MainMenuFacts& f) { f.skin = 2, f.workspaceIndex = 1; }},
    };
    const MainMenuHooks hooks = allHooks();
    for (const Case& c : cases) {
        // Fresh facts for each case, so that nothing set by an earlier one can enable this entry.
        MainMenuFacts on;
        c.make(on);
        const std::vector<MenuEntry> menus = buildMainMenu(on, hooks);
        const MenuEntry* e = findMenuEntry(menus, c.path);
        // The next line dereferences e, so a missing entry has to stop here. ASSERT leaves the
        // whole test, and the cases after this one do not run.
        ASSERT_NE(e, nullptr) << c.path;
        EXPECT_TRUE(e->enabled) << c.path;
    }
    // And disabled when the facts do not hold.
    struct Off {
        // Several entries need more than one fact. Start VR wants a cloud and no session yet,
        // recentring wants VR running and not merely a session, and the workspace's default cannot
        // be set while a saved layout is current. The third extra view is the last, so at 3/3 the
        // entry is disabled.
        const char* path;
        std::function<void(MainMenuFacts&)> make;
    } off[] = {
        {"Edit/Undo", [](MainMenuFacts&) {}},
        {"Edit/Redo", [](MainMenuFacts&) {}},
        {"Edit/Repeat last", [](MainMenuFacts&) {}},  // nothing done yet
        {"Edit/Deselect", [](MainMenuFacts&) {}},
        {"Edit/Delete selection", [](MainMenuFacts& f) { f.vrRunning = true; }},  // no line selected in VR
        {"VR/Start VR", [](MainMenuFacts& f) { f.cloudPresent = true, f.vrSessionExists = true; }},
        {"VR/Start VR", [](MainMenuFacts&) {}},
        {"VR/Stop VR", [](MainMenuFacts&) {}},
        {"VR/Recenter view", [](MainMenuFacts& f) { f.vrSessionExists = true; }},
        {"View/New 3D view window (3/3)", [](MainMenuFacts& f) { f.extraViewsOpen = 3; }},
        {"View/Layouts/Delete current layout", [](MainMenuFacts& f) { f.layoutNames = {"Survey"}; }},
        {"View/Skins/Workspace/Reset the workspace", [](MainMenuFacts& f) { f.skin = 2; }},
        {"View/Skins/Workspace/Set the layout as the workspace's default",
         [](MainMenuFacts& f) { f.skin = 2, f.workspaceIndex = 1, f.layoutNames = {"A"}, f.currentLayout = 0; }},
    };
    for (const Off& c : off) {
        MainMenuFacts facts;
        c.make(facts);
        const std::vector<MenuEntry> menus = buildMainMenu(facts, hooks);
        const MenuEntry* e = findMenuEntry(menus, c.path);
        ASSERT_NE(e, nullptr) << c.path;
        EXPECT_FALSE(e->enabled) << c.path;
    }
}

TEST(MainMenu, AnEntryWithoutItsActionIsDisabled)
{
    MainMenuFacts facts;
    // Meets the fact that Start VR depends on, so only the missing hook can disable it.
    facts.cloudPresent = true;
    const std::vector<MenuEntry> menus = buildMainMenu(facts, MainMenuHooks{});
    for (const char* path : {"File/New", "File/Quit", "VR/Start VR", "View/Open", "Help/About ZELTA..."}) {
        const MenuEntry* e = findMenuEntry(menus, path);
        ASSERT_NE(e, nullptr) << path;
        EXPECT_FALSE(e->enabled) << path;
    }
}

TEST(MainMenu, TheMenusAndTheirFollowingTexts)
{
    MainMenuFacts facts;
    const MainMenuHooks hooks = allHooks();
    std::vector<MenuEntry> menus = buildMainMenu(facts, hooks);
    ASSERT_EQ(menus.size(), 5u);
    // Joining the five labels checks their names and their order in one comparison.
    EXPECT_EQ(menus[0].label + menus[1].label + menus[2].label + menus[3].label + menus[4].label, "FileEditVRViewHelp");
    EXPECT_EQ(findMenuEntry(menus, "Edit/Search...")->shortcut, "Ctrl+K");
    EXPECT_EQ(findMenuEntry(menus, "Edit/Adjust last operation...")->shortcut, "");
    // Null means that the entry is left out of the tree altogether, which is different from being
    // there and disabled. The same lookup succeeds below, once defaultProjectExists is set.
    EXPECT_EQ(findMenuEntry(menus, "File/Clear default starting project"), nullptr);
    EXPECT_EQ(findMenuEntry(menus, "View/Skins/Brightness"), nullptr);  // Studio only
    EXPECT_NE(findMenuEntry(menus, "View/Layouts/No layouts saved yet"), nullptr);
    EXPECT_NE(findMenuEntry(menus, "View/Draw / Edit"), nullptr);
    EXPECT_EQ(findMenuEntry(menus, "View/Draw / Edit")->shortcut, "Ctrl+Num 3");

    // These changes do not reach the tree already built; the new texts appear only after
    // buildMainMenu runs again below.
    facts.blenderKeys = true;
    facts.defaultProjectExists = true;
    facts.skin = 2;
    facts.workspaceIndex = 0;
    facts.workspaceHasUserDefault = true;
    // Eleven layouts go one past the last shortcut: indices 0 to 8 get Num 1 to 9, index 9 gets
    // Num 0, and index 10 gets none.
    for (int i = 0; i < 11; ++i) facts.layoutNames.push_back("L" + std::to_string(i));
    menus = buildMainMenu(facts, hooks);
    EXPECT_EQ(findMenuEntry(menus, "Edit/Search...")->shortcut, "Ctrl+K / F3");
    EXPECT_EQ(findMenuEntry(menus, "Edit/Adjust last operation...")->shortcut, "F9");
    EXPECT_NE(findMenuEntry(menus, "File/Clear default starting project"), nullptr);
    EXPECT_NE(findMenuEntry(menus, "View/Skins/Brightness/Medium"), nullptr);
    EXPECT_NE(findMenuEntry(menus, "View/Skins/Workspace/Back to ZELTA's default of the workspace"), nullptr);
    EXPECT_EQ(findMenuEntry(menus, "View/Layouts/L0")->shortcut, "Ctrl+Alt+Num 1");
    EXPECT_EQ(findMenuEntry(menus, "View/Layouts/L8")->shortcut, "Ctrl+Alt+Num 9");
    EXPECT_EQ(findMenuEntry(menus, "View/Layouts/L9")->shortcut, "Ctrl+Alt+Num 0");
    EXPECT_EQ(findMenuEntry(menus, "View/Layouts/L10")->shortcut, "");
}

TEST(MainMenu, ChoicesCarryTheirIndexAndChecksFlipTheirFlag)
{
    MainMenuFacts facts;
    // Pivot 3 is the one that ticks "Active element", while choosing "3D cursor" passes 2 to the
    // hook. The test so covers both directions, from fact to tick and from entry to index.
    facts.xfPivot = 3;
    int chosen = -1;
    bool stats = false;
    MainMenuHooks hooks;
    // Captures chosen by reference, so the variable must stay alive for as long as the entry's act
    // can be called.
    hooks.setPivot = [&](int i) { chosen = i; };
    hooks.showStats = &stats;
    const std::vector<MenuEntry> menus = buildMainMenu(facts, hooks);
    EXPECT_TRUE(findMenuEntry(menus, "Edit/Pivot point/Active element")->checked);
    findMenuEntry(menus, "Edit/Pivot point/3D cursor")->act();
    EXPECT_EQ(chosen, 2);
    // The entry holds the address of the caller's flag and not a copy of its value, so the flag
    // has to outlive the tree.
    EXPECT_EQ(findMenuEntry(menus, "View/Statistics")->check, &stats);
}

}  // namespace
}  // namespace zelt::ui
