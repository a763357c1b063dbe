/*
 * Runs a pick that lasts over many frames: start cuts the first selected entity into candidate
 * pieces, runInput finds the piece nearest the mouse each frame, and a left click passes that
 * piece's index to keepPiece, which edits the drawing. Only an index reaches the edit, so it has
 * meaning only while the drawing is the one the pieces were made from; the stored generation is
 * compared each frame for that reason. All progress sits in state, and resetting it ends the tool.
 * The draw method only reads state, so its colours follow the last runInput.
 */
#include "app/view/tools/trim_tool.h"

#include "app/app.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/view/tools.h"
#include "cad/cad_console.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "ui/imgui_glue/screen_point.h"
#include "ui/keys.h"
#include "cad/cad_cut_plan.h"
#include "scene/undo_stack.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace zelt {

ViewTrimTool::ViewTrimTool(App& owner) : app(owner) {}
namespace {

// Larger than any real screen distance, so the strict less-than test in pieceNear never turns a
// piece down for being far away.
constexpr double kNoAperture = 1e30;  // pixels

// Distance from p to the closest point of the segment, not of the endless line. For a (0,0), b
// (10,0) and p (13,4), t is 1.3, clamped to 1, and the result is hypot(3,4) = 5.
double segmentDistance(const ImVec2& p, const ImVec2& a, const ImVec2& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    // A segment seen end-on can shrink to one pixel position; t = 0 then measures to a and avoids
    // dividing by zero.
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

void dashed(ImDrawList* list, ImVec2 a, ImVec2 b, ImU32 colour)
{
    const float len = std::hypot(b.x - a.x, b.y - a.y);
    constexpr float dash = 6.0f, gap = 4.0f;
    // A length of 25 gives dashes 0-6, 10-16 and 20-25, the last one cut at the end. A zero length
    // never enters the loop, so the divisions by len are never reached with zero.
    for (float s = 0; s < len; s += dash + gap) {
        const float e = std::min(s + dash, len);
        list->AddLine(ImVec2(a.x + (b.x - a.x) * s / len, a.y + (b.y - a.y) * s / len),
                      ImVec2(a.x + (b.x - a.x) * e / len, a.y + (b.y - a.y) * e / len), colour, 2.5f);
    }
}

}  // namespace

int pieceNear(const std::vector<std::vector<glm::dvec3>>& pieces, const ImVec2& mouse, double aperture,
              const std::function<bool(const glm::dvec3&, ImVec2&)>& project)
{
    int best = -1;
    double bestDistance = aperture;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::vector<glm::dvec3>& piece = pieces[i];
        // Written as k + 1 < size because size() - 1 would wrap round on an empty piece.
        for (std::size_t k = 0; k + 1 < piece.size(); ++k) {
            ImVec2 a, b;
            // A segment with either end unprojectable is skipped whole, so a piece with no
            // projectable segment cannot be picked.
            if (!project(piece[k], a) || !project(piece[k + 1], b)) continue;
            const double d = segmentDistance(mouse, a, b);
            if (d < bestDistance) {  // ties keep the earlier piece
                bestDistance = d;
                best = int(i);
            }
        }
    }
    return best;
}

bool ViewTrimTool::start()
{
    std::vector<std::uint32_t> ids;
    std::string error;
    {
        // Both locks are held over the whole block so that the selection, the pieces and the
        // generation describe the same drawing.
        std::lock_guard editLock(app.shared.editMutex);
        std::lock_guard stateLock(app.shared.stateMutex);
        // Taken in before the generation is read; otherwise the first runInput would absorb the
        // waiting edits and cancel the new trim.
        app.shared.absorbLineEdits();
        ids = app.shared.selectedEntityIds();
        if (ids.size() >= 2) state.pieces = draw::trimToObject(app.shared.drawing, ids[0], ids[1], &error);
        state.generation = app.shared.drawingGeneration;
    }
    if (ids.size() < 2) {
        // Also drops a trim still running from an earlier start.
        state = {};
        app.shared.setStatus("Trim: select the object to trim, then the one that cuts it");
        return false;
    }
    if (state.pieces.size() < 2) {
        state = {};
        app.shared.setStatus("Trim: " + (error.empty() ? std::string("they do not cross") : error));
        return false;
    }
    state.running = true;
    app.viewTools.draw.state.drawModeOn = false;  // the side pick is the view's only click now
    state.entity = ids[0];
    state.cutter = ids[1];
    state.hovered = -1;
    app.shared.setStatus("Trim: click the side to KEEP (green); the red goes. Esc / right-click cancels");
    return true;
}

void ViewTrimTool::cancel(const char* why)
{
    const bool was = state.running;
    state = {};
    if (was && why) app.shared.setStatus(why);
}

bool ViewTrimTool::runInput(const ImVec2& imageMin, bool hovered)
{
    if (!state.running) return false;
    std::uint64_t generation = 0;
    {
        // A headset edit not taken in yet is a change of the drawing too.
        std::lock_guard stateLock(app.shared.stateMutex);
        app.shared.absorbLineEdits();
        generation = app.shared.drawingGeneration;
    }
    // Tested before any click is looked at, so an index into outdated pieces is not kept.
    if (generation != state.generation) {
        cancel("Trim: cancelled (the drawing changed)");
        return false;
    }
    const ImVec2 m = ImGui::GetMousePos();
    const ImVec2 at(m.x - imageMin.x, m.y - imageMin.y);
    CadView& view = app.commands.cadView;
    // Wherever the mouse is, the nearest piece is the one a click keeps.
    state.hovered = pieceNear(state.pieces, at, kNoAperture,
                              [&view](const glm::dvec3& w, ImVec2& s) { return worldToImVec2(view, w, s); });
    if (ui::isKeyPressed(ui::Key::Escape) || (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right))) {
        // Asked again because Esc may have brought us here without a right click.
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) view.rightClickUsedFrame = ImGui::GetFrameCount();
        cancel("Trim: cancelled");
        return true;
    }
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && state.hovered >= 0) {
        view.leftClickUsedFrame = ImGui::GetFrameCount();
        keepPiece(state.hovered);
        return true;
    }
    return false;
}

bool ViewTrimTool::keepPiece(int piece)
{
    if (!state.running || piece < 0 || std::size_t(piece) >= state.pieces.size()) return false;
    const std::shared_ptr<const draw::Drawing> before = app.shared.snapshotDrawing();
    std::string error;
    const std::uint32_t entity = state.entity, cutter = state.cutter;
    const bool changed = app.shared.editDrawing([&](draw::Drawing& d) {
        return draw::trimPicked(d, entity, cutter, std::size_t(piece), &error);
    });
    // Reset on failure too, so another try has to begin with start.
    state = {};
    if (!changed) {
        app.shared.setStatus("Trim: " + (error.empty() ? std::string("nothing done") : error));
        return false;
    }
    recordDrawingUndo(app.shared, app.document.history, before);
    app.shared.setStatus("Trimmed -- the kept side stays selected (Ctrl+Z takes it back)");
    return true;
}

void ViewTrimTool::draw(ImDrawList* list, const ImVec2& imageMin) const
{
    if (!state.running) return;
    const CadView& view = app.commands.cadView;
    for (std::size_t i = 0; i < state.pieces.size(); ++i) {
        const ImU32 colour = int(i) == state.hovered ? IM_COL32(70, 230, 110, 255) : IM_COL32(255, 70, 70, 255);
        const std::vector<glm::dvec3>& piece = state.pieces[i];
        for (std::size_t k = 0; k + 1 < piece.size(); ++k) {
            ImVec2 a, b;
            if (!worldToImVec2(view, piece[k], a) || !worldToImVec2(view, piece[k + 1], b)) continue;
            dashed(list, ImVec2(imageMin.x + a.x, imageMin.y + a.y), ImVec2(imageMin.x + b.x, imageMin.y + b.y), colour);
        }
    }
    list->AddText(ImVec2(imageMin.x + 10, imageMin.y + 34), IM_COL32(120, 235, 150, 235),
                  "TRIM  click the side to KEEP (green); red is removed   Esc / right-click: cancel");
}

}  // namespace zelt
