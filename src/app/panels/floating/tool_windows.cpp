// The tool windows of the desktop window: the Blender keymap's F3, the pie menus with their entries, the 3D
// view's keyboard commands and the 3D cursor commands.
#include "app/panels/floating/tool_windows.h"

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/meshes/edit_mode.h"
#include "app/objects/edits.h"
#include "app/objects/object_panels.h"
#include "app/panels/host.h"
#include "app/primitives/add_primitive.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "app/view/tools/transform_tool.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/drafting/global_keys.h"
#include "app/view/input/commands.h"
#include "app/common/view_maths.h"
#include "cloud/loaded_octree.h"
#include "render/view_camera.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace zelt {

// Runs the pie menus, the Blender keymap's window keys, the 3D view's keyboard commands and the 3D
// cursor. The object binds itself to the App's tool window service for its lifetime, and
// runViewCommand is the entry that turns keys pressed over the view into camera steps, pop-up
// flags or an open pie. An open pie is just a few fields: drawPie rebuilds its entries on each
// pass, asks how the input ends it, and runs the chosen entry's closure. The Snap pie's entries
// lead on to the cursor commands, which need a current cloud.
ToolWindows::ToolWindows(App& owner) : app(owner) { app.toolWindowService.bind(*this); }
ToolWindows::~ToolWindows() { app.toolWindowService.unbind(*this); }

namespace {

// Indexed by the stored xfOrient value, so the order here must follow those numbers; the order
// shown in the pie is set separately in pieItems.
const char* const kOrientNames[] = {"Global", "Work plane", "View", "Normal"};
// Indexed by pie kind. The first title is blank because kind 0 means that no pie is open.
const char* const kPieTitles[] = {"", "Shading", "Snap", "View", "Pivot point", "Transform orientation"};

// Suspension wins over the separate switches: with snaps switched on but suspended, the answer is
// false.
bool snapsOn(const SnapState& s)
{
    if (s.suspended) return false;
    for (bool on : s.on)
        if (on) return true;
    return false;
}

}  // namespace

void ToolWindows::drawToolWindows()
{
    // Both window keys are ignored while a text field wants the keyboard or a modifier is held. F9
    // is handled ahead of drawAdjustLast, so that call already sees the panel as open.
    const ImGuiIO& io = ImGui::GetIO();
    if (app.document.console.blenderKeys && !io.WantTextInput && !io.KeyCtrl && !io.KeyAlt && !io.KeyShift &&
        ui::isKeyPressed(ui::Key::F3, false))
        app.panelHost.openSettingsSearch();
    if (app.document.console.blenderKeys && !io.WantTextInput && !io.KeyCtrl && !io.KeyAlt && !io.KeyShift &&
        ui::isKeyPressed(ui::Key::F9, false))
        adjustLast.open = true;
    drawPie();
    app.panelHost.drawSearch();
    app.panelHost.runSettingsSearch();
    drawAdjustLast();
    app.objectPanels.drawObjectMenu();
}

namespace {

// The App's side of the window: the operations the 3D view and the objects record, the guarded undo.
struct AppAdjustLastOps final : AdjustLastOps {
    explicit AppAdjustLastOps(App& a) : app(a) {}
    App& app;
    const LastPrimitive& lastPrimitive() const override { return app.primitives.lastPrimitive; }
    const LastTransform& lastTransform() const override { return app.viewTransform.lastTransform; }
    std::uint64_t topUndoSerial() const override { return app.document.history.topSerial(); }
    bool redoEmpty() const override { return app.document.history.redoStack.empty(); }
    bool grabMoving() const override { return app.viewTransform.grabMoveRunning(); }
    bool cloudCurrent() const override { return app.cloudList.current != nullptr; }
    bool undoOne() override { return app.commands.undoRedo(true); }
    bool addPrimitive(const PrimitiveSpec& spec, const PrimitivePlacement& placement) override
    {
        return app.primitives.addPrimitive(spec, &placement);
    }
    bool applyTransform(const LastTransform& edited) override
    {
        return app.viewTransform.applyTransform(edited, true);
    }
    void setStatus(const std::string& text) override { app.shared.setStatus(text); }
    LengthText lengths() const override { return app.shared.lengthText(); }
};

}  // namespace

void ToolWindows::drawAdjustLast()
{
    // The adapter holds nothing but a reference to the App, so one made for each draw reads the
    // current undo stacks and last operations.
    AppAdjustLastOps ops(app);
    adjustLast.draw(ops);
}

// Only records the request; drawPie does the drawing. The key is kept so that its release can be
// noticed, and the time so that drawPie can tell how long the pie has been open.
void ToolWindows::openPie(int kind, ui::Key key, ImVec2 at)
{
    pieKind = kind;
    pieKey = key;
    pieCentre = at;
    pieOpenTime = ImGui::GetTime();
}

// Each entry is a label, whether it shows as active, and the action to run if chosen. Nothing
// changes while the list is built; an unknown kind gives an empty list.
std::vector<ui::PieItem> ToolWindows::pieItems(int kind)
{
    std::vector<ui::PieItem> items;
    auto& lines = app.view.lines;
    CadConsole& cad = app.document.console;
    // The returned action holds a reference to the setting itself, not a copy, so a bool passed
    // here must outlive the entries. Those used below belong to the App's view.
    auto flip = [](bool& b) { return [&b] { b = !b; }; };
    switch (kind) {
    case 1:
        items = {{"Faces", lines.facesShown, flip(lines.facesShown)},
                 {"Surfaces", lines.surfacesShown, flip(lines.surfacesShown)},
                 {"Point cloud", app.view.cloudDisplay.shown, flip(app.view.cloudDisplay.shown)},
                 {"X-ray", lines.xray, flip(lines.xray)},
                 {"Faces hide lines", lines.facesHideLines, flip(lines.facesHideLines)},
                 {"Statistics", cad.showStats, [this, &cad] {
                      cad.showStats = !cad.showStats;
                      app.commands.saveDraftingSettings();
                  }},
                 {"Orthographic", app.view.camera.orthographic, [this] { toggleOrthographic(app.view.camera, app.view.cloudDisplay); }},
                 {"Snaps", snapsOn(app.commands.snaps), [this] {
                      app.shared.setStatus(toggleObjectSnaps(app.commands.snaps));
                  }}};
        break;
    case 2: {
        static const char* const labels[] = {"Cursor to world origin", "Selection to cursor",
                                             "Cursor to work-plane origin", "Cursor to selected", "Cursor to active",
                                             "Orbit about the cursor", "Cursor to the view's centre"};
        // Runs parallel to the labels: the place in the pie and the command number differ. The
        // fourth label, "Cursor to selected", runs command 0, for example. A new entry needs both
        // arrays and the loop bound changed together.
        static const int commands[] = {1, 3, 4, 0, 2, 5, 6};
        for (int i = 0; i < 7; ++i) {
            const int c = commands[i];
            items.push_back({labels[i], false, [this, c] { cursorCommand(c); }});
        }
        break;
    }
    case 3: {
        // These are the same axis and side pairs that the numpad uses in runViewCommand: Top is
        // axis 2, as on Keypad7, and Bottom is its opposite, as on Ctrl+Keypad7 in the Blender
        // keymap.
        static const struct {
            const char* label;
            int axis;
            bool opposite;
        } sides[] = {{"Left", 0, true}, {"Right", 0, false}, {"Bottom", 2, true},
                     {"Top", 2, false}, {"Front", 1, false}, {"Back", 1, true}};
        for (const auto& s : sides) {
            const int axis = s.axis;
            const bool opposite = s.opposite;
            items.push_back({s.label, false, [this, axis, opposite] { app.panelHost.viewAlongAxis(axis, opposite); }});
        }
        items.push_back({"Frame all", false, [this] { app.cloudList.frameAllClouds(); }});
        // The message appears only when a cloud is current and framing found nothing; without a
        // cloud the entry does nothing.
        items.push_back({"View selected", false, [this] {
                             if (app.cloudList.current && !app.view.frameSelection()) app.shared.setStatus("Nothing is selected");
                         }});
        break;
    }
    case 4:
        // The list gives the order in the pie, while the number itself is what is stored in
        // xfPivot and compared for the active mark. Reordering it leaves saved settings valid.
        for (int mode : {3, 2, 1, 0, 4})
            items.push_back({xfPivotName(mode), cad.xfPivot == mode, [this, mode] {
                                 app.document.console.xfPivot = mode;
                                 app.commands.saveDraftingSettings();
                                 app.shared.setStatus(std::string("Pivot: ") + xfPivotName(mode));
                             }});
        break;
    case 5:
        // Shown as Global, View, Normal, Work plane. The stored value is still the index into
        // kOrientNames, so picking the second entry stores 2.
        for (int o : {0, 2, 3, 1})
            items.push_back({kOrientNames[o], cad.xfOrient == o, [this, o] {
                                 app.document.console.xfOrient = o;
                                 app.commands.saveDraftingSettings();
                                 app.shared.setStatus(std::string("Orientation: ") + kOrientNames[o]);
                             }});
        break;
    default:
        break;
    }
    return items;
}

void ToolWindows::drawPie()
{
    if (pieKind == 0) return;
    // Rebuilt on each pass, so the active marks follow the settings as they stand now.
    std::vector<ui::PieItem> items = pieItems(pieKind);
    // Kinds outside 1 to 5 give no entries, so this closes them before the kind is used as an
    // index into the titles.
    if (items.empty()) {
        pieKind = 0;
        return;
    }
    const int hovered = ui::drawPieWindow(kPieTitles[pieKind], items, pieCentre);
    ui::PieInput in;
    in.leftClick = ImGui::IsMouseClicked(ImGuiMouseButton_Left, false);
    in.rightClick = ImGui::IsMouseClicked(ImGuiMouseButton_Right, false);
    in.escape = ui::isKeyPressed(ui::Key::Escape, false);
    // A pie opened with no key has no release to wait for, so it can end only by the other inputs.
    in.keyReleased = pieKey != ui::Key::None && ui::isKeyReleased(pieKey);
    in.secondsOpen = ImGui::GetTime() - pieOpenTime;
    const ui::PieOutcome outcome = ui::pieOutcome(in);
    if (outcome == ui::PieOutcome::StayOpen) return;
    // Closed before the action runs, so an action that opened another pie would not have it reset
    // here. The bounds test that follows covers a choice made with no entry under the pointer, and
    // an entry may also lack an action.
    pieKind = 0;
    if (outcome == ui::PieOutcome::Choose && hovered >= 0 && std::size_t(hovered) < items.size() &&
        items[std::size_t(hovered)].action)
        items[std::size_t(hovered)].action();
}

void ToolWindows::runViewCommand(ImVec2 mouse, ImVec2 imageMin)
{
    using ui::Key;
    // Keys are ignored without a current cloud, while a pie is open, and while a command or a
    // transform is running, so one key press does not serve two purposes.
    if (!app.cloudList.current || pieKind != 0 || app.commandService->commandRunning() || app.viewTransform.busy()) return;
    const ImGuiIO& io = ImGui::GetIO();
    const bool ctrl = io.KeyCtrl, shift = io.KeyShift, alt = io.KeyAlt;
    const bool drawing = false;  // the view's draw strokes come with its draw tools
    CameraSettings& camera = app.view.camera;
    // Ctrl is let through only in the Blender keymap, where it selects the opposite side: there
    // Ctrl+Keypad1 looks from the back, and in the other keymap it does nothing here. Alt or Shift
    // turns off the whole numpad block.
    const bool cameraKeys = !(ctrl && !app.document.console.blenderKeys) && !alt && !shift && !drawing;
    if (cameraKeys) {
        if (ui::isKeyPressed(Key::Keypad1)) app.panelHost.viewAlongAxis(1, ctrl);
        if (ui::isKeyPressed(Key::Keypad3)) app.panelHost.viewAlongAxis(0, ctrl);
        if (ui::isKeyPressed(Key::Keypad7)) app.panelHost.viewAlongAxis(2, ctrl);
        // Ctrl has a meaning only for the three axis views above; the steps, the projection switch
        // and framing need the bare key.
        if (!ctrl) {
            const struct {
                Key key;
                CameraStep step;
            } steps[] = {{Key::Keypad4, CameraStep::YawLeft},  {Key::Keypad6, CameraStep::YawRight},
                         {Key::Keypad8, CameraStep::PitchUp},  {Key::Keypad2, CameraStep::PitchDown},
                         {Key::KeypadAdd, CameraStep::Closer}, {Key::KeypadSubtract, CameraStep::Farther}};
            for (const auto& s : steps)
                if (ui::isKeyPressed(s.key, true)) stepCamera(camera, s.step);
            if (ui::isKeyPressed(Key::Keypad9)) stepCamera(camera, CameraStep::OtherSide);
            if (ui::isKeyPressed(Key::Keypad5)) {
                toggleOrthographic(camera, app.view.cloudDisplay);
                app.shared.setStatus(camera.orthographic ? "Orthographic" : "Perspective");
            }
            // The key test comes first, so framing is tried only on a press, and the message
            // appears only when it fails.
            if (ui::isKeyPressed(Key::KeypadDecimal) && !app.view.frameSelection())
                app.shared.setStatus("View selected: nothing is selected");
        }
    }
    if (!(ctrl && !app.document.console.blenderKeys) && !ctrl && !alt && !shift && ui::isKeyPressed(Key::Home))
        app.cloudList.frameAllClouds();
    // Ctrl+Alt ends the handling here, but Alt alone carries on, because Alt+D is still to be
    // tested below.
    if (alt) {
        if (ctrl) return;
        if (ui::isKeyPressed(Key::Z)) {
            app.view.lines.xray = !app.view.lines.xray;
            app.shared.setStatus(app.view.lines.xray ? "X-ray on (Alt+Z)" : "X-ray off (Alt+Z)");
        }
    }
    // Shift+A adds, Ctrl+A applies (outside the mesh edit mode), Shift+D and Alt+D duplicate.
    if (shift && !ctrl && !alt && ui::isKeyPressed(Key::A)) app.objectPanels.openAddMenu = true;
    if (ctrl && !alt && !shift && !app.meshEdit.editMode && ui::isKeyPressed(Key::A)) app.objectPanels.openApplyMenu = true;
    // The inequality means exactly one of Shift and Alt; holding both does nothing. The Alt state
    // tells the callee which duplicate was asked for. The pointer is passed relative to the image
    // corner: a mouse at (500, 300) over an image at (200, 100) gives (300, 200).
    if (!ctrl && shift != alt && ui::isKeyPressed(Key::D))
        app.objectEdits.duplicateSelection(alt, mouse.x - imageMin.x, mouse.y - imageMin.y);
    // The pie keys below allow no Ctrl or Alt, and they stay off while a shape tool is armed.
    if (ctrl || alt || drawing || app.viewTools.shapes.armed()) return;
    // The chain opens at most one pie per call. Z and the grave accent need Shift up and S needs
    // it down, while Period and Comma work either way.
    if (!shift && ui::isKeyPressed(Key::Z))
        openPie(1, Key::Z, mouse);
    else if (!shift && ui::isKeyPressed(Key::GraveAccent))
        openPie(3, Key::GraveAccent, mouse);
    else if (ui::isKeyPressed(Key::Period))
        openPie(4, Key::Period, mouse);
    else if (ui::isKeyPressed(Key::Comma))
        openPie(5, Key::Comma, mouse);
    else if (shift && ui::isKeyPressed(Key::S))
        openPie(2, Key::S, mouse);
}

// The point is in world coordinates. Besides moving the cursor this sets cursorPlaced, which
// commands 3 and 5 test before they treat the cursor as usable.
void ToolWindows::placeCursor(const double point[3], const char* what)
{
    for (int i = 0; i < 3; ++i) app.view.cursor[i] = point[i];
    app.view.cursorPlaced = true;
    char text[128];
    std::snprintf(text, sizeof text, "3D cursor %s: %.3f, %.3f, %.3f", what, point[0], point[1], point[2]);
    app.shared.setStatus(text);
}

void ToolWindows::cursorCommand(int command)
{
    // The commands that convert between world and view positions need the cloud, so without one
    // the whole call is dropped silently.
    if (!app.cloudList.current) return;
    const LoadedOctree& cloud = *app.cloudList.current;
    switch (command) {
    case 0:
    case 2:
        // Selections and the active element come with the view's selection tools; none is made yet.
        app.shared.setStatus(command == 0 ? "Cursor to selected: nothing is selected"
                                          : "Cursor to active: nothing is selected");
        break;
    case 1: {
        const double origin[3] = {0, 0, 0};
        placeCursor(origin, "to the world origin");
        break;
    }
    case 3:
        app.shared.setStatus(app.view.cursorPlaced ? "Selection to cursor: nothing is selected"
                                          : "Selection to cursor: place the 3D cursor first (Shift+right-click)");
        break;
    case 4: {
        // The plane's origin is stored relative to the cloud's minimum corner: 2.5 with a minimum
        // of 1000 gives 1002.5 in the world. Widening to double before the sum keeps the small
        // part beside large coordinates. The mutex is held only for the copy, not while the status
        // is set.
        double p[3];
        {
            std::lock_guard<std::mutex> lock(app.shared.workPlaneMutex);
            for (int i = 0; i < 3; ++i) p[i] = double(app.shared.workPlaneOrigin[std::size_t(i)]) + cloud.cloudMin[i];
        }
        placeCursor(p, "to the work plane's origin");
        break;
    }
    case 5: {
        if (!app.view.cursorPlaced) {
            app.shared.setStatus("Place the 3D cursor first (Shift+right-click)");
            break;
        }
        // The cursor is kept in world coordinates and the orbit centre in render coordinates,
        // hence the conversion. The cursor itself does not move.
        app.view.camera.orbitCentre = worldToRender(app.view.frame, &cloud, glm::dvec3(app.view.cursor[0], app.view.cursor[1], app.view.cursor[2]));
        app.view.camera.framed = true;
        app.shared.setStatus("The view orbits about the 3D cursor");
        break;
    }
    case 6: {
        // The reverse of command 5's conversion, so running 6 and then 5 leaves the orbit centre
        // where it was, apart from rounding.
        const glm::dvec3 w = renderToWorld(app.view.frame, &cloud, app.view.camera.orbitCentre);
        const double p[3] = {w.x, w.y, w.z};
        placeCursor(p, "to the view's centre");
        break;
    }
    default:
        break;
    }
}

}  // namespace zelt
