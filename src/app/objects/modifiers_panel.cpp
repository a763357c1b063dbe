// The Modifiers section of Properties: the list to add one and the two apply buttons, one row per modifier (on /
// off, name, earlier / later / remove, its own fields) and the last failure. The stack is read from "_mods"
// every frame and stored back, one undo step, whenever it changed.
#include "app/objects/modifiers.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/document/document.h"
#include "app/objects/edits.h"
#include "scene/vr_shared.h"
#include "ui/property_edits.h"
#include "ui/property_rows.h"
#include "app/common/undo_label.h"

namespace zelt {

// The panel keeps no stack of its own between frames: it parses a fresh copy from the source
// object under the state lock, lets the widgets alter that copy, and hands it back at the end if
// anything changed. Selecting a result leads to its source first, so both show and edit one stack.
// As the copy is lost after each frame, a value still being dragged waits in dragValues_ until its
// release. setObjectModifierStack stores the text; the vector beside it only tells whether the
// stack is empty, so the two must describe the same stack.
void ObjectModifiers::setObjectModifierStack(std::uint32_t objectId, const std::vector<Modifier>& stack,
                                             const std::string& text, const std::string& undoLabel)
{
    // Read before the edit, since afterwards the top may already be the new step; labelNewUndoStep
    // is given this earlier serial to compare with.
    const std::uint64_t serial = app.document.history.topSerial();
    // The faces go into the step too: the pump adds the result's after it, and an undo that left them would
    // keep faces whose object is gone.
    ui::objectEdit(app.objectEdits.editContext(), objectId, [&](draw::Drawing& d) {
        draw::Object* o = d.findObject(objectId);
        // The object is looked up again by id, because it may have gone since the panel read it;
        // then nothing is written.
        if (!o) return false;
        if (!stack.empty()) {
            o->setAttr("_mods", text);
        } else {
            o->removeAttr("_mods");
            // Without a stack no result stands in for the object, so it would stay out of sight if
            // this bit were left set. The other flag bits are kept.
            o->f &= std::uint8_t(~draw::kObjectHidden);
        }
        return true;
    }, true);
    labelNewUndoStep(app.document.history, serial, undoLabel);
}

namespace {

// Holds borrowed pointers. A format made with lengths(...).c_str() can point into a temporary
// string that ends with the calling statement, so a row must not be kept beyond its dragRow call.
struct DragRow {
    const char* label;
    const char* key;
    double fallback, speed, min, max;
    const char* format;
};

// Whether the flag reads as set (a NaN counts as set, as the stack reads it).
bool flagOf(const Modifier& m, const char* key, double fallback)
{
    const auto it = m.params.find(key);
    const double v = it != m.params.end() ? it->second : fallback;
    return v != 0.0;
}

// A missing key shows the fallback and is not written until the box is clicked: a mirror without
// "x" shows X ticked, and the first click stores x = 0.
bool flagBox(const char* label, Modifier& m, const char* key, double fallback)
{
    bool set = flagOf(m, key, fallback);
    if (!ImGui::Checkbox(label, &set)) return false;
    m.params[key] = set ? 1.0 : 0.0;
    return true;
}

// The stored number is the position in the list. It is truncated, so 1.9 selects entry 1, and
// clamped before the cast because a double beyond the range of int has no defined conversion.
bool choiceRow(const char* label, Modifier& m, const char* key, double fallback, const char* items)
{
    int current = int(std::clamp(std::trunc(m.param(key, fallback)), -1e6, 1e6));
    if (!ui::propCombo(label, &current, items)) return false;
    m.params[key] = current;
    return true;
}

}  // namespace

void ObjectModifiers::drawModifiersPanel(std::uint32_t selectedId)
{
    const LengthText lengths = app.shared.lengthText();
    VrShared& s = app.shared;
    const std::uint32_t source = modifierSource(selectedId);
    std::vector<Modifier> stack;
    std::vector<std::pair<std::uint32_t, std::string>> candidates;
    {
        // Held for this block only; names are copied out, so the rows below don't read the drawing
        // after the lock is released.
        std::lock_guard lock(s.stateMutex);
        const draw::Object* o = s.drawing.findObject(source);
        if (!o) return;
        stack = parseModifierStack(o->attr("_mods"));
        // The boolean's possible partners: neither the object itself nor any result, which its
        // "_modof" gives away.
        for (const draw::Object& c : s.drawing.objects)
            if (c.id != source && c.id != selectedId && c.attr("_modof").empty()) candidates.emplace_back(c.id, c.nm);
    }
    ImGui::TextUnformatted("Modifiers");
    bool changed = false;
    std::string undoLabel = "Modifier settings";
    // Row buttons only note an index here, -1 for none. Erasing or swapping inside the loop would
    // disturb the rows still being drawn through references into the stack.
    int removeIndex = -1, swapIndex = -1;
    // The list to add one and the two apply buttons lead, above the rows: the section sits at the foot of
    // Properties, and a stack's rows would push them out of sight.
    ImGui::SetNextItemWidth(200);
    if (ui::reportedBeginCombo("##p_Add modifier", "Add modifier...")) {
        for (const char* kind : kModifierKinds) {
            const Modifier fresh = newModifier(kind);
            if (ImGui::Selectable(fresh.displayName())) {
                stack.push_back(fresh);
                changed = true;
                undoLabel = std::string("Add modifier ") + fresh.displayName();
            }
        }
        ImGui::EndCombo();
    }
    if (!stack.empty()) {
        ImGui::SameLine();
        if (ImGui::Button("Apply first##modapply1")) {
            applyModifiers(selectedId, false);
            // Leaves at once: the local copy dates from before the apply, and going on could store
            // it over the outcome.
            return;
        }
        ui::itemTooltip("The first modifier made real: the object's own geometry becomes what it makes.");
        ImGui::SameLine();
        if (ImGui::Button("Apply all##modapplyall")) {
            applyModifiers(selectedId, true);
            return;
        }
    }

    // A drag row shows the stored value, or while it is held the value being dragged; it is written on release.
    const auto dragRow = [&](Modifier& m, const DragRow& row) {
        ui::propLabel(row.label);
        const std::string id = std::string("##") + row.key;
        // The id also hashes the row's PushID, so two modifiers with the same key, such as
        // "merge", keep separate drag values.
        const ImGuiID widget = ImGui::GetID(id.c_str());
        double value = m.param(row.key, row.fallback);
        // With a stored count of 3 dragged to 5, the stack still says 3 each frame. The widget is
        // still active when the release frame gets here, so 5 is picked up and can be written
        // below.
        if (const auto kept = dragValues_.find(widget); kept != dragValues_.end() && ImGui::GetActiveID() == widget)
            value = kept->second;
        ImGui::SetNextItemWidth(-1);
        ImGui::DragScalar(id.c_str(), ImGuiDataType_Double, &value, float(row.speed), nullptr, nullptr, row.format);
        if (ImGui::IsItemActive()) dragValues_[widget] = value;
        if (ImGui::IsItemDeactivatedAfterEdit()) {
            // The widget itself gets no limits, so the range is applied here: 9 typed for Levels
            // is stored as 4.
            m.params[row.key] = std::isfinite(value) ? std::clamp(value, row.min, row.max) : row.fallback;
            changed = true;
        }
        if (!ImGui::IsItemActive()) dragValues_.erase(widget);
    };

    for (std::size_t i = 0; i < stack.size(); ++i) {
        Modifier& m = stack[i];
        ImGui::PushID(int(i));
        if (ImGui::Checkbox("##on", &m.on)) changed = true;
        ui::itemTooltip("On / off (kept in the stack either way).");
        ImGui::SameLine();
        ImGui::TextUnformatted(m.displayName());
        const float button = ImGui::GetFrameHeight() + 4.0f;
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        // Leaves room at the right edge for three buttons and two gaps: with buttons of 24 and a
        // spacing of 8, they start 88 before it.
        ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 3 * button - 2 * spacing));
        // swapIndex names the later of the two rows: "^" on row 2 and "v" on row 1 both give 2,
        // which swaps rows 1 and 2.
        if (ImGui::Button("^", ImVec2(button, 0)) && i > 0) swapIndex = int(i);
        ui::itemTooltip("Earlier in the stack");
        ImGui::SameLine();
        if (ImGui::Button("v", ImVec2(button, 0)) && i + 1 < stack.size()) swapIndex = int(i + 1);
        ui::itemTooltip("Later in the stack");
        ImGui::SameLine();
        if (ImGui::Button("x", ImVec2(button, 0))) removeIndex = int(i);
        ui::itemTooltip("Remove it");

        if (m.kind == "mirror") {
            // The |= form calls flagBox every time; a short-circuiting || would leave out the
            // remaining boxes in the frame of a change.
            changed |= flagBox("X##mx", m, "x", 1);
            ImGui::SameLine();
            changed |= flagBox("Y##my", m, "y", 0);
            ImGui::SameLine();
            changed |= flagBox("Z##mz", m, "z", 0);
            ImGui::SameLine();
            ImGui::TextDisabled("(its own axes)");
            dragRow(m, {"Merge", "merge", 0.001, 0.0005, 0, 1, lengths("%.4f m").c_str()});
        } else if (m.kind == "array") {
            dragRow(m, {"Count", "n", 3, 0.1, 1, 1000, "%.0f"});
            changed |= flagBox("Relative offset (x its size)##arel", m, "rel", 1);
            dragRow(m, {"Offset X", "dx", 1, 0.01, -10000, 10000, "%.3f"});
            dragRow(m, {"Offset Y", "dy", 0, 0.01, -10000, 10000, "%.3f"});
            dragRow(m, {"Offset Z", "dz", 0, 0.01, -10000, 10000, "%.3f"});
            dragRow(m, {"Merge", "merge", 0, 0.0005, 0, 1, lengths("%.4f m").c_str()});
        } else if (m.kind == "solidify") {
            dragRow(m, {"Thickness", "t", 0.1, 0.005, -100, 100, lengths("%.3f m").c_str()});
            dragRow(m, {"Offset", "off", -1, 0.01, -1, 1, "%.2f"});
            changed |= flagBox("Fill the rim##srim", m, "rim", 1);
        } else if (m.kind == "subsurf") {
            dragRow(m, {"Levels", "n", 1, 0.05, 0, 4, "%.0f"});
            changed |= flagBox("Smooth (Catmull-Clark)##ssm", m, "smooth", 1);
        } else if (m.kind == "decimate") {
            dragRow(m, {"Ratio", "r", 0.5, 0.005, 0.01, 1, "%.2f"});
        } else if (m.kind == "shrinkwrap") {
            // Entries are separated by zero bytes; the last written one and the literal's own
            // terminator together end the list.
            changed |= choiceRow("Onto", m, "mode", 0, "Nearest point\0Along the normals\0");
            dragRow(m, {"Reach", "d", 0.5, 0.01, 0.001, 100, lengths("%.3f m").c_str()});
            dragRow(m, {"Offset", "off", 0, 0.001, -10, 10, lengths("%.3f m").c_str()});
        } else if (m.kind == "boolean") {
            changed |= choiceRow("Operation", m, "op", 1, "Union\0Difference\0Intersect\0");
            ui::propLabel("With");
            // A double holds every 32-bit id exactly, so comparing with == works. If the stored id
            // matches no candidate, the preview asks for a pick but the id stays until another is
            // chosen.
            const double obj = std::trunc(m.param("obj", 0));
            const char* preview = "(pick an object)";
            for (const auto& [id, name] : candidates)
                if (double(id) == obj) preview = name.c_str();
            ImGui::SetNextItemWidth(-1);
            if (ui::reportedBeginCombo("##p_With", preview)) {
                for (const auto& [id, name] : candidates) {
                    // Objects may share a name, so the id keeps their entries apart.
                    ImGui::PushID(int(id));
                    if (ImGui::Selectable(name.c_str(), double(id) == obj)) {
                        m.params["obj"] = double(id);
                        changed = true;
                    }
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            ImGui::TextDisabled("Hide the other object with its eye when it should not show.");
        }
        ImGui::Separator();
        ImGui::PopID();
    }
    if (removeIndex >= 0) {
        stack.erase(stack.begin() + removeIndex);
        changed = true;
    }
    // Checked against the size after a removal; the test for > 0 also rules out -1 and keeps the
    // index before it valid.
    if (swapIndex > 0 && std::size_t(swapIndex) < stack.size()) {
        std::swap(stack[std::size_t(swapIndex) - 1], stack[std::size_t(swapIndex)]);
        changed = true;
    }

    if (const auto error = modifierErrors.find(source); error != modifierErrors.end())
        ui::colouredTextItem(ImVec4(0.88f, 0.53f, 0.18f, 1.0f), error->second);
    if (!stack.empty()) ImGui::TextDisabled("What you see is the result; Tab edits the object it is made from.");
    // One call for whatever changed in this frame, so it makes one undo step. Removing the last
    // modifier arrives here as an empty stack.
    if (changed) setObjectModifierStack(source, stack, modifierStackText(stack), undoLabel);
}

}  // namespace zelt
