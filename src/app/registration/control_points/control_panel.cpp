// The Control points panel: the list (use, name, picks, residual, delete), the selected point (name, surveyed
// flag and coordinate, its picks, the two pick buttons), the fits and the adjustment with their settings, the
// residual table and the dialog that loads named points of open clouds. What a frame's clicks ask for is done
// after the last card, in a fixed order, never while the list's mutex is held.
#include "app/registration/control_points/control_points.h"
#include "core/plural.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include <glm/geometric.hpp>
#include <imgui.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "cloud/loaded_octree.h"
#include "app/registration/window/headings.h"
#include "app/registration/window/panel_colours.h"
#include "scene/vr_shared.h"
#include "ui/keys.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

namespace zelt {

namespace {

// Draws the control-point panel afresh each frame and separates drawing from doing. The cards
// write simple edits, such as names, ticks and settings, straight into the points or the part, and
// note larger requests in a ControlPanelActions that lives for one frame. The table and the cards
// for the selected point and the residuals hold the control-point lock while they draw, so
// runPanelActions starts after they have released it: it takes the lock itself, as do the fits it
// calls. The load dialog comes last, because an opening request first empties its selection.
const ImVec4 kPointsAccent(0.16f, 0.62f, 0.78f, 1.0f);
const ImVec4 kSelectedAccent(0.30f, 0.52f, 0.90f, 1.0f);
const ImVec4 kResidualAccent(0.78f, 0.30f, 0.30f, 1.0f);
const ImVec4 kAmber(0.80f, 0.66f, 0.22f, 1.0f);

// The limits are in the unit of the file and themselves belong to the milder colour: 0.05 is still
// yellow, 0.051 is red, and 0.02 is still green.
ImVec4 residualColour(double r)
{
    if (r > 0.05) return ImVec4(1.0f, 0.55f, 0.55f, 1.0f);
    if (r > 0.02) return ImVec4(1.0f, 0.85f, 0.5f, 1.0f);
    return ImVec4(0.65f, 0.95f, 0.7f, 1.0f);
}

void helpAfter(const char* text) { ui::helpMarker(text); }

}  // namespace

// Holds the control-point lock for the whole table. What would change the list or turn the view is
// noted in actions and done by drawControlPoints and runPanelActions after the return.
void ControlPointsPart::drawPanelTable(ControlPanelActions& actions)
{
    const LengthText lengths = app.shared.lengthText();
    glm::dvec3 origin;
    const bool loaded = firstCloudOrigin(origin);
    std::lock_guard lock(app.shared.controlPointsMutex);
    std::vector<ControlPoint>& points = app.shared.controlPoints;
    if (points.empty()) {
        ImGui::TextDisabled("No control points yet.");
        return;
    }
    const ImGuiTableFlags flags = ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_RowBg;
    // ImGui wants EndTable just for a table that was begun, so a false result leaves at once.
    if (!ImGui::BeginTable("##cptable", 5, flags)) return;
    ImGui::TableSetupColumn("##use", ImGuiTableColumnFlags_WidthFixed, 24);
    ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Picks", ImGuiTableColumnFlags_WidthFixed, 42);
    ImGui::TableSetupColumn("Residual", ImGuiTableColumnFlags_WidthFixed, 76);
    ImGui::TableSetupColumn("##del", ImGuiTableColumnFlags_WidthFixed, 24);
    ImGui::TableHeadersRow();
    for (std::size_t i = 0; i < points.size(); ++i) {
        ControlPoint& p = points[i];
        // The row number goes into the widget ids; without it the tick boxes and delete buttons of
        // all rows would share one id, as would two points of the same name.
        ImGui::PushID(int(i));
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // The tick goes directly into the shared point; raising the revision marks the list as
        // changed, as the other edits in this panel do.
        if (ImGui::Checkbox("##cpuse", &p.used)) app.shared.controlPointsRevision.fetch_add(1);
        ui::itemTooltip("Take this point into the fits.");
        ImGui::TableNextColumn();
        const std::string shown = p.name + (p.hasKnown ? "" : "   (tie)");
        if (ImGui::Selectable(shown.c_str(), int(i) == cpSelected, ImGuiSelectableFlags_AllowDoubleClick)) {
            // The first click of a double-click has already toggled the row, so the second one
            // sets the selection instead of toggling. The row ends up selected whether it was
            // selected before or not.
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                cpSelected = int(i);
                glm::dvec3 mean;
                double spread = -1;
                // The surveyed coordinate comes first but needs a frame origin to be turned into a
                // position in the view. A tie point, or a list without an open cloud, falls
                // through to the picks.
                if (p.hasKnown && loaded) {
                    actions.hasTarget = true;
                    actions.target = p.known - origin;
                    actions.targetDescription = "'" + p.name + "' (its surveyed coordinate)";
                } else if (pickCentroid(p, mean, spread) > 0) {
                    actions.hasTarget = true;
                    actions.target = mean;
                    actions.targetDescription = "'" + p.name + "' (where it was picked)";
                } else
                    app.shared.setStatus("'" + p.name + "' has no coordinate and no pick in an open cloud to look at.");
            } else {
                cpSelected = cpSelected == int(i) ? -1 : int(i);
            }
        }
        ui::itemTooltip("Click to select it; double-click to orbit the 3D view about it.\nIn the 3D view, a click on its "
                        "cross or on one of its picks does the same.");
        ImGui::TableNextColumn();
        std::size_t open = 0;
        // Counts the picks whose cloud is open: three picks with one cloud closed show as 2/3,
        // while a point without picks shows a plain 0.
        for (const ControlPointPick& pick : p.picks) open += app.cloudList.cloudIndexByPath(pick.cloudKey) >= 0;
        if (open == p.picks.size()) {
            ImGui::Text("%zu", open);
        } else {
            ImGui::TextColored(ImVec4(0.75f, 0.72f, 0.6f, 1.0f), "%zu/%zu", open, p.picks.size());
            ui::itemTooltip("Some picks are in clouds that are not open.");
        }
        ImGui::TableNextColumn();
        // A negative value means that no fit has given this point a residual yet, which is not the
        // same as a residual of zero. The value is printed unconverted; lengths deals with the
        // unit in the text.
        if (p.residual3d >= 0) ImGui::TextColored(residualColour(p.residual3d), lengths("%.3f m").c_str(), p.residual3d);
        else ImGui::TextUnformatted("--");
        ImGui::TableNextColumn();
        // Noted, not done: erasing the row here would pull the point out from under the loop that
        // is drawing it.
        if (ImGui::SmallButton("x")) actions.deleteRow = int(i);
        ui::itemTooltip("Delete this control point.");
        ImGui::PopID();
    }
    ImGui::EndTable();
}

// Edits the selected point in place under the lock, for as long as the card draws. Removing a
// pick, taking the coordinate and arming a pick are left to runPanelActions.
void ControlPointsPart::drawSelectedCard(ControlPanelActions& actions)
{
    glm::dvec3 origin(0.0);
    firstCloudOrigin(origin);
    const CloudList& list = app.cloudList;
    std::lock_guard lock(app.shared.controlPointsMutex);
    std::vector<ControlPoint>& points = app.shared.controlPoints;
    // The index can be -1 or point past a list that has shrunk, so it is tested each frame before
    // use.
    if (cpSelected < 0 || std::size_t(cpSelected) >= points.size()) {
        ImGui::TextDisabled("Select a control point in the list above.");
        return;
    }
    ControlPoint& p = points[std::size_t(cpSelected)];
    ui::propLabel("Name");
    // Room for the whole name, however long a survey file made it, and for what the user types after it.
    std::vector<char> name(p.name.size() + 256, '\0');
    // The buffer is longer than the name and filled with zeros, so the copied text stays
    // terminated.
    std::copy(p.name.begin(), p.name.end(), name.begin());
    ImGui::SetNextItemWidth(-1);
    if (ImGui::InputText("##cpname", name.data(), name.size())) {
        p.name = name.data();
        app.shared.controlPointsRevision.fetch_add(1);
    }
    if (ImGui::Checkbox("Surveyed##cphw", &p.hasKnown)) app.shared.controlPointsRevision.fetch_add(1);
    helpAfter("On: this point has a known coordinate and takes part in the georeference. Off: a TIE point -- picked in "
              "the clouds only, which the initial fit still uses to bring one cloud onto another.");
    // Greyed out, not cleared: unticking Surveyed keeps the coordinate, and ticking it again
    // brings the point back with the same values.
    ImGui::BeginDisabled(!p.hasKnown);
    static const char* const kAxes[3] = {"X", "Y", "Z"};
    static const char* const kIds[3] = {"##cpwx", "##cpwy", "##cpwz"};
    for (int a = 0; a < 3; ++a) {
        ui::propLabel(kAxes[a]);
        ImGui::SetNextItemWidth(ui::helpMarkerReserve());
        if (ImGui::InputDouble(kIds[a], &p.known[a], 0.0, 0.0, "%.4f")) app.shared.controlPointsRevision.fetch_add(1);
        if (a == 0) helpAfter("The surveyed coordinate, in the same global frame the Transform panel's position shows.");
    }
    ImGui::EndDisabled();
    if (ImGui::Button("Take the coordinate from the picks##cptake")) actions.takeCoordinate = true;
    helpAfter("Writes where this point sits RIGHT NOW into X / Y / Z -- the way to read a coordinate off an already "
              "georeferenced block, or to seed a tie point.");
    ImGui::Separator();
    ImGui::TextUnformatted("Picked in:");
    if (p.picks.empty()) ImGui::TextDisabled("  nothing yet.");
    for (std::size_t k = 0; k < p.picks.size(); ++k) {
        ImGui::PushID(int(2000 + k));
        glm::dvec3 f;
        // Negative when the cloud is not open, so it serves as an index just in the branch where
        // the pick's position was found.
        const int slot = list.cloudIndexByPath(p.picks[k].cloudKey);
        if (pickFramePosition(p.picks[k].cloudKey, p.picks[k].position, f)) {
            // From the frame back to the global coordinate, the reverse of what the fits do: 123.4
            // with an origin of 500000 is shown as 500123.4.
            const glm::dvec3 a = f + origin;
            ImGui::Text("  %s   %.3f  %.3f  %.3f", list.clouds[std::size_t(slot)].name.c_str(), a.x, a.y, a.z);
        } else {
            ImGui::Text("  %s (not open)", p.picks[k].cloudKey.c_str());
        }
        ImGui::SameLine();
        if (ImGui::SmallButton("Remove")) actions.removePick = int(k);
        ImGui::PopID();
    }
    // Negative until a fit has measured it. Both georeference and the adjustment store it, so the
    // line shows the picks as that run found them.
    if (p.pickSpread >= 0)
        ImGui::Text(app.shared.lengthText()("  Its picks disagree by up to %.3f m.").c_str(), p.pickSpread);
    const int active = list.selectedCloud;
    const bool activeLoaded = active >= 0 && std::size_t(active) < list.clouds.size() && list.clouds[std::size_t(active)].octree;
    // cpPicking is the point waiting for a click and cpPickAny tells which of the two buttons
    // armed it, so at most one of them turns amber. The early return above rules out a match of
    // two -1 values.
    const bool armedActive = cpPicking == cpSelected && !cpPickAny;
    const bool armedAny = cpPicking == cpSelected && cpPickAny;
    ImGui::BeginDisabled(!activeLoaded);
    if (ui::accentButton(armedActive ? "Click the point in the 3D view -- Esc cancels##cppick" : "Pick in the active cloud##cppick",
                         armedActive ? kAmber : kPanelGreen, ImVec2(ui::helpMarkerReserve(), 0)))
        actions.pickActive = true;
    ImGui::EndDisabled();
    helpAfter("Arms picking: the next click in the Spectator 3D view stores where this control point sits in the ACTIVE "
              "cloud -- the point it would take is ringed and named under the cursor. Select another cloud and pick "
              "again to tie the two together. A pick rides its cloud's transforms.");
    ImGui::BeginDisabled(list.clouds.empty());
    if (ui::accentButton(armedAny ? "Click the point in the 3D view -- Esc cancels##cppickany"
                                  : "Pick in any visible cloud (Shift+C)##cppickany",
                         armedAny ? kAmber : kPanelTeal, ImVec2(ui::helpMarkerReserve(), 0)))
        actions.pickAny = true;
    ImGui::EndDisabled();
    helpAfter("Like the button above, but the click takes the point from whichever visible cloud is under the cursor -- "
              "the one in front where several overlap -- and stores the pick in that cloud; the ring names the cloud "
              "before the click. Shift+C does the same (and puts it away again) while a control point is selected and "
              "this panel is open; with no point selected Shift+C still undoes the last crop.");
}

// The settings here are members of the part, not of the shared point list, so the card draws
// without the control-point lock. The three fit buttons leave their request in actions.
void ControlPointsPart::drawFitCard(ControlPanelActions& actions)
{
    const LengthText lengths = app.shared.lengthText();
    const CloudList& list = app.cloudList;
    ImGui::Checkbox("Levelled (yaw and position only)##cplev", &cpLevelled);
    helpAfter("A terrestrial scan stands on a compensator that holds its tilt to a hundredth of a degree, far better "
              "than control points can measure it. Off, the vertical error of one point can tilt the whole block.");
    ImGui::Checkbox("Solve a scale (a check)##cpscale", &cpSolveScale);
    // The scale and the robust round's 0.05 are in the file's unit: 4 cm over 200 m, 0.04 ft over 200 ft.
    helpAfter(lengths.feet() ? "A solved scale of 1.0002 is 0.04 ft over 200 ft. It is never used by the initial fit."
                             : "A solved scale of 1.0002 is 4 cm over 200 m. It is never used by the initial fit.");
    ImGui::Checkbox("Down-weight a blunder##cprob", &cpRobust);
    helpAfter(lengths.feet()
                  ? "A robust round (Huber, 0.05 ft) so one mistyped or mis-picked point does not drag the block. The "
                    "residuals reported are still the plain ones -- the blunder shows up large, which is how you find it."
                  : "A robust round (Huber, 5 cm) so one mistyped or mis-picked point does not drag the block. The residuals "
                    "reported are still the plain ones -- the blunder shows up large, which is how you find it.");
    ui::propLabel("Reference cloud");
    // Shifted by one so that 0 can stand for the active cloud, stored as -1; cloud 0 is item 1.
    int item = cpReferenceCloud + 1;
    // An index past the end of the list reads as the active cloud too, matching the fallback in
    // initialFitControlPoints.
    const std::string preview = item == 0 || std::size_t(cpReferenceCloud) >= list.clouds.size()
                                    ? std::string("(the active cloud)")
                                    : list.clouds[std::size_t(cpReferenceCloud)].name;
    ImGui::SetNextItemWidth(ui::helpMarkerReserve());
    if (ui::reportedBeginCombo("##p_Reference cloud", preview.c_str())) {
        if (ImGui::Selectable("(the active cloud)", item == 0)) cpReferenceCloud = -1;
        for (std::size_t i = 0; i < list.clouds.size(); ++i) {
            // Two clouds may carry the same name, so the index keeps their entries apart.
            ImGui::PushID(int(i));
            if (ImGui::Selectable(list.clouds[i].name.c_str(), item == int(i) + 1)) cpReferenceCloud = int(i);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    helpAfter("The cloud the others are brought onto by the initial fit. It does not move.");
    // Set here and acted on after the last card; the same holds for the other two fit buttons.
    if (ui::accentButton("Fit clouds to the reference##cpinit", kPanelGreen, ImVec2(ui::helpMarkerReserve(), 0))) actions.fit = true;
    helpAfter("Every other cloud that shares at least two control points with the reference is moved onto it (three "
              "points for a full, unlevelled fit). A locked cloud is left where it is. One undo step per cloud.");
    ImGui::Checkbox("Move locked clouds too##cpmlock", &cpMoveLocked);
    helpAfter("A georeference is a DATUM change that moves the whole job at once, and a scan's Transform is locked by "
              "default. Cleared, every locked cloud stays where it is, which pulls the block apart; the report says how "
              "many were left behind.");
    if (ui::accentButton("Georeference the block##cpgeo", kPanelOrange, ImVec2(ui::helpMarkerReserve(), 0))) actions.georef = true;
    helpAfter("Fits one transform from the picks onto the surveyed values and applies it to every cloud, so the "
              "registration between them is untouched -- the whole block turns and slides as one piece.");
    regHeading("Adjust the bundle");
    ui::propDragFloat("Control point accuracy##cpsigh", &cpSigmaH, 0.001f, 0.001f, 1.0f, lengths("%.3f m").c_str());
    helpAfter(lengths.feet()
                  ? "How well the control points are known -- an RTK GPS is about 0.07 ft across and twice that up. "
                    "The adjustment lets a control point miss by about this much rather than bend the scans more than "
                    "their connections allow."
                  : "How well the control points are known -- an RTK GPS is about 2 cm across and twice that up. The "
                    "adjustment lets a control point miss by about this much rather than bend the scans more than their "
                    "connections allow.");
    ui::propDragFloat("... vertical##cpsigv", &cpSigmaV, 0.001f, 0.001f, 1.0f, lengths("%.3f m").c_str());
    ui::propDragFloat("Connection accuracy##cpsigl", &cpSigmaLink, 0.001f, 0.001f, 0.5f, lengths("%.3f m").c_str());
    helpAfter(lengths.feet()
                  ? "How well two connected scans are registered to each other at their stations, about 0.03 ft for "
                    "a good registration. Raise it to let the control points bend the bundle more, lower it to keep "
                    "the registration stiffer."
                  : "How well two connected scans are registered to each other at their stations, about a centimetre for a "
                    "good registration. Raise it to let the control points bend the bundle more, lower it to keep the "
                    "registration stiffer.");
    // Holds the stored values to the fields' ranges whatever was entered: 0 becomes 0.001 and 3
    // becomes 1. The adjustment divides its trust between points and connections by these numbers,
    // so none of them may reach zero.
    cpSigmaH = std::clamp(cpSigmaH, 0.001f, 1.0f);
    cpSigmaV = std::clamp(cpSigmaV, 0.001f, 1.0f);
    cpSigmaLink = std::clamp(cpSigmaLink, 0.001f, 0.5f);
    if (ui::accentButton("Adjust the bundle to the control points##cpadj", kPanelOrange, ImVec2(ui::helpMarkerReserve(), 0)))
        actions.adjust = true;
    helpAfter("Solves every scan of a registered bundle at once: each control point's picks are drawn onto its "
              "surveyed coordinate within the control point accuracy, and the connections between the scans are kept "
              "within the connection accuracy. The bundle is first carried onto its points as one piece, then bent only "
              "where the points disagree with it, so the drift of a long registration is spread over its scans. One "
              "undo step; Registration > Register > Batch > Register options > Revert last solve also puts it back.");
    // The two fits and the adjustment share this one message, so the card shows the latest of
    // them, failures included.
    if (!cpMessage.empty()) {
        ImGui::Separator();
        reportedText(cpMessage, nullptr, true);
    }
}

void ControlPointsPart::drawResidualCard(ControlPanelActions& actions)
{
    std::lock_guard lock(app.shared.controlPointsMutex);
    const std::vector<ControlPoint>& points = app.shared.controlPoints;
    // True for an empty list as well, so the hint also stands in before there are any points.
    if (std::none_of(points.begin(), points.end(), [](const ControlPoint& p) { return p.residual3d >= 0; })) {
        ImGui::TextDisabled("Georeference the block to see what each point is off by.");
        return;
    }
    // The copy waits for runPanelActions, which takes the lock again to build the text.
    if (ImGui::Button("Copy the table##cpcopy")) actions.copy = true;
    helpAfter("Puts the table on the clipboard, tab separated, ready for a survey report.");
    if (ImGui::BeginTable("##cpres", 5, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
        for (const char* c : {"dX", "dY", "dZ", "3D"}) ImGui::TableSetupColumn(c, ImGuiTableColumnFlags_WidthFixed, 62);
        ImGui::TableHeadersRow();
        for (const ControlPoint& p : points) {
            // Points that took no part in the last fit have no residual and are left out, so the
            // table can be shorter than the point list.
            if (p.residual3d < 0) continue;
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(p.name.c_str());
            for (int a = 0; a < 3; ++a) {
                ImGui::TableNextColumn();
                ImGui::Text("%+.3f", p.residual[a]);
            }
            ImGui::TableNextColumn();
            ImGui::TextColored(residualColour(p.residual3d), "%.3f", p.residual3d);
        }
        ImGui::EndTable();
    }
    ImGui::TextDisabled("Metres, surveyed minus fitted.");
}

// Called each frame, with open true just in the frame that asks for the dialog; from then on ImGui
// keeps the popup open until Load or Cancel closes it. The popup must be opened and begun at the
// same level of the id stack, which is why both happen here.
void ControlPointsPart::drawLoadDialog(bool open)
{
    if (open) ImGui::OpenPopup("Load control points from a cloud##cpload");
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Centred when it appears and not after that, so the user can drag it away.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Load control points from a cloud##cpload", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const CloudList& list = app.cloudList;
    // Pointers into the cloud list, rebuilt each frame and not kept, since the list may change
    // between frames.
    std::vector<const CloudSlot*> named;
    for (const CloudSlot& s : list.clouds)
        if (s.octree && !s.pointNames.empty()) named.push_back(&s);
    if (named.empty()) {
        ImGui::PushTextWrapPos(460);
        ImGui::TextUnformatted("No open cloud has named points. Open the survey as a point cloud first -- a text file "
                               "with a name per point (name X Y Z, or PENZD) -- and it will be listed here.");
        ImGui::PopTextWrapPos();
    } else {
        ImGui::TextUnformatted("The open clouds with named points:");
        // Room for at most ten rows: three clouds give a box of three rows, twenty-five a box of
        // ten that scrolls.
        const float height = float(std::min<std::size_t>(named.size(), 10)) * ImGui::GetFrameHeightWithSpacing() + 12;
        if (ImGui::BeginChild("##cploadlist", ImVec2(460, height), true)) {
            for (const CloudSlot* s : named) {
                char label[400];
                // The cloud's id after ## is not displayed; it keeps the boxes of two clouds with
                // the same name apart.
                std::snprintf(label, sizeof label, "%s   (%zu named point%s)##cpl%llu", s->name.c_str(), s->pointNames.size(),
                              plural(s->pointNames.size()), static_cast<unsigned long long>(s->id));
                // The selection holds cloud ids, not positions, so it survives a change in the
                // order of the list.
                const auto at = std::find(cpLoadSelection.begin(), cpLoadSelection.end(), s->id);
                bool ticked = at != cpLoadSelection.end();
                if (ImGui::Checkbox(label, &ticked)) {
                    if (ticked) cpLoadSelection.push_back(s->id);
                    else cpLoadSelection.erase(at);
                }
            }
        }
        // Unlike most Begin calls, BeginChild needs its EndChild even when it returned false.
        ImGui::EndChild();
    }
    ImGui::BeginDisabled(cpLoadSelection.empty());
    if (ImGui::Button("Load##cploadok", ImVec2(120, 0))) {
        // Can be called directly, as no control-point lock is held while the dialog draws.
        loadControlPoints(cpLoadSelection);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Cancel##cploadcancel", ImVec2(120, 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Runs one frame of the panel: cards from top to bottom, then the collected requests, then the
// dialog. Code added between the cards should note what it wants in actions as they do.
void ControlPointsPart::drawControlPoints()
{
    // Fresh each frame, so a request is carried out once and does not linger.
    ControlPanelActions actions;
    ImGui::TextWrapped("Named survey points -- GPS, total station -- and where each was picked in the clouds.");
    helpAfter("INITIAL FIT: pick the same feature in two or more clouds; each cloud is brought onto the reference. It "
              "gets a job close enough for Register and solve when there is no overlap to discover.\n\nGEOREFERENCE: "
              "give the points their surveyed X / Y / Z; the whole registered block is carried onto the survey by one "
              "move, the registration between the clouds untouched; every point's residual is reported below.");
    // Shift+C counts just while the mouse is over the panel, no text field is taking input, no
    // other modifier is held and a point is selected. It sets the same request as the button for
    // any visible cloud, so both take one path.
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && !ImGui::GetIO().WantTextInput && ui::shiftHeld() &&
        !ui::ctrlHeld() && !ui::altHeld() && ui::isKeyPressed(ui::Key::C) && controlPointSelected())
        actions.pickAny = true;
    if (ui::beginCard("Points", kPointsAccent, true)) {
        if (ui::accentButton("Add a point##cpadd", kPointsAccent, ImVec2(ui::helpMarkerReserve(), 0))) actions.addPoint = true;
        helpAfter("A control point with a typed coordinate. Clear 'Surveyed' below to make it a TIE point instead -- "
                  "picked in the clouds, never surveyed, used only by the initial fit.");
        if (ImGui::Button("Load from cloud...##cpimp", ImVec2(ui::helpMarkerReserve(), 0))) actions.openLoad = true;
        helpAfter("The named points of an open point cloud become control points, each with its point's coordinate. A "
                  "repeated name gets a number (GPS, GPS_2, GPS_3...) instead of being dropped; a point already in the "
                  "list with the same name and coordinate is kept with its picks, so loading the same survey twice does "
                  "not double it.");
        ImGui::Checkbox("Show in the 3D view##cpshow", &cpShowIn3d);
        helpAfter("Draws each surveyed point as a cross, each pick as a ring, and a line between them -- that line IS the "
                  "residual, at true scale.");
        drawPanelTable(actions);
        ui::endCard();
    }
    // drawPanelTable has returned and given up the lock by now, so the view can be turned here,
    // before the next card takes the lock again.
    if (actions.hasTarget) pivotOn(actions.target, actions.targetDescription);
    if (ui::beginCard("Selected point", kSelectedAccent, true)) {
        drawSelectedCard(actions);
        ui::endCard();
    }
    if (ui::beginCard("Fit", kPanelTeal, true)) {
        drawFitCard(actions);
        ui::endCard();
    }
    if (ui::beginCard("Residuals", kResidualAccent, true)) {
        drawResidualCard(actions);
        ui::endCard();
    }
    // The last card is closed and the lock is free, which the actions rely on.
    runPanelActions(actions);
    drawLoadDialog(actions.openLoad);
}

// Works through the requests in a fixed order: edits of the list first, then arming a pick, then
// the fits, so that a fit sees the list as edited. Each edit takes the lock in a block of its own;
// the fits are called without it because they lock for themselves.
void ControlPointsPart::runPanelActions(const ControlPanelActions& actions)
{
    if (actions.addPoint) {
        const CloudList& list = app.cloudList;
        // The new point starts in the middle of the active cloud, so it appears near the data:
        // bounds from 0 to 40 and an origin of 500000 give 500020. Without a loaded active cloud
        // it starts at zero.
        glm::dvec3 seed(0.0), origin;
        const int active = list.selectedCloud;
        if (active >= 0 && std::size_t(active) < list.clouds.size() && list.clouds[std::size_t(active)].octree &&
            firstCloudOrigin(origin)) {
            const LoadedOctree& c = *list.clouds[std::size_t(active)].octree;
            for (int a = 0; a < 3; ++a) seed[a] = 0.5 * (double(c.boundsMin[a]) + double(c.boundsMax[a])) + origin[a];
        }
        std::lock_guard lock(app.shared.controlPointsMutex);
        ControlPoint p;
        p.name = "CP" + std::to_string(app.shared.controlPoints.size() + 1);
        p.known = seed;
        p.hasKnown = p.used = true;
        app.shared.controlPoints.push_back(std::move(p));
        app.shared.controlPointsRevision.fetch_add(1);
        // Selects the new point, so that its card is ready for the name and coordinate.
        cpSelected = int(app.shared.controlPoints.size()) - 1;
    }
    if (actions.removePick >= 0) {
        std::lock_guard lock(app.shared.controlPointsMutex);
        std::vector<ControlPoint>& points = app.shared.controlPoints;
        // Both indices were noted while drawing under an earlier lock, so they are checked again
        // before the erase.
        if (cpSelected >= 0 && std::size_t(cpSelected) < points.size() &&
            std::size_t(actions.removePick) < points[std::size_t(cpSelected)].picks.size()) {
            auto& picks = points[std::size_t(cpSelected)].picks;
            picks.erase(picks.begin() + actions.removePick);
            app.shared.controlPointsRevision.fetch_add(1);
        }
    }
    if (actions.deleteRow >= 0) {
        std::lock_guard lock(app.shared.controlPointsMutex);
        std::vector<ControlPoint>& points = app.shared.controlPoints;
        if (std::size_t(actions.deleteRow) < points.size()) {
            points.erase(points.begin() + actions.deleteRow);
            app.shared.controlPointsRevision.fetch_add(1);
            // Keeps an index on the same point after the erase. With row 2 deleted, 2 becomes -1,
            // 5 becomes 4, and 1 and -1 stay as they are.
            const auto shift = [&](int& index) {
                if (index == actions.deleteRow) index = -1;
                else if (index > actions.deleteRow) --index;
            };
            shift(cpSelected);
            // The armed point moves along with the selection; otherwise the next click in the view
            // would store its pick in a neighbouring point.
            shift(cpPicking);
        }
    }
    if (actions.takeCoordinate) {
        glm::dvec3 origin;
        if (firstCloudOrigin(origin)) {
            std::lock_guard lock(app.shared.controlPointsMutex);
            std::vector<ControlPoint>& points = app.shared.controlPoints;
            glm::dvec3 mean;
            double spread = -1;
            // With no selected point, or no pick in an open cloud, nothing is written and the old
            // coordinate stays.
            if (cpSelected >= 0 && std::size_t(cpSelected) < points.size() &&
                pickCentroid(points[std::size_t(cpSelected)], mean, spread) > 0) {
                ControlPoint& p = points[std::size_t(cpSelected)];
                // The picks' position is in the frame, so the origin goes back on to give a global
                // coordinate.
                p.known = mean + origin;
                p.hasKnown = true;
                // The old residual was measured against the former coordinate, so it is dropped
                // until the next fit.
                p.residual3d = -1;
                app.shared.controlPointsRevision.fetch_add(1);
            }
        }
    }
    if (actions.pickAny) pickControlPoint();
    if (actions.pickActive) pickInActiveCloud();
    // Each opening of the dialog starts with nothing ticked; it has to happen before
    // drawLoadDialog draws the boxes.
    if (actions.openLoad) cpLoadSelection.clear();
    if (actions.fit) initialFitControlPoints();
    if (actions.adjust) adjustToControlPoints();
    if (actions.georef) georeference();
    if (actions.copy) {
        std::string text;
        {
            std::lock_guard lock(app.shared.controlPointsMutex);
            // The text is built under the lock and put on the clipboard after its release, so the
            // lock is not held during a call into the window system.
            text = controlResidualTable(app.shared.controlPoints);
        }
        ImGui::SetClipboardText(text.c_str());
        app.shared.setStatus("Residual table copied to the clipboard");
    }
}

}  // namespace zelt
