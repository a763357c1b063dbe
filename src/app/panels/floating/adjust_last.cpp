// The Adjust Last Operation window: its copies of the recorded operation, the rows that edit them and the
// undo-then-redo of an edit.
#include "app/panels/floating/adjust_last.h"

#include "app/panels/floating/tool_windows.h"
#include "ui/panel_window.h"
#include "ui/property_rows.h"
#include "ui/imgui_glue/window_appearing.h"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace zelt {

// Works out which recorded operation is the newer one, tells whether it can still be undone and
// redone, and shows its numbers as editable rows. In draw, refreshCopies brings the panel's copies
// up to date, the rows change a copy, and a finished edit goes to adjustPrimitive or
// adjustTransform. Those undo the recorded step, run the operation again from the copy and take
// over its new operation number, so the next refresh leaves the copy alone. The two validity tests
// guard the undo, which acts on whatever step is newest.
AdjustLastPanel::Target AdjustLastPanel::target(const AdjustLastOps& ops)
{
    const LastPrimitive& p = ops.lastPrimitive();
    const LastTransform& t = ops.lastTransform();
    // The higher operation number wins: a primitive numbered 7 beats a transform numbered 5, and a
    // transform numbered 8 then takes the window back. On equal numbers the primitive loses.
    if (p.added && p.operation > t.operation) return Target::Primitive;
    return t.kind == 0 ? Target::Nothing : Target::Transform;
}

bool AdjustLastPanel::primitiveValid(const AdjustLastOps& ops)
{
    const LastPrimitive& p = ops.lastPrimitive();
    // Serial 0 counts as no undo step. The redo stack must be empty too: if step 41 is this one
    // and a later 42 was undone, 41 is on top again, yet 42 still waits to be redone on it.
    return p.added && p.undoSerial != 0 && ops.topUndoSerial() == p.undoSerial && ops.redoEmpty() &&
           !ops.grabMoving();
}

bool AdjustLastPanel::transformValid(const AdjustLastOps& ops)
{
    const LastTransform& t = ops.lastTransform();
    return t.kind != 0 && t.undoSerial != 0 && ops.topUndoSerial() == t.undoSerial && ops.redoEmpty() &&
           !ops.grabMoving() && ops.cloudCurrent();
}

void AdjustLastPanel::refreshCopies(const AdjustLastOps& ops)
{
    const LastTransform& t = ops.lastTransform();
    // Copied on a change of number and not per frame, or the rows would lose a drag before it is
    // released.
    if (transformCopyOperation != t.operation) {
        transformCopy = t;
        transformCopyOperation = t.operation;
    }
    const LastPrimitive& p = ops.lastPrimitive();
    if (p.added && primitiveCopyOperation != p.operation) {
        primitiveCopy = p.spec;
        primitiveCopyOperation = p.operation;
    }
}

bool AdjustLastPanel::adjustPrimitive(AdjustLastOps& ops)
{
    // Checked before undoOne, which takes back the newest step whatever it is.
    if (!primitiveValid(ops)) return false;
    // The copy of the placement: the re-added one lands where the first one did.
    const PrimitivePlacement placement = ops.lastPrimitive().placement;
    if (!ops.undoOne()) return false;
    // The undo has happened by now: on failure the primitive stays undone and the copy keeps the
    // edited values.
    if (!ops.addPrimitive(primitiveCopy, placement)) {
        ops.setStatus("Adjust last operation: the primitive could not be added again");
        return false;
    }
    // If operation 12 was re-added as 13, taking over the 13 here makes refreshCopies see nothing
    // newer and keep the copy.
    primitiveCopyOperation = ops.lastPrimitive().operation;
    return true;
}

bool AdjustLastPanel::adjustTransform(AdjustLastOps& ops)
{
    if (!transformValid(ops)) return false;
    if (!ops.undoOne()) return false;
    LastTransform edited = transformCopy;
    if (!ops.applyTransform(edited)) {
        ops.setStatus("Adjust last operation: it could not be done again on that selection");
        return false;
    }
    transformCopyOperation = ops.lastTransform().operation;
    ops.setStatus(std::string(transformKindName(edited.kind)) + " adjusted (F9)");
    return true;
}

namespace {

const ImVec4 kWarningOrange(0.88f, 0.53f, 0.18f, 1.0f);

// One property row: the label, then a drag; true when the drag was released or a typed value entered.
bool adjustRowDouble(const char* label, double& value, double minimum, double maximum, const char* format)
{
    ui::propLabel(label);
    // propLabel draws the visible label, so the drag gets a hidden ID made from it; two rows shown
    // together need different labels.
    const std::string id = std::string("##") + label;
    ImGui::DragScalar(id.c_str(), ImGuiDataType_Double, &value, 0.01f, &minimum, &maximum, format,
                      ImGuiSliderFlags_AlwaysClamp);
    // A recorded value outside the range is pulled in as soon as the row is drawn, without
    // counting as an edit: with a minimum of 0.001, a stored 0 becomes 0.001 and the row still
    // returns false.
    value = std::clamp(value, minimum, maximum);
    // Asks about the last item submitted, so no other widget may come between it and the drag. It
    // is true once, at the end of an edit, which gives one undo and redo per drag instead of one
    // per frame.
    return ImGui::IsItemDeactivatedAfterEdit();
}

bool adjustRowInt(const char* label, int& value, int minimum, int maximum)
{
    ui::propLabel(label);
    const std::string id = std::string("##") + label;
    ImGui::DragInt(id.c_str(), &value, 0.2f, minimum, maximum, "%d", ImGuiSliderFlags_AlwaysClamp);
    value = std::clamp(value, minimum, maximum);
    return ImGui::IsItemDeactivatedAfterEdit();
}

// The null bounds leave the value unlimited, so moves, angles and scale factors may be zero or
// negative.
bool adjustRowDrag(const char* label, double& value, float speed, const char* format)
{
    ui::propLabel(label);
    const std::string id = std::string("##") + label;
    ImGui::DragScalar(id.c_str(), ImGuiDataType_Double, &value, speed, nullptr, nullptr, format);
    return ImGui::IsItemDeactivatedAfterEdit();
}

bool primitiveRows(PrimitiveSpec& s, const LengthText& lengths)
{
    constexpr double kMin = 0.001, kMax = 100000.0;
    const std::string lengthFormat = lengths("%.3f m");
    const char* metres = lengthFormat.c_str();
    bool edited = false;
    // The operator |= evaluates its right side even when edited is already true; a
    // short-circuiting || would leave out the rows after the edited one for that frame.
    auto size = [&](const char* label) { edited |= adjustRowDouble(label, s.size, kMin, kMax, metres); };
    auto depth = [&](const char* label) { edited |= adjustRowDouble(label, s.depth, kMin, kMax, metres); };
    auto radius2 = [&](const char* label, double minimum) {
        edited |= adjustRowDouble(label, s.radius2, minimum, kMax, metres);
    };
    auto segments = [&](const char* label, int minimum, int maximum) {
        edited |= adjustRowInt(label, s.segments, minimum, maximum);
    };
    auto rings = [&](const char* label, int minimum) { edited |= adjustRowInt(label, s.rings, minimum, 256); };
    auto fill = [&](const char* label) { edited |= ImGui::Checkbox(label, &s.fill); };
    switch (s.kind) {
    case 0:
    case 1: size("Size"); break;
    case 2: size("Diameter"); segments("Segments", 3, 512); fill("Fill##primfill"); break;
    case 3: size("Diameter"); segments("Segments", 3, 512); rings("Rings", 2); break;
    case 4: size("Diameter"); depth("Depth"); segments("Segments", 3, 512); fill("Caps##primfill"); break;
    case 5:
        size("Diameter");
        depth("Depth");
        // A top radius of 0 is allowed, while the tube radius and the width start at kMin.
        radius2("Top radius", 0.0);
        segments("Segments", 3, 512);
        fill("Caps##primfill");
        break;
    case 6: size("Diameter"); radius2("Tube radius", kMin); segments("Segments", 3, 512); rings("Tube segments", 3); break;
    case 7: size("Size"); segments("Subdivisions", 1, 500); break;
    case 8: size("Run"); depth("Rise"); radius2("Width", kMin); segments("Steps", 1, 500); break;
    default: break;
    }
    return edited;
}

bool transformRows(LastTransform& t, const LengthText& lengths)
{
    bool edited = false;
    switch (t.kind) {
    case 1:
    case 2: {
        const std::string moveFormat = lengths("%.4f m");
        edited |= adjustRowDrag("X", t.move[0], 0.01f, moveFormat.c_str());
        edited |= adjustRowDrag("Y", t.move[1], 0.01f, moveFormat.c_str());
        edited |= adjustRowDrag("Z", t.move[2], 0.01f, moveFormat.c_str());
        break;
    }
    case 3:
        edited |= adjustRowDrag("Angle", t.angle, 0.5f, "%.3f deg");
        ImGui::TextDisabled("Axis %.3f, %.3f, %.3f", t.axis[0], t.axis[1], t.axis[2]);
        break;
    case 4:
        edited |= adjustRowDrag("Along X", t.scale[0], 0.01f, "%.4f");
        edited |= adjustRowDrag("Along Y", t.scale[1], 0.01f, "%.4f");
        edited |= adjustRowDrag("Along Z", t.scale[2], 0.01f, "%.4f");
        break;
    default: break;
    }
    if (t.kind == 3 || t.kind == 4) ImGui::TextDisabled("Pivot: %s", xfPivotName(t.pivot));
    return edited;
}

void warning() { ImGui::TextColored(kWarningOrange, "Something else was done since: this one can no longer be adjusted."); }

}  // namespace

void AdjustLastPanel::draw(AdjustLastOps& ops)
{
    if (!open || !ui::windowMayAppear("Adjust Last Operation")) return;
    const bool transformOk = transformValid(ops);
    refreshCopies(ops);
    ImGui::SetNextWindowSize(ImVec2(340, 0), ImGuiCond_FirstUseEver);
    ui::centerNextWindow(false);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize;
    if (ImGui::Begin("Adjust Last Operation", &open, flags)) {
        const Target what = target(ops);
        if (what == Target::Primitive) {
            // One result serves the warning, the disabling and the test after the rows, so a
            // greyed-out row cannot start an adjustment.
            const bool valid = primitiveValid(ops);
            ImGui::Text("Add %s", primitiveName(primitiveCopy.kind));
            if (!valid) warning();
            ImGui::BeginDisabled(!valid);
            const bool edited = primitiveRows(primitiveCopy, ops.lengths());
            ImGui::EndDisabled();
            if (edited && valid) adjustPrimitive(ops);
        } else if (what == Target::Nothing) {
            ImGui::TextDisabled("Nothing to adjust yet: move (G), rotate (R), scale (S) or extrude (E) something.");
        } else {
            ImGui::TextUnformatted(transformKindName(transformCopy.kind));
            if (!transformOk) warning();
            ImGui::BeginDisabled(!transformOk);
            const bool edited = transformRows(transformCopy, ops.lengths());
            ImGui::EndDisabled();
            if (edited && transformOk) adjustTransform(ops);
        }
        ImGui::TextDisabled("Drag a value, or double-click it to type one.");
    }
    // Dear ImGui wants End after Begin even when Begin returned false, so it stands outside the
    // block.
    ImGui::End();
}

}  // namespace zelt
