// "Restore to their scans": selected points of a detection's result cloud go back into the scans they were
// taken from, matched within 2 mm to a point a scan holds as deleted, and leave the result cloud as one delete.
// The scans' files are not touched: they get their points back in memory, and a save keeps it.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "cloud/loaded_octree.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "render/screen_selection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>

namespace zelt {
namespace {

// The cell edge equals the match radius, whose square is RestoreMatch's starting 4e-6. That is
// what makes the 27 cells around a position enough to find every candidate, so the two values must
// change together.
constexpr double kCell = 0.002;

std::int64_t cellOf(double v) { return std::int64_t(std::floor(v / kCell)); }

// Packs the low 21 bits of each index into one key; negative indices wrap, -1 becoming 0x1FFFFF.
// Cells 2,097,152 apart on an axis share a key, which only adds candidates, since the distance
// test decides.
std::uint64_t cellKey(std::int64_t ix, std::int64_t iy, std::int64_t iz)
{
    return (std::uint64_t(ix) & 0x1FFFFF) << 42 | (std::uint64_t(iy) & 0x1FFFFF) << 21 | (std::uint64_t(iz) & 0x1FFFFF);
}

// The nearest deleted entry found so far for one selected point. scan is a slot in clouds, -1
// while unmatched; entry indexes that scan's delete or redo list, not its points.
struct RestoreMatch {
    double bestDist2 = 4e-6;
    int scan = -1;
    std::size_t entry = 0;
    std::uint8_t kind = 0;  // 0 in the delete list, 1 in the redo list
};

}  // namespace

// Matches each selected point to its nearest deleted entry, gives each entry to its nearest
// claimant, then restores the scans and last deletes the claimants from the result cloud.
void CloudList::restoreToScans()
{
    const int current = selectedCloud;
    if (current < 0 || std::size_t(current) >= clouds.size() || !app.cloudList.current || clouds[std::size_t(current)].octree != app.cloudList.current ||
        !cloudJobsIdle())
        return;
    CloudSlot& result = clouds[std::size_t(current)];
    const LoadedOctree& rc = *result.octree;
    std::vector<std::uint32_t> selected;
    {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        const std::vector<std::uint8_t>& mask = app.shared.pointSelectionMask;
        const std::size_t n = std::min(rc.points.size(), mask.size());
        // A point with a NaN x has no position to match, and converting NaN to an integer cell
        // would be undefined.
        for (std::size_t i = 0; i < n; ++i)
            if (mask[i] && !std::isnan(rc.points[i].x)) selected.push_back(std::uint32_t(i));
    }
    if (selected.empty()) {
        app.shared.setStatus("Restore to their scans: select points of the moving cloud first.");
        return;
    }
    // Holds positions in selected, not point indices, so a hit leads straight to its element of
    // matches.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells;
    for (std::size_t s = 0; s < selected.size(); ++s) {
        const OctPoint& p = rc.points[selected[s]];
        cells[cellKey(cellOf(p.x), cellOf(p.y), cellOf(p.z))].push_back(s);
    }
    std::vector<RestoreMatch> matches(selected.size());
    int scansWithEdits = 0;
    for (std::size_t c = 0; c < clouds.size(); ++c) {
        if (int(c) == current || !clouds[c].octree) continue;
        const PointEditStash* h = app.document.pointEdits.findStash(clouds[c].id);
        if (!h || (h->deleteIndices.empty() && h->deleteRedoIndices.empty())) continue;
        ++scansWithEdits;
        double offset[3];
        // Coordinates are relative to each cloud's own cloudMin. With a scan minimum of 10 and a
        // result minimum of 12.5 the offset is -2.5, so a saved 4 becomes 1.5 in the result's
        // frame.
        for (int a = 0; a < 3; ++a) offset[a] = clouds[c].octree->cloudMin[a] - rc.cloudMin[a];
        auto matchList = [&](const std::vector<std::uint32_t>& indices, const std::vector<float>& positions, std::uint8_t kind) {
            const std::size_t entries = std::min(indices.size(), positions.size() / 3);
            for (std::size_t e = 0; e < entries; ++e) {
                const double q[3] = {positions[3 * e] + offset[0], positions[3 * e + 1] + offset[1], positions[3 * e + 2] + offset[2]};
                if (std::isnan(q[0])) continue;
                const std::int64_t cx = cellOf(q[0]), cy = cellOf(q[1]), cz = cellOf(q[2]);
                for (std::int64_t dx = -1; dx <= 1; ++dx)
                    for (std::int64_t dy = -1; dy <= 1; ++dy)
                        for (std::int64_t dz = -1; dz <= 1; ++dz) {
                            const auto it = cells.find(cellKey(cx + dx, cy + dy, cz + dz));
                            if (it == cells.end()) continue;
                            for (const std::size_t s : it->second) {
                                const OctPoint& p = rc.points[selected[s]];
                                const double d2 = (p.x - q[0]) * (p.x - q[0]) + (p.y - q[1]) * (p.y - q[1]) + (p.z - q[2]) * (p.z - q[2]);
                                RestoreMatch& m = matches[s];
                                // Only a strictly nearer entry replaces the held one, so an exact
                                // tie keeps the earlier find: the lower scan slot first, then the
                                // delete list before the redo list.
                                if (d2 < m.bestDist2) m = {d2, int(c), e, kind};
                            }
                        }
            }
        };
        matchList(h->deleteIndices, h->deleteSavedPositions, 0);
        matchList(h->deleteRedoIndices, h->deleteRedoPositions, 1);
    }
    std::vector<std::size_t> order;
    for (std::size_t s = 0; s < matches.size(); ++s)
        if (matches[s].scan >= 0) order.push_back(s);
    // Puts all claims on one entry side by side, nearest first, so the loop below keeps the first
    // and skips the rest. If two points lie 0.0005 and 0.0012 from entry 7, the first takes it and
    // the second stays selected.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const RestoreMatch &x = matches[a], &y = matches[b];
        if (x.scan != y.scan) return x.scan < y.scan;
        if (x.kind != y.kind) return x.kind < y.kind;
        if (x.entry != y.entry) return x.entry < y.entry;
        return x.bestDist2 < y.bestDist2;
    });
    std::vector<std::uint32_t> removal;
    std::map<int, std::vector<std::uint64_t>> restoreLists;
    std::size_t alreadyBack = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const RestoreMatch& m = matches[order[k]];
        if (k > 0) {
            const RestoreMatch& prev = matches[order[k - 1]];
            if (prev.scan == m.scan && prev.kind == m.kind && prev.entry == m.entry) continue;  // a nearer one took it
        }
        removal.push_back(selected[order[k]]);
        // A redo-list entry is a delete already undone, so its point is back in the scan; only the
        // copy in the result cloud has to go.
        if (m.kind == 1) ++alreadyBack;
        else restoreLists[m.scan].push_back(m.entry);
    }
    std::uint64_t pointsBack = 0;
    std::size_t scansBack = 0;
    for (auto& [scan, entries] : restoreLists) {
        std::sort(entries.begin(), entries.end());
        CloudSlot& slot = clouds[std::size_t(scan)];
        // All of a scan's entries go in one call, because they index its delete list as it stood
        // during matching.
        const std::uint64_t put = app.document.restoreStashedDeletes(app.shared, slot.octree, slot.id, entries);
        if (put == 0) continue;
        pointsBack += put;
        ++scansBack;
        // Points a filter would hide are hidden again.
        if (slot.octree->hideFlat || slot.octree->confidenceThreshold > 0) refreshPointFilters(scan);
    }
    const std::size_t selectedCount = selected.size();
    char text[700];
    // Every accepted claim was added to removal, so an empty list also means no scan was changed
    // above.
    if (removal.empty()) {
        std::snprintf(text, sizeof text,
                      "Restore to their scans: none of the %zu selected points matches a point the detection took out of "
                      "an open scan (%s) -- nothing was changed.",
                      selectedCount,
                      scansWithEdits ? "the scans were saved, reloaded or moved since" : "no open scan holds deleted points any more");
        app.shared.setStatus(text);
        return;
    }
    // removal was filled in scan and entry order; this puts it in point order for the delete.
    std::sort(removal.begin(), removal.end());
    app.document.deleteListedPoints(app.shared, result.octree, result.id, true, removal);
    {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        std::vector<std::uint8_t>& mask = app.shared.pointSelectionMask;
        // Only the removed points lose their flag: with 10 selected and 7 taken out, the other 3
        // stay selected and the new count is worked out from 3. The size test covers a mask
        // shorter than the cloud.
        for (const std::uint32_t i : removal)
            if (i < mask.size()) mask[i] = 0;
        app.shared.selectedPointCount = cappedSelectedCount(selectedCount - removal.size());
    }
    ++app.shared.selectionGeneration;
    std::string message;
    std::snprintf(text, sizeof text, "Restore to their scans: %llu point%s back in %zu scan%s",
                  static_cast<unsigned long long>(pointsBack), plural(pointsBack), scansBack, plural(scansBack));
    message = text;
    if (alreadyBack) message += "; " + std::to_string(alreadyBack) + " already back in their scans";
    message += " -- taken out of the moving cloud as one delete.";
    const std::size_t unmatched = selectedCount - removal.size();
    if (unmatched > 0)
        message += " " + std::to_string(unmatched) + " selected point" + plural(unmatched) +
                   " matched no point taken out of an open scan (saved, reloaded or moved since) and stay" +
                   plural(unmatched, "s", "") + " selected.";
    message += " Save the scans and the moving cloud to keep it (File > Save project asks).";
    app.shared.setStatus(message);
}

}  // namespace zelt
