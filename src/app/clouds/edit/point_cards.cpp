// The Point cloud edit panel's Crop points and Select points cards: they arm the 3D view's shape tools for a
// crop or the point selection, and carry the crop and delete histories' undo, redo and counts.
#include <algorithm>
#include <mutex>

#include <imgui.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/object_tool_service.h"
#include "app/common/shape_tools.h"
#include "app/common/view_tool_service.h"
#include "app/document/document.h"
#include "cloud/loaded_octree.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "ui/property_rows.h"

namespace zelt {

namespace {

// Red marks both a delete and the cancel face of an armed tool, slate the undo and redo buttons,
// teal the unhide button; orange and pink tint the two card headers.
const ImVec4 kOrange(0.93f, 0.55f, 0.20f, 1), kPink(0.90f, 0.42f, 0.66f, 1), kRed(0.80f, 0.25f, 0.25f, 1),
    kSlate(0.36f, 0.42f, 0.52f, 1), kTealCard(0.13f, 0.66f, 0.60f, 1);

}  // namespace

// Only the resting colour is replaced; the hovered and pressed colours stay those of the current
// style. The colour is popped before returning, since ImGui's style stack must balance or the tint
// would spill onto later buttons.
bool CloudList::tintedButton(const char* label, const ImVec4& colour, const ImVec2& size)
{
    ImGui::PushStyleColor(ImGuiCol_Button, colour);
    const bool pressed = ImGui::Button(label, size);
    ImGui::PopStyleColor();
    return pressed;
}

// The head the point cards share: the coloured header and, while the selected cloud cannot be edited, its
// refusal over the card's content, which is disabled until the card's ImGui::EndDisabled.
CloudList::PointCardHead CloudList::beginPointCard(const char* name, const ImVec4& colour, bool startOpen)
{
    PointCardHead head;
    // The header takes the card colour at 60% brightness: the crop card's 0.93, 0.55, 0.20 becomes
    // about 0.56, 0.33, 0.12.
    ImGui::PushStyleColor(ImGuiCol_Header, ImVec4(colour.x * 0.6f, colour.y * 0.6f, colour.z * 0.6f, 1));
    head.open = ImGui::CollapsingHeader(name, startOpen ? ImGuiTreeNodeFlags_DefaultOpen : 0);
    ImGui::PopStyleColor();
    // A closed header returns before BeginDisabled is reached, so a caller must leave at once when
    // open is false, without calling EndDisabled; when open is true it owes exactly one.
    if (!head.open) return head;
    head.loaded = app.cloudList.current && !app.cloudList.current->points.empty();
    // With no points loaded the card counts as editable, so no refusal is shown; the cards grey
    // out their cloud-dependent buttons themselves through loaded. Rows that need no cloud stay
    // usable.
    const bool editable = !head.loaded || selectedCloudEditable();
    if (!editable) ImGui::TextWrapped("%s", selectedCloudRefusal().c_str());
    ImGui::BeginDisabled(!editable);
    // Two buttons of this width and the spacing between them fill one row: 308 available with a
    // spacing of 8 gives 150 each.
    head.half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
    return head;
}

// A tool button: its own label, or the cancel label in red while that shape is armed for that target.
bool CloudList::shapeToolButton(const char* label, const char* cancel, int shape, int target, float width)
{
    // Read before drawing, because a press below changes it. The same armShapeTool call serves
    // both faces of the button, arming an idle tool or putting the armed one away.
    const bool armed = app.viewToolService->shapeToolArmedFor(shape, target);
    const bool pressed = armed ? tintedButton(cancel, kRed, ImVec2(width, 0)) : ImGui::Button(label, ImVec2(width, 0));
    if (pressed) app.viewToolService->armShapeTool(shape, target);  // the armed tool again puts it away
    return pressed;
}

void CloudList::drawCropCard()
{
    const PointCardHead head = beginPointCard("Crop points", kOrange, true);
    if (!head.open) return;
    const std::shared_ptr<LoadedOctree>& cloud = app.cloudList.current;
    const bool loaded = head.loaded;
    const float half = head.half;
    // Nested inside the card's own disabled block: ImGui keeps an inner block disabled while an
    // outer one is, so passing false here cannot re-enable a card whose cloud is refused.
    ImGui::BeginDisabled(!loaded);
    shapeToolButton("Crop box (C)##cropbox", "Cancel box (Esc)##cropbox", kShapeBox, kTargetCrop, half);
    ImGui::SameLine();
    shapeToolButton("Crop polygon (V)##croppoly", "Cancel polygon (Esc)##croppoly", kShapePolygon, kTargetCrop, half);
    ImGui::EndDisabled();
    // The bool is shown as a combo index, 0 for outside and 1 for inside, so the order of the
    // items in the string must match. It is written back only when the combo returns true.
    int side = app.document.cropHidesInside ? 1 : 0;
    if (ui::propCombo("Hide points", &side, "Outside (keep inside)\0Inside\0")) app.document.cropHidesInside = side == 1;
    ui::helpMarker("Draw a box (C key or button) or polygon in the 2D view; the points on the chosen side of the shape "
                   "are hidden in BOTH the 2D view and VR (and ignored by picking / snapping / plane sampling). Crops "
                   "stack.\n\nCrops are KEPT: saving the project writes each cloud's crops into its .octree folder "
                   "(crops.txt), and they come back whenever the cloud opens. A crop is not an edit of the cloud, so it "
                   "never asks for the point cloud to be saved; Save Point Cloud writes the cropped points too.");
    // Held by reference, so each count and enabled state below is read when its own button is
    // drawn, even after a press higher up in the same frame.
    const PointEditHistory& h = app.document.pointEdits.current;
    char label[96];
    // The number counts crops, one per batch, while Unhide all below counts points: two crops that
    // hid 700 and 500 points show 2 and 1200. The part after ## is not displayed.
    std::snprintf(label, sizeof label, "Undo crop (Shift+C) (%zu)##undocrop", h.cropBatchSizes.size());
    ImGui::BeginDisabled(h.cropBatchSizes.empty() || !loaded);
    if (tintedButton(label, kSlate, ImVec2(half, 0))) app.document.undoLastCrop(app.shared, cloud);
    ImGui::EndDisabled();
    ImGui::SameLine();
    std::snprintf(label, sizeof label, "Unhide all (U) (%s pts)##unhide", ui::fmtThousands(h.cropHiddenIndices.size()).c_str());
    ImGui::BeginDisabled(h.cropHiddenIndices.empty() || !loaded);
    if (tintedButton(label, kTealCard, ImVec2(half, 0))) app.document.clearCrops(app.shared, cloud);
    ImGui::EndDisabled();
    std::snprintf(label, sizeof label, "Redo crop (%zu)##redocrop", h.cropRedoBatchSizes.size());
    ImGui::BeginDisabled(h.cropRedoBatchSizes.empty() || !loaded);
    if (tintedButton(label, kSlate, ImVec2(-FLT_MIN, 0))) app.document.redoCrop(app.shared, cloud);
    ImGui::EndDisabled();
    ui::helpMarker("Re-applies a crop that was undone, oldest first, so 'Undo crop' is no longer a one-way door.\n\n"
                   "'Unhide all' is redoable too: it banks every crop it lifted, and redo replays them in the order "
                   "they were made.\n\nMaking a NEW crop clears the redo stack -- the undone crops belonged to a history "
                   "you have just left.");
    // Closes the block beginPointCard opened, so every path past the open check has to reach this
    // line.
    ImGui::EndDisabled();
}

// Runs from arming tools through the selection's own actions to delete with its undo and redo; a
// detection result also gets the restore button. The selection state lives in app.shared under
// pointSelectionMutex.
void CloudList::drawSelectCard()
{
    const PointCardHead head = beginPointCard("Select points", kPink, true);
    if (!head.open) return;
    const std::shared_ptr<LoadedOctree>& cloud = app.cloudList.current;
    const bool loaded = head.loaded;
    const float half = head.half;
    ImGui::BeginDisabled(!loaded);
    shapeToolButton("Box select points (X)##pselbox", "Cancel box (Esc)##pselbox", kShapeBox, kTargetPoints, half);
    ImGui::SameLine();
    shapeToolButton("Polygon select points (L)##pselpoly", "Cancel polygon (Esc)##pselpoly", kShapePolygon, kTargetPoints, half);
    ui::helpMarker("Select cloud points with a screen shape in the 2D view: drag a box, or click polygon corners then "
                   "right-click/Enter to close. A drawn shape combines with the selection per the Shape mode below "
                   "(Shift always ADDS, Ctrl always SUBTRACTS). Selected points glow cyan in both the 2D view and VR. "
                   "Keys work while the mouse is over the 2D view.");
    shapeToolButton("Brush select points (R)##pselbrush", "Cancel brush (Esc)##pselbrush", kShapeBrush, kTargetPoints, -FLT_MIN);
    ImGui::EndDisabled();
    // Outside the loaded block, so the radius can be set before a cloud is open. The widget edits
    // the service's value in place, over 3 to 400 pixels.
    ui::propDragFloat("Brush radius", &app.viewToolService->brushRadius(), 1, 3, 400, "%.0f px");
    ui::helpMarker("Paints a selection: hold the left button and sweep the cursor over the 2D view. Ctrl+drag ERASES "
                   "instead of painting. The brush always ADDS, and it STAYS ARMED after a stroke: Esc, R or this "
                   "button put it away.\n\nLike the lasso, it works in SCREEN space -- it paints every visible point "
                   "under the circle, all the way THROUGH the cloud.");
    // The count is copied under the lock and the lock released at once, because the Clear button
    // below takes the same mutex. The rest of the card uses this copy, so its labels and enabled
    // states agree within one frame.
    std::int32_t selected = 0;
    {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        selected = app.shared.selectedPointCount;
    }
    ImGui::Text("Selected: %d point%s", selected, plural(selected));
    if (selected > 0) {
        ImGui::SameLine();
        if (ImGui::SmallButton("Clear (Shift+X)##ptsel")) {
            // Mask, count and generation change under one lock, so another holder of the mutex
            // never sees a cleared mask with the old count. The mask keeps its size.
            std::lock_guard lock(app.shared.pointSelectionMutex);
            std::fill(app.shared.pointSelectionMask.begin(), app.shared.pointSelectionMask.end(), std::uint8_t(0));
            app.shared.selectedPointCount = 0;
            ++app.shared.selectionGeneration;
        }
        ImGui::SameLine();
        if (ImGui::SmallButton("Invert (Ctrl+I)##ptsel")) app.document.invertSelection(app.shared, cloud);
        ui::itemTooltip("Select every visible point that is NOT selected, and drop the ones that are. Hidden points "
                        "(crops, deletes, the section slab) stay unselected. Select what to KEEP, invert, then Del.");
    }
    if (isDetectionResultCloud(selectedCloud)) {
        char restore[96];
        std::snprintf(restore, sizeof restore, "Restore to their scans (%d)##movrestore", selected);
        // Restoring can change several clouds, so it also waits for the cloud jobs to be idle;
        // restoreToScans tests that again itself before it touches anything.
        ImGui::BeginDisabled(selected <= 0 || !loaded || !cloudJobsIdle());
        if (ImGui::Button(restore, ImVec2(-FLT_MIN, 0))) restoreToScans();
        ImGui::EndDisabled();
        // The match cell is 0.002 of the file's unit.
        ui::itemTooltip(app.shared.lengthText().feet()
                            ? "Puts the selected points back into the scans the detection took them from (matched "
                              "within 0.002 ft to a point a scan holds as deleted) and takes them out of this cloud as "
                              "one delete."
                            : "Puts the selected points back into the scans the detection took them from (matched within 2 "
                              "mm to a point a scan holds as deleted) and takes them out of this cloud as one delete.");
    }
    const PointEditHistory& h = app.document.pointEdits.current;
    char label[96];
    std::snprintf(label, sizeof label, "Delete selected (Del) (%d)##ptdel", selected);
    // A press here only raises a request counter and leaves the selection as it is, whereas undo
    // and redo below act at once through app.document.
    ImGui::BeginDisabled(selected <= 0 || !loaded);
    // The view deletes on its next frame, exactly as for the Del key.
    if (tintedButton(label, kRed, ImVec2(half, 0))) app.shared.reqDeleteSelectedPoints.fetch_add(1);
    ImGui::EndDisabled();
    ImGui::SameLine();
    std::snprintf(label, sizeof label, "Undo delete (Shift+Del) (%zu)##ptundel", h.deleteBatchSizes.size());
    ImGui::BeginDisabled(h.deleteBatchSizes.empty() || !loaded);
    if (tintedButton(label, kSlate, ImVec2(half, 0))) app.document.undoPointDelete(app.shared, cloud);
    ImGui::EndDisabled();
    std::snprintf(label, sizeof label, "Redo delete (%zu)##ptredel", h.deleteRedoBatchSizes.size());
    ImGui::BeginDisabled(h.deleteRedoBatchSizes.empty() || !loaded);
    if (tintedButton(label, kSlate, ImVec2(-FLT_MIN, 0))) app.document.redoPointDelete(app.shared, cloud);
    ImGui::EndDisabled();
    ui::helpMarker("Delete hides the selected points in both views and remembers them per delete for undo. Deleted "
                   "points are NOT written by 'Save Point Cloud'; crop-hidden points are (a crop is only a view "
                   "filter).\n\nRedo re-applies an undone delete, oldest first. Making a NEW delete clears the redo stack.");
    // These rows sit inside the card's disabled block, so they grey out too while the cloud is
    // refused.
    app.objectToolService->drawPointToolRows();
    ImGui::TextDisabled("VR selection tools live on the 'Draw / Edit' panel.");
    ImGui::EndDisabled();
}

}  // namespace zelt
