// Point lists in and out of the drawing: imported rows become standalone Points on the active layer (one undo
// step) and the drawing's standalone Points, or the selected ones, are written out; both in survey coordinates
// (the project's global shift added on import and taken off on export).
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "app/app.h"
#include "cad/cad_view.h"
#include "cad/cad_console.h"
#include "scene/vr_shared.h"
#include "app/common/command_service.h"
#include "app/document/document.h"
#include "app/objects/edits.h"
#include "model/point_list.h"
#include "scene/undo_stack.h"

namespace zelt {
namespace {

// Carries Points between a CSV file and the drawing, with the same shift lookup serving both
// directions. Import reads the whole file before it touches the drawing, creates the Points in a
// single edit, then records the undo step and selects what it made. Export copies its rows under
// stateMutex and writes the file after releasing it. Either one returns false with the reason in
// message when no Point was carried over.
bool globalShift(VrShared& s, glm::dvec3& shift)
{
    if (!s.globalShiftSet.load()) return false;
    shift = {s.globalShift[0].load(), s.globalShift[1].load(), s.globalShift[2].load()};
    return true;
}

}  // namespace

bool ObjectEdits::importPointList(const std::string& path, int order, std::string& message)
{
    VrShared& s = app.shared;
    std::vector<PointListRow> rows;
    std::size_t skipped = 0;
    std::string error;
    std::vector<std::string> refused;
    // The order is clamped into the known range, so an unknown value falls back to the nearest
    // one. Lines the reader turns down arrive in skipped and refused, and the loop below adds to
    // both.
    if (!readPointListCsv(path, std::clamp(order, 0, kPointListOrders - 1), rows, skipped, error, &refused)) {
        message = "Point list: " + error;
        return false;
    }
    glm::dvec3 shift(0.0);
    // With no shift set, the vector stays zero and the addition below changes nothing. With a
    // shift of 5000, a row at x = 100 is stored at 5100, and export writes it as 100 again.
    const bool shifted = globalShift(s, shift);
    std::string layer = "0";
    std::uint8_t rgba[4] = {255, 234, 0, 255};
    {
        std::lock_guard lock(s.layersMutex);
        if (!s.layers.empty()) {
            // The active index is clamped to the table: index 7 with three layers uses the last
            // one, 2. With an empty table, layer "0" and the preset colour stand.
            const Layer& l = s.layers[std::size_t(std::clamp(s.activeLayer.load(), 0, int(s.layers.size()) - 1))];
            // strnlen stops at the field's size, so a name that fills it without a closing zero is
            // still read within bounds.
            layer = std::string(l.name, strnlen(l.name, sizeof l.name));
            rgba[0] = l.r;
            rgba[1] = l.g;
            rgba[2] = l.b;
        }
    }
    std::vector<std::uint32_t> made;
    std::shared_ptr<const draw::Drawing> before;
    s.editDrawing(
        [&](draw::Drawing& d) {
            for (const PointListRow& r : rows) {
                const std::uint32_t id = d.createPoint(glm::dvec3(r.x, r.y, r.z) + shift, layer.c_str(), rgba,
                                                       draw::kPointStandalone | draw::kPointColourByLayer);
                draw::DrawPoint* p = d.findPoint(id);
                if (!p) {
                    // No Point for this row (a position past the range of numbers once shifted, or no ids left).
                    ++skipped;
                    refused.push_back("line " + std::to_string(r.line) + ": no Point can be made there");
                    continue;
                }
                draw::setFixedText(p->nm, r.name.c_str());
                draw::setFixedText(p->cd, r.code.c_str());
                d.autoNamePoint(id);
                made.push_back(id);
            }
            // Returning false when no row became a Point tells editDrawing that nothing was
            // changed.
            return !made.empty();
        },
        &before);
    if (made.empty()) {
        message = "Point list: no points read -- " + (refused.empty() ? std::string("no ids left") : refused.front());
        return false;
    }
    recordDrawingUndo(s, app.document.history, before);
    // The new Points replace the view's point selection, so an export straight afterwards writes
    // just these.
    app.commandService->commandView()->selectedPointIds() = made;
    s.editCounter.fetch_add(1);
    message = "Imported " + std::to_string(made.size()) + " Point(s) onto layer " + layer;
    if (skipped) message += " (" + std::to_string(skipped) + " line(s) skipped)";
    if (shifted) message += ", the global shift added";
    constexpr std::size_t kRefusalsNamed = 5;
    // The reasons are capped to keep the message short: with 7 refusals, five are spelled out and
    // the text ends in "and 2 more line(s) refused".
    for (std::size_t i = 0; i < refused.size() && i < kRefusalsNamed; ++i) message += (i ? "; " : " -- ") + refused[i];
    if (refused.size() > kRefusalsNamed)
        message += "; and " + std::to_string(refused.size() - kRefusalsNamed) + " more line(s) refused";
    return true;
}

bool ObjectEdits::exportPointList(const std::string& path, std::string& message)
{
    VrShared& s = app.shared;
    const std::vector<std::uint32_t>& selected = app.commandService->commandView()->selectedPointIds();
    const bool selectedOnly = !selected.empty();
    std::vector<PointListRow> rows;
    {
        std::lock_guard lock(s.stateMutex);
        const std::unordered_set<std::uint32_t> used = s.usedPointIds();
        const std::unordered_set<std::uint32_t> chosen(selected.begin(), selected.end());
        for (const draw::DrawPoint& p : s.drawing.points) {
            // A selection is exported as it stands, standalone or not. Without one, only Points
            // that are flagged standalone and absent from the used set go out.
            const bool take = selectedOnly ? chosen.count(p.id) != 0
                                           : (p.f & draw::kPointStandalone) && !used.count(p.id);
            if (!take) continue;
            PointListRow r;
            r.name = std::string(p.nm, strnlen(p.nm, sizeof p.nm));
            r.code = std::string(p.cd, strnlen(p.cd, sizeof p.cd));
            r.x = p.p.x;
            r.y = p.p.y;
            r.z = p.p.z;
            rows.push_back(std::move(r));
        }
    }
    // Checked before the writer is called, so an export with nothing in it does not touch a file
    // already at that path.
    if (rows.empty()) {
        message = "No Points to export";
        return false;
    }
    glm::dvec3 shift(0.0);
    if (globalShift(s, shift))
        for (PointListRow& r : rows) r.x -= shift.x, r.y -= shift.y, r.z -= shift.z;
    std::string error;
    if (!writePointListCsv(path, rows, error)) {
        message = "Export failed: " + error;
        return false;
    }
    message = "Exported " + std::to_string(rows.size()) + " Point(s)";
    return true;
}

}  // namespace zelt
