// The rows of the Layers table: layers, clouds, drawing objects, loose drawings and 3D surfaces. Flags of one
// layer change at once; everything else is recorded in the frame's requests.
#include "ui/layers_panel.h"

#include "core/plural.h"
#include "scene/layer_table.h"
#include "scene/vr_shared.h"
#include "ui/row_toggles.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zelt::ui {
namespace {

// kDimmed is for rows that are not drawn in the view because of their own eye or their layer's,
// kLockedText for locked objects and surfaces, and kCurrentCloud for the current cloud while it is
// drawn.
const ImVec4 kDimmed(0.5f, 0.53f, 0.6f, 1.0f);
const ImVec4 kLockedText(0.75f, 0.75f, 0.8f, 1.0f);
const ImVec4 kCurrentCloud(0.35f, 0.95f, 1.0f, 1.0f);

// Changes one layer of the shared table in place while it is still the layer of that name.
template <class Change>
void editLayerRow(VrShared& vr, int index, const Layer& seen, Change&& change)
{
    // The row was drawn from a copy of the table, so by now the index may be out of range or
    // belong to another layer. In both cases the click is dropped without a message rather than
    // applied to the wrong layer. The revision goes up only after a real change. The panel's own
    // copy is not touched; callers whose later rows need the new flag write it there themselves.
    std::lock_guard lock(vr.layersMutex);
    if (index < 0 || std::size_t(index) >= vr.layers.size()) return;
    Layer& l = vr.layers[std::size_t(index)];
    if (std::strncmp(l.name, seen.name, sizeof l.name) != 0) return;
    change(l);
    ++vr.layerRevision;
}

// Tells the ImGui test engine the label of the item drawn last, so it must be called directly
// after that item. Without the test engine the macro expands to nothing that uses its arguments,
// and the two casts keep the compiler from warning about them.
void registerItem(const char* label)
{
    ImGuiContext& g = *GImGui;
    IMGUI_TEST_ENGINE_ITEM_INFO(g.LastItemData.ID, label, g.LastItemData.StatusFlags);
    (void)g;
    (void)label;
}

// A square of the frame height filled from a quarter to three quarters of it.
void colourSquare(ImU32 colour)
{
    const float h = ImGui::GetFrameHeight();
    // The position is read before Dummy, which reserves the cell and moves the cursor on. With a
    // frame height of 20 the square runs from 5 to 15 in both directions.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(h, h));
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x + h * 0.25f, p.y + h * 0.25f),
                                              ImVec2(p.x + h * 0.75f, p.y + h * 0.75f), colour, 2.0f);
}

// The square of the frame height that holds a row's kind icon, and what its thin strokes are drawn with.
struct IconCell {
    ImDrawList* dl;
    ImVec2 p;  // top left
    float h;
    ImU32 col;
    float lw;  // line width
};
IconCell iconCell(ImGuiCol colour)
{
    const float h = ImGui::GetFrameHeight();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(h, h));
    return {ImGui::GetWindowDrawList(), p, h, ImGui::GetColorU32(colour), std::max(0.06f * h, 1.0f)};
}

// How a frame of an inline rename field ended: still editing, the text kept, or dropped with Escape.
enum class RenameEnd { Editing, Kept, Dropped };

// An inline rename field over `buffer`, focused on the frame it opens. Enter keeps the text, and so does
// leaving the field any way but Escape.
template <std::size_t N>
RenameEnd renameField(const char* id, char (&buffer)[N], bool& focus, float width = -1.0f)
{
    // The flag is used up on the first frame. Left set, it would pull the keyboard focus back to
    // this field on every frame and the user could not leave it.
    if (focus) {
        ImGui::SetKeyboardFocusHere();
        focus = false;
    }
    ImGui::SetNextItemWidth(width);
    const bool enter =
        ImGui::InputText(id, buffer, N, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    // With EnterReturnsTrue the call is true only when Enter is pressed, so leaving by a click
    // elsewhere or by Tab has to be noticed through the deactivation of the item.
    if (!enter && !ImGui::IsItemDeactivated()) return RenameEnd::Editing;
    // The condition is the whole "or": Enter keeps the text, and so does a deactivation without
    // Escape on the same frame. Only Escape gives Dropped.
    return enter || !ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) ? RenameEnd::Kept : RenameEnd::Dropped;
}

}  // namespace

// Makes the item drawn just before it a drop target for the given layer, and must therefore
// directly follow that item. It changes nothing itself: each accepted payload becomes a request
// that is carried out after the table. Each payload is read back as the type its row stored, an
// int index for clouds, layers and surfaces and a 32-bit id for objects, so the two ends must be
// changed together.
void LayersPanel::acceptLayerDrop(int layer, LayersPanelRequests& r)
{
    if (!ImGui::BeginDragDropTarget()) return;
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("ZELTA_CLOUD")) {
        const int index = *static_cast<const int*>(p->Data);
        // A drag lasts over several frames and the cloud list may have become shorter meanwhile,
        // so the index is checked before cloudRowTargets uses it.
        if (index >= 0 && std::size_t(index) < clouds_.size()) {
            r.cloudsToMove = cloudRowTargets(index);
            r.cloudsTargetLayer = layer;
        }
    }
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("ZELTA_LAYER")) {
        r.moveLayerFrom = *static_cast<const int*>(p->Data);
        r.moveLayerTo = layer;
    }
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("ZELTA_OBJECT")) {
        const std::uint32_t id = *static_cast<const std::uint32_t*>(p->Data);
        // Dragging a selected object takes the whole selection along; dragging any other takes
        // just that one. With objects 3 and 8 selected, a drag of 8 moves both and a drag of 5
        // moves only 5. Surfaces below follow the same rule, and their indexes are checked later
        // in carryOutSurfaceRequests.
        const bool selected = std::find(selectedObjects_.begin(), selectedObjects_.end(), id) != selectedObjects_.end();
        r.objectsToMove = selected ? selectedObjects_ : std::vector<std::uint32_t>{id};
        r.objectsTargetLayer = layer;
    }
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("ZELTA_SURFACE")) {
        const int index = *static_cast<const int*>(p->Data);
        const bool selected =
            std::find(selectedSurfaces_.begin(), selectedSurfaces_.end(), index) != selectedSurfaces_.end();
        r.surfacesToMove = selected ? selectedSurfaces_ : std::vector<int>{index};
        r.surfacesTargetLayer = layer;
    }
    ImGui::EndDragDropTarget();
}

// Draws one layer's row and, unless it is folded, the rows of what lies on it. The contents are
// counted first, because the counts decide whether the layer can fold, how wide the name may be
// and whether deleting asks first. The layer's eye, padlock, colour and fold go straight to the
// shared table through editLayerRow; renaming, moving, deleting and showing alone go into r, so
// the table keeps its order while rows are being drawn.
void LayersPanel::drawLayerRow(int index, LayersPanelRequests& r)
{
    // A copy, not a reference: the eye and the padlock write to layers_ further down, while the
    // checks in editLayerRow and the tooltips go on using the state the row was drawn from.
    const Layer layer = layers_[std::size_t(index)];
    const std::string name = layerName(layer);
    const bool first = index == 0;
    // An item whose layer name is not in the table is listed under the first layer, so that it
    // does not vanish from the panel. With layers A and B, an object on C appears under A.
    auto onThisLayer = [&](const std::string& itemLayer) {
        if (itemLayer == name) return true;
        if (!first) return false;
        return std::none_of(layers_.begin(), layers_.end(), [&](const Layer& l) { return layerName(l) == itemLayer; });
    };
    // The same fallback for surfaces, which refer to their layer by index: -1, or an index past
    // the end, counts as the first layer.
    auto surfaceOnThisLayer = [&](std::int32_t l) {
        return l == index || (first && (l < 0 || std::size_t(l) >= layers_.size()));
    };
    int clouds = 0, open = 0, objects = 0, surfaces = 0;
    for (std::size_t i = 0; i < clouds_.size(); ++i)
        if (clouds_[i].loaded && clouds_[i].layer == index) {
            ++clouds;
            if (clouds_[i].eye) ++open;
        }
    const std::vector<std::uint32_t> roots = objectRoots(objects_);
    std::vector<std::size_t> listedObjects;
    const bool filtering = filter[0] != 0;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        const ObjectRow& o = objects_[i];
        // With a filter, every matching object is listed, at whatever depth it is nested. Without
        // one, only the roots are listed here, and the objects inside them come from
        // collectObjectRows further down.
        const bool top = filtering ? o.matches : std::find(roots.begin(), roots.end(), o.id) != roots.end();
        if (top && onThisLayer(o.layer)) listedObjects.push_back(i);
    }
    objects = int(listedObjects.size());
    for (const SurfaceRow& s : surfaces_)
        if (surfaceOnThisLayer(s.layer)) ++surfaces;
    int loose = 0;
    for (const auto& [l, n] : looseCounts_)
        if (onThisLayer(l)) loose += n;
    // Loose drawings count as content too, though they have no part in the text of counts. An
    // empty layer cannot be folded, and its X button deletes it without asking.
    const bool content = clouds + objects + surfaces + loose > 0;
    const int active = shared_.activeLayer.load();

    // The layer index goes onto the ID stack, so fixed labels such as "##act" or "##lock" stay
    // distinct from one layer row to the next. The children drawn below are inside this scope as
    // well.
    ImGui::PushID(index);
    ImGui::TableNextRow();
    const float h = ImGui::GetFrameHeight();

    // The active-layer marker.
    ImGui::TableSetColumnIndex(0);
    {
        // The position is taken before the button moves the cursor, because the marker is drawn by
        // hand inside the button's area: a filled dot when active, a ring only while the mouse is
        // over it.
        const ImVec2 p = ImGui::GetCursorScreenPos();
        if (ImGui::InvisibleButton("##act", ImVec2(h * 0.7f, h))) shared_.activeLayer.exchange(index);
        registerItem("##act");
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 c(p.x + h * 0.35f, p.y + h * 0.5f);
        if (active == index)
            dl->AddCircleFilled(c, h * 0.17f, ImGui::GetColorU32(ImGuiCol_CheckMark));
        else if (ImGui::IsItemHovered())
            dl->AddCircle(c, h * 0.17f, ImGui::GetColorU32(ImGuiCol_TextDisabled), 16, 1.2f);
        rows::itemTooltip(active == index ? "The active layer: new lines are drawn on it and clouds open onto it."
                                          : "Click to make this the active layer.");
    }

    // The eye.
    ImGui::TableSetColumnIndex(1);
    {
        bool shown = layer.visible != 0;
        const int e = rows::eyeToggle("##lvis", &shown);
        // Only the click pushes a snapshot, not each further row that is painted over with the
        // button held, so painting does not push one step for every layer it crosses.
        if (e == rows::EyeClicked) pushVisibilitySnapshot();
        if (e == rows::EyeClicked || e == rows::EyePainted) {
            editLayerRow(shared_, index, layer, [&](Layer& l) { l.visible = shown ? 1 : 0; });
            // The panel's copy is changed along with the shared table, because the rows of this
            // layer's clouds, objects and surfaces are drawn later in the same frame and read the
            // flag from layers_. The saved flags of a "show only" no longer describe the view
            // after a manual change, so they are cleared.
            layers_[std::size_t(index)].visible = shown ? 1 : 0;
            soloLayerSaved.clear();
        }
        if (e == rows::EyeAltClicked) r.soloLayer = index;
        rows::itemTooltip(layer.visible ? "Shown -- click to hide the layer. Alt+click: only this layer."
                                        : "Hidden -- click to show the layer. Alt+click: only this layer.");
    }

    // The padlock. The layer's lock is an overlay: the clouds' own Transform locks stay as they were set.
    ImGui::TableSetColumnIndex(2);
    {
        bool locked = layer.locked != 0;
        if (rows::padlockButton("##lock", &locked)) {
            editLayerRow(shared_, index, layer, [&](Layer& l) { l.locked = locked ? 1 : 0; });
            layers_[std::size_t(index)].locked = locked ? 1 : 0;
            // Recorded by name so that carryOutSurfaceRequests can take this layer's surfaces out
            // of the selection once the table has been drawn. Unlocking records nothing.
            if (locked) r.justLockedLayers.push_back(name);
            std::string text = "Layer '" + name + "' " + (locked ? "locked" : "unlocked") + ": its lines, faces and surfaces";
            if (clouds > 0)
                text += " and its " + std::to_string(clouds) + " cloud" + plural(std::size_t(clouds));
            shared_.setStatus(text);
        }
        rows::itemTooltip(layer.locked
                              ? "Locked: everything on it -- lines, Points, faces, objects, 3D surfaces and clouds -- "
                                "stays drawn and snapped to, but cannot be selected, moved or changed, and its members "
                                "cannot be unlocked on their own. Nothing moves onto or off it. Click to unlock."
                              : "Unlocked -- click to lock everything on it (its lines, faces, objects, surfaces and "
                                "clouds).");
    }

    // The colour.
    ImGui::TableSetColumnIndex(3);
    {
        // Bytes become fractions for the picker and go back by multiplying with 255 and cutting
        // off the decimals, so 0.5 is stored as 127. The clamp comes first because converting a
        // float outside the byte range would be undefined.
        float rgb[3] = {layer.r / 255.0f, layer.g / 255.0f, layer.b / 255.0f};
        if (ImGui::ColorEdit3("##col", rgb, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoDragDrop))
            editLayerRow(shared_, index, layer, [&](Layer& l) {
                l.r = std::uint8_t(std::clamp(rgb[0], 0.0f, 1.0f) * 255.0f);
                l.g = std::uint8_t(std::clamp(rgb[1], 0.0f, 1.0f) * 255.0f);
                l.b = std::uint8_t(std::clamp(rgb[2], 0.0f, 1.0f) * 255.0f);
            });
    }

    // Grip, fold arrow, name and counts.
    ImGui::TableSetColumnIndex(4);
    rows::dragGrip("##grip");
    // The grip just drawn is the source of the drag; the flag allows that even for an item without
    // an ID of its own. ImGui copies the payload, so passing the address of a parameter is enough.
    // The same grip is the drop target in the call that follows.
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
        ImGui::SetDragDropPayload("ZELTA_LAYER", &index, sizeof index);
        ImGui::Text("Move layer '%s'", name.c_str());
        ImGui::EndDragDropSource();
    }
    acceptLayerDrop(index, r);
    rows::itemTooltip("Drag onto another layer to move this layer to its place in the list.");
    ImGui::SameLine(0, 2);
    // The stored fold flag counts only while there is something to fold. A layer that was folded
    // and then emptied is treated as open, and shows its rows again if it is still marked open
    // when content returns.
    const bool folded = layer.collapsed != 0 && content;
    ImGui::BeginDisabled(!content);
    // The arrow points right only for a folded layer with content. An empty layer gets the down
    // arrow, greyed out by the disabled block around it.
    if (ImGui::ArrowButton("##fold", folded || !content ? (content ? ImGuiDir_Right : ImGuiDir_Down) : ImGuiDir_Down))
        editLayerRow(shared_, index, layer, [&](Layer& l) { l.collapsed = l.collapsed ? 0 : 1; });
    ImGui::EndDisabled();
    rows::itemTooltip(!content ? "No cloud, object, surface or drawing on this layer."
                      : folded ? "Expand: list this layer's clouds, objects and surfaces again."
                               : "Collapse: fold this layer's clouds, objects and surfaces out of the list (they stay "
                                 "as they are in the view).");
    ImGui::SameLine(0, 4);

    // Builds a text such as "2/5 shown - 3 obj - 1 surf", leaving out parts that are zero. The
    // separator is added only when something stands before it, so a layer with surfaces alone
    // reads "1 surf".
    std::string counts;
    if (clouds > 0) counts = std::to_string(open) + "/" + std::to_string(clouds) + " shown";
    if (objects > 0) counts += (counts.empty() ? "" : " - ") + std::to_string(objects) + " obj";
    if (surfaces > 0) counts += (counts.empty() ? "" : " - ") + std::to_string(surfaces) + " surf";
    const float countsWidth = counts.empty() ? 0.0f : ImGui::CalcTextSize(counts.c_str()).x;

    if (layerRenameIndex == index) {
        // Without counts the field takes the rest of the cell, which is what -1 asks for.
        // Otherwise the width of the counts is kept free on the right, but the field does not get
        // narrower than 20 pixels.
        const float width = counts.empty() ? -1.0f
                                           : std::max(20.0f, ImGui::GetContentRegionAvail().x - countsWidth -
                                                                 ImGui::GetStyle().ItemSpacing.x);
        const RenameEnd end = renameField("##lrename", layerRenameBuffer, layerRenameFocus, width);
        // The text is copied into the request, since the shared buffer may be filled for another
        // row before the request is carried out. Kept and Dropped both close the field; only Kept
        // asks for a rename.
        if (end == RenameEnd::Kept) {
            r.layerRenameIndex = index;
            r.layerRenameNew = layerRenameBuffer;
        }
        if (end != RenameEnd::Editing) layerRenameIndex = -1;
    } else {
        if (active == index)
            ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg,
                                   ImGui::GetColorU32(ImGuiCol_CheckMark, 0.32f));
        const float width =
            std::max(20.0f, ImGui::GetContentRegionAvail().x - countsWidth - ImGui::GetStyle().ItemSpacing.x);
        // ImGui shows only what stands before "##" but uses the whole string for the ID.
        const std::string label = name + "##lname";
        // With AllowDoubleClick the row reports the first click and the double click alike, so a
        // double click makes the layer active and then opens the rename field. Opening takes three
        // steps here and in the menu below: the index, the buffer and the focus flag.
        if (ImGui::Selectable(label.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick, ImVec2(width, 0))) {
            shared_.activeLayer.exchange(index);
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                layerRenameIndex = index;
                std::snprintf(layerRenameBuffer, sizeof layerRenameBuffer, "%s", name.c_str());
                layerRenameFocus = true;
            }
        }
        // Remembered for the rename command, which takes a layer name under the mouse before the
        // current cloud.
        if (ImGui::IsItemHovered()) hoveredLayerName_ = index;
        acceptLayerDrop(index, r);
        rows::itemTooltip("Click: make active. Double-click: rename. Right-click: its menu. Drop clouds here to move "
                          "them onto it.");
        if (ImGui::BeginPopupContextItem("##layerctx")) {
            if (ImGui::MenuItem("Make active", nullptr, active == index, active != index))
                shared_.activeLayer.exchange(index);
            if (ImGui::MenuItem("Rename...", "F2")) {
                layerRenameIndex = index;
                std::snprintf(layerRenameBuffer, sizeof layerRenameBuffer, "%s", name.c_str());
                layerRenameFocus = true;
            }
            ImGui::Separator();
            if (ImGui::MenuItem("Show only this layer")) r.soloLayer = index;
            rows::itemTooltip("Hide every other layer (Alt+click on its eye does the same).");
            if (ImGui::MenuItem("Show all layers")) r.showAllLayers = true;
            ImGui::Separator();
            // Greyed out without clouds on the layer. The ids replace the earlier selection, and
            // unloaded clouds are left out.
            if (ImGui::MenuItem("Select its clouds", nullptr, false, clouds > 0)) {
                std::set<std::uint64_t> ids;
                for (const LayersCloud& c : clouds_)
                    if (c.loaded && c.layer == index) ids.insert(c.id);
                host_.setSelectedCloudIds(ids);
            }
            if (ImGui::MenuItem("Lock its clouds", nullptr, false, clouds > 0))
                for (std::size_t i = 0; i < clouds_.size(); ++i)
                    if (clouds_[i].loaded && clouds_[i].layer == index) host_.setCloudLocked(int(i), true);
            rows::itemTooltip("Lock the Transform of every cloud on this layer (the gizmo, G / R / S and the "
                              "alignments leave them).");
            // refuseLockedLayer stands after the menu item, so it is evaluated, and gives its
            // message, only when the entry was clicked. Locking above needs no such check, because
            // an added lock does not go against the layer's own.
            if (ImGui::MenuItem("Unlock its clouds", nullptr, false, clouds > 0) && !refuseLockedLayer(index))
                for (std::size_t i = 0; i < clouds_.size(); ++i)
                    if (clouds_[i].loaded && clouds_[i].layer == index) host_.setCloudLocked(int(i), false);
            ImGui::Separator();
            // A move names the neighbour's index as its destination, so layer 2 moved up asks for
            // 2 to 1. The first layer cannot go up and the last cannot go down, which keeps the
            // destination within the table.
            if (ImGui::MenuItem("Move up", nullptr, false, index > 0)) {
                r.moveLayerFrom = index;
                r.moveLayerTo = index - 1;
            }
            if (ImGui::MenuItem("Move down", nullptr, false, std::size_t(index) + 1 < layers_.size())) {
                r.moveLayerFrom = index;
                r.moveLayerTo = index + 1;
            }
            ImGui::Separator();
            if (ImGui::MenuItem("Delete layer", nullptr, false, layers_.size() >= 2) && !refuseLockedLayer(index))
                (clouds > 0 ? layerDeleteAsk : r.deleteLayerNow) = index;
            ImGui::EndPopup();
        }
    }
    if (!counts.empty()) {
        ImGui::SameLine();
        ImGui::TextDisabled("%s", counts.c_str());
        char tip[256];
        std::snprintf(tip, sizeof tip, "%d of this layer's %d cloud%s have their eye open%s; %d object%s and %d 3D surface%s on it.",
                      open, clouds, plural(std::size_t(clouds)),
                      layer.visible ? "" : " (the layer's own eye is shut, so none is drawn)", objects,
                      plural(std::size_t(objects)), surfaces, plural(std::size_t(surfaces)));
        rows::itemTooltip(tip);
    }

    // The delete button.
    ImGui::TableSetColumnIndex(5);
    // With a single layer left there is no button, so the last layer cannot be deleted from its
    // row.
    if (layers_.size() >= 2) {
        // A layer with content asks first: its items move to another layer in one undoable step.
        if (ImGui::SmallButton("X") && !refuseLockedLayer(index)) (content ? layerDeleteAsk : r.deleteLayerNow) = index;
        rows::itemTooltip(content ? "Delete this layer (asks first: what lies on it moves to another layer)."
                                  : "Delete this layer.");
    }

    // The children.
    if (!folded) {
        drawCloudEntries(index, r);
        // Filtered objects are listed flat at depth 0, because a match may sit inside an object
        // that is not listed. Without a filter, collectObjectRows walks down from each root
        // through the objects marked as expanded and returns pairs of index and depth, which set
        // the order and the indent of the rows.
        if (filtering) {
            for (std::size_t i : listedObjects) drawObjectRow(objects_[i], 0, index, r);
        } else {
            std::vector<std::pair<std::size_t, int>> listed;
            for (std::size_t i : listedObjects) collectObjectRows(objects_, i, 0, expandedObjects, listed);
            for (const auto& [i, depth] : listed) drawObjectRow(objects_[i], depth, index, r);
        }
        if (loose > 0) drawLooseRow(index, loose, r);
        // There are two kinds of contours. Each gets a row only if it has lines, and only under
        // the one layer that contourLayer names for it.
        for (int kind = 0; kind < 2; ++kind)
            if (contourTotals_[std::size_t(kind)].lines > 0 && contourLayer(layers_, kind) == index)
                drawContourRow(kind, index, r);
        for (const SurfaceRow& s : surfaces_)
            if (surfaceOnThisLayer(s.layer)) drawSurfaceRow(s, index, r);
    }
    ImGui::PopID();
}

// Draws one cloud's row. The eye, the padlock, dragging and moving to a layer act on all of
// cloudRowTargets, whereas framing, renaming and most of the menu act on this cloud alone. Eyes,
// locks and the selection go to the host at once; moves, framing, "show only" and the change of
// the current cloud wait in r.
void LayersPanel::drawCloudRow(int index, LayersPanelRequests& r)
{
    const LayersCloud& c = clouds_[std::size_t(index)];
    // A cloud whose layer index is not in the table counts as being on an unlocked, visible layer,
    // so it is neither dimmed nor held back by a lock.
    const bool layerLocked = c.layer >= 0 && std::size_t(c.layer) < layers_.size() && layers_[std::size_t(c.layer)].locked;
    const bool layerShown = c.layer < 0 || std::size_t(c.layer) >= layers_.size() || layers_[std::size_t(c.layer)].visible;
    ImGui::PushID(index + 1000);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    {
        const auto [dl, p, h, col, lw] = iconCell(ImGuiCol_TextDisabled);
        // A scan gets a head on three legs, any other cloud three dots. The dots have a minimum
        // radius of 1.2 so that they stay visible in a small row.
        if (c.scan) {
            dl->AddCircleFilled(ImVec2(p.x + 0.5f * h, p.y + 0.3f * h), 0.13f * h, col, 12);
            const ImVec2 top(p.x + 0.5f * h, p.y + 0.45f * h);
            dl->AddLine(top, ImVec2(p.x + 0.27f * h, p.y + 0.82f * h), col, lw);
            dl->AddLine(top, ImVec2(p.x + 0.73f * h, p.y + 0.82f * h), col, lw);
            dl->AddLine(top, ImVec2(p.x + 0.5f * h, p.y + 0.84f * h), col, lw);
        } else {
            const float rad = std::max(0.07f * h, 1.2f);
            dl->AddCircleFilled(ImVec2(p.x + 0.36f * h, p.y + 0.6f * h), rad, col);
            dl->AddCircleFilled(ImVec2(p.x + 0.64f * h, p.y + 0.6f * h), rad, col);
            dl->AddCircleFilled(ImVec2(p.x + 0.5f * h, p.y + 0.38f * h), rad, col);
        }
        rows::itemTooltip(c.scan ? "A scan: its scanner position is known (the pivot sits on the tripod)."
                                 : "A point cloud (no scanner position).");
    }
    ImGui::TableSetColumnIndex(1);
    {
        bool eye = c.eye;
        const int e = rows::eyeToggle("##cvis", &eye);
        // A click pushes one snapshot and then sets every target to the same state as this row.
        // Painting sets only the row under the mouse, because the stroke reaches the other rows by
        // itself.
        if (e == rows::EyeClicked) {
            pushVisibilitySnapshot();
            for (int t : cloudRowTargets(index)) host_.setCloudEye(t, eye);
        } else if (e == rows::EyePainted) {
            host_.setCloudEye(index, eye);
        } else if (e == rows::EyeAltClicked) {
            // Alt+click on the cloud shown alone brings the others back; on any other cloud it shows that one.
            if (soloViewActive() && soloCloudId == c.id) r.restoreClouds = true;
            else r.soloCloudIndex = index;
        }
        rows::itemTooltip(c.eye ? "Shown -- click to hide. Alt+click: only this cloud."
                                : "Hidden -- click to show. Alt+click: only this cloud.");
    }
    ImGui::TableSetColumnIndex(2);
    {
        bool locked = c.locked;
        // The padlock gives all targets the state of this row, but each is checked on its own:
        // when unlocking, those on a locked layer are passed over and the others are still
        // unlocked. Locking is not checked.
        if (rows::padlockButton("##clock", &locked))
            for (int t : cloudRowTargets(index)) {
                const LayersCloud& target = clouds_[std::size_t(t)];
                // A cloud on a locked layer keeps its lock; the layer guard says why.
                if (!locked && refuseLockedLayer(target.layer)) continue;
                host_.setCloudLocked(t, locked);
            }
        rows::itemTooltip(layerLocked ? "Locked with its layer: the gizmo, G / R / S, the alignments and the point "
                                        "tools leave it. Unlock the layer to unlock it."
                          : c.locked  ? "Locked: the gizmo, G / R / S and alignments leave it -- click to unlock."
                                      : "Unlocked -- click to lock its position.");
    }
    ImGui::TableSetColumnIndex(4);
    if (cloudRenameIndex == index) {
        const RenameEnd end = renameField("##rename", cloudRenameBuffer, cloudRenameFocus);
        if (end == RenameEnd::Kept) {
            // An empty text is passed on if it differs from the present name, since clearing the
            // field is how the file's name comes back. An unchanged name does not reach the host.
            const std::string name = trimmedText(cloudRenameBuffer);
            if (name != c.name) host_.renameCloud(index, name);
        }
        if (end != RenameEnd::Editing) cloudRenameIndex = -1;
    } else {
        char label[256];
        // Shows both numbers when only part of the points is held: 12,500,000 of 40,000,000 reads
        // "12.5 of 40.0 M". Otherwise a single figure is enough.
        if (c.totalPoints > c.points)
            std::snprintf(label, sizeof label, "   %s   %.1f of %.1f M##cname", c.name.c_str(), double(c.points) / 1e6,
                          double(c.totalPoints) / 1e6);
        else
            std::snprintf(label, sizeof label, "   %s   %.1f M##cname", c.name.c_str(), double(c.points) / 1e6);
        const bool isCurrent = index == current_;
        const bool drawn = c.eye && layerShown;
        const bool highlighted = (isCurrent && drawn) || selected_.count(c.id) != 0;
        // Each of the three branches pushes exactly one colour, which is why the single
        // PopStyleColor after the row needs no condition. A current cloud that is not drawn is
        // dimmed like any other.
        if (isCurrent && drawn)
            ImGui::PushStyleColor(ImGuiCol_Text, kCurrentCloud);
        else if (!drawn)
            ImGui::PushStyleColor(ImGuiCol_Text, kDimmed);
        else
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_Text));
        if (ImGui::Selectable(label, highlighted, ImGuiSelectableFlags_AllowDoubleClick)) {
            const ImGuiIO& io = ImGui::GetIO();
            // The double click is tested first, so it frames the cloud whatever keys are held. A
            // double click arrives after a first click that has already been handled as an
            // ordinary selection.
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                r.frameCloud = index;
            } else if (io.KeyCtrl) {
                std::set<std::uint64_t> ids = selected_;
                // erase returns how many ids it removed, so zero means the cloud was not selected
                // and gets added. That makes Ctrl+click a toggle.
                if (!ids.erase(c.id)) ids.insert(c.id);
                host_.setSelectedCloudIds(ids);
            } else if (io.KeyShift && current_ >= 0) {
                std::set<std::uint64_t> ids = selected_;
                // The range runs over cloud indexes in either direction, so with cloud 5 current a
                // click on 2 adds the loaded clouds from 2 to 5. Neither Shift nor Ctrl changes
                // the current cloud, so the next Shift+click starts from the same place.
                for (int i = std::min(current_, index); i <= std::max(current_, index); ++i)
                    if (std::size_t(i) < clouds_.size() && clouds_[std::size_t(i)].loaded) ids.insert(clouds_[std::size_t(i)].id);
                host_.setSelectedCloudIds(ids);
            } else {
                // A plain click selects this cloud alone at once, while the change of the current
                // cloud waits for carryOut.
                host_.setSelectedCloudIds({c.id});
                r.makeCurrentCloud = index;
            }
        }
        ImGui::PopStyleColor();
        if (c.pointed)
            ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                                ImGui::GetColorU32(ImGuiCol_Text), 2.0f, 0, 1.5f);
        if (ImGui::IsItemHovered()) host_.hoverCloud(index);
        if (ImGui::BeginDragDropSource()) {
            // Only this row's index travels with the drag. The clouds that move are worked out
            // again by acceptLayerDrop when it is dropped; the count here is just for the text
            // beside the mouse.
            ImGui::SetDragDropPayload("ZELTA_CLOUD", &index, sizeof index);
            const std::size_t n = cloudRowTargets(index).size();
            if (n >= 2)
                ImGui::Text("Move %zu clouds to a layer", n);
            else
                ImGui::Text("Move '%s' to a layer", c.name.c_str());
            ImGui::EndDragDropSource();
        }
        // Dropping onto a cloud row means dropping onto the layer that cloud is on, so the layer's
        // own row need not be in sight.
        acceptLayerDrop(c.layer, r);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s%s%s\nDouble-click: frame it. Right-click: its menu.", c.sourcePath.c_str(),
                              c.edited ? "\nedited: point edits the next save writes" : "",
                              c.shifted ? "\nshifted: a global shift is set" : "");
        if (ImGui::BeginPopupContextItem("##cloudctx")) {
            if (ImGui::MenuItem("Frame", "double-click")) r.frameCloud = index;
            rows::itemTooltip("Fit the 3D view to this cloud (showing it, and its layer, if hidden).");
            if (soloViewActive() && soloCloudId == c.id) {
                if (ImGui::MenuItem("Restore previous clouds view")) r.restoreClouds = true;
            } else if (ImGui::MenuItem("Show only this cloud", "Alt+click eye")) {
                r.soloCloudIndex = index;
            }
            if (ImGui::BeginMenu("Move to layer")) {
                for (std::size_t l = 0; l < layers_.size(); ++l)
                    if (ImGui::MenuItem(layerName(layers_[l]).c_str(), nullptr, int(l) == c.layer, int(l) != c.layer)) {
                        r.cloudsToMove = cloudRowTargets(index);
                        r.cloudsTargetLayer = int(l);
                    }
                ImGui::EndMenu();
            }
            // An empty text means the cloud can be duplicated; otherwise it is the reason shown in
            // the tooltip. It is held in a named variable because the tooltip uses its characters
            // after the menu item.
            const std::string noCopy = host_.duplicateRefusal(index);
            if (ImGui::MenuItem("Duplicate", nullptr, false, noCopy.empty())) host_.duplicateCloud(index);
            rows::itemTooltip(noCopy.empty() ? "A copy of this cloud as stored, in the same place with the same Transform, "
                                               "pivots, layer and look -- its name ready to type. Saved inside the project "
                                               "at the next save; the original's files are never touched."
                                             : noCopy.c_str());
            if (ImGui::MenuItem("Rename...", "F2") && !refuseLockedLayer(c.layer)) {
                cloudRenameIndex = index;
                std::snprintf(cloudRenameBuffer, sizeof cloudRenameBuffer, "%s", c.name.c_str());
                cloudRenameFocus = true;
            }
            rows::itemTooltip("The name shown in ZELTA (saved with the project). Its file keeps its name; an empty "
                              "name goes back to the file's.");
            if (ImGui::MenuItem(c.shifted ? "Global shift... (set)" : "Global shift...", nullptr, false, !host_.cloudsBusy()) &&
                !refuseLockedLayer(c.layer))
                host_.askCloudShift(index);
            rows::itemTooltip("Metres added to every coordinate of this cloud's file, so a far-away cloud can sit on the "
                              "others at full precision.");
            ImGui::Separator();
            drawCloudAlignItems(index);
            ImGui::Separator();
            // Unlike the padlock in the row, this changes only the one cloud. Locking is allowed
            // under any layer, while unlocking is refused, with a message, when the layer is
            // locked.
            if (ImGui::MenuItem(c.locked ? "Unlock point cloud" : "Lock point cloud")) {
                if (!c.locked)
                    host_.setCloudLocked(index, true);
                else if (!refuseLockedLayer(c.layer))
                    host_.setCloudLocked(index, false);
            }
            drawCopyPointStyleItems(index);
            ImGui::Separator();
            if (ImGui::MenuItem("Unload", "Del", false, !host_.cloudsBusy())) host_.askUnloadCloud(index);
            rows::itemTooltip("Unload this cloud (frees its memory and GPU buffer).");
            ImGui::EndPopup();
        }
    }
    ImGui::PopID();
}

// Draws one drawing object's row, indented by its depth. The layer passed in is the one it is
// listed under, and its lock and eye add to the object's own. Changes to the object are pushed to
// r.objectRequests with the kind numbers that carryOutObjectRequests handles; only folding and
// opening a rename field take effect here.
void LayersPanel::drawObjectRow(const ObjectRow& o, int depth, int layer, LayersPanelRequests& r)
{
    const Layer& l = layers_[std::size_t(layer)];
    const bool layerLocked = l.locked != 0, layerShown = l.visible != 0;
    const bool highlighted = std::find(selectedObjects_.begin(), selectedObjects_.end(), o.id) != selectedObjects_.end();
    // Two levels of ID: the word keeps object numbers apart from surface and layer numbers that
    // may be equal, and the number tells the objects apart. Both are popped at the end of the row.
    ImGui::PushID("objrow");
    ImGui::PushID(int(o.id));
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    {
        const auto [dl, p, h, col, lw] = iconCell(ImGuiCol_TextDisabled);
        // A small box in outline: a front square of side s, its top and right edges repeated at an
        // offset of d up and to the right. With a height of 20 the side is 7.2 and the offset 2.8.
        const float s = 0.36f * h, d = 0.14f * h;
        const ImVec2 a(p.x + 0.22f * h, p.y + 0.38f * h);
        dl->AddRect(a, ImVec2(a.x + s, a.y + s), col, 0, 0, lw);
        dl->AddLine(a, ImVec2(a.x + d, a.y - d), col, lw);
        dl->AddLine(ImVec2(a.x + s, a.y), ImVec2(a.x + s + d, a.y - d), col, lw);
        dl->AddLine(ImVec2(a.x + s, a.y + s), ImVec2(a.x + s + d, a.y + s - d), col, lw);
        dl->AddLine(ImVec2(a.x + d, a.y - d), ImVec2(a.x + s + d, a.y - d), col, lw);
        dl->AddLine(ImVec2(a.x + s + d, a.y - d), ImVec2(a.x + s + d, a.y + s - d), col, lw);
        rows::itemTooltip("An object: lines, curves, Points (and objects) grouped, moved and turned as one.");
    }
    ImGui::TableSetColumnIndex(1);
    {
        bool shown = !o.hidden;
        const int e = rows::eyeToggle("##ovis", &shown);
        // Clicked and painted are treated alike, and no visibility snapshot is pushed, because
        // carryOutObjectRequests records this change as an undo step of the drawing.
        if (e == rows::EyeClicked || e == rows::EyePainted) r.objectRequests.push_back({4, o.id, shown ? "1" : "0"});
        rows::itemTooltip(o.hidden ? "Hidden -- click to show the object." : "Shown -- click to hide the object.");
    }
    ImGui::TableSetColumnIndex(2);
    {
        // The padlock shows the object's lock and its layer's together. Past the refusal the layer
        // is known to be unlocked, so the toggled value is simply the new state of the object's
        // own lock.
        bool locked = o.locked || layerLocked;
        if (rows::padlockButton("##olock", &locked) && !refuseLockedLayer(layer))
            r.objectRequests.push_back({7, o.id, locked ? "1" : "0"});
        rows::itemTooltip(layerLocked ? "Locked with its layer: drawn and snapped to, never selected or changed. "
                                        "Unlock the layer to unlock it."
                          : o.locked  ? "Locked: drawn and snapped to, never selected -- click to unlock."
                                      : "Unlocked -- click to lock it (it stays drawn, but cannot be selected).");
    }
    ImGui::TableSetColumnIndex(3);
    colourSquare(o.byLayer ? IM_COL32(l.r, l.g, l.b, 255) : IM_COL32(o.r, o.g, o.b, 255));
    rows::itemTooltip(o.byLayer ? "Its colour: the layer's (Properties changes it)."
                                : "Its own colour (Properties changes it).");
    ImGui::TableSetColumnIndex(4);
    const float indent = 14.0f * float(depth);
    // Top level objects skip this because ImGui reads an indent of 0 as its default spacing, not
    // as none. Depth 2 gives 28 pixels, and the Unindent at the end uses the same value under the
    // same condition.
    if (indent > 0) ImGui::Indent(indent);
    // There is no arrow while filtering, as the list is flat then. A click changes expandedObjects
    // at once, but the rows of this layer have already been collected, so the list opens or closes
    // on the next frame.
    if (o.children > 0 && filter[0] == 0) {
        const bool open = expandedObjects.count(o.id) != 0;
        if (ImGui::ArrowButton("##oopen", open ? ImGuiDir_Down : ImGuiDir_Right)) {
            if (open)
                expandedObjects.erase(o.id);
            else
                expandedObjects.insert(o.id);
        }
        rows::itemTooltip(open ? "Fold the objects inside it." : "List the objects inside it.");
        ImGui::SameLine(0, 2);
    }
    // An id of 0 stands for no field open. An empty or unchanged name closes the field without a
    // request, unlike the cloud's field, where an empty text is passed on.
    if (objectRenameId == o.id) {
        const RenameEnd end = renameField("##orename", objectRenameBuffer, objectRenameFocus);
        if (end == RenameEnd::Kept) {
            const std::string name = trimmedText(objectRenameBuffer);
            if (!name.empty() && name != o.name) r.objectRequests.push_back({3, o.id, name});
        }
        if (end != RenameEnd::Editing) objectRenameId = 0;
    } else {
        const std::string label = "   " + o.name + "##oname";
        // Being out of view takes precedence over being locked: an object both hidden and locked
        // is dimmed.
        const ImVec4 colour = (o.hidden || !layerShown)    ? kDimmed
                              : (o.locked || layerLocked) ? kLockedText
                                                          : ImGui::GetStyleColorVec4(ImGuiCol_Text);
        ImGui::PushStyleColor(ImGuiCol_Text, colour);
        if (ImGui::Selectable(label.c_str(), highlighted, ImGuiSelectableFlags_AllowDoubleClick)) {
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                if (!refuseLockedLayer(layer)) {
                    objectRenameId = o.id;
                    std::snprintf(objectRenameBuffer, sizeof objectRenameBuffer, "%s", o.name.c_str());
                    objectRenameFocus = true;
                }
            } else {
                const bool ctrl = ImGui::GetIO().KeyCtrl;
                // Ctrl+click toggles by sending "2" for a highlighted object and "1" for any
                // other; a plain click sends "0", which selects it alone.
                r.objectRequests.push_back({0, o.id, ctrl ? (highlighted ? "2" : "1") : "0"});
            }
        }
        ImGui::PopStyleColor();
        if (ImGui::BeginDragDropSource()) {
            ImGui::SetDragDropPayload("ZELTA_OBJECT", &o.id, sizeof o.id);
            if (highlighted && selectedObjects_.size() >= 2)
                ImGui::Text("Move %d objects to a layer", int(selectedObjects_.size()));
            else
                ImGui::Text("Move '%s' to a layer", o.name.c_str());
            ImGui::EndDragDropSource();
        }
        acceptLayerDrop(layer, r);
        // The text for the nested objects is a temporary string whose characters are passed on.
        // That works because it lives until the end of this whole call, so it should not be moved
        // into a separate pointer variable.
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%d line(s) / curve(s), %d Point(s)%s\nClick: select it in the 3D view (Ctrl toggles). "
                              "Drag onto a layer to move it there. Double-click: rename. Right-click: its menu.",
                              o.lines, o.points,
                              o.children ? (", " + std::to_string(o.children) + " object(s) inside").c_str() : "");
        if (ImGui::BeginPopupContextItem("##objctx")) {
            if (ImGui::MenuItem("Select it")) r.objectRequests.push_back({0, o.id, "0"});
            if (ImGui::MenuItem("Rename...", nullptr, false, !layerLocked)) {
                objectRenameId = o.id;
                std::snprintf(objectRenameBuffer, sizeof objectRenameBuffer, "%s", o.name.c_str());
                objectRenameFocus = true;
            }
            const bool locked = o.locked || layerLocked;
            // Greyed out under a locked layer, where the entry reads Unlock although the lock may
            // be the layer's. When it can be clicked, the request is the opposite of the object's
            // own lock.
            if (ImGui::MenuItem(locked ? "Unlock" : "Lock", nullptr, false, !layerLocked))
                r.objectRequests.push_back({7, o.id, o.locked ? "0" : "1"});
            if (layerLocked) ImGui::TextDisabled("Its layer is locked.");
            ImGui::Separator();
            // Explode and Delete are greyed out by either lock, the object's own or the layer's.
            // Both send an empty value, as the id says everything.
            if (ImGui::MenuItem("Explode", nullptr, false, !locked)) r.objectRequests.push_back({2, o.id, ""});
            rows::itemTooltip("The object goes; what is in it stays, one level up.");
            if (ImGui::MenuItem("Delete", nullptr, false, !locked)) r.objectRequests.push_back({5, o.id, ""});
            rows::itemTooltip("The object and everything in it (Ctrl+Z brings it back).");
            ImGui::EndPopup();
        }
    }
    if (indent > 0) ImGui::Unindent(indent);
    ImGui::PopID();
    ImGui::PopID();
}

// One row stands for all drawings of the layer that are in no object. It cannot be selected or
// dragged, but it accepts drops like the other rows of the layer.
void LayersPanel::drawLooseRow(int layer, int count, LayersPanelRequests& r)
{
    const Layer& l = layers_[std::size_t(layer)];
    ImGui::PushID("looserow");
    ImGui::PushID(layer);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(4);
    char label[64];
    std::snprintf(label, sizeof label, "   Drawings (%d)##loose", count);
    // The colour is pushed and popped under the same condition, and nothing in between changes the
    // flag, so the style stack stays balanced.
    if (!l.visible) ImGui::PushStyleColor(ImGuiCol_Text, kDimmed);
    ImGui::Selectable(label, false, ImGuiSelectableFlags_AllowDoubleClick);
    if (!l.visible) ImGui::PopStyleColor();
    acceptLayerDrop(layer, r);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%d line(s), curve(s), text(s) and Point(s) of this layer in no object.\nRight-click: "
                          "delete them all.",
                          count);
    if (ImGui::BeginPopupContextItem("##loosectx")) {
        // Kind 2 is the only one carryOutObjectRequests acts on. The layer goes along by name,
        // because drawings are looked up by the name of their layer.
        if (ImGui::MenuItem("Delete all", nullptr, false, !l.locked)) r.looseRequests.emplace_back(2, layerName(l));
        rows::itemTooltip("Every line, curve, text and Point of this layer that is in no object (Ctrl+Z brings them "
                          "back).");
        if (l.locked) ImGui::TextDisabled("Its layer is locked.");
        ImGui::EndPopup();
    }
    ImGui::PopID();
    ImGui::PopID();
}

// Draws one 3D surface's row. s.index is the position in the shared list of surfaces; it travels
// as an unsigned id in each request and is turned back and checked against the list in
// carryOutSurfaceRequests. Colour and visibility also depend on the layer the row is listed under.
void LayersPanel::drawSurfaceRow(const SurfaceRow& s, int layer, LayersPanelRequests& r)
{
    const Layer& l = layers_[std::size_t(layer)];
    const bool layerLocked = l.locked != 0;
    const bool highlighted =
        std::find(selectedSurfaces_.begin(), selectedSurfaces_.end(), s.index) != selectedSurfaces_.end();
    ImGui::PushID("surfrow");
    ImGui::PushID(s.index);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    {
        // A triangle with a line from its top to the middle of its base. A locked surface has it
        // in the full text colour instead of the greyed one.
        const auto [dl, p, h, col, lw] = iconCell(s.locked ? ImGuiCol_Text : ImGuiCol_TextDisabled);
        const ImVec2 a(p.x + 0.2f * h, p.y + 0.75f * h), b(p.x + 0.8f * h, p.y + 0.75f * h), c(p.x + 0.5f * h, p.y + 0.25f * h);
        dl->AddTriangle(a, b, c, col, lw);
        dl->AddLine(ImVec2(p.x + 0.5f * h, p.y + 0.75f * h), c, col, lw);
        rows::itemTooltip("A 3D surface: a triangle mesh (Surfaces panel).");
    }
    ImGui::TableSetColumnIndex(1);
    {
        bool shown = !s.hidden;
        const int e = rows::eyeToggle("##svis", &shown);
        // The value says whether the surface is shown, and carryOutSurfaceRequests turns it into
        // the hidden flag. Each painted row adds its own request; they are joined into one undo
        // step there.
        if (e == rows::EyeClicked || e == rows::EyePainted) r.surfaceRequests.push_back({1, std::uint32_t(s.index), shown ? "1" : "0"});
        rows::itemTooltip(s.hidden ? "Hidden -- click to show the surface." : "Shown -- click to hide the surface.");
    }
    ImGui::TableSetColumnIndex(2);
    {
        bool locked = s.locked || layerLocked;
        if (rows::padlockButton("##slock", &locked) && !refuseLockedLayer(layer))
            r.surfaceRequests.push_back({2, std::uint32_t(s.index), locked ? "1" : "0"});
        rows::itemTooltip(layerLocked ? (s.locked ? "Locked, and so is its layer: drawn and snapped to, never selected or grabbed."
                                                  : "Its layer is locked, so it cannot be selected or grabbed either -- "
                                                    "unlock the layer to edit it.")
                          : s.locked ? "Locked: drawn and snapped to, never selected or grabbed -- click to unlock."
                                     : "Unlocked -- click to lock it (it stays drawn, but a click in the 3D view no "
                                       "longer selects it).");
    }
    ImGui::TableSetColumnIndex(3);
    colourSquare(IM_COL32(l.r, l.g, l.b, 255));
    rows::itemTooltip("Its colour: the layer's.");
    ImGui::TableSetColumnIndex(4);
    if (surfaceRenameIndex == s.index) {
        const RenameEnd end = renameField("##srename", surfaceRenameBuffer, surfaceRenameFocus);
        // Sent even when the text is empty, since an empty name clears the surface's own name.
        if (end == RenameEnd::Kept)
            r.surfaceRequests.push_back({3, std::uint32_t(s.index), trimmedText(surfaceRenameBuffer)});
        if (end != RenameEnd::Editing) surfaceRenameIndex = -1;
    } else {
        std::string label = "   " + s.label + (s.faces ? "" : "   no faces") + (s.wireframe ? "   wireframe" : "") +
                            (s.contours ? "   contours" : "") + "##sname";
        const bool dim = s.hidden || !l.visible;
        // This condition is repeated for the pop after the row and must stay the same in both
        // places. Dimmed wins over locked, as in the object rows.
        if (dim || s.locked || layerLocked) ImGui::PushStyleColor(ImGuiCol_Text, dim ? kDimmed : kLockedText);
        if (ImGui::Selectable(label.c_str(), highlighted, ImGuiSelectableFlags_AllowDoubleClick)) {
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                if (!refuseLockedLayer(layer)) {
                    surfaceRenameIndex = s.index;
                    std::snprintf(surfaceRenameBuffer, sizeof surfaceRenameBuffer, "%s", s.label.c_str());
                    surfaceRenameFocus = true;
                }
            } else {
                // A locked or hidden surface can still be clicked here; the request is refused
                // later with a message saying which lock or eye to open. "2" marks a click with
                // Ctrl.
                r.surfaceRequests.push_back({0, std::uint32_t(s.index), ImGui::GetIO().KeyCtrl ? "2" : "0"});
            }
        }
        if (dim || s.locked || layerLocked) ImGui::PopStyleColor();
        if (ImGui::BeginDragDropSource()) {
            // Copied into an int so that the payload has the type and size that acceptLayerDrop
            // reads back.
            const int index = s.index;
            ImGui::SetDragDropPayload("ZELTA_SURFACE", &index, sizeof index);
            if (highlighted && selectedSurfaces_.size() >= 2)
                ImGui::Text("Move %d surfaces to a layer", int(selectedSurfaces_.size()));
            else
                ImGui::Text("Move '%s' to a layer", s.label.c_str());
            ImGui::EndDragDropSource();
        }
        acceptLayerDrop(layer, r);
        if (ImGui::BeginPopupContextItem("##surfctx")) {
            if (ImGui::MenuItem("Rename...", nullptr, false, !layerLocked)) {
                surfaceRenameIndex = s.index;
                std::snprintf(surfaceRenameBuffer, sizeof surfaceRenameBuffer, "%s", s.label.c_str());
                surfaceRenameFocus = true;
            }
            // The tick shows the present state and the request carries its opposite, and the next
            // two entries work the same way. They depend only on the layer's lock, so a surface
            // with just its own lock can still change how it is drawn, while Delete below is
            // greyed out by either lock.
            if (ImGui::MenuItem("Show faces", nullptr, s.faces, !layerLocked))
                r.surfaceRequests.push_back({4, std::uint32_t(s.index), s.faces ? "0" : "1"});
            if (ImGui::MenuItem("Show contours", nullptr, s.contours, !layerLocked))
                r.surfaceRequests.push_back({5, std::uint32_t(s.index), s.contours ? "0" : "1"});
            if (ImGui::MenuItem("Wireframe", nullptr, s.wireframe, !layerLocked))
                r.surfaceRequests.push_back({6, std::uint32_t(s.index), s.wireframe ? "0" : "1"});
            drawSurfaceCloudMenu(s.index, r);
            if (ImGui::MenuItem("Delete", nullptr, false, !layerLocked && !s.locked))
                r.surfaceRequests.push_back({7, std::uint32_t(s.index), {}});
            if (layerLocked) ImGui::TextDisabled("Its layer is locked.");
            ImGui::EndPopup();
        }
    }
    ImGui::PopID();
    ImGui::PopID();
}

}  // namespace zelt::ui
