// Draw / Edit (guides, dimensions, DXF, the live CAD link) and Properties, bound to the App's scene and view.
#include "app/panels/docked/drawing_panels.h"

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "cad/cad_link.h"
#include "app/objects/edits.h"
#include "app/panels/docked/desk_panels.h"
#include "app/panels/host.h"
#include "app/project/flow.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "app/view/tools/transform_tool.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "cad/dxf_export_data.h"
#include "cad/dxf_placement.h"
#include "cad/dxf_writer.h"
#include "cad/dxf_contours.h"
#include "cad/dxf_drawing_export.h"
#include "ui/draw_edit_cards.h"
#include "ui/file_dialog_kinds.h"
#include "ui/property_fields.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

#include <imgui.h>

#include <cstdio>
#include <filesystem>

namespace zelt {

// Binds the drawing and property panels to the program and draws them from its current state. The
// constructor registers two draw callbacks by panel name; when run, they read shared state, draw
// controls and store edits at once. File actions go through a picker whose callback runs the
// export, import or placement read, and their outcome lands in fileMessage, which the DXF card
// shows. The DXF options set in that card serve file export, manual sync and the live link alike.
// The properties panel gathers the selection first, then chooses one of three views for it.
DrawingPanels::DrawingPanels(App& owner) : app(owner)
{
    app.drawingPanelService.bind(*this);
    app.panelHost.panelContents["Draw / Edit"] = [this] { drawDrawEdit(); };
    app.panelHost.panelContents["Properties"] = [this] { drawProperties(); };
}

// Ends the binding made in the constructor, so the service does not keep a panel object that is
// gone.
DrawingPanels::~DrawingPanels() { app.drawingPanelService.unbind(*this); }

// Made anew for each draw, so it carries the dimension selected in the command view at that
// moment.
ui::PropertyEditContext DrawingPanels::editContext()
{
    return {app.shared, app.document.history, app.commands.commandView()->selectedDimension};
}

// Writes the drawing with the card's current dimension and text height settings, and with the
// coordinate system the cloud list gives for the drawing. Success and failure both end in
// fileMessage; on success the note about the system follows the summary.
void DrawingPanels::exportDxf(const std::string& path)
{
    const ResultSystem source = app.cloudList.systemOfDrawing();
    const DrawingDxfExport e = exportDrawingDxf(app.shared, path, dxfIncludeDimensions, dxfTextHeight, source.system,
                                                 source.statesNone);
    fileMessage = e.written ? e.summary + e.systemNote : "Export failed: " + e.error;
}

void DrawingPanels::importDxf(const std::string& path)
{
    // Read on a worker; the project's import window shows the read, then the counts and the choice.
    const auto landed = [this](const DxfReadJob& job) {
        if (!job.read) {
            fileMessage = "Import failed: " + job.error;
            return;
        }
        const DxfImport& data = job.import;
        fileMessage = "Read " + std::filesystem::path(job.path).filename().string() + ": " +
                      std::to_string(data.lines.size()) + " lines, " + std::to_string(data.polylines.size()) +
                      " polylines, " + std::to_string(data.texts.size()) + " texts";
    };
    std::string why;
    // The placement and the text option are handed over at the start, so later changes in the card
    // do not reach a read already under way. A false result means the read did not start, and why
    // holds the reason.
    if (!app.project.startDxfRead(path, dxfTextAsPoints, makeDxfPlacement(app.shared), landed, why))
        fileMessage = "Import failed: " + why;
}

// Returns the first shift that is not zero on at least one axis, taken from slots that have an
// octree. With shifts (0, 0, 0) and then (500000, 0, 0), the second is returned. If there is none,
// the result is zero and labels show unshifted coordinates.
glm::dvec3 DrawingPanels::pointLabelReference()
{
    // Point labels read in the project's own coordinates: the first open cloud's global shift taken off.
    for (const CloudSlot& c : app.cloudList.clouds)
        if (c.octree && (c.shift[0] != 0 || c.shift[1] != 0 || c.shift[2] != 0))
            return {c.shift[0], c.shift[1], c.shift[2]};
    return glm::dvec3(0.0);
}

// Draws the cards from top to bottom, with the workbench passes 0, 1 and 2 placed between the
// other tools. Pass 1 sits inside the Draw and Snap card, so it runs just while that card is open.
void DrawingPanels::drawDrawEdit()
{
    const LengthText lengths = app.shared.lengthText();
    drawWorkbenchCards(0);
    if (ui::beginCard("Draw and Snap", ui::paletteColour(ui::Palette::Yellow), true)) {
        app.viewTools.draw.drawPanelRows();
        drawWorkbenchCards(1);
        ui::endCard();
    }
    app.viewTransform.drawPanelRows();
    drawWorkbenchCards(2);
    ui::GuideCardView guideCard{app.view.guides, app.view.lines.guideWidth, app.view.lines.guideColour};
    // Declared outside the block below because guideCard keeps a pointer to it, which must stay
    // valid until drawGuidesCard has run. Without a current cloud that has points, the pointer is
    // not set here.
    ui::GuideSpan span;
    if (const LoadedOctree* cloud = app.cloudList.current.get(); cloud && !cloud->points.empty()) {
        span = ui::guideSpanOf(cloud->boundsMin, cloud->boundsMax, cloud->cloudMin);
        guideCard.span = &span;
        guideCard.cloudOrigin = {cloud->cloudMin[0], cloud->cloudMin[1], cloud->cloudMin[2]};
    }
    ui::drawGuidesCard(app.shared, guideCard);
    ui::drawDimensionsCard(app.shared, app.document.history, app.commands.commandView()->selectedDimension,
                           pointLabelReference());
    // A closed card ends the function here. Anything added below is skipped while the card is
    // closed, so work needed each frame belongs above this line.
    if (!ui::beginCard("DXF interchange", ui::paletteColour(ui::Palette::Slate))) return;
    ImGui::Checkbox("Include dimensions", &dxfIncludeDimensions);
    ui::helpMarker("Dimensions go out as plain geometry on layer DIM: the line, two end ticks and the value as TEXT "
                   "rotated along it, not as associative DIMENSION entities. Every export also writes a LAYER table, "
                   "so layer colours arrive in the CAD program.");
    // The converted format string is a temporary that lives until the end of this statement, which
    // is long enough for the call.
    if (dxfIncludeDimensions) ui::propDragFloat("Text height##dxf", &dxfTextHeight, 0.05f, 0.05f, 20.0f, lengths("%.2f m").c_str());
    // The live link pushes what an export writes.
    app.commands.cadPushDimensions = dxfIncludeDimensions;
    app.commands.cadPushTextHeight = dxfTextHeight;
    drawCadPlacement();
    drawCadLink();
    ui::sectionHeading("DXF files");
    // Half the row less the gap between items, so two buttons fill the width: 308 available with a
    // spacing of 8 gives 150 each.
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
    if (ImGui::Button("Export DXF...", ImVec2(half, 0)))
        app.panelHost.pickFile(ui::saveDxfRequest("drawing.dxf"), [this](const std::string& path) {
            // An empty path means the dialog gave no file, so the last message stays as it is.
            if (!path.empty()) exportDxf(path);
        });
    ImGui::SameLine();
    if (ImGui::Button("Import DXF...", ImVec2(half, 0)))
        app.panelHost.pickFile(ui::openDxfRequest(), [this](const std::string& path) {
            if (!path.empty()) importDxf(path);
        });
    // ImGui hides the text after ## and uses it just for the control's identity, so the visible
    // wording can repeat elsewhere without a clash.
    ImGui::Checkbox("TEXT comes in as named Points##dxftp", &dxfTextAsPoints);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Off: a DXF's TEXT and MTEXT come in as notes (Text / MText), as they look in AutoCAD.\n"
                          "On: each becomes a Point named by its text -- the survey way, a level written beside its "
                          "point.");
    if (!fileMessage.empty()) ImGui::TextWrapped("%s", fileMessage.c_str());
    ui::endCard();
}

// Edits the shared placement that DXF files and the live link use. By the formula in the help
// text, insertion (100, 50, 0), scale 1000, rotation 90 and base (10, 0, 0) take the project point
// (12, 0, 0) to offset (2, 0, 0), turned to (0, 2, 0), scaled to (0, 2000, 0), and so to (100,
// 2050, 0).
void DrawingPanels::drawCadPlacement()
{
    VrShared& s = app.shared;
    ui::sectionHeading("AutoCAD placement");
    bool on = s.acSyncOn.load() != 0;
    if (ImGui::Checkbox("Sync with AutoCAD placement", &on)) s.acSyncOn.store(on ? 1 : 0);
    ui::helpMarker(s.lengthText().feet()
                       ? "AutoCAD coordinates = insertion + scale x Rz(rotation) x (project coordinates - base point), "
                         "for every model-space DXF and for the live link; Import DXF applies the inverse. The "
                         "insertion point and rotation are those AutoCAD's properties show for the attached cloud; the "
                         "cloud base point is the project point the insertion grabbed (0, 0, 0 for a plain attach); "
                         "the scale covers unit mismatches (12 for a drawing in feet into an inch template). With the "
                         "placement off and a global shift in the project, exports and the link take the shift back "
                         "off (survey coordinates) and Import DXF adds it back. Profile sheets, LandXML, meshes and LAS "
                         "are not transformed; text contents keep their surveyed values."
                       : "AutoCAD coordinates = insertion + scale x Rz(rotation) x (project coordinates - base point), "
                         "for every model-space DXF and for the live link; Import DXF applies the inverse. The "
                         "insertion point and rotation are those AutoCAD's properties show for the attached cloud; the "
                         "cloud base point is the project point the insertion grabbed (0, 0, 0 for a plain attach); "
                         "the scale covers unit mismatches (1000 for a drawing in metres into a millimetre template). "
                         "With the placement off and a global shift in the project, exports and the link take the "
                         "shift back off (survey coordinates) and Import DXF adds it back. Profile sheets, LandXML, "
                         "meshes and LAS are not transformed; text contents keep their surveyed values.");
    const auto refuse = ui::statusRefusal(s);
    // With the sync off, the fields and the read button are greyed out but keep their stored
    // values. The matching EndDisabled comes after the button, and no return may be put between
    // the two.
    ImGui::BeginDisabled(!on);
    // The edited value arrives in out and is stored only when xyzFields returns true, so the
    // shared placement stays as it was until then.
    glm::dvec3 v{s.acInsX.load(), s.acInsY.load(), s.acInsZ.load()}, out;
    ui::propLabel("Insertion (AutoCAD)");
    if (ui::xyzFields("##acins", v, "%.3f", out, refuse)) {
        s.acInsX.store(out.x);
        s.acInsY.store(out.y);
        s.acInsZ.store(out.z);
    }
    v = {s.acBaseX.load(), s.acBaseY.load(), s.acBaseZ.load()};
    ui::propLabel("Cloud base point");
    if (ui::xyzFields("##acbase", v, "%.3f", out, refuse)) {
        s.acBaseX.store(out.x);
        s.acBaseY.store(out.y);
        s.acBaseZ.store(out.z);
    }
    // Shared by the rotation and scale fields. That is sound because each store happens only if
    // its own field has just returned true.
    double number = 0;
    ui::propLabel("Rotation (deg CCW)");
    if (ui::numberField("##acrot", s.acRotDeg.load(), "%.3f", number, refuse)) s.acRotDeg.store(number);
    ui::propLabel("Scale");
    if (ui::numberField("##acscale", s.acScale.load(), "%.3f", number, refuse)) s.acScale.store(number);
    if (ImGui::Button("Read from DXF...", ImVec2(-1, 0)))
        app.panelHost.pickFile(ui::openDxfRequest(), [this](const std::string& path) {
            if (path.empty()) return;
            // Starts from the current placement, which readDxfPlacement then updates from the
            // file. It is built when the file is chosen, so edits made while the dialog was open
            // are included. The callback goes through app.shared because the local reference s is
            // not captured.
            DxfPlacement placement = makeDxfPlacement(app.shared);
            // The shared values change only after a successful read. The address of fileMessage is
            // passed along so that the reader can report its outcome in the card.
            if (readDxfPlacement(path, placement, &fileMessage)) {
                // The base point is ours, never the CAD drawing's.
                app.shared.acInsX.store(placement.insertion.x);
                app.shared.acInsY.store(placement.insertion.y);
                app.shared.acInsZ.store(placement.insertion.z);
                app.shared.acRotDeg.store(placement.rotationDeg);
                app.shared.acScale.store(placement.scale);
            }
        });
    // Closed before the help marker, so the explanation can still be read while the placement is
    // off.
    ImGui::EndDisabled();
    ui::helpMarker("Best effort: saves you the typing when it works. Scans the DXF for a point-cloud attachment "
                   "entity, else the first INSERT (model space only), and fills insertion / rotation / scale -- never "
                   "the base point, which is ZELTA-side. Save the AutoCAD drawing as an ASCII DXF (2013 or newer keeps "
                   "the point-cloud entity). If nothing is found, the PROPERTIES palette has the values.");
}

// Draws the link's controls, or nothing at all when the program has no link object.
void DrawingPanels::drawCadLink()
{
    CommandHost& c = app.commands;
    if (!c.cadLink) return;
    CadLink& link = *c.cadLink;
    // Read once and used for the whole draw. A link that changes state halfway through would
    // otherwise make a BeginDisabled or a tooltip disagree with the button already drawn.
    const bool connected = link.connected();
    ui::sectionHeading("Live CAD link (AutoCAD / ZWCAD)");
    ImGui::BeginDisabled(connected);
    // ImGui combo items are separated by zero characters and end with an empty one. The index
    // stored is 0 for Auto, 1 for AutoCAD and 2 for ZWCAD, and requestConnect receives that
    // number, so the order of the names matters.
    ui::propCombo("CAD program", &c.cadPushProgram, "Auto\0AutoCAD\0ZWCAD\0");
    ImGui::EndDisabled();
    // ImGui reports a disabled item as not hovered unless this flag is given, and the hint is
    // wanted exactly when the combo is disabled.
    if (connected && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Disconnect first to change which CAD Connect looks for.");
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
    if (!connected) {
        // Both branches push exactly one button colour, and the single PopStyleColor after them
        // removes it. A branch that pushes none or two would unbalance ImGui's style stack.
        ImGui::PushStyleColor(ImGuiCol_Button, ui::paletteColour(ui::Palette::Teal));
        if (ImGui::Button("Connect##aclive", ImVec2(half, 0))) {
            link.requestConnect(c.cadPushProgram);
            c.cadPush = CadPushDebounce{};  // the first change after connecting pushes
        }
    } else {
        ImGui::PushStyleColor(ImGuiCol_Button, ui::paletteColour(ui::Palette::Red));
        if (ImGui::Button("Disconnect##aclive", ImVec2(half, 0))) {
            link.requestDisconnect();
            // Automatic sync is switched off together with the link, so a later connection does
            // not start mirroring until the user ticks the box again.
            c.cadAutoPush = false;
        }
    }
    ImGui::PopStyleColor();
    ImGui::SameLine();
    ImGui::BeginDisabled(!connected);
    ImGui::PushStyleColor(ImGuiCol_Button, ui::paletteColour(ui::Palette::Blue));
    if (ImGui::Button("Sync now##aclive", ImVec2(half, 0))) {
        DxfExportData data = assembleDrawingDxf(app.shared, dxfIncludeDimensions, dxfTextHeight);
        // The placement is applied before the data is handed over, because the move on the next
        // line gives the data away and it must not be used afterwards.
        data.applyPlacement(makeDxfPlacement(app.shared));
        pushToCad(link, std::move(data));
    }
    ImGui::PopStyleColor();
    // The hover test refers to the last item drawn, so it has to be asked before the checkbox
    // below becomes that item. The result is kept, and one tooltip after both controls serves
    // either of them.
    const bool syncHovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::Checkbox("Auto sync (full mirror)", &c.cadAutoPush);
    const bool autoHovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::EndDisabled();
    if (!connected && (syncHovered || autoHovered)) ImGui::SetTooltip("Connect to a running AutoCAD or ZWCAD first.");
    ui::helpMarker("Mirrors the drawing (lines and dimensions) into the open drawing of a running CAD program on this "
                   "PC, about half a second after each change. 'CAD program' picks which one Connect looks for (Auto "
                   "tries AutoCAD, then ZWCAD). Every sync deletes what the previous sync pushed and pushes the whole "
                   "drawing again, so moves and deletes mirror too; pushed entities live on layers whose names begin "
                   "ZELTA- and only those are ever wiped. One undo in the CAD program undoes one sync. A CAD program "
                   "busy with a command rejects the push: the link retries briefly, then waits for the next change "
                   "or Sync now. Disconnecting leaves the pushed entities; the link lasts one session; the placement "
                   "applies when it is on.");
    const std::string status = link.statusText();
    // The text is passed as an argument to "%s" and never as the format itself, so a percent sign
    // in a status message is printed as it is.
    if (!status.empty()) ImGui::TextWrapped("%s", status.c_str());
}

// Collects what is selected in the views, takes one snapshot of it, then shows either a whole
// object, the overview or the property rows. The banner for an open object is drawn above
// whichever of these follows.
void DrawingPanels::drawProperties()
{
    ui::ViewSelection selection;
    CadView* view = app.commands.commandView();
    selection.pointIds = view->selectedPointIds();
    selection.dimension = view->selectedDimension;
    for (std::int32_t face : app.viewObjects.selectedFaces) selection.faces.push_back(face);
    // The 3D surfaces are picked in the Layers panel.
    selection.surfaces = app.view.surfaceSelection;
    // Notes in the active work plane count their rotation from its X axis.
    CadCtx cad = app.commands.commandContext();
    // The assignment inside the condition is deliberate: it records whether a work plane is active
    // and tests it at once. The X axis and normal are filled in only in that case, so workPlane
    // must be checked before they are used. planeY is needed just to receive the second axis and
    // is then dropped.
    if ((selection.workPlane = cad.workPlaneActive())) {
        glm::dvec3 planeY;
        cad.planeAxes(selection.workX, planeY);
        selection.workNormal = cad.planeNormal();
    }
    const ui::PropertiesSnapshot snap = ui::takePropertiesSnapshot(app.shared, selection);
    // Negative ids are raised to 0, and 0 means no object is open: -1 skips the banner, while 7
    // shows it for object 7.
    if (const std::uint32_t open = std::uint32_t(std::max(0, app.shared.openObjectId.load()))) {
        std::string name;
        {
            std::lock_guard lock(app.shared.stateMutex);
            // The name is copied under the lock and drawn after its release, so ImGui calls do not
            // hold up other users of the drawing. An id that is not found leaves the name empty.
            if (const draw::Object* o = app.shared.drawing.findObject(open)) name = o->nm;
        }
        ImGui::TextColored(ImVec4(1.00f, 0.80f, 0.35f, 1.0f), "Editing object '%s'", name.c_str());
        ImGui::SameLine();
        if (ImGui::SmallButton("Done##propobjdone")) app.objectEdits.leaveObjectEdit();
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Finish editing: everything comes back into view.");
        ImGui::Separator();
    }
    // A selection that is one whole object shows that object and nothing else.
    if (const std::uint32_t object = app.objectEdits.singleSelectedObject())
        return drawObjectProperties(object, snap);
    // In the studio skin an empty selection shows what the user works on instead.
    if (snap.count() == 0 && ui::skinState().skin == PanelHost::kStudioSkin) return drawPropertiesOverview();
    properties.draw(editContext(), snap);
}

}  // namespace zelt
