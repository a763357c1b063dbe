// The Outliner: every object as a tree by parent, sorted by name and filtered, each row with its eye, padlock
// and marks (linked copies, modifier results, the object being edited); sources with a stack are stood for by
// their results. Rows, counts and the tree are made again every frame from the drawing.
#include "app/objects/object_panels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "app/app.h"
#include "app/document/document.h"
#include "app/objects/edits.h"
#include "app/objects/modifiers.h"
#include "cad/cad_console.h"
#include "scene/vr_shared.h"
#include "app/common/text.h"
#include "core/text_case.h"
#include "scene/undo_stack.h"
#include "ui/keys.h"
#include "ui/property_edits.h"
#include "ui/property_rows.h"

namespace zelt {
namespace {

// Draws the object tree from a snapshot: one pass under stateMutex copies what each row needs, and
// the tree is then drawn with no lock held here, so a click can start an edit from inside it. Rows
// refer to one another by index through a map from parent id to children, and a recursive lambda
// walks that map from parent 0. Edits change the drawing and not the rows, so names and marks
// catch up when the next frame builds its snapshot. An inline rename keeps its state in the panel
// between frames and ends in renameObject.
struct OutlinerRow {
    std::uint32_t id = 0, parent = 0, definition = 0;
    std::string name;
    std::uint8_t flags = 0;
    bool resultMark = false, stackMark = false;
    std::size_t linkedCount = 1, lineCount = 0;
};

// Bounds the recursion over parent links, so a very deep chain cannot run the stack out. Depths 0
// to 32 are drawn; a row at depth 33 and its branch are left out.
constexpr int kMaxDepth = 32;

}  // namespace

void ObjectPanels::renameObject(std::uint32_t objectId, const std::string& name)
{
    // The object is looked up by id inside the edit, and an object that is gone makes the callback
    // return false, so nothing is written.
    ui::objectEdit(app.objectEdits.editContext(), objectId, [&](draw::Drawing& d) {
        draw::Object* o = d.findObject(objectId);
        if (!o) return false;
        draw::setFixedText(o->nm, name.substr(0, sizeof o->nm - 1).c_str());
        return true;
    });
}

void ObjectPanels::drawOutliner()
{
    VrShared& s = app.shared;
    ImGui::SetNextItemWidth(-1);
    ImGui::InputTextWithHint("##olfilter", "Filter by name...", outlinerFilter, sizeof outlinerFilter);

    std::vector<OutlinerRow> rows;
    std::size_t looseEntities = 0, looseFaces = 0;
    {
        std::lock_guard lock(s.stateMutex);
        const draw::Drawing& d = s.drawing;
        // Both counts are gathered before the rows are built, so each row looks its numbers up
        // instead of scanning the whole drawing again.
        std::unordered_map<std::uint32_t, std::size_t> perDefinition, perObject;
        for (const draw::Object& o : d.objects)
            if (o.df != 0) ++perDefinition[o.df];
        for (const draw::Entity& e : d.entities) {
            if (e.ob == 0) ++looseEntities;
            else ++perObject[e.ob];
        }
        for (const draw::Object& o : d.objects) {
            OutlinerRow row;
            row.id = o.id;
            row.parent = o.pa;
            row.definition = o.df;
            row.name = o.nm;
            row.flags = o.f;
            row.resultMark = !o.attr("_modof").empty();
            row.stackMark = !o.attr("_mods").empty();
            // The count includes the row's own object: three objects sharing one definition each
            // get 3, and an object with no definition gets 1.
            row.linkedCount = o.df != 0 ? perDefinition[o.df] : 1;
            // count is asked first because operator[] would insert an entry for an object that has
            // no entities.
            row.lineCount = perObject.count(o.id) ? perObject[o.id] : 0;
            rows.push_back(std::move(row));
        }
    }
    {
        // The faces have their own mutex, taken only after stateMutex is released, so the two are
        // not held together here.
        std::lock_guard lock(s.facesMutex);
        for (const Face& f : s.faces) looseFaces += f.objectId == 0;
    }
    std::map<std::uint32_t, std::vector<std::size_t>> children;
    // The lists hold indices into rows, and drawRow keeps references to its elements, so rows must
    // not grow or be reordered after this point.
    for (std::size_t i = 0; i < rows.size(); ++i) children[rows[i].parent].push_back(i);
    // Siblings compare byte by byte, so capitals come before small letters: "Zeta" sorts ahead of
    // "alpha".
    for (auto& [parent, list] : children)
        std::sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) { return rows[a].name < rows[b].name; });
    // An id without children gets a shared empty vector. That keeps the returned reference valid
    // and avoids adding entries to the map while the tree is being walked.
    const auto childrenOf = [&](std::uint32_t id) -> const std::vector<std::size_t>& {
        static const std::vector<std::size_t> none;
        const auto it = children.find(id);
        return it != children.end() ? it->second : none;
    };
    const std::string filter = lowerAscii(outlinerFilter);
    const std::vector<std::uint32_t> selected = app.objectEdits.selectedObjects();
    const std::uint32_t open = std::uint32_t(s.openObjectId.load());

    // A row passes when its own name or that of a descendant matches, so the path down to a match
    // stays visible. With the filter "bolt", a row "frame" is kept for its child "bolt 3", while a
    // sibling "plate" with no match below it is hidden.
    std::function<bool(std::size_t, int)> matches = [&](std::size_t i, int depth) {
        if (filter.empty() || containsLowered(filter, rows[i].name)) return true;
        if (depth > kMaxDepth) return false;
        for (std::size_t c : childrenOf(rows[i].id))
            if (matches(c, depth + 1)) return true;
        return false;
    };

    std::function<void(std::size_t, int)> drawRow = [&](std::size_t i, int depth) {
        const OutlinerRow& row = rows[i];
        // A row refused here takes its whole branch with it, since children are drawn from inside
        // this call.
        if (row.stackMark || depth > kMaxDepth || !matches(i, depth)) return;
        const std::vector<std::size_t>& below = childrenOf(row.id);
        // Children with a stack are never drawn, so they do not count. An object that has only
        // such children shows as a leaf, without an arrow that opens onto nothing.
        const bool hasChildren =
            std::any_of(below.begin(), below.end(), [&](std::size_t c) { return !rows[c].stackMark; });
        // The widget labels are the same in every row; the object id on ImGui's stack is what
        // tells them apart. The function must not return between here and PopID.
        ImGui::PushID(int(row.id));
        bool shown = !(row.flags & draw::kObjectHidden);
        if (const int eye = ui::eyeToggle("##eye", &shown); eye == ui::kEyeToggled || eye == ui::kEyePainted) {
            std::shared_ptr<const draw::Drawing> before;
            const auto edit = [&](draw::Drawing& d) {
                draw::Object* o = d.findObject(row.id);
                if (!o) return false;
                if (shown) o->f &= std::uint8_t(~draw::kObjectHidden);
                else o->f |= draw::kObjectHidden;
                return true;
            };
            // A step is recorded only when the edit succeeded, so an object no longer in the
            // drawing leaves no empty undo step.
            if (s.editDrawing(edit, &before)) recordDrawingUndo(s, app.document.history, before);
        }
        ImGui::SameLine();
        bool locked = (row.flags & draw::kObjectLocked) != 0;
        if (ui::padlockButton("##lock", &locked)) ui::setObjectLocked(app.objectEdits.editContext(), row.id, locked);
        ImGui::SameLine();

        bool nodeOpen = false;
        if (outlinerRenameId == row.id) {
            ImGui::SetNextItemWidth(-1);
            // Focus is asked for in every frame of the rename, so typing goes to the field without
            // a click on it first.
            ImGui::SetKeyboardFocusHere();
            if (ImGui::InputText("##rename", outlinerRenameText, sizeof outlinerRenameText,
                                 ImGuiInputTextFlags_EnterReturnsTrue)) {
                // Enter on an empty field ends the rename and keeps the old name.
                if (outlinerRenameText[0] != 0) renameObject(row.id, outlinerRenameText);
                outlinerRenameId = 0;
            } else if (ui::isKeyPressed(ui::Key::Escape)) {
                outlinerRenameId = 0;
            }
            // No tree node is drawn while renaming. This push takes its place, so the children
            // stay visible and indented, and the TreePop below has its partner.
            if (hasChildren) {
                ImGui::TreePush("##rn");
                nodeOpen = true;
            }
        } else {
            std::string label = row.name;
            if (row.linkedCount > 1) label += "  x" + std::to_string(row.linkedCount);
            if (row.resultMark) label += "  [modifiers]";
            if (row.id == open) label += "  (editing)";
            // OpenOnArrow leaves clicks on the label free for selecting; only the arrow folds the
            // branch.
            ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_OpenOnArrow |
                                       ImGuiTreeNodeFlags_SpanAvailWidth;
            if (!hasChildren) flags |= ImGuiTreeNodeFlags_Leaf;
            const bool isSelected = std::find(selected.begin(), selected.end(), row.id) != selected.end();
            if (isSelected) flags |= ImGuiTreeNodeFlags_Selected;
            // The label goes through "%s" so that a percent sign in an object's name is not read
            // as a format. A leaf also reports itself open, so it too reaches the TreePop below.
            nodeOpen = ImGui::TreeNodeEx("##node", flags, "%s", label.c_str());
            if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && !ImGui::IsItemToggledOpen()) {
                const ImGuiIO& io = ImGui::GetIO();
                // Ctrl toggles: it passes 2 on a selected row and 1 on an unselected one. Shift
                // passes 1 either way, and a plain click passes 0.
                const int mode = io.KeyCtrl ? (isSelected ? 2 : 1) : io.KeyShift ? 1 : 0;
                app.objectEdits.selectObject(row.id, mode);
            }
            // The second click of a double-click also counts as a click above, so the row is
            // selected before its edit starts.
            if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                app.objectEdits.editObject(row.id);
            if (ImGui::IsItemHovered())
                ui::itemTooltip("%s\n%zu lines and curves%s%s\n\nClick selects (Ctrl / Shift add), double-click edits, "
                                "right-click for more.",
                                row.name.c_str(), row.lineCount,
                                row.linkedCount >= 2 ? "\nlinked to its copies (they change with it)" : "",
                                row.resultMark ? "\nmade by modifiers (Properties); Tab edits what it is made from" : "");
            if (ImGui::BeginPopupContextItem("##olctx")) {
                if (ImGui::MenuItem("Edit (Tab)", nullptr, false, !locked)) app.objectEdits.editObject(row.id);
                if (ImGui::MenuItem("Rename")) {
                    // The row turns into a text field from the next frame on, filled with the
                    // current name. As one id is kept, starting a rename here ends one under way
                    // on another row.
                    outlinerRenameId = row.id;
                    std::snprintf(outlinerRenameText, sizeof outlinerRenameText, "%s", row.name.c_str());
                }
                if (ImGui::MenuItem("Select")) app.objectEdits.selectObject(row.id);
                if (row.linkedCount > 1) {
                    if (ImGui::MenuItem("Select all linked copies")) app.objectEdits.selectLinkedCopies(row.id);
                    if (ImGui::MenuItem("Make single user")) app.objectEdits.makeSingleUser(row.id);
                    ui::itemTooltip("Cut this copy loose: it no longer changes with the others.");
                }
                if (row.resultMark && ImGui::MenuItem("Apply the modifiers")) app.modifiers.applyModifiers(row.id, true);
                ImGui::Separator();
                if (ImGui::MenuItem("Explode", nullptr, false, !locked)) app.objectEdits.explodeObject(row.id);
                ui::itemTooltip("The object goes; what is in it stays, one level up.");
                if (ImGui::MenuItem("Delete", nullptr, false, !locked)) app.objectEdits.deleteObject(row.id);
                ImGui::EndPopup();
            }
        }
        if (nodeOpen) {
            for (std::size_t c : below) drawRow(c, depth + 1);
            ImGui::TreePop();
        }
        ImGui::PopID();
    };

    // The negative height makes the tree fill the window except for this strip, which holds the
    // loose geometry line: at 20 pixels a line, 32 stay free.
    const float below = ImGui::GetTextLineHeightWithSpacing() * 1.6f;
    if (ImGui::BeginChild("##oltree", ImVec2(-1, -below), true)) {
        for (std::size_t i : childrenOf(0)) drawRow(i, 0);
        // This tests the rows and not what was drawn, so a filter that matches nothing leaves the
        // tree blank without this hint.
        if (rows.empty())
            ImGui::TextDisabled("No objects yet: select geometry and make one (Draw / Edit > Objects), or Shift+A.");
    }
    // EndChild is due whatever BeginChild returned, unlike EndPopup, so it stands outside the if.
    ImGui::EndChild();
    ui::dimTextItem("Loose geometry: %zu lines and curves, %zu faces", looseEntities, looseFaces);
}

}  // namespace zelt
