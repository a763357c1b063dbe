// Edit mode over the 3D view once a frame: Tab in and out, the header's buttons, the edit-mode keys and the
// click selection; the header with its buttons and the mesh overlay; the popups the keys ask for.
#include "app/meshes/edit_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include <GLFW/glfw3.h>
#include <glm/geometric.hpp>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/common/command_service.h"
#include "app/common/transform_tool_service.h"
#include "app/common/view_tool_service.h"
#include "cad/cad_view.h"
#include "app/document/document.h"
#include "scene/vr_shared.h"
#include "model/mesh_select.h"
#include "ui/imgui_glue/screen_point.h"
#include "ui/keys.h"
#include "ui/property_rows.h"

namespace zelt {

// Turns one frame of ImGui input into mesh edits and draws the edit state back over the view.
// viewInput packs keys and mouse into a MeshEditInput and hands it to the running modal tool when
// modalKind is not 0, otherwise to editModeKeys and the click handling. Input and drawing meet in
// two members: headerButtons, filled by drawEditModeHeader and hit-tested by editHeaderClick, and
// pendingPopup, set by a key and opened by drawMenus. Button rectangles and mouse position are
// both relative to the image's corner, so a click is tested against the header as last drawn.
void MeshEditMode::editModeKeys(const MeshEditInput& in)
{
    // Ctrl and Alt together match no binding below. Some keyboard layouts send that pair for
    // AltGr, so typing a special character starts nothing.
    if (in.ctrl && in.alt) return;
    const bool none = !in.ctrl && !in.alt && !in.shift;
    if (none) {
        if (in.key1) setSelectMode(0);
        if (in.key2) setSelectMode(1);
        if (in.key3) setSelectMode(2);
        if (in.a) selectAllMesh(1);
        if (in.l) selectLinked(true, in.mouse);
        if (in.e) modalExtrude(in.mouse);
        // The number is a position in drawMenus' popup list counted from 1; 0 means nothing is
        // waiting. Here 1 is Merge, and further down 2 is Delete, 3 Select similar, 4 Edge, 5
        // Extrude and 6 Vertex.
        if (in.m) pendingPopup = 1;
        if (in.f) fillSelection();
        if (in.x || in.del) pendingPopup = 2;
        if (in.k) knife.start(false);
        if (in.o) {
            proportional = !proportional;
            app.shared.setStatus(proportional ? "Proportional editing on -- the wheel sizes it while moving"
                                              : "Proportional editing off");
        }
    }
    if (in.shift && !in.ctrl && !in.alt && in.g) pendingPopup = 3;
    if (in.alt && !in.ctrl && !in.shift) {
        if (in.a) selectAllMesh(0);
        if (in.e) pendingPopup = 5;
    }
    if (in.ctrl && !in.alt && !in.shift) {
        if (in.i) selectAllMesh(2);
        if (in.l) selectLinked(false, in.mouse);
        if (in.e) pendingPopup = 4;
        if (in.v) pendingPopup = 6;
    }
    // Shift is left open in this group, unlike the one above, because Ctrl+B reads it: plain
    // Ctrl+B starts kind 2 (bevel) and Ctrl+Shift+B kind 3 (bevel vertices), the same numbers the
    // readout in drawEditModeHeader uses.
    if (in.ctrl && !in.alt) {
        if (in.keypadAdd) selectMoreLess(true);
        if (in.keypadSubtract) selectMoreLess(false);
        if (in.b) modalWidth(in.shift ? 3 : 2, in.mouse);
    }
    if (none && in.i) modalWidth(1, in.mouse);
    if (in.ctrl && !in.alt && !in.shift && in.r) startLoopCut(in.mouse);
}

// Runs the checks from most to least exclusive: a transform under way, then a modal tool, then
// entering and leaving edit mode, then the view's box and lasso, and last the edit-mode keys and
// clicks. Each stage returns before the next can see the same key. The result is true where edit
// mode keeps the input and false where the view's own handling may go on with it.
bool MeshEditMode::viewInput(const ImVec2& imageMin, bool hovered)
{
    ImGuiIO& io = ImGui::GetIO();
    if (app.transformToolService->busy()) {
        // During a move with proportional editing the wheel sizes the fall-off instead of zooming.
        if (editMode && proportional && app.transformToolService->grabMoveRunning() && hovered && io.MouseWheel != 0.0f) {
            // One notch up divides the radius by 1.15 and one notch down multiplies it, so a
            // radius of 1.0 becomes about 0.87 or 1.15. Equal turns up and down therefore cancel
            // out, and the radius never reaches zero by scaling.
            setProportionalSize(proportionalRadius * std::pow(1.15, -double(io.MouseWheel)));
            // Zeroing the wheel is what stops code later in the frame from zooming with the same
            // turn.
            io.MouseWheel = 0.0f;
        }
        return false;
    }
    using ui::Key;
    MeshEditInput in;
    const ImVec2 m = ImGui::GetMousePos();
    // From here on the mouse is relative to the image's top left corner, the frame that
    // headerButtons are stored in.
    in.mouse = ImVec2(m.x - imageMin.x, m.y - imageMin.y);
    in.shift = io.KeyShift;
    in.ctrl = io.KeyCtrl;
    in.alt = io.KeyAlt;
    in.frame = ImGui::GetFrameCount();
    // This stands before the hover test further down, so a running tool still gets its keys when
    // the mouse has left the view. Only the mouse buttons ask for hover.
    if (editMode && modalKind != 0) {
        // The running tool owns the keys and clicks (the view's single-key shortcuts stay quiet).
        in.leftClick = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
        in.rightClick = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
        in.enter = ui::isKeyPressed(Key::Enter) || ui::isKeyPressed(Key::KeypadEnter);
        in.escape = ui::isKeyPressed(Key::Escape);
        in.backspace = ui::isKeyPressed(Key::Backspace, true);
        in.doubleClick = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
        in.space = ImGui::IsKeyPressed(GLFW_KEY_SPACE, false);
        in.z = ui::isKeyPressed(Key::Z);
        in.c = ui::isKeyPressed(Key::C);
        in.e = ui::isKeyPressed(Key::E);
        // Typed characters are kept only when they are plain ASCII, because the cast to char would
        // mangle anything from 128 up.
        for (ImWchar c : io.InputQueueCharacters)
            if (c < 128) in.chars += char(c);
        modalFrame(in);
        if (in.leftClick) app.commandService->commandView()->leftClickUsedFrame = in.frame;
        io.WantTextInput = true;
        return true;
    }
    // With a text field or a command active, the letters belong to it. Without this line, typing
    // an "x" there would ask for the Delete popup.
    if (!hovered || io.WantTextInput || app.commandService->commandRunning()) return false;
    in.tab = ui::isKeyPressed(Key::Tab);
    if (in.tab && !in.ctrl && !in.shift && !in.alt) {
        ImGui::NavMoveRequestCancel();  // Tab is the edit mode's here, not a move to the next text field
        if (editMode) enterObjectMode();
        else enterEditMode();
        // Read after the switch: true when edit mode has just been entered, false when it was left
        // or could not be entered.
        return editMode;
    }
    if (!editMode && ui::isKeyPressed(Key::K) && !in.ctrl && !in.shift && !in.alt) {
        enterEditMode();
        // enterEditMode may leave editMode false, hence the second look. The true tells the knife
        // that it opened edit mode itself, so its commit goes back to object mode at the end.
        if (editMode) knife.start(true);
        return editMode;
    }
    if (!editMode) return false;
    // B and P arm the view's box and lasso, which then select mesh elements; an armed shape owns the mouse.
    const bool shapeKey = !in.ctrl && !in.alt && (ui::isKeyPressed(Key::B) || ui::isKeyPressed(Key::P));
    if (shapeKey || app.viewToolService->shapeToolArmed()) return false;
    in.leftClick = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    in.key1 = ImGui::IsKeyPressed(GLFW_KEY_1, false);
    in.key2 = ImGui::IsKeyPressed(GLFW_KEY_2, false);
    in.key3 = ImGui::IsKeyPressed(GLFW_KEY_3, false);
    in.a = ui::isKeyPressed(Key::A);
    in.e = ui::isKeyPressed(Key::E);
    in.f = ImGui::IsKeyPressed(GLFW_KEY_F, false);
    in.g = ui::isKeyPressed(Key::G);
    in.i = ui::isKeyPressed(Key::I);
    in.k = ui::isKeyPressed(Key::K);
    in.l = ui::isKeyPressed(Key::L);
    in.m = ImGui::IsKeyPressed(GLFW_KEY_M, false);
    in.o = ImGui::IsKeyPressed(GLFW_KEY_O, false);
    in.r = ui::isKeyPressed(Key::R);
    in.v = ui::isKeyPressed(Key::V);
    in.x = ui::isKeyPressed(Key::X);
    in.b = ui::isKeyPressed(Key::B);
    in.del = ui::isKeyPressed(Key::Delete);
    in.keypadAdd = ui::isKeyPressed(Key::KeypadAdd);
    in.keypadSubtract = ui::isKeyPressed(Key::KeypadSubtract);
    editModeKeys(in);
    // Keys are handled before the click, so an action that starts a transform ends the frame here.
    // Otherwise a click in the same frame would also change the selection that is being moved.
    if (app.transformToolService->busy()) return true;  // the extrude's move runs from the next frame
    if (in.leftClick) {
        const ImVec2 at = in.mouse;
        // The header lies over the mesh, so it gets the click first; only a click that misses its
        // buttons selects what is underneath.
        if (!editHeaderClick(at)) clickSelectMesh(at, in.shift, in.ctrl, in.alt);
        app.commandService->commandView()->leftClickUsedFrame = ImGui::GetFrameCount();
    }
    // G, R and S belong to the view's transforms, which move the selected vertices.
    const bool transformKey = !in.ctrl && !in.alt && (in.g || in.r || ui::isKeyPressed(Key::S));
    return !transformKey;
}

// Returns true when a button took the click. Indexes 0 to 2 are the select modes in
// setSelectMode's own numbering, 3 is the proportional switch and 4 is Done. The small gaps
// between buttons count as a miss.
bool MeshEditMode::editHeaderClick(const ImVec2& at)
{
    for (const MeshHeaderButton& b : headerButtons) {
        if (at.x < b.left || at.x > b.right || at.y < b.top || at.y > b.bottom) continue;
        if (b.index <= 2) {
            setSelectMode(b.index);
        } else if (b.index == 3) {
            // The text is chosen before the flag flips below, so the old value true gives the
            // "off" message.
            app.shared.setStatus(proportional ? "Proportional editing off (O)"
                                              : "Proportional editing on (O) -- the wheel sizes it while moving");
            proportional = !proportional;
        } else {
            enterObjectMode();
        }
        return true;
    }
    return false;
}

// Draws from back to front: faces, edges, vertices, the preview, the proportional circle, the
// header, and then the readout of the running tool. It also ends edit mode when the object being
// edited is no longer open.
void MeshEditMode::drawEditModeHeader(ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize)
{
    // Cleared before the early returns, so no button of an earlier frame stays clickable once the
    // header is no longer drawn.
    headerButtons.clear();
    if (!editMode) return;
    if (editingObject && app.shared.openObjectId.load() == 0) {
        enterObjectMode();
        return;
    }
    const mesh::Topo& t = *meshTopo();
    const std::vector<std::uint32_t> vList = selectedVertexIds();
    const std::unordered_set<std::uint32_t> V(vList.begin(), vList.end());
    auto at = [&](const glm::dvec3& w, ImVec2& s) {
        double depth;
        if (!project(w, s, depth)) return false;
        s = ImVec2(s.x + imageMin.x, s.y + imageMin.y);
        return true;
    };
    {
        // The lock covers the face loop alone and ends with this block. It must not be stretched
        // over the rest, because knife.drawOverlay below can reach MeshKnife::faces, which locks
        // the same mutex itself.
        std::lock_guard lock(app.shared.facesMutex);
        for (int f : t.faces) {
            const draw::PointIds& ids = app.shared.faces[std::size_t(f)].cornerPointIds;
            const std::uint64_t key = mesh::faceKey(ids);
            const bool selected = selectMode == 2 && selFaces.count(key);
            std::vector<ImVec2> poly;
            bool all = true;
            glm::dvec3 mean(0.0);
            for (std::uint32_t id : ids) {
                ImVec2 s;
                // One corner that cannot be projected drops the whole face for this frame; a
                // polygon built from the remaining corners would have the wrong shape.
                if (!at(t.position(id), s)) {
                    all = false;
                    break;
                }
                poly.push_back(s);
                mean += t.position(id);
            }
            if (!all || poly.size() < 3) continue;
            if (selected) list->AddConvexPolyFilled(poly.data(), int(poly.size()), 0x461c9fff);
            ImVec2 c;
            // The break above leaves the mean incomplete, but such a face never gets here, so
            // dividing by the full corner count gives the true average. The dot is drawn in face
            // mode only.
            if (selectMode == 2 && at(mean / double(ids.size()), c)) {
                const ImU32 colour = key == activeFace ? 0xffffffff : selected ? 0xff1c9fff : 0xe6181414;
                list->AddRectFilled(ImVec2(c.x - 2.5f, c.y - 2.5f), ImVec2(c.x + 2.5f, c.y + 2.5f), colour);
            }
        }
    }
    for (const mesh::Topo::Edge& e : t.edges) {
        const std::uint64_t key = mesh::edgeKey(e.a, e.b);
        // In edge mode the edge's own key decides. In the other modes an edge lights up when both
        // its ends are among the selected vertices, so with A and B selected the edge A-B shows
        // and B-C does not.
        const bool selected = selectMode == 1 ? selEdges.count(key) != 0 : (V.count(e.a) && V.count(e.b));
        // Unselected edges are drawn here only if their lineId is 0; those with a line id get an
        // overlay only while selected.
        if (!selected && e.lineId != 0) continue;
        ImVec2 a, b;
        if (!at(t.position(e.a), a) || !at(t.position(e.b), b)) continue;
        if (selected) list->AddLine(a, b, key == activeEdge ? 0xffffffff : 0xff1c9fff, 2.5f);
        else list->AddLine(a, b, 0xc89b918c, 1.0f);
    }
    if (selectMode == 0)
        for (std::uint32_t v : t.vertices) {
            ImVec2 s;
            if (!at(t.position(v), s)) continue;
            const bool selected = selVerts.count(v) != 0;
            const float r = selected ? 3.5f : 2.5f;
            list->AddCircleFilled(s, r + 1.0f, 0x6effffff);
            list->AddCircleFilled(s, r, v == activeVertex ? 0xffffffff : selected ? 0xff1c9fff : 0xe6181414);
        }
    for (const auto& [p, q] : previewSegments) {
        ImVec2 a, b;
        if (at(p, a) && at(q, b)) list->AddLine(a, b, 0xff28e6ff, 2.0f);
    }
    // The proportional size round the running move's centre: a circle through a point at that distance across
    // the line of sight.
    if (proportional && app.transformToolService->grabMoveRunning()) {
        const glm::dvec3 centre = app.transformToolService->moveCentre();
        ImVec2 c, e, centreView;
        glm::dvec3 origin, sight;
        double depth = 0.0;
        if (project(centre, centreView, depth) &&
            app.commandService->commandView()->screenRay(toScreenPoint(centreView), origin, sight)) {
            // Any direction square to the line of sight will do, as only its length on screen is
            // used. Looking straight down, sight is parallel to Z and the cross product vanishes,
            // so Y steps in: (0,0,-1) x (0,1,0) gives (1,0,0).
            glm::dvec3 across = glm::cross(sight, glm::dvec3(0, 0, 1));
            if (glm::length(across) < 1e-9) across = glm::cross(sight, glm::dvec3(0, 1, 0));
            across = glm::normalize(across);
            if (at(centre, c) && at(centre + proportionalRadius * across, e)) {
                const float r = std::hypot(e.x - c.x, e.y - c.y);
                if (r >= 1.0f) list->AddCircle(c, r, 0xa0ffffff, 64, 1.5f);
            }
        }
    }
    // The header bar, centred at the top (below the object bar while an object is open).
    static const char* const labels[5] = {"Vertex", "Edge", "Face", "Proportional", "Done (Tab)"};
    const float F = ImGui::GetFontSize(), H = F + 8.0f;
    const float title = ImGui::CalcTextSize("EDIT MODE").x;
    float W = title + 18.0f;
    for (const char* l : labels) W += ImGui::CalcTextSize(l).x + 18.0f;
    const float x0 = imageMin.x + imageSize.x / 2.0f - W / 2.0f;
    // While an object is open the bar moves down by its own height plus 10. With a 13 pixel font H
    // is 21, so it starts 31 pixels below the image's top instead of 4.
    const float y0 = imageMin.y + (app.shared.openObjectId.load() != 0 ? H + 10.0f : 4.0f);
    list->AddRectFilled(ImVec2(x0 - 4, y0 - 2), ImVec2(x0 + W + 4, y0 + H + 2), 0xd71c1614, 6.0f);
    list->AddText(ImVec2(x0 + 6, y0 + 4), 0xff1c9fff, "EDIT MODE");
    float x = x0 + title + 18.0f;
    for (int i = 0; i < 5; ++i) {
        const float w = ImGui::CalcTextSize(labels[i]).x;
        const bool on = i < 3 ? selectMode == i : i == 3 && proportional;
        list->AddRectFilled(ImVec2(x, y0 + 1), ImVec2(x + w + 12, y0 + H - 1), on ? 0xffc87846 : 0xff3c322d, 4.0f);
        list->AddText(ImVec2(x + 6, y0 + 4), 0xfff4eeeb, labels[i]);
        // Stored without imageMin, since editHeaderClick compares with a mouse position that has
        // it taken off too. The rectangle must stay the same as the one drawn above, or clicks
        // would miss what is seen.
        headerButtons.push_back({x - imageMin.x, y0 + 1 - imageMin.y, x + w + 12 - imageMin.x, y0 + H - 1 - imageMin.y, i});
        // The buttons are items of the view window, so the UI automation finds them by label.
        if (ImGui::GetCurrentContext() && GImGui->CurrentWindow) {
            const ImGuiID id = ImGui::GetID(labels[i]);
            ImGui::ItemAdd(ImRect(ImVec2(x, y0 + 1), ImVec2(x + w + 12, y0 + H - 1)), id, nullptr, ImGuiItemFlags_NoNav);
            [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads the context as g
            IMGUI_TEST_ENGINE_ITEM_INFO(id, labels[i],
                                        ImGuiItemStatusFlags_Checkable | (on ? ImGuiItemStatusFlags_Checked : 0));
        }
        x += w + 18.0f;
    }
    knife.drawOverlay(list, imageMin);
    // Kinds outside 1 to 4 get no readout here: 5 is the loop cut still waiting for an edge, and
    // 10 is the knife, which writes its own line in the same place.
    if (modalKind >= 1 && modalKind <= 4) {
        static const char* const names[5] = {"", "INSET", "BEVEL", "BEVEL VERTICES", "LOOP CUT"};
        char text[96];
        const char* typed = modalText.empty() ? "" : "  (typed)";
        // The loop cut's value is a fraction shown as a percentage, so 0.25 reads "25 %". The
        // other kinds are lengths.
        if (modalKind == 4) std::snprintf(text, sizeof text, "%s  %.0f %%%s", names[4], modalValue * 100.0, typed);
        else
            std::snprintf(text, sizeof text, app.shared.lengthText()("%s  %.3f m%s").c_str(), names[modalKind],
                          modalValue, typed);
        const ImVec2 size = ImGui::CalcTextSize(text);
        const float x1 = imageMin.x + 8.0f, y1 = imageMin.y + 34.0f;
        list->AddRectFilled(ImVec2(x1 - 4, y1 - 3), ImVec2(x1 + size.x + 8, y1 + size.y + 3), 0xdc1c1614, 5.0f);
        list->AddText(ImVec2(x1 + 2, y1), 0xff1c9fff, text);
    }
}

void MeshEditMode::drawMenus()
{
    const LengthText lengths = app.shared.lengthText();
    // The order is the numbering of pendingPopup, and the strings must equal those given to
    // BeginPopup below, since ImGui finds a popup by the hash of its name. Ctrl+E sets 4 and so
    // opens the fourth, "Edge##mesh".
    static const char* const ids[6] = {"Merge##mesh", "Delete##mesh", "Select similar##mesh", "Edge##mesh",
                                       "Extrude##mesh", "Vertex##mesh"};
    if (pendingPopup != 0) {
        ImGui::OpenPopup(ids[std::clamp(pendingPopup, 1, 6) - 1]);
        // Reset at once; otherwise the popup would be opened again each frame and could not be
        // closed.
        pendingPopup = 0;
    }
    if (ImGui::BeginPopup("Merge##mesh")) {
        ImGui::TextDisabled("Merge");
        if (ImGui::MenuItem("At center")) mergeSelected(0, 0.001);
        if (ImGui::MenuItem("At cursor", nullptr, false, app.document.cursorPlaced)) mergeSelected(1, 0.001);
        // Merging at the last vertex needs an active one, which counts only in vertex mode, so the
        // entry is greyed out otherwise.
        if (ImGui::MenuItem("At last", nullptr, false, activeVertex != 0 && selectMode == 0)) mergeSelected(2, 0.001);
        if (ImGui::MenuItem("Collapse")) mergeSelected(3, 0.001);
        if (ImGui::MenuItem("By distance")) mergeSelected(4, mergeDistance);
        ImGui::SetNextItemWidth(120.0f);
        // The field writes straight into mergeDistance, and setMergeDistance then brings the typed
        // value into range: 0 becomes 1e-6 and 50 becomes 10.
        if (ImGui::InputDouble("##mergedist", &mergeDistance, 0.0, 0.0, lengths("%.4f m").c_str())) setMergeDistance(mergeDistance);
        ImGui::EndPopup();
    }
    if (ImGui::BeginPopup("Delete##mesh")) {
        ImGui::TextDisabled("Delete");
        static const char* const entries[4] = {"Vertices", "Edges", "Faces", "Only faces"};
        for (int k = 0; k < 4; ++k)
            if (ImGui::MenuItem(entries[k])) deleteMeshSelection(k);
        ImGui::EndPopup();
    }
    if (ImGui::BeginPopup("Select similar##mesh")) {
        ImGui::TextDisabled("Select similar");
        static const char* const byMode[3][3] = {{"Amount of connecting edges", nullptr, nullptr},
                                                 {"Length", "Direction", nullptr},
                                                 {"Area", "Normal", "Polygon sides"}};
        for (int c = 0; c < 3; ++c)
            if (const char* item = byMode[std::clamp(selectMode, 0, 2)][c]; item && ImGui::MenuItem(item)) selectSimilar(c);
        ImGui::EndPopup();
    }
    if (ImGui::BeginPopup("Edge##mesh")) {
        ImGui::TextDisabled("Edge");
        if (ImGui::MenuItem("Bridge edge loops")) bridgeSelectedLoops();
        // This entry only shows the hint. The bevel starts from the key in editModeKeys, which has
        // the mouse position over the view to hand to modalWidth.
        if (ImGui::MenuItem("Bevel edges", "Ctrl+B")) app.shared.setStatus("Bevel: press Ctrl+B over the view");
        if (ImGui::MenuItem("Loop cut", "Ctrl+R") && modalKind == 0 && !extrudePending) {
            // Any modalKind other than 0 sends the next frame's input to modalFrame, so the guard
            // above keeps this from replacing a tool that is running or an extrude still pending.
            modalKind = 5;
            app.shared.setStatus("Loop cut: point at an edge, click to cut");
        }
        if (ImGui::MenuItem("Knife", "K")) knife.start(false);
        ImGui::EndPopup();
    }
    if (ImGui::BeginPopup("Extrude##mesh")) {
        ImGui::TextDisabled("Extrude");
        if (ImGui::MenuItem("Extrude to the cloud (flat)")) extrudeSelectionToCloud(true);
        ui::itemTooltip("%s", "Up along the faces' normal until the cloud is met (the middle distance of all their corners): "
                              "a floor outline up to the ceiling, a wall out to the next.");
        if (ImGui::MenuItem("Extrude to the cloud (each vertex)")) extrudeSelectionToCloud(false);
        ui::itemTooltip("%s", "Each corner its own distance to the cloud along the normal.");
        ImGui::EndPopup();
    }
    if (ImGui::BeginPopup("Vertex##mesh")) {
        ImGui::TextDisabled("Vertices");
        if (ImGui::MenuItem("Flatten to the cloud's plane")) flattenSelected(0);
        ui::itemTooltip("%s", "A plane fitted to the cloud round the selected vertices; they go onto it.");
        if (ImGui::MenuItem("Flatten to their own plane")) flattenSelected(1);
        ui::itemTooltip("%s", "The plane that fits the selected vertices best; they go onto it.");
        if (ImGui::MenuItem("Onto the cloud (nearest point)")) flattenSelected(2);
        ui::itemTooltip("%s", lengths("Each selected vertex to the nearest cloud point within 0.5 m.").c_str());
        ImGui::Separator();
        // The opening code at the top has already run this frame, so Merge appears on the next
        // one. There OpenPopup is called outside this popup, at the same ID level as its
        // BeginPopup.
        if (ImGui::MenuItem("Merge...", "M")) pendingPopup = 1;
        ImGui::EndPopup();
    }
}

void MeshEditMode::setProportionalSize(double size)
{
    // std::clamp would hand a NaN straight back, so a value that is not finite keeps the old
    // radius. Others are limited to 0.001 to 10000.
    proportionalRadius = std::isfinite(size) ? std::clamp(size, 0.001, 10000.0) : proportionalRadius;
    // A move already running has to be told of the new radius, or it would go on with the old
    // fall-off.
    if (app.transformToolService->grabMoveRunning()) app.transformToolService->syncMoveSnapshot();
    char text[64];
    std::snprintf(text, sizeof text, app.shared.lengthText()("Proportional size %.3f m").c_str(), proportionalRadius);
    app.shared.setStatus(text);
}

void MeshEditMode::setMergeDistance(double distance)
{
    // A value that is not finite falls back to 0.001 here, unlike the proportional size, which
    // keeps its previous value.
    mergeDistance = std::isfinite(distance) ? std::clamp(distance, 1e-6, 10.0) : 0.001;
}

}  // namespace zelt
