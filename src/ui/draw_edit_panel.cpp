/*
 * Draws the editing controls with ImGui, building them anew each frame. Counts and modes come in
 * as facts, which are read and not changed; settings and snap flags are edited in place through
 * references; commands leave through hooks, which run in the middle of drawing, at the click that
 * asked for them. actionButton joins the rule of a command with the question whether its hook is
 * bound, so the cards state just the rule. What a hook changes in the facts shows once the caller
 * passes new ones. The text and clamp helpers use no ImGui and work outside a frame.
 */
#include "ui/draw_edit_panel.h"

#include "core/plural.h"
#include "ui/property_fields.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zelt::ui {
namespace {

// One line of the snap list. The order of the table is the order on screen, while `row` ties an
// entry to its flag, so entries can be moved without changing which flag they switch.
struct SnapCheckbox {
    // Must stay below kSnapTargetRows (16), since it indexes the flag array unchecked. The table
    // and the grid entry together use 0 to 15 once each.
    int row;  // index into the snap flags
    // The part after "##" is not drawn but belongs to the ImGui ID, which keeps a plain word such
    // as "Midpoints" from clashing with another widget in the same window.
    const char* label;
    const char* help;
};

// The fifteen checkboxes, two per line in the panel's order (Perpendicular alone), then the grid's.
constexpr SnapCheckbox kSnapCheckboxes[] = {
    {0, "Line endpoints##2d", "Snap to an existing CAD line endpoint -- joins lines exactly."},
    {1, "Midpoints##2d", "Snap to the middle of an existing line."},
    {2, "Intersections##2d",
     "Snap to the apparent (screen) crossing of two lines within the cursor; the point lands on the nearer of the "
     "two lines."},
    {3, "Construction guides##2d",
     "Snap onto the white construction guides -- the point lands ON the 3D guide line."},
    {4, "On line##2d",
     "Snap to the nearest point ON a line's body, in a tighter aperture than the other targets (off by default -- it "
     "competes with cloud snapping while tracing)."},
    {5, "Work plane##2d",
     "Intersect the mouse ray with the locked work plane -- ideal for plan-view drawing (pair with the 'Plane' snap "
     "view and orthographic projection)."},
    {9, "Quadrants##2d",
     "Snap to a circle's or an arc's points at 0 / 90 / 180 / 270 degrees (from +X in its plane). F11."},
    {10, "Tangent##2d", "Snap to where a line from the previous point touches a circle or an arc. F12."},
    {11, "Perpendicular##2d",
     "Snap to the foot of the perpendicular from the previous point onto a line, a polyline piece, a circle or a "
     "curve."},
    {6, "Cloud points##2d",
     "Fall back to the cloud point under the cursor. Every exact target above has at least this reach, so one never "
     "loses to the cloud point behind it."},
    {7, "Surface points##2d",
     "Snap to the points of any visible 3D surface, ranked just under line endpoints; pinned boundary points and "
     "points cut away by the section are skipped."},
    {12, "Centres##2d", "Snap to the centre of a circle, an arc or an ellipse (CEN)."},
    {13, "Points and pivots##2d",
     "Snap to standalone Points and a note's insertion (NODE), and to an object's pivot (INS)."},
    {14, "Extension##2d",
     "Hover a line's end a moment (it is acquired), then move on past it: the cursor holds to the line's extension "
     "(EXT)."},
    {15, "Parallel##2d",
     "Hover a line a moment, then move from the last point roughly along it: the cursor holds to the parallel "
     "through the last point (PAR)."},
};
// Kept out of the table because it is drawn below the "Select all" and "Clear all" buttons. Its
// flag, 8, sits in the same array as the others, so both buttons switch the grid as well.
constexpr SnapCheckbox kGridCheckbox = {
    8, "Grid (plane)##2d",
    "Quantize work-plane hits to a grid anchored at the plane point (the spacing below). Object snaps still win."};

// The state is passed by value but holds references, so writing `s.on` here changes the caller's
// flags.
bool snapCheckbox(SnapRowsState s, const SnapCheckbox& c)
{
    bool on = s.on[std::size_t(c.row)];
    const bool changed = ImGui::Checkbox(c.label, &on);
    if (changed) s.on[std::size_t(c.row)] = on;
    ImGui::SameLine();
    helpMarker(c.help);
    return changed;
}

// n buttons side by side over the available width.
float buttonWidth(int n)
{
    // n buttons have n - 1 gaps between them: with 300 px free, a spacing of 8 and n = 3 each gets
    // (300 - 16) / 3 = 94.7 px. The free width is measured from the cursor, so ask for it at the
    // start of a row, before the first button and its SameLine.
    return (ImGui::GetContentRegionAvail().x - float(n - 1) * ImGui::GetStyle().ItemSpacing.x) / float(n);
}

// A button that is disabled when its rule does not hold or nothing is bound to it; a hovered disabled button
// may say why.
bool actionButton(const char* label, bool rule, const std::function<void()>& hook, float width,
                  const char* whyDisabled = nullptr, const ImVec4* accent = nullptr)
{
    // An empty std::function converts to false, and calling one throws, so an unbound hook counts
    // as a rule that does not hold.
    const bool enabled = rule && bool(hook);
    ImGui::BeginDisabled(!enabled);
    const bool pressed = accent ? accentButton(label, *accent, ImVec2(width, 0)) : ImGui::Button(label, ImVec2(width, 0));
    ImGui::EndDisabled();
    // A disabled item does not report hovering without this flag. The test is about the last item
    // drawn, so nothing may be drawn between the button and this line.
    if (!enabled && whyDisabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", whyDisabled);
    // The hook runs after EndDisabled, so whatever it does finds the disabled stack balanced.
    if (pressed && enabled) {
        hook();
        return true;
    }
    return false;
}

// Adds one part to a comma-separated list. A count of zero adds nothing, not even a separator, so
// the caller can offer each kind in turn without testing it first.
void appendCount(std::string& out, int count, const char* word)
{
    if (count == 0) return;
    if (!out.empty()) out += ", ";
    out += std::to_string(count) + " " + word + plural(count);
}

}  // namespace

// Writes the flags directly instead of going through the toggle hook, and leaves `saved` as it
// was. The fill reaches the grid flag too, although its checkbox stands apart from the list.
void selectAllSnaps(SnapRowsState s)
{
    s.on.fill(true);
    s.suspended = false;
}

void clearAllSnaps(SnapRowsState s) { s.on.fill(false); }

std::string clearAllQuestion(std::size_t linePieces, std::size_t faces)
{
    // Two 64-bit counts take at most 20 digits each and the fixed text about 50 characters, so 160
    // bytes hold the longest question without cutting it.
    char text[160];
    std::snprintf(text, sizeof text, "Delete the whole drawing (%zu line piece%s) and %zu face%s?", linePieces,
                  plural(linePieces), faces, plural(faces));
    return text;
}

// The order of the calls is the order in the sentence. With 1 object, 2 lines, no curves and no
// points the list grows to "1 object", then "1 object, 2 lines", and the two zeros leave it alone.
std::string selectionSummary(int objects, int lines, int curves, int points)
{
    std::string list;
    appendCount(list, objects, "object");
    appendCount(list, lines, "line");
    appendCount(list, curves, "curve");
    appendCount(list, points, "point");
    return list.empty() ? std::string("Nothing selected") : "Selected: " + list;
}

// Brings a typed number into range instead of refusing it: 1 becomes 2 and 20000 becomes 10000.
int clampDivideCount(int count) { return std::clamp(count, 2, 10000); }
// The floor keeps the step above zero, so a typed 0 or a negative number becomes 0.001.
float clampMeasureStep(float step) { return std::max(step, 0.001f); }
float shownGridSpacing(bool locked, float workPlaneSpacing, float snapSpacing)
{
    return locked ? workPlaneSpacing : snapSpacing;
}

void drawModifyCard(const DrawEditFacts& f, const DrawEditHooks& h)
{
    // A closed card returns here without endCard; the call at the end pairs with a beginCard that
    // returned true. The other cards follow the same pattern.
    if (!beginCard("Modify", paletteColour(Palette::Blue), true)) return;
    const ImVec4 blue = paletteColour(Palette::Blue), red = paletteColour(Palette::Red);
    const float w = buttonWidth(3);
    char label[64];
    std::snprintf(label, sizeof label, "Undo (Ctrl+Z) (%zu)##2dundo", f.undoCount);
    actionButton(label, f.undoCount > 0, h.undo, w, nullptr, &blue);
    ImGui::SameLine();
    std::snprintf(label, sizeof label, "Redo (Ctrl+Y) (%zu)##2dredo", f.redoCount);
    actionButton(label, f.redoCount > 0, h.redo, w, nullptr, &blue);
    ImGui::SameLine();
    // This button opens a question instead of calling the hook, so actionButton does not fit and
    // the disabling is written out.
    ImGui::BeginDisabled(!h.clearAll);
    // OpenPopup and BeginPopupModal find each other by this exact string within the same ID scope.
    // Changing one of the two, or moving one inside another PushID or window, would leave the
    // question unopened.
    if (accentButton("Clear all", red, ImVec2(w, 0))) ImGui::OpenPopup("Clear all?##clearall");
    ImGui::EndDisabled();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot of 0.5 puts the middle of the popup, not its corner, at the middle of the
    // viewport. With the Appearing condition this happens when the popup shows up, after which it
    // can be dragged.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("Clear all?##clearall", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(clearAllQuestion(f.linePieces, f.faces).c_str());
        ImGui::TextUnformatted("Ctrl+Z brings it back.");
        ImGui::Separator();
        // The popup takes its size from its content, so the free width inside it depends on these
        // very buttons. The 120 px floor gives them a usable size whatever that width is.
        const float half = std::max(120.0f, buttonWidth(2));
        if (accentButton("Clear all##clearallyes", red, ImVec2(half, 0))) {
            // Tested again because the hooks are passed in anew each frame: the popup may outlive
            // the binding that let it open.
            if (h.clearAll) h.clearAll();
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel##clearall", ImVec2(half, 0))) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    helpMarker("Every edit is undoable: drawn shapes, endpoint and body drags, the selection operations, split and "
               "weld, dimensions. While VR runs the edits go to the VR undo stack (a history shared with the "
               "headset); with VR off to the desktop's own stack.");
    endCard();
}

// Opens no card of its own: the rows land in whatever window or card the caller has open, and the
// caller closes it.
void drawSnapRows(SnapRowsState s, const DrawEditFacts& f, DrawEditSettings& settings, const DrawEditHooks& h)
{
    sectionHeading("Snap targets (tried in order)");
    // The box shows the opposite of the suspension. It edits a local copy and leaves the switching
    // to the hook, so the tick follows `suspended` on the next frame and is not a second record of
    // it.
    bool snapsOn = !s.suspended;
    ImGui::BeginDisabled(!h.toggleObjectSnaps);
    if (ImGui::Checkbox(f.acadFKeys ? "Object snaps on (F3)" : "Object snaps on (F10)", &snapsOn) && h.toggleObjectSnaps)
        h.toggleObjectSnaps();
    ImGui::EndDisabled();
    ImGui::SameLine(kPropColumnX);
    // Here the setting is written by the checkbox itself and the hook just hears of it afterwards,
    // so the value changes even with no hook bound.
    if (ImGui::Checkbox("Object snap tracking (F11)", &settings.otrackOn) && h.otrackChanged) h.otrackChanged();
    ImGui::SameLine();
    helpMarker("While drawing (a tool or a command), hover a snap point a moment to ACQUIRE it (a small cross); dotted "
               "lines through it (0 / 90 degrees, or every polar angle -- Drafting Settings) then guide the cursor, "
               "and where two cross is a point. Hover it again to let go.");
    if (f.acadFKeys)
        ImGui::TextDisabled("The function keys follow the CAD scheme (Drafting Settings): F3 switches all snaps.");
    else
        ImGui::TextDisabled("F1-F9, F11, F12 toggle these in order; F10 suspends all");
    ImGui::SameLine();
    helpMarker("Tried in this order: endpoints (and circle centres), midpoints, quadrants, intersections, tangent, "
               "perpendicular, guides, on-line, work plane, cloud points. While drawing, a glyph at the cursor names "
               "the target; apertures scale with the UI font size, and an exact target is never harder to hit than "
               "the cloud or surface behind it. With nothing hit a dragged endpoint moves freely at the grabbed "
               "depth and draw clicks place nothing.");
    // Taken from the table itself, so an added entry is drawn without a count to update. The
    // pairing below does depend on positions.
    constexpr int kCount = int(sizeof kSnapCheckboxes / sizeof kSnapCheckboxes[0]);
    for (int i = 0; i < kCount; ++i) {
        const SnapCheckbox& c = kSnapCheckboxes[i];
        // Perpendicular stands alone on its line; the others pair up, the second at the property column.
        const bool alone = c.row == 11;
        // Perpendicular is entry 8. Before it the odd entries go to the right column (0 and 1, 2
        // and 3, up to 6 and 7); after it the parity turns over and the even ones do (9 and 10, 11
        // and 12, 13 and 14). Inserting or removing an entry ahead of Perpendicular moves it, and
        // both 8s must move with it.
        const bool second = !alone && i > 0 && ((i < 8 && i % 2 == 1) || (i > 8 && i % 2 == 0));
        if (second) ImGui::SameLine(kPropColumnX);
        snapCheckbox(s, c);
    }
    // The checkboxes above have already been drawn with the old flags and show the change on the
    // next frame; the grid's box below shows it at once.
    if (ImGui::SmallButton("Select all##snaps")) selectAllSnaps(s);
    ImGui::SameLine();
    if (ImGui::SmallButton("Clear all##snaps")) clearAllSnaps(s);
    snapCheckbox(s, kGridCheckbox);
    ImGui::Checkbox("Lock to work-plane grid", &settings.lockGridToWorkPlane);
    ImGui::SameLine();
    helpMarker("When on, the snap 'Grid spacing' follows the work-plane grid spacing (Work plane tab). Unlock to set a "
               "separate snap spacing.");
    // A local copy, so that while the lock is on the field can show the work plane's spacing
    // without overwriting the snap grid's own. Unlocking brings that own value back: with 1.0 for
    // the plane and 0.1 stored, the field goes from 1.0 to 0.1.
    float spacing = shownGridSpacing(settings.lockGridToWorkPlane, f.workPlaneGridSpacing, settings.snapGridSpacing);
    ImGui::BeginDisabled(settings.lockGridToWorkPlane);
    if (propDragFloat("Grid spacing", &spacing, 0.005f, 0.01f, 20.0f, f.lengths("%.2f m").c_str()) && !settings.lockGridToWorkPlane) {
        // Clamped again on storing, so the setting stays within 0.01 to 20 whatever the field
        // hands back, and before the hook runs, so the hook finds the final value.
        settings.snapGridSpacing = std::clamp(spacing, 0.01f, 20.0f);
        if (h.snapGridChanged) h.snapGridChanged();
    }
    ImGui::EndDisabled();
}

void drawSelectionOpsCard(const DrawEditFacts& f, DrawEditSettings& settings, const DrawEditHooks& h)
{
    if (!beginCard("Selection ops", paletteColour(Palette::Cyan), true)) return;
    // Two rules gate this card: `anything` also accepts selected points, while `anyLine` wants at
    // least one selected line index. Commands that work on whole lines or curves use the stricter
    // one.
    const bool anything = f.selectedLineIndices > 0 || f.points > 0;
    const bool anyLine = f.selectedLineIndices > 0;
    // Joining, trimming and extending need two partners, and a line and a curve serve equally, so
    // the two counts are added.
    const int shapes = f.lines + f.curves;
    ImGui::TextUnformatted(selectionSummary(f.objects, f.lines, f.curves, f.points).c_str());
    ImGui::SameLine();
    helpMarker("Click selects a line or curve, Shift adds, Ctrl removes; a circle, arc or spline is selected whole. A "
               "click on a line's end or on a grip selects that point for Properties and G. In VR a thumbstick tap "
               "selects, held for the whole chain. Ctrl+Z undoes.");
    const ImVec4 cyan = paletteColour(Palette::Cyan), red = paletteColour(Palette::Red),
                 slate = paletteColour(Palette::Slate), yellow = paletteColour(Palette::Yellow);
    float w = buttonWidth(3);
    actionButton("Select all", true, h.selectAll, w);
    ImGui::SameLine();
    actionButton("Clear selection", anything, h.clearSelection, w);
    ImGui::SameLine();
    actionButton("Properties", anything, h.showProperties, w);

    sectionHeading("Select by shape");
    // The width is worked out again for each group, as the number of buttons in a row changes.
    w = buttonWidth(2);
    // A mode counts as armed until the drag begins; during the drag the button returns to its
    // plain label and colour.
    const bool boxArmed = f.shapeMode == 1 && !f.shapeDragging, polyArmed = f.shapeMode == 2 && !f.shapeDragging;
    // Turns the one hook with a mode argument into the argument-free kind that actionButton takes.
    // Returning nullptr when it is unbound matters: a lambda around an empty function would count
    // as bound and throw on the click. Mode 0 disarms.
    auto shapeHook = [&](int mode) -> std::function<void()> {
        if (!h.setShapeMode) return nullptr;
        return [set = h.setShapeMode, mode] { set(mode); };
    };
    if (boxArmed) actionButton("Cancel box (Esc)##selbox", true, shapeHook(0), w, nullptr, &red);
    else actionButton("Box (B)##selbox", true, shapeHook(1), w, nullptr, &cyan);
    ImGui::SameLine();
    if (polyArmed) actionButton("Cancel polygon (Esc)##selpoly", true, shapeHook(0), w, nullptr, &red);
    else actionButton("Polygon (P)##selpoly", true, shapeHook(2), w, nullptr, &cyan);
    ImGui::SameLine();
    helpMarker("Every line and curve lying wholly inside the shape is selected; Shift adds, Ctrl removes, Esc cancels. "
               "B and P toggle the modes with the mouse over the view. Hidden layers are never selected.");

    sectionHeading("Edit");
    w = buttonWidth(3);
    actionButton("Delete (Del)##2dop", anything, h.deleteSelection, w,
                 "Select lines, curves, points or faces in the 3D view first.", &red);
    ImGui::SameLine();
    // Same wrapping as for the shapes, with 1 for move and 0 for copy. The hook is a toggle, so
    // the "Cancel" face of a button sends the same kind as the face that started it.
    auto moveHook = [&](int kind) -> std::function<void()> {
        if (!h.toggleMoveCopy) return nullptr;
        return [t = h.toggleMoveCopy, kind] { t(kind); };
    };
    // At most one of the two can hold, so while a move runs just the Move button turns into its
    // red cancel form and Copy keeps its own label.
    const bool moving = f.moveActive && f.moveKind == 1, copying = f.moveActive && f.moveKind == 0;
    actionButton(moving ? "Cancel (Esc)##2dmov" : "Move##2dmov", anyLine, moveHook(1), w,
                 "Select lines or curves in the 3D view first.", moving ? &red : &slate);
    ImGui::SameLine();
    actionButton(copying ? "Cancel (Esc)##2ddup" : "Copy##2ddup", anyLine, moveHook(0), w,
                 "Select lines or curves in the 3D view first.", copying ? &red : &slate);
    ImGui::SameLine();
    helpMarker("Click an origin, then a destination (both snap): the selection is moved, or a copy placed, by that "
               "vector. After the origin X / Y / Z lock the move to that work-plane axis. G, R and E grab, rotate and "
               "extrude the selection from the keyboard.");

    sectionHeading("Objects (groups)");
    // A selection that is already exactly one whole object is refused, since grouping it would add
    // nothing but a wrapper around the same object.
    actionButton("Create object...", f.objectMaterialSelected && !f.selectionIsOneWholeObject, h.createObject, w);
    ImGui::SameLine();
    // Object number 0 stands for none. Finishing needs no selection, so an object being edited can
    // be left even after everything was deselected.
    if (f.editingObject != 0) actionButton("Finish editing##objdone", true, h.leaveObjectEdit, w, nullptr, &yellow);
    else actionButton("Edit object", f.singleObject != 0, h.editObject, w);
    ImGui::SameLine();
    actionButton("Explode object", f.objects > 0, h.explodeObjects, w);
    const float third = buttonWidth(3), spacing = ImGui::GetStyle().ItemSpacing.x;
    // One and a half thirds plus half a gap is exactly half a row: with 300 px and a gap of 8, a
    // third is 94.7, and 142 + 4 = 146 = (300 - 8) / 2. The next button's width of -FLT_MIN
    // stretches to the right edge and fills the other half.
    actionButton("Insert from the library...", true, h.insertFromLibrary, third * 1.5f + spacing * 0.5f);
    ImGui::SameLine();
    actionButton("Save to the library...", f.singleObject != 0, h.saveToLibrary, -FLT_MIN);
    ImGui::Checkbox("Gizmo on the selected object##objgz", &settings.objectGizmo);
    ImGui::SameLine();
    helpMarker("Objects are named groups of lines, curves, Points and objects, listed under their layer, moved as one, "
               "turned and scaled about their pivot. Linked copies share their contents; Edit object opens one for "
               "editing, Explode dissolves it, and the library keeps objects as \".zeltobj\" files.");
    ImGui::SetNextItemWidth(90);
    // The field edits a copy, and a number of 0.001 or less is dropped, so a typed 0 leaves the
    // stored scale in force.
    float scale = settings.lineTypeScale;
    ImGui::BeginDisabled(!h.lineTypeScaleChanged);
    if (ImGui::InputFloat("Line-type scale", &scale, 0, 0, "%.3f") && scale > 0.001f) {
        settings.lineTypeScale = scale;
        // Called without a test because the field is disabled when the hook is unbound, and a
        // disabled field reports no edit. Removing the BeginDisabled above would make a test
        // necessary here.
        h.lineTypeScaleChanged();
    }
    ImGui::EndDisabled();
    // Asks about the input field, the last item drawn, so this must follow it directly.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Every dashed, dotted and dash-dot line's dash length is multiplied by this (saved with the "
                          "project; a DXF export writes the patterns at this scale).");

    sectionHeading("Shapes");
    w = buttonWidth(2);
    actionButton("Join into a polyline", shapes >= 2, h.joinLines, w);
    ImGui::SameLine();
    actionButton("Explode to lines", f.curves > 0, h.explodePolyline, w);
    ImGui::SameLine();
    helpMarker("Join: lines and polylines that meet end to end become one polyline (closed when they come back "
               "round). Explode: a polyline or a rectangle back into lines sharing its Points.");
    // Covers the label and the number; it ends before the button, which does its own disabling
    // through actionButton.
    ImGui::BeginDisabled(!anyLine);
    ImGui::TextUnformatted("Divide into");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(70);
    // A step of 0 hides the plus and minus buttons. The count is clamped when it is edited.
    if (ImGui::InputInt("##divN", &settings.divideCount, 0, 0)) settings.divideCount = clampDivideCount(settings.divideCount);
    ImGui::SameLine();
    ImGui::EndDisabled();
    // The lambda holds references to the hooks and the settings, which is sound because
    // actionButton calls it before returning and does not keep it. An unbound hook is passed on as
    // nullptr so that the button is disabled.
    actionButton("Place Points##div", anyLine,
                 h.divide ? std::function<void()>([&] { h.divide(settings.divideCount); }) : nullptr, 0);
    ImGui::BeginDisabled(!anyLine);
    ImGui::TextUnformatted(f.lengths("Every (m)").c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(70);
    ImGui::InputFloat("##measStep", &settings.measureStep, 0, 0, "%.3f");
    // Runs each frame and not just after an edit, so a step that was stored too small is raised as
    // soon as the card is open.
    settings.measureStep = clampMeasureStep(settings.measureStep);
    ImGui::SameLine();
    ImGui::EndDisabled();
    actionButton("Place Points##meas", anyLine,
                 h.measure ? std::function<void()>([&] { h.measure(settings.measureStep); }) : nullptr, 0);
    ImGui::SameLine();
    helpMarker(f.lengths("Points along the selected lines and curves: equal parts, or one every so many metres from the "
                         "start -- numbered standalone Points on the active layer (setting out / stakeout).").c_str());

    sectionHeading("Select");
    w = buttonWidth(3);
    actionButton("Same layer", anyLine, h.selectSameLayer, w);
    ImGui::SameLine();
    actionButton("Same kind", anyLine, h.selectSameKind, w);
    ImGui::SameLine();
    // Selected points are enough here, since the search goes through shared Points; the two
    // buttons before it compare lines and curves and need one.
    actionButton("Connected", anything, h.selectConnected, w);
    ImGui::SameLine();
    helpMarker("Same layer / Same kind: every visible line and curve sharing the selection's layer(s) or kind(s). "
               "Connected: everything joined to the selection through shared Points (also: double-click a line).");

    sectionHeading("Trim / extend");
    // While a trim runs, the cancel button has no rule on the selection, so the trim can be left
    // even when fewer than two shapes are still selected.
    if (f.trimActive) actionButton("Cancel trim (Esc)##trim", true, h.trimCancel, w, nullptr, &red);
    else actionButton("Trim##trim", shapes >= 2, h.trimStart, w, nullptr, &slate);
    ImGui::SameLine();
    actionButton("Extend", shapes >= 2, h.extend, w);
    ImGui::SameLine();
    actionButton("Weld ends", anything, h.weldEnds, w);
    propDragFloat("Weld tolerance", &settings.weldTolerance, 0.005f, 0.001f, 1.0f, f.lengths("%.3f m").c_str());
    // Applied each frame, so the tolerance that Weld uses lies within 0.001 to 1 even when the
    // stored one did not.
    settings.weldTolerance = std::clamp(settings.weldTolerance, 0.001f, 1.0f);
    ImGui::SameLine();
    helpMarker("Trim: select the object to trim, then the cutting one, press Trim and click the side to keep (green "
               "dashed is kept, red dashed goes). Extend: the line, polyline or arc first, then the object to meet. "
               "Weld ends: ends closer than the tolerance become one shared point. Right-click a line for \"Split "
               "here\" and \"Add Point here\".");

    sectionHeading("Layer");
    actionButton("Move selection to the active layer##2dlay", anything, h.moveToActiveLayer, -FLT_MIN);
    ImGui::TextDisabled("A work plane from the selection: the 'Work plane' panel.");
    endCard();
}

void drawPointsCard(DrawEditSettings& s, const DrawEditHooks& h)
{
    if (!beginCard("Points", paletteColour(Palette::Yellow), false)) return;
    // ImGui edits a fixed buffer, whose size is the limit on what can be typed: 7 bytes for the
    // prefix and 15 for the code, each plus the closing zero.
    char prefix[8], code[16];
    std::snprintf(prefix, sizeof prefix, "%s", s.pointPrefix.c_str());
    std::snprintf(code, sizeof code, "%s", s.pointCode.c_str());
    int next = s.pointNext;
    bool changed = false;
    ImGui::TextUnformatted("Name new Points");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(60);
    // With |= each field is drawn whatever the earlier ones returned. Using || would skip the
    // later fields in the frame of an edit, and they would flicker out.
    changed |= ImGui::InputText("##ptPrefix", prefix, sizeof prefix);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90);
    changed |= ImGui::InputInt("##ptNext", &next, 1, 10);
    ImGui::TextUnformatted("Code for new Points");
    ImGui::SameLine();
    changed |= ImGui::InputText("##ptCode", code, sizeof code);
    ImGui::SameLine();
    helpMarker("A Point placed with the Point tool, by Divide / Measure or from a list without names is named prefix + "
               "number (P1, P2 ...) and given this code. Rename or recode any Point in Properties.");
    // The three values are stored together before the single call, so the hook reads a consistent
    // set. The number is kept at 1 or more: a typed 0 becomes 1.
    if (changed) {
        s.pointPrefix = prefix;
        s.pointNext = std::max(next, 1);
        s.pointCode = code;
        if (h.pointNamingChanged) h.pointNamingChanged();
    }
    ImGui::Checkbox("Show names and codes in the 3D view", &s.showPointNames);
    sectionHeading("Point lists (CSV / TXT)");
    ImGui::TextUnformatted("Columns");
    ImGui::SameLine();
    // The position in this list is the stored value, so reordering it changes the meaning of a
    // saved choice. The 4 passed to the combo and the clamp to 0..3 must grow with the list.
    const char* orders[] = {"Name, X (E), Y (N), Z, Code", "Name, Y (N), X (E), Z, Code", "X, Y, Z", "X, Y, Z, Code"};
    ImGui::SetNextItemWidth(-FLT_MIN);
    reportedCombo("##p_Columns", &s.pointListColumns, orders, 4);
    s.pointListColumns = std::clamp(s.pointListColumns, 0, 3);
    const float w = buttonWidth(2);
    actionButton("Import points...", true, h.importPoints, w);
    ImGui::SameLine();
    actionButton("Export points...", true, h.exportPoints, w);
    ImGui::SameLine();
    helpMarker("Import reads one Point per line (comma, semicolon, tab or space separated; a semicolon or tab file may "
               "use the decimal comma; a header line is skipped) onto the active layer as standalone Points. Export "
               "writes the standalone Points as name, x, y, z, code (only the selected ones when Points are "
               "selected). Both use survey coordinates: the project's global shift is taken off on export and added "
               "back on import.");
    endCard();
}

}  // namespace zelt::ui
