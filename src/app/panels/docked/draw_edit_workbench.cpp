// Draw / Edit's workbench cards bound to the program: the undo stacks, the snap switches, the selection of the
// main view and the operations that act on it.
#include "app/panels/docked/drawing_panels.h"

#include "app/app.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/objects/edits.h"
#include "app/panels/host.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include "scene/vr_shared.h"
#include "app/objects/file.h"
#include "scene/undo_stack.h"
#include "ui/draw_edit_panel.h"
#include "app/drafting/global_keys.h"
#include "cad/cad_curve_queries.h"
#include "cad/cad_edit_ops.h"
#include "cad/cad_select_similar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <imgui.h>

#include <mutex>
#include <set>

namespace zelt {
namespace {

// Feeds three groups of drawing cards with a fresh snapshot of program state and a set of
// callbacks, and carries out the edits those callbacks ask for. Each pass copies outside settings
// into the workbench values, gathers facts, draws, then writes some settings back; the rest return
// through change callbacks. Edits of the drawing run through editDrawing and record an undo step
// from a copy taken before the change. Where both the edit lock and the state lock are taken here,
// the edit lock comes first, and new code must keep that order to avoid deadlock.
void runCommandWord(App& app, const std::string& word)
{
    CadCtx ctx = app.commands.commandContext();
    app.document.console.run(ctx, word);
}

}  // namespace

// Builds a by-value picture of the program, so the cards draw without holding a lock. The face
// count is read in its own block, which releases facesMutex before the edit and state locks are
// taken. Hooks that run while a card is drawn do not alter the facts already passed in; their
// effect shows when the facts are next gathered.
ui::DrawEditFacts DrawingPanels::workbenchFacts()
{
    ui::DrawEditFacts f;
    f.undoCount = app.document.history.undoStack.size();
    f.redoCount = app.document.history.redoStack.size();
    f.acadFKeys = app.document.console.acadFKeys;
    f.workPlaneGridSpacing = app.shared.planeGridSpacing.load();
    f.lengths = app.shared.lengthText();
    {
        std::lock_guard lock(app.shared.facesMutex);
        f.faces = app.shared.faces.size();
    }
    std::set<std::uint32_t> lineEntities;
    {
        std::lock_guard editLock(app.shared.editMutex);
        std::lock_guard stateLock(app.shared.stateMutex);
        f.linePieces = app.shared.lines.size();
        f.selectedLineIndices = app.shared.selectedLines.size();
        for (std::uint32_t id : app.shared.selectedEntityIds()) {
            const draw::Entity* e = app.shared.drawing.findEntity(id);
            if (!e) continue;
            (e->k == draw::KindLine ? f.lines : f.curves) += 1;
        }
        f.editingObject = app.shared.drawing.openObject;
    }
    const std::vector<std::uint32_t> objects = app.objectEdits.selectedObjects();
    f.objects = int(objects.size());
    f.singleObject = app.objectEdits.singleSelectedObject();
    f.pointIdsSelected = !app.commands.cadView.selectedPointIds().empty();
    f.points = int(app.commands.cadView.selectedPointIds().size());
    f.objectMaterialSelected = f.selectedLineIndices > 0 || f.points > 0;
    // Zero stands for no single object, so the id is tested along with the count. One whole object
    // plus one picked point fails here, because points is then 1.
    f.selectionIsOneWholeObject = f.singleObject != 0 && f.objects == 1 && f.points == 0;
    // The move and copy of the card are the command line's MOVE and COPY, picked origin then destination.
    const CadConsole& console = app.document.console;
    f.moveActive = console.running && (console.lastCommand == "MOVE" || console.lastCommand == "COPY");
    // The numbering matches toggleMoveCopy: 0 is COPY and 1 is MOVE. Any other last command also
    // gives 1, so the value means something only while moveActive is true.
    f.moveKind = console.lastCommand == "COPY" ? 0 : 1;
    f.trimActive = app.viewObjects.trim.state.running;
    // The shape tool can serve targets other than the drawing, so its shape is reported just when
    // the drawing is the target. The next line also turns shapes other than box and polygon into
    // 0, leaving the card two modes and an off state.
    f.shapeMode = app.viewTools.shapes.selectTarget == kTargetDrawing ? app.viewTools.shapes.selectShape : 0;
    if (f.shapeMode != kShapeBox && f.shapeMode != kShapePolygon) f.shapeMode = 0;
    // A box counts as in progress while it is dragged, a polygon as soon as it has one picked
    // point.
    f.shapeDragging = app.viewTools.shapes.boxDragging || !app.viewTools.shapes.polygonPoints.empty();
    return f;
}

// The callbacks capture this and read the workbench values when they run, not when they are built.
// A value the card has just changed is therefore the one that gets stored.
ui::DrawEditHooks DrawingPanels::workbenchHooks()
{
    ui::DrawEditHooks h;
    h.undo = [this] { app.commands.undoRedo(true); };
    h.redo = [this] { app.commands.undoRedo(false); };
    h.clearAll = [this] { clearWholeDrawing(); };
    h.toggleObjectSnaps = [this] { app.shared.setStatus(toggleObjectSnaps(app.commands.snaps)); };
    h.otrackChanged = [this] {
        // The console holds the lasting value. drawWorkbenchCards copies it back into the
        // workbench on each pass, so a change not stored here would be overwritten by the next
        // pass.
        app.document.console.otrackOn = workbench.otrackOn;
        app.commands.saveDraftingSettings();
    };
    h.snapGridChanged = [this] { app.shared.gridSpacing.store(workbench.snapGridSpacing); };
    h.selectAll = [this] { app.commands.cadView.selectionCommand(9); };
    h.clearSelection = [this] {
        app.commands.cadView.selectionCommand(5);
        // The picked points are kept in the view, apart from the line selection, and are emptied
        // explicitly so that nothing stays selected.
        app.commands.cadView.selectedPointIds().clear();
    };
    h.showProperties = [this] {
        app.panelHost.setPanelShown("Properties", true);
        app.panelHost.dock.focusPanel("Properties");
    };
    h.setShapeMode = [this](int mode) {
        ShapeToolState& st = app.viewTools.shapes;
        // Disarming comes first for all modes, so mode 0 simply switches the tool off and a change
        // from box to polygon starts from a disarmed tool.
        disarmShapeTool(st);
        if (mode == 1 || mode == 2) {
            st.selectShape = mode == 1 ? kShapeBox : kShapePolygon;
            st.selectTarget = kTargetDrawing;
        }
    };
    h.deleteSelection = [this] { app.view.viewSelectionCommand(0); };
    h.toggleMoveCopy = [this](int kind) {
        CadConsole& console = app.document.console;
        // This must be worked out before the cancel below, which ends the running command. With
        // MOVE running, kind 1 gives true, so MOVE is cancelled and nothing starts; kind 0 gives
        // false, so MOVE is cancelled and COPY starts.
        const bool same = console.running && console.lastCommand == (kind == 1 ? "MOVE" : "COPY");
        if (console.running) {
            CadCtx ctx = app.commands.commandContext();
            console.cancel(ctx);
        }
        if (!same) runCommandWord(app, kind == 1 ? "MOVE" : "COPY");
    };
    // No object is made here. A free name is put into the menu's buffer, cut to fit if too long,
    // and the request flag is raised. The state lock covers the search for a name, which reads the
    // drawing.
    h.createObject = [this] {
        std::lock_guard lock(app.shared.stateMutex);
        const std::string name = app.shared.drawing.uniqueObjectName("Object");
        std::snprintf(app.viewTools.menu.createName, sizeof app.viewTools.menu.createName, "%s", name.c_str());
        app.viewTools.menu.createRequest = true;
    };
    h.editObject = [this] { app.objectEdits.editObject(app.objectEdits.singleSelectedObject()); };
    h.leaveObjectEdit = [this] { app.objectEdits.leaveObjectEdit(); };
    h.explodeObjects = [this] {
        for (std::uint32_t id : app.objectEdits.selectedObjects()) app.objectEdits.explodeObject(id);
    };
    h.saveToLibrary = [this] { saveObjectToLibrary(app.objectEdits.singleSelectedObject()); };
    h.insertFromLibrary = [this] { insertObjectFromLibrary(); };
    h.importPoints = [this] {
        // The column order is copied when the button is pressed, so a later change in the card
        // does not affect an import whose file dialog is still open.
        const int order = workbench.pointListColumns;
        ui::FileDialogRequest r;
        r.title = "Import a point list";
        r.filters = {{"Point lists (*.csv *.txt)", "*.csv;*.txt"}};
        r.defaultExtension = "csv";
        app.panelHost.pickFile(r, [this, order](const std::string& path) {
            // An empty path means no file was chosen, and the status line is left as it was.
            if (path.empty()) return;
            std::string message;
            app.objectEdits.importPointList(path, order, message);
            app.shared.setStatus(message);
        });
    };
    h.exportPoints = [this] {
        ui::FileDialogRequest r;
        r.title = "Export the Points";
        r.filters = {{"CSV (*.csv)", "*.csv"}};
        r.save = true;
        r.defaultExtension = "csv";
        r.initialName = "points.csv";
        app.panelHost.pickFile(r, [this](const std::string& path) {
            if (path.empty()) return;
            std::string message;
            app.objectEdits.exportPointList(path, message);
            app.shared.setStatus(message);
        });
    };
    h.joinLines = [this] { joinSelectedLines(); };
    h.explodePolyline = [this] { explodeSelectedPolylines(); };
    // Divide works by a count and Measure by a step length. Both share placePointsAlong, which
    // ignores the value belonging to the other mode, hence the zero.
    h.divide = [this](int count) { placePointsAlong(true, count, 0.0); };
    h.measure = [this](float step) { placePointsAlong(false, 0, double(step)); };
    h.selectSameLayer = [this] {
        // The argument picks the rule in growSelection: 0 for connected, 1 for same layer, 2 for
        // same kind. The number reported is the size of the whole new selection, not how many
        // entities were added.
        const std::size_t n = growSelection(1);
        app.shared.setStatus("Selected " + std::to_string(n) + " line(s) / curve(s) on the same layer(s)");
    };
    h.selectSameKind = [this] {
        const std::size_t n = growSelection(2);
        app.shared.setStatus("Selected " + std::to_string(n) + " line(s) / curve(s) of the same kind(s)");
    };
    h.selectConnected = [this] {
        const std::size_t n = growSelection(0);
        app.shared.setStatus("Selected " + std::to_string(n) + " connected line(s) / curve(s)");
    };
    h.trimStart = [this] { app.viewObjects.trim.start(); };
    h.trimCancel = [this] { app.viewObjects.trim.cancel("Trim: cancelled"); };
    h.extend = [this] { app.commands.cadView.selectionCommand(7); };
    h.weldEnds = [this] { weldSelectedEnds(workbench.weldTolerance); };
    h.moveToActiveLayer = [this] { app.commands.cadView.selectionCommand(10); };
    h.lineTypeScaleChanged = [this] {
        // Every dash is laid out again at the new scale.
        app.shared.ltScale.store(workbench.lineTypeScale);
        std::lock_guard editLock(app.shared.editMutex);
        std::lock_guard stateLock(app.shared.stateMutex);
        app.shared.absorbLineEdits();  // the headset's line edits are kept, not republished away
        app.shared.publishDrawing();
    };
    h.pointNamingChanged = [this] {
        std::lock_guard lock(app.shared.stateMutex);
        draw::Drawing& d = app.shared.drawing;
        std::snprintf(d.drawPtPrefix, sizeof d.drawPtPrefix, "%s", workbench.pointPrefix.c_str());
        // The next point number is kept at 1 or above: an entry of 0 or -5 is stored as 1.
        d.drawPtNo = std::max(workbench.pointNext, 1);
        std::snprintf(d.drawPtCode, sizeof d.drawPtCode, "%s", workbench.pointCode.c_str());
    };
    return h;
}

// Called once per card group, with pass 0 for modify, 1 for snap rows and 2 for selection and
// points. Grid lock and point names are written back at the end of each pass. Grid spacing,
// tracking, line type scale and point naming go back through their change hooks alone, so a new
// setting needs one of the two routes or its edit is lost at the next read.
void DrawingPanels::drawWorkbenchCards(int pass)
{
    // Settings that live elsewhere are read in before the cards and written back after them.
    workbench.lockGridToWorkPlane = app.shared.spec2dGridSnapLockPlane.load() != 0;
    workbench.snapGridSpacing = app.shared.gridSpacing.load();
    workbench.otrackOn = app.document.console.otrackOn;
    workbench.showPointNames = app.viewTools.pointNamesShown;
    workbench.lineTypeScale = app.shared.ltScale.load();
    {
        std::lock_guard lock(app.shared.stateMutex);
        const draw::Drawing& d = app.shared.drawing;
        // The length is capped at the buffer size, so a prefix that fills the array without a
        // closing zero is still read within bounds.
        workbench.pointPrefix.assign(d.drawPtPrefix, strnlen(d.drawPtPrefix, sizeof d.drawPtPrefix));
        workbench.pointNext = d.drawPtNo;
        workbench.pointCode.assign(d.drawPtCode, strnlen(d.drawPtCode, sizeof d.drawPtCode));
    }
    const ui::DrawEditFacts facts = workbenchFacts();
    const ui::DrawEditHooks hooks = workbenchHooks();
    SnapState& snaps = app.commands.snaps;
    if (pass == 0) ui::drawModifyCard(facts, hooks);
    if (pass == 1) ui::drawSnapRows({snaps.on, snaps.saved, snaps.suspended}, facts, workbench, hooks);
    if (pass == 2) {
        ui::drawSelectionOpsCard(facts, workbench, hooks);
        ui::drawPointsCard(workbench, hooks);
    }
    app.shared.spec2dGridSnapLockPlane.store(workbench.lockGridToWorkPlane ? 1 : 0);
    app.viewTools.pointNamesShown = workbench.showPointNames;
}

}  // namespace zelt

namespace zelt {

// Faces are stored outside the drawing under their own lock, so both are copied before anything is
// cleared and both go into one undo step. A copy taken after the clear would leave undo nothing to
// bring back.
void DrawingPanels::clearWholeDrawing()
{
    const std::shared_ptr<const draw::Drawing> before = app.shared.snapshotDrawing();
    std::vector<Face> facesBefore;
    {
        std::lock_guard lock(app.shared.facesMutex);
        facesBefore = app.shared.faces;
    }
    app.shared.editDrawing([](draw::Drawing& d) {
        d.clear();
        // Returning true reports the drawing as changed to editDrawing.
        return true;
    });
    {
        std::lock_guard lock(app.shared.facesMutex);
        app.shared.faces.clear();
        // The revision rises under the same lock as the clear, so code that holds the lock never
        // sees the emptied list with the old number.
        ++app.shared.facesRevision;
    }
    app.view.clearViewSelection();
    recordDrawingUndoWithFaces(app.shared, app.document.history, before, std::move(facesBefore), nullptr);
}

// Places points along each selected entity, either splitting it by a count or stepping at a fixed
// length. The whole selection is handled in one editDrawing call, so a single undo step removes
// all the points.
void DrawingPanels::placePointsAlong(bool divide, int count, double step)
{
    // The Points go onto the active layer, in its colour.
    std::string layer = "0";
    // This colour and layer "0" are used when the layer list is empty. Otherwise red, green and
    // blue come from the active layer, while the fourth value stays 255.
    std::uint8_t rgba[4] = {255, 234, 0, 255};
    {
        std::lock_guard lock(app.shared.layersMutex);
        if (!app.shared.layers.empty()) {
            // The active index is limited to the list, since it is stored apart from it: with
            // three layers, 7 becomes 2 and -1 becomes 0. The emptiness test above is needed
            // because clamping to an upper bound of -1 would be invalid.
            const Layer& l =
                app.shared.layers[std::size_t(std::clamp(app.shared.activeLayer.load(), 0, int(app.shared.layers.size()) - 1))];
            layer.assign(l.name, strnlen(l.name, sizeof l.name));
            rgba[0] = l.r;
            rgba[1] = l.g;
            rgba[2] = l.b;
        }
    }
    std::shared_ptr<const draw::Drawing> before;
    std::size_t placed = 0;
    const bool changed = app.shared.editDrawing([&](draw::Drawing& d, const std::vector<std::uint32_t>& selected) {
        for (std::uint32_t id : selected) {
            const draw::Entity* e = d.findEntity(id);
            if (!e) continue;
            // The positions are all computed before the first point is created, and the entity
            // pointer is not used after that, so additions to the drawing cannot disturb the
            // measuring.
            const std::vector<glm::dvec3> at = divide ? draw::divideEntity(d, *e, count) : draw::measureEntity(d, *e, step);
            for (const glm::dvec3& p : at) {
                const std::uint32_t point =
                    d.createPoint(p, layer.c_str(), rgba, draw::kPointStandalone | draw::kPointColourByLayer);
                // An id of 0 means the point was not created; it is neither named nor counted.
                if (!point) continue;
                d.autoNamePoint(point);
                ++placed;
            }
        }
        // With no point placed the edit reports no change, and the code below shows a hint instead
        // of recording an undo step.
        return placed > 0;
    }, &before);
    if (!changed) {
        app.shared.setStatus(divide ? "Divide: select a line, polyline, circle, arc or spline"
                                    : "Measure: select an object longer than the step");
        return;
    }
    recordDrawingUndo(app.shared, app.document.history, before);
    app.shared.setStatus("Placed " + std::to_string(placed) + " Point(s) along the selection");
}

namespace {

// Joins (or explodes) the selected entities in one transaction; what it made becomes the selection, the view's
// vertex picks are cleared and one undo step is recorded. The number made; 0 changes nothing.
std::size_t remakeSelection(App& app, bool join)
{
    std::shared_ptr<const draw::Drawing> before;
    std::vector<std::uint32_t> made;
    app.shared.editDrawing(
        [&](draw::Drawing& d, const std::vector<std::uint32_t>& selected) {
            // The new ids are kept outside the callback because they are needed twice more: to
            // select the result and to count it.
            made = join ? d.join(selected) : d.explode(selected);
            return !made.empty();
        },
        &before);
    if (made.empty()) return 0;
    {
        // The selection is replaced in a separate step once editDrawing has returned, with both
        // locks held just for this block.
        std::lock_guard editLock(app.shared.editMutex);
        std::lock_guard stateLock(app.shared.stateMutex);
        app.shared.selectEntities(made);
    }
    // The counter is raised after the selection has changed, as growSelection also does, so a
    // reader that reacts to the new count finds the new selection in place.
    app.shared.editCounter.fetch_add(1);
    app.commands.cadView.selectedPointIds().clear();
    recordDrawingUndo(app.shared, app.document.history, before);
    return made.size();
}

}  // namespace

// Joins through remakeSelection and turns its count into a status text. Zero means the drawing was
// not changed, so the user gets a hint on what to select.
void DrawingPanels::joinSelectedLines()
{
    const std::size_t n = remakeSelection(app, true);
    app.shared.setStatus(n > 0 ? "Joined into " + std::to_string(n) + " polyline(s)"
                               : std::string("Join: select lines / polylines that meet end to end"));
}

void DrawingPanels::explodeSelectedPolylines()
{
    const std::size_t n = remakeSelection(app, false);
    app.shared.setStatus(n > 0 ? "Exploded into " + std::to_string(n) + " lines"
                               : std::string("Explode: select a polyline (or a rectangle)"));
}

// Replaces the selection with a wider one found from the current ids, and returns its full size.
// The drawing's geometry is not touched, so no undo step is recorded.
std::size_t DrawingPanels::growSelection(int by)
{
    // The layers are copied before the edit and state locks are taken, so the visibility test
    // works on its own list and needs no further lock inside them.
    const std::vector<LayerInfo> layers = app.shared.copyLayers();
    const draw::LayerShown shown = [&layers](std::string_view name) {
        const auto it = std::find_if(layers.begin(), layers.end(), [name](const LayerInfo& l) { return l.name == name; });
        // A layer name missing from the list counts as shown. With just a hidden layer "A" in the
        // list, "A" gives false and an unlisted "B" gives true.
        return it == layers.end() || it->visible;
    };
    std::size_t selected = 0;
    {
        std::lock_guard editLock(app.shared.editMutex);
        std::lock_guard stateLock(app.shared.stateMutex);
        const std::vector<std::uint32_t> ids = app.shared.selectedEntityIds();
        const draw::Drawing& d = app.shared.drawing;
        // Connected starts from the selected Points as well: a Point alone selects everything joined to it.
        const std::vector<std::uint32_t> grown =
            by == 0 ? draw::connectedEntities(d, ids, shown, app.commands.cadView.selectedPointIds())
                    : draw::similarEntities(d, ids, by == 1, by == 2, shown);
        app.shared.selectEntities(grown);
        selected = grown.size();
    }
    app.shared.editCounter.fetch_add(1);
    return selected;
}

// Reads the object's name to suggest a file name, then releases the state lock before the dialog
// is requested. The callback holds the id and not a pointer, because the drawing can change while
// the dialog is open. If the id is unknown, the suggested name is empty.
void DrawingPanels::saveObjectToLibrary(std::uint32_t objectId)
{
    std::string name;
    {
        std::lock_guard lock(app.shared.stateMutex);
        if (const draw::Object* o = app.shared.drawing.findObject(objectId)) name = o->nm;
    }
    app.panelHost.pickFile(saveObjectRequest(name), [this, objectId](const std::string& path) {
        if (path.empty()) return;
        std::string message;
        app.objectEdits.saveObjectFile(objectId, path, message);
        app.shared.setStatus(message);
    });
}

void DrawingPanels::insertObjectFromLibrary()
{
    app.panelHost.pickFile(insertObjectRequest(), [this](const std::string& path) {
        if (path.empty()) return;
        std::string message;
        app.objectEdits.insertObjectFile(path, message);
        app.shared.setStatus(message);
    });
}

// Moves the selected ends together within the tolerance as one undoable edit. The copy for undo is
// taken up front and is simply dropped when weldEnds reports no change.
void DrawingPanels::weldSelectedEnds(float tolerance)
{
    const std::shared_ptr<const draw::Drawing> before = app.shared.snapshotDrawing();
    const bool changed = app.shared.editDrawing([&](draw::Drawing& d, const std::vector<std::uint32_t>& selected) {
        return draw::weldEnds(d, selected, double(tolerance));
    });
    // Nothing closer than the tolerance: no undo step.
    if (!changed) {
        app.shared.setStatus("Weld ends: no ends closer than " + std::to_string(tolerance) +
                             app.shared.lengthText()(" m"));
        return;
    }
    recordDrawingUndo(app.shared, app.document.history, before);
    app.shared.setStatus("Welded the ends closer than the tolerance");
}

}  // namespace zelt
