// The Properties panel's section for one drawing object: its name and linked copies, placement, axes and pivot,
// style, shown and locked, and its own free properties, then editing, exploding and saving it. Everything is read
// again each frame into a copy; every change goes through an object operation or a property edit.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui.h>

#include "app/app.h"
#include "app/objects/edits.h"
#include "app/objects/modifiers.h"
#include "app/panels/docked/drawing_panels.h"
#include "scene/vr_shared.h"
#include "scene/object_summary.h"
#include "scene/undo_stack.h"
#include "ui/property_fields.h"
#include "ui/property_rows.h"
#include "ui/skin.h"

namespace zelt {
namespace {

// Draws the section of one object and passes on what is changed in it. Each pass copies the
// object's summary under the state lock and draws from that copy, so a change made by one row is
// seen when the object is next read. Placement, axes, pivot and structure go through ObjectEdits;
// name, layer, colour, visibility, lock and free properties go through the ui edit functions with
// the edit context. A locked object has its placement and its Edit, Explode and Delete buttons
// disabled, while style, free properties and saving stay available.
const ImVec4 kHeading(0.80f, 0.66f, 0.22f, 1.0f);
const ImVec4 kBanner(0.55f, 0.85f, 1.00f, 1.0f);

// A text field of a free property: the typed text is kept while the field is active (the list is read again
// every frame); true when it was left after a change.
bool attributeField(const char* id, const char* hint, const std::string& value, std::size_t capacity, float width,
                    std::string& out)
{
    // One id and one buffer serve every field, since ImGui has only one active text field at a
    // time.
    static ImGuiID activeId = 0;
    static char activeText[128] = {};
    // The id depends on the ImGui id stack, so the caller must push a different id for each row;
    // otherwise the "##ak" fields of all rows would share the kept text.
    const ImGuiID wid = ImGui::GetID(id);
    char shown[128] = {};
    // Copies at most capacity - 1 bytes, 63 for a capacity of 64, into a zeroed array, so the text
    // is always terminated.
    std::strncpy(shown, value.c_str(), std::min(capacity, sizeof shown) - 1);
    char* buffer = activeId == wid ? activeText : shown;
    ImGui::SetNextItemWidth(width);
    ImGui::InputTextWithHint(id, hint, buffer, std::min(capacity, sizeof shown));
    // In the pass that activates the field the input still worked on shown, so its content is
    // carried over as the start of the kept text.
    if (ImGui::IsItemActivated()) {
        activeId = wid;
        std::memcpy(activeText, shown, sizeof activeText);
    }
    if (!ImGui::IsItemDeactivated()) return false;
    // Taken before the id is released, because the kept text belongs to this field only while
    // activeId matches.
    const std::string typed = activeId == wid ? activeText : shown;
    // Released even when nothing was edited, so the field shows the list's value again; an id that
    // another field has set in the meantime is left alone.
    if (activeId == wid) activeId = 0;
    if (!ImGui::IsItemDeactivatedAfterEdit()) return false;
    out = typed;
    return true;
}

void separatorTitled(const char* title)
{
    ImGui::Separator();
    ImGui::TextDisabled("%s", title);
}

// Belongs to the item drawn just before it. It also shows on disabled items, so the rows of a
// locked object still explain themselves.
void tooltip(const char* text)
{
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

}  // namespace

void DrawingPanels::drawObjectProperties(std::uint32_t id, const ui::PropertiesSnapshot& snap)
{
    draw::ObjectSummary s;
    {
        // The lock covers only the copy, so the widgets and the operations they call run without
        // it.
        std::lock_guard lock(app.shared.stateMutex);
        s = draw::summariseObject(app.shared.drawing, id);
    }
    // An id that is no longer in the drawing draws nothing.
    if (!s.found) return;
    ObjectEdits& ops = app.objectEdits;
    const ui::PropertyEditContext ctx = editContext();
    const auto refuse = ui::statusRefusal(app.shared);
    const LengthText lengths = app.shared.lengthText();
    // Refers to the local copy, so it stays valid and unchanged for the rest of the pass, even
    // after a button has changed or deleted the object.
    const draw::Object& o = s.object;
    const std::string name = o.nm;
    const bool locked = (o.f & draw::kObjectLocked) != 0;

    // 1-2: what it is and where it lies.
    ImGui::TextColored(kHeading, "Object");
    ImGui::SameLine();
    if (s.objects > 0)
        ImGui::TextDisabled("%d line(s) / curve(s), %d Point(s), %d object(s) inside", s.lines, s.points, s.objects);
    else
        ImGui::TextDisabled("%d line(s) / curve(s), %d Point(s)", s.lines, s.points);
    if (!s.parentName.empty()) ImGui::TextDisabled("Inside the object '%s'", s.parentName.c_str());

    // 3: the name; an empty one is not applied.
    ui::propLabel("Name");
    std::string typedName;
    // The capacity is that of the object's own name field, which limits how long a name can be
    // typed.
    if (ui::textField("##objname", name, sizeof o.nm, typedName) && !typedName.empty())
        ui::setObjectName(ctx, id, typedName);

    // 4: linked copies.
    if (s.copies > 1) {
        ui::propLabel("Linked");
        ImGui::TextColored(kBanner, "one of %d copies of '%s'", s.copies, s.definitionName.c_str());
        tooltip("A change inside any of them (Edit object) is carried to all the others; each keeps its own place, "
                "rotation, scale, colour and layer.");
        if (ImGui::SmallButton("Select all copies##objselall")) ops.selectLinkedCopies(id);
        ImGui::SameLine();
        // The message appears only when the operation reports success, as with the other buttons
        // that combine the click and the call with &&.
        if (ImGui::SmallButton("Make unique##objuniq") && ops.makeSingleUser(id))
            app.shared.setStatus("'" + name + "' is no longer linked to its copies");
        tooltip("Cut this copy loose: a change inside it, or inside the others, no longer reaches the other side.");
    }

    // 5-15 are read-only while it is locked.
    ImGui::BeginDisabled(locked);
    separatorTitled("Placement");
    // Shared by the rows below; it is read only in the branch of the row that has just filled it.
    glm::dvec3 typed;
    ui::propLabel(lengths("Position X / Y / Z (m)").c_str());
    // setObjectXform takes position, rotation and scale together, so each row passes its typed
    // value and the other two from the copy.
    if (ui::xyzFields("##objpos", o.pv, "%.4f", typed, refuse)) ops.setObjectXform(id, typed, o.rt, o.sc);
    tooltip("Where its pivot is. Changing it moves the whole object (and what is inside it).");
    if (snap.hasShift) {
        ui::propLabel("Geographic X / Y / Z");
        // Geographic values are the drawing's minus the shift, so the shift is added back to what
        // is typed. With a shift of -500000, a pivot at 12 shows as 500012, and typing 500020
        // moves it to 20.
        if (ui::xyzFields("##objposgeo", o.pv - snap.shift, "%.4f", typed, refuse))
            ops.setObjectXform(id, typed + snap.shift, o.rt, o.sc);
        tooltip("Where its pivot is. Changing it moves the whole object (and what is inside it).");
    }
    ui::propLabel("Rotation X / Y / Z (deg)");
    if (ui::xyzFields("##objrot", o.rt, "%.3f", typed, refuse)) ops.setObjectXform(id, o.pv, typed, o.sc);
    tooltip("Turned about its pivot: about X first, then Y, then Z (in the world). A turn made with the gizmo, G, R or "
            "in VR shows up here too.");
    ui::propLabel("Scale X / Y / Z");
    if (ui::xyzFields("##objscale", o.sc, "%.5f", typed, refuse)) {
        // A refused scale leaves the object as it is and only sets the status line.
        if (draw::acceptableTypedScale(typed)) ops.setObjectXform(id, o.pv, o.rt, typed);
        else app.shared.setStatus("Scale: not 0 -- a negative scale mirrors it");
    }
    tooltip("Its size about the pivot along its own axes (1 = as it was made); a negative scale mirrors it. Unequal "
            "scales leave its circles and arcs round (a circle gets the size of the ellipse it would become), and "
            "objects turned inside it keep their own shape.");
    ui::propLabel("Scale (all)");
    double all = 0.0, typedAll = 0.0;
    const bool uniform = draw::uniformScaleValue(o.sc, all);
    // When the axes differ, the format has no number in it, so the field shows the word itself
    // instead of a value.
    if (ui::numberField("##objscaleall", all, uniform ? "%.5f" : "(mixed)", typedAll, refuse, -1.0f)) {
        glm::dvec3 scale;
        // The current scale goes in beside the typed size, because each axis has to keep its own
        // mirroring.
        if (draw::scaleAllFrom(o.sc, typedAll, scale)) ops.setObjectXform(id, o.pv, o.rt, scale);
        else app.shared.setStatus("Scale: not 0");
    }
    tooltip("The same size along every axis (a mirrored axis stays mirrored).");
    if (ImGui::SmallButton("Reset rotation##objr0")) ops.setObjectXform(id, o.pv, glm::dvec3(0.0), o.sc);
    tooltip("Turn it back to rotation 0 (it moves).");
    ImGui::SameLine();
    if (ImGui::SmallButton("Scale 1##objs1")) ops.setObjectXform(id, o.pv, o.rt, glm::dvec3(1.0));
    tooltip("Back to its size as it was made, not mirrored (it changes size).");
    ImGui::SameLine();
    // Only the sign of X changes, so scale 2 / 1 / 1 becomes -2 / 1 / 1 and a second press brings
    // it back.
    if (ImGui::SmallButton("Mirror X##objmx")) ops.setObjectXform(id, o.pv, o.rt, {-o.sc.x, o.sc.y, o.sc.z});
    tooltip("Mirror it across its own Y-Z plane through the pivot (Scale X changes sign).");
    ImGui::SameLine();
    if (ImGui::SmallButton("Mirror Y##objmy")) ops.setObjectXform(id, o.pv, o.rt, {o.sc.x, -o.sc.y, o.sc.z});
    tooltip("Mirror it across its own X-Z plane through the pivot (Scale Y changes sign).");

    separatorTitled("Its axes (nothing moves)");
    // Unlike Reset rotation above, which turns the object, applyObjectRotScale changes what the
    // rotation reads and leaves the geometry in place. The scale is passed through unchanged.
    if (ImGui::SmallButton("Set this as zero##objzero") && ops.applyObjectRotScale(id, glm::dvec3(0.0), o.sc))
        app.shared.setStatus("Its rotation now reads 0 -- nothing moved");
    tooltip("Its rotation reads 0 / 0 / 0 from now on, as it stands (handy after tracing something already turned). "
            "Its linked copies are re-framed the same way.");
    ImGui::SameLine();
    if (ImGui::SmallButton("Scale reads 1##objsc1") && ops.applyObjectRotScale(id, o.rt, glm::dvec3(1.0)))
        app.shared.setStatus("Its scale now reads 1 / 1 / 1 -- nothing changed size");
    tooltip("Its scale reads 1 / 1 / 1 from now on, as it stands. Its linked copies are re-framed the same way.");
    // This only starts the pick; the axes change once a line has been clicked in the view.
    if (ImGui::SmallButton("Align X to a line...##objalx")) ops.startAlignXPick(id);
    tooltip("Click a line: the object's X axis turns to run along it (its Z kept as near as it can be).");
    ImGui::SameLine();
    // Nested disabled blocks add up in ImGui, so the button needs both an unlocked object and an
    // active work plane.
    ImGui::BeginDisabled(!ops.workPlaneActive());
    if (ImGui::SmallButton("Align to the work plane##objalp") && ops.alignObjectToWorkPlane(id))
        app.shared.setStatus("The object's axes now follow the work plane -- nothing moved");
    tooltip("Its X and Y axes in the work plane's (X along the plane's level direction), Z along its normal.");
    ImGui::EndDisabled();

    separatorTitled("Pivot");
    ui::propLabel(lengths("Pivot X / Y / Z (m)").c_str());
    // Shows the same value as Position, but setObjectOrigin moves the pivot alone, where
    // setObjectXform moves the object with it.
    if (ui::xyzFields("##objpiv", o.pv, "%.4f", typed, refuse)) ops.setObjectOrigin(id, typed);
    tooltip("Moves only the pivot -- the point it turns and scales about; the object stays where it is.");
    if (snap.hasShift) {
        ui::propLabel("Geographic X / Y / Z");
        // The same shift as in the placement rows, under a different field id, since the two
        // geographic rows are on screen together.
        if (ui::xyzFields("##objpivgeo", o.pv - snap.shift, "%.4f", typed, refuse))
            ops.setObjectOrigin(id, typed + snap.shift);
        tooltip("Moves only the pivot -- the point it turns and scales about; the object stays where it is.");
    }
    if (ImGui::SmallButton("Place in the view...##objpick")) ops.startPivotPick(id);
    tooltip("Click where the pivot goes (snaps work).");
    // An object without bounds has no centre or size to offer, so these buttons and the size row
    // are left out.
    if (s.hasBounds) {
        const glm::dvec3 centre = (s.min + s.max) * 0.5;
        ImGui::SameLine();
        if (ImGui::SmallButton("Centre##objpc")) ops.setObjectOrigin(id, centre);
        ImGui::SameLine();
        // Takes X and Y from the centre and Z from the lowest point: bounds from 0 / 0 / 2 to 10 /
        // 4 / 8 give a centre of 5 / 2 / 5 and a bottom centre of 5 / 2 / 2.
        if (ImGui::SmallButton("Bottom centre##objpb")) ops.setObjectOrigin(id, {centre.x, centre.y, s.min.z});
        char size[96];
        const glm::dvec3 d = s.max - s.min;
        // The text that lengths returns is used as the format, so it must still hold exactly three
        // floating-point fields.
        std::snprintf(size, sizeof size, lengths("%.4f   %.4f   %.4f m").c_str(), d.x, d.y, d.z);
        ui::readOnlyRow("Size X / Y / Z", size);
    }
    ImGui::EndDisabled();

    // 16-21: style, shown and locked stay editable while it is locked.
    separatorTitled("Style");
    const std::string layer = ui::layerComboRow("##p_Layer", o.li, snap.layers, app.shared);
    // An empty name means no layer was chosen in this pass, so nothing is applied.
    if (!layer.empty()) ui::setObjectLayer(ctx, id, layer);
    const bool byLayer = (o.f & draw::kObjectColourByLayer) != 0;
    std::array<std::uint8_t, 3> rgb{o.rgba[0], o.rgba[1], o.rgba[2]};
    // A by-layer object shows its layer's colour in the swatch; if no layer in the snapshot has
    // that name, the object's own colour stays.
    if (byLayer)
        for (const LayerInfo& l : snap.layers)
            if (l.name == o.li) {
                rgb = {l.r, l.g, l.b};
                break;
            }
    bool newByLayer = false;
    // 0 means nothing changed, 2 that a colour was picked; any other result is treated as the
    // by-layer box being changed. The pending colour lives in properties so that it lasts between
    // passes.
    if (const int result = ui::colourByLayerRow("##objCol", byLayer ? 1 : 0, rgb, newByLayer, properties.pendingColour)) {
        ui::ColourChange change;
        change.mode = result == 2 ? ui::ColourMode::Picked : ui::ColourMode::ByLayerBox;
        change.byLayer = newByLayer;
        change.rgb = rgb;
        ui::setObjectColour(ctx, id, change);
    }
    // The selection is the object's lines and Points.
    std::vector<std::uint32_t> entityIds, pointIds;
    for (const draw::Entity& e : snap.entities) entityIds.push_back(e.id);
    for (const draw::DrawPoint& p : snap.points) pointIds.push_back(p.id);
    properties.transparencyLineStyleRows(ctx, snap, entityIds, pointIds);
    ui::propLabel("Shown");
    // The flag stores hidden, so it is inverted for the box.
    bool shown = (o.f & draw::kObjectHidden) == 0;
    if (ImGui::Checkbox("##objshown", &shown)) ui::setObjectShown(ctx, id, shown);
    tooltip("The object's eye (the Layers panel has it too). A hidden object is not drawn, picked or snapped to.");
    ui::propLabel("Locked");
    // A separate variable, because locked must keep its value for the disabled block around the
    // buttons at the end.
    bool lockedBox = locked;
    if (ImGui::Checkbox("##objlocked", &lockedBox)) ui::setObjectLocked(ctx, id, lockedBox);
    tooltip("A locked object stays drawn and snapped to, but cannot be selected in the 3D view -- so it is not moved "
            "or edited by accident. (Locking it now leaves it selected until you click away.)");
    ImGui::TextDisabled("Layer, colour, transparency and line style apply to everything in it.");

    app.modifiers.drawModifiersPanel(id);

    // 23-24: its own free properties; "_" names are the program's own and stay hidden.
    separatorTitled("Properties of its own");
    // The loop reads the object's list and writes to this copy, so several changes in one pass are
    // gathered and applied together.
    std::vector<draw::ObjectAttribute> attributes = o.at;
    bool attributesChanged = false;
    int removeRow = -1;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The rows are indices into the full list, hidden names included, so those entries are written
    // back untouched.
    for (std::size_t i : draw::userAttributeRows(o.at)) {
        ImGui::PushID(int(i));
        const float avail = ImGui::GetContentRegionAvail().x;
        std::string text;
        if (attributeField("##ak", "name", o.at[i].k, 64, avail * 0.38f, text)) {
            attributes[i].k = text;
            attributesChanged = true;
        }
        ImGui::SameLine();
        // The value field leaves room for the x button and the two gaps. With 300 pixels, frame
        // height 20 and spacing 8, the name gets 114 and the value 186 - 20 - 16 = 150, which
        // fills the row exactly.
        if (attributeField("##av", "value", o.at[i].v, 128,
                           avail * 0.62f - ImGui::GetFrameHeight() - 2.0f * style.ItemSpacing.x, text)) {
            attributes[i].v = text;
            attributesChanged = true;
        }
        ImGui::SameLine();
        // Only remembered here, because erasing inside the loop would shift the indices of the
        // rows still to come.
        if (ImGui::SmallButton("x")) removeRow = int(i);
        tooltip("Remove this property.");
        ImGui::PopID();
    }
    if (removeRow >= 0) {
        attributes.erase(attributes.begin() + removeRow);
        attributesChanged = true;
    }
    if (ImGui::SmallButton("Add a property##objattradd")) {
        attributes.push_back({"Name", ""});
        attributesChanged = true;
    }
    tooltip("Free text of its own -- type, ID, material ... Shown in the Layers panel's tooltip, found by its filter, "
            "and listed in the quantity report.");
    // The whole list goes out in one call, however many fields were changed.
    if (attributesChanged) ui::setObjectAttributes(ctx, id, attributes);

    // 25-26: editing it from the inside, taking it apart, saving it.
    ImGui::Separator();
    // Reopened for the buttons that change or remove the object; the style and property rows
    // between the two blocks stay usable.
    ImGui::BeginDisabled(locked);
    if (ui::accentButton("Edit object##objedit", kHeading)) ops.editObject(id);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Hide everything else and change what it is made of (double-click it does the same).%s",
                          s.copies > 1 ? " Its linked copies change with it." : "");
    ImGui::SameLine();
    if (ImGui::Button("Explode##objexpl")) ops.explodeObject(id);
    tooltip("The object goes; what is in it stays, one level up.");
    ImGui::SameLine();
    if (ImGui::Button("Delete##objdel")) ops.deleteObject(id);
    tooltip("The object goes with everything in it, and the faces and surfaces that belong to it.");
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Outside the disabled block, so a locked object can be saved too.
    if (ImGui::Button("Save to the library...##objsave")) app.drawingPanels.saveObjectToLibrary(id);
    tooltip("Write it to a .zeltobj file (the 'objects' folder beside ZELTA by default), to insert into any project.");
}

}  // namespace zelt
