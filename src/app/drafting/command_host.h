#pragma once
// The drafting part: the command framework's host, the drafting view of the 3D view, snap tracking and the DXF
// import window. It reaches the 3D view through the document face's picture and view actions.
//
// The command framework's host: the command context and the drafting view, undo and redo, the command line
// panel, the drafting settings, the object snaps and the live CAD link with its push settings.
#include "app/common/command_service.h"
#include "app/drafting/cad_view.h"
#include "app/drafting/cad_push_debounce.h"
#include "cad/cad_console.h"
#include "cad/cad_context.h"

#include <filesystem>
#include <memory>
#include <string>

namespace zelt {

class App;
class CadLink;
struct DxfExportData;

// Hands assembled export data to the live CAD link; its layers are named with the prefix "ZELTA-".
void pushToCad(CadLink& link, DxfExportData&& data);

// It answers for the commands (app.commandService).
struct CommandHost final : CommandService {
    explicit CommandHost(App& owner);
    ~CommandHost();
    CommandHost(const CommandHost&) = delete;
    CommandHost& operator=(const CommandHost&) = delete;
    App& app;

    void pushToCadLinkWhenChanged(double nowSeconds);

    // The command context of this moment: the 3D view, the shared state, the current cloud, the console, the
    // undo stacks, and undo and redo through undoRedo below.
    CadCtx commandContext();
    // The 3D view as drafting commands see it (its camera is the one of the view's last frame).
    CadView* commandView() override;
    bool commandRunning() const override;
    // Each frame, after the 3D view's image is drawn at imageOrigin: the command line's keys, cursor, clicks
    // and preview over it; `hovered` when the mouse is over the image and no other window covers it.
    void driveCommandView(const ImVec2& imageOrigin, bool hovered);
    // The running command's preview over the image, in the view's late overlay pass.
    void drawCommandPreview(ImDrawList* list, const ImVec2& imageOrigin);
    // The acquired tracking points, and while a command runs the rays of its tracking snap.
    void drawTrackingOverlay(ImDrawList* list, const ImVec2& imageOrigin);
    // One logical undo (true) or redo (false): the VR session's queued edits first; a cloud step is refused
    // while a cloud gesture or load could fight it; a grouped cloud gesture goes as one. True when a step moved.
    bool undoRedo(bool undo, std::string* refusal = nullptr);
    bool undoOrRedo(bool undo) override { return undoRedo(undo); }
    CadLink* liveCadLink() override { return cadLink.get(); }
    SurfaceViewFilter surfaceViewFilter() override;
    // Runs a command by name, as a typed line does (the clipboard keys).
    void runCommand(const std::string& name);
    // The framework's hooks into the cloud list and the layer table, bound once at start-up.
    void bindCommandHooks();
    bool layerHasCloud(int layer) const;
    bool onLayerDeleted(const std::string& name);
    // Reads "zelta_drafting.txt" (start-up) and writes it after a switch changed.
    void loadDraftingSettings();
    void saveDraftingSettings();
    // Once a frame after the panels: the running command's update, then the framework's windows.
    void updateCommandLine();
    // The Command line panel's body.
    void drawCommandLine();

    std::filesystem::path draftingPath;
    std::unique_ptr<CadLink> cadLink;

    // Live CAD push: off until switched on; the program to connect to, and whether (and how tall) the
    // dimensions go with the drawing.
    int cadPushProgram = 0;
    bool cadPushDimensions = true;
    float cadPushTextHeight = 0.5f;
    bool cadAutoPush = false;
    CadPushDebounce cadPush;

    // The view's object snaps start with END, MID, INT, GDE, PLN, CLD, QUA, CEN, NOD and EXT on (table order).
    SnapState snaps{{true, true, true, true, false, true, true, false, false, true, false, false, true, true, true, false}};
    AppCadView cadView;  // over the App's shared state
};

}  // namespace zelt
