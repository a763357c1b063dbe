#pragma once
// The panels part: the panel host with its main menu, layouts and the overlay over the 3D view; the docked panels
// (docked/: Layers, View 3D, Draw / Edit, Properties, Open), the floating windows (floating/: tool and help windows,
// searches, dialogs, Adjust Last) and the studio skin (studio/). It calls clouds, objects, view, vr, gpu and common.
//
// The panel host: the main menu, the docked panels and their contents, the global keys, the GUI colours, skins,
// layouts and the dialogs of the shell.
#include "app/common/panel_service.h"
#include "app/panels/floating/settings_search_run.h"
#include "ui/command_search.h"
#include "ui/dock_space.h"
#include "ui/file_dialog.h"
#include "ui/gui_colours.h"
#include "ui/layout_name_dialog.h"
#include "ui/layouts_file.h"
#include "ui/main_menu.h"
#include "ui/panel_window.h"
#include "ui/ui_fonts.h"
#include "ui/ui_settings_file.h"
#include "ui/workspaces.h"

#include <filesystem>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelt {

class App;

struct PanelHost final : PanelService {
    explicit PanelHost(App& owner);
    ~PanelHost();
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;
    App& app;

    // What it answers for the parts below (app/common/panel_service.h); the rest of the service is declared
    // among the members it works on.
    bool fileDialogOpen() const override;
    int pickedFileType() const override;
    void focusPanel(const std::string& name) override;
    void setPanelContents(const std::string& name, std::function<void()> draw) override;
    void centralPanel(const std::string& name) override;
    std::string panelFlagsText() override;
    void applyLayoutText(const std::string& text) override;
    bool studioTaskBarShown() const override;
    void mainViewBars(const ImVec2& at, const ImVec2& size, float stripReserve) override;
    bool chromeSettling() const override;

    void uiFrame();                    // everything between NewFrame and Render
    void handleGlobalKeys();
    void toggleDrafting(bool& value, const char* label);
    void togglePanelByKey(const std::string& name);
    void drawMainMenu();
    ui::MainMenuFacts mainMenuFacts();
    ui::MainMenuHooks mainMenuHooks();
    void startVrFromMenu();
    ui::CaptionBand captionBand;  // the part of the menu bar that drags the window, as last drawn
    void drawDockedPanels();
    void drawPanel(const std::string& name);  // one panel between beginPanel and endPanel
    void drawFloatingPanels();
    // The menu a right-click on a panel's tab or title bar asks for.
    void drawPanelMenu();
    std::string menuPanel;
    // The panel registry: the 24 panels in their fixed order, each with the flag that shows it, and the contents
    // of the panels the other parts draw.
    void registerAllPanels();
    void panelFlags(std::vector<ui::PanelRef>& out);
    // "name=1;" or "name=0;" per registry row; applying it sets the rows it names and leaves the others.
    std::string panelVisibilityString();
    void applyPanelVisibility(const std::string& text);
    // The panel flags text of layouts and projects: the shown panels, loading and display settings and the
    // main window's placement; applying it may move and resize the window when placeWindow is true.
    std::string panelFlagsString();
    void applyPanelFlags(const std::string& text, bool placeWindow) override;
    void setSkin(int skin);
    void applyStagedIniValues();  // the program's imgui.ini values, once on the first frame
    void publishStudioState();    // the values the imgui.ini writer writes, every frame
    // The command search (Ctrl+K): its entries are built each frame it is open.
    void openSettingsSearch();
    void buildSearchEntries(std::vector<ui::SearchEntry>& out);
    void drawSearch();
    ui::CommandSearch commandSearch;
    // The settings search: the index is filled by a harvest pass over the panels when it is missing or of
    // another version; choosing a setting jumps to it. Both are stepped by runSettingsSearch once a frame.
    void prepareSearchHarvest();
    bool searchIndexMissing();
    void startSearchHarvest(bool openAfterwards);
    bool searchHarvestRunning() const;
    void runSettingsSearch();
    void openPanelByName(ImGuiID item);
    void restoreDockNodes(bool withFlags);
    bool settingsSearchBusy() const;  // a pass or a jump runs: the frame loop keeps drawing
    SearchHarvest harvest;
    SearchJump jump;
    bool searchHarvestedThisRun = false;
    void stepSearchHarvest();
    void drawHarvestOverlay();
    void stepSearchJump();
    void endSearchJump();
    // The 3D view looks along a world axis (front or opposite side) and says so in the status line.
    void viewAlongAxis(int axis, bool opposite);
    std::vector<ui::SearchEntry> searchEntries;
    int currentWorkspace = -1;
    bool twoToolColumns = false, taskBarShown = true, optionsBarShown = true;
    bool panelShown(const std::string& name) const override;
    void setPanelShown(const std::string& name, bool shown) override;
    void takeDroppedFiles();
    void drawGuiColoursWindow();
    void applySkin();                    // the UI framework's skins; until then the dark style and the overrides
    bool saveGuiColours();
    // The user's colour scales: read at start-up (only a file with a usable preset replaces the defaults), and
    // written whole after the colour scales window changed them.
    void loadScales();
    bool saveScales();
    void saveChangedScales() override;

    std::vector<std::string> pickedFiles;  // the open dialog's picked files
    // The one picking seam: every file the user picks or names (the Open panel, the menus, Save As) comes
    // through the program's file dialog; done gets the path, or an empty text when the user cancelled.
    void pickFile(ui::FileDialogRequest request, std::function<void(const std::string&)> done) override;
    // The same for a dialog that takes several files: done gets them in list order (none: cancelled).
    void pickFiles(ui::FileDialogRequest request, std::function<void(const std::vector<std::string>&)> done);
    ui::FileDialog fileDialog;
    // Hands picked or dropped files to the Open panel and loads them unless something is loading.
    void openPickedFiles(const std::vector<std::string>& files, const char* how);
    char colourFilter[64] = {};

    std::string pendingLayoutIni;
    int layoutCountdown = 0;
    // The selected tabs a loaded layout text records, chosen again twice while the layout settles.
    std::vector<std::string> dockLines;
    int dockCountdown = 0;
    void parseDockingIni(const std::string& text);
    void reselectDockTabs();

    std::filesystem::path guiColoursPath, scalesPath, layoutsPath;
    std::filesystem::path recentFoldersPath;  // the file dialog's recent folders
    static constexpr std::size_t kRecentFoldersMax = 8;
    ui::GuiColours guiColours;
    bool guiColoursOpen = false;
    // A cloud, folder or project is loading (the frame loop sets it each frame): what the panels would open
    // waits for it.
    bool anythingLoading = false;
    bool assistantLinkOpen = false;  // the AI assistant link's window is open (File menu); the link draws it

    // UI framework and panel state the frame loop reads.
    // Saved layouts: read at start-up, the file rewritten after each change.
    ui::LayoutList layouts;
    void loadLayouts();
    bool saveLayouts();
    // Stores the present arrangement under the name (trailing blanks dropped) and saves the list.
    void saveLayout(const std::string& name);
    // Brings a layout back: its UI settings text two frames later; an index outside the list does nothing.
    void applyLayout(int index);
    // Drops a saved layout; nothing on screen changes and no layout is current afterwards.
    void deleteLayout(int index);
    ui::LayoutNameDialog layoutNameDialog;

    // ---- workspaces of the studio skin (currentWorkspace above: -1 none, 0..6) ----
    // How each workspace was left, the user's defaults and the layout before the studio skin; the current
    // workspace is taken from here at start-up and written with it.
    ui::WorkspacesFile workspaces;
    std::filesystem::path workspacesPath;
    int requestedWorkspace = -1;  // carried out by switchWorkspace in this or the next frame
    bool resetRequested = false;
    int setDefaultRequest = -1, forgetDefaultRequest = -1;
    void loadWorkspaces();
    bool saveWorkspaces();
    // Every frame after the dock space: the requested switch, reset, default set or forgotten.
    void switchWorkspace();
    void layOutWorkspace(int index);  // the built-in layout
    void storeWorkspace(int index, bool asDefault);
    void restoreWorkspace(int index, bool fromDefault);
    // Entering the studio skin remembers the arrangement before it and brings back the workspace last used;
    // leaving it stores that workspace and puts the remembered arrangement back.
    // ini and flags, when given, are the arrangement leaving the studio skin brings back.
    void enterStudio(const std::string& ini = {}, const std::string& flags = {});
    void leaveStudio();
    // The active named layout's name, else the current workspace's.
    std::string workspaceLabel() const;
    // The button with the workspaces menu, in the main menu bar while the studio skin is on.
    void drawWorkspaceButton();
    float workspaceButtonWidth() const;  // with the fold button beside it while the panels are docked
    static constexpr int kStudioSkin = 2;
    int skinCountdown = 0;
    bool firstRunStudio = false;  // the studio skin taken by a first run (it keeps the first run's layout)
    bool skinSaved = false;
    bool layersEditingName = false;           // the Layers panel edits a name
    bool layersVisibilityUndoActive = false;  // the Layers panel has visibility undo steps of its own

    // The panels and whether each is open. A deque, so the registry's flag pointers stay valid as panels are added.
    std::deque<std::pair<std::string, bool>> panels;
    // What each docked panel draws inside its tab, by window name ("Layers" -> drawLayers); the subsystems that
    // own the panels register here.
    std::unordered_map<std::string, std::function<void()>> panelContents;
    ui::DockSpace dock;
    ui::UiSettingsFile uiSettings;
    bool imguiIniExisted = false;

    ui::UiFonts fonts;  // the large and heading fonts where the panels find them
};

}  // namespace zelt
