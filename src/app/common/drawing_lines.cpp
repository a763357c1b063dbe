/*
 * Adds a batch of lines in a single drawing edit with at most one undo step; addLinesToDrawing
 * only dresses bare segments as records and hands them to appendLines.
 */
#include "app/common/drawing_lines.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "scene/drawing.h"

namespace zelt {

std::size_t appendLines(VrShared& shared, UndoHistory& history, const std::vector<LineRecord>& records)
{
    if (records.empty()) return 0;
    // Taken before the edit, because this is the state the undo step is recorded with.
    const std::shared_ptr<const draw::Drawing> before = shared.snapshotDrawing();
    std::size_t added = 0;
    shared.editDrawing([&](draw::Drawing& d) {
        std::map<std::string, draw::PointWeldGrid> grids;
        for (const LineRecord& r : records) {
            // The bounded length copes with a name that fills the array without a terminator.
            const std::string layer(r.layer, strnlen(r.layer, sizeof r.layer));
            auto it = grids.find(layer);
            // One grid per layer, made at its first record and reused for the rest of the batch.
            if (it == grids.end()) it = grids.emplace(layer, draw::PointWeldGrid(d, layer.c_str(), 0.001)).first;
            if (it->second.addLine(d, r.a, r.b, r.colour.data())) ++added;
        }
        return added > 0;
    });
    if (added) recordDrawingUndo(shared, history, before);
    return added;
}

std::size_t addLinesToDrawing(VrShared& shared, UndoHistory& history, const std::vector<std::array<glm::dvec3, 2>>& segments)
{
    LineRecord base;
    {
        std::lock_guard lock(shared.layersMutex);
        if (!shared.layers.empty()) {
            // The active index is clamped into the list; with no layers the records keep
            // LineRecord's defaults.
            const Layer& l = shared.layers[std::size_t(std::clamp(shared.activeLayer.load(), 0, int(shared.layers.size()) - 1))];
            base.colour = {l.r, l.g, l.b, 255};
            std::memcpy(base.layer, l.name, sizeof base.layer);
        }
    }
    std::vector<LineRecord> records(segments.size(), base);
    for (std::size_t i = 0; i < segments.size(); ++i) records[i].a = segments[i][0], records[i].b = segments[i][1];
    return appendLines(shared, history, records);
}

}  // namespace zelt
