// Moving a cloud's full-detail region in place: the overview and the points the old and the new region share
// stay, only the new region's missing nodes are read (on a thread, or taken from the neighbour read-ahead),
// and the region part of the arrays is rebuilt between two frames. Whatever does not fit falls back to a
// reload with its reason.
#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/common/vr_session_service.h"
#include "app/common/project_service.h"
#include "app/common/view_picture.h"
#include "app/common/work_services.h"
#include "app/document/document.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "render/cloud_buffers.h"
#include "render/stream_pool.h"
#include "render/view_display.h"
#include "scene/vr_shared.h"
#include "cloud/octree/node_read.h"
#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_paths.h"
#include "cloud/octree/region_nodes.h"
#include "core/parallel.h"
#include "core/thread_start.h"

#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace zelt {

// Swaps the region part of a loaded cloud's arrays for another region while the overview part in
// front stays where it is. startRegionMove checks that the move is possible, lists the nodes and
// either takes a chunk from regionPrefetch or starts a thread that reads the nodes not yet held.
// The result goes into the shared move record, with ready set last; regionMovePump polls that flag
// and calls landRegionMove, which joins the thread, checks everything again and rebuilds points,
// classes and normals. startRegionPrefetch fills regionPrefetch beforehand with regions near the
// loaded one. A cloud that changed in between goes to fallBackToReload.
double regionClockNow();

// Brings a freshly read chunk into the coordinates of the cloud it will join: first the frame's
// offset, then its pose. The order matters, because the pose matrix is applied to the shifted
// coordinates. Node boxes and spacings are carried along with the points, and normals are only
// turned.
void fitChunkToFrame(const RegionFrame& frame, LoadedOctree& chunk)
{
    const float off[3] = {float(frame.offset[0]), float(frame.offset[1]), float(frame.offset[2])};
    const std::uint64_t n = chunk.points.size();
    const std::uint64_t workers = parallelWorkerCount(n);
    // A zero offset skips a whole pass over the points.
    if (!(off[0] == 0 && off[1] == 0 && off[2] == 0)) {
        parallelFor(n, workers, [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
            for (std::uint64_t i = b; i < e; ++i) {
                chunk.points[i].x += off[0];
                chunk.points[i].y += off[1];
                chunk.points[i].z += off[2];
            }
        });
        // The node boxes take the same shift as their points, or a node would no longer enclose
        // what it holds.
        for (LoadedNode& l : chunk.loadedNodes)
            for (int k = 0; k < 3; ++k) l.min[k] += off[k];
    }
    // With no pose there is nothing more to do: a plain shift does not turn the normals.
    if (frame.pose == kIdentityPose) return;
    const PoseMatrix& m = frame.pose;  // column-major
    // Rearranges the column-major matrix into three rows of four, so a[3], a[7] and a[11] are the
    // translation taken from m[12], m[13] and m[14].
    const float a[12] = {float(m[0]), float(m[4]), float(m[8]), float(m[12]), float(m[1]), float(m[5]),
                         float(m[9]), float(m[13]), float(m[2]), float(m[6]), float(m[10]), float(m[14])};
    auto apply = [&](float& x, float& y, float& z) {
        // The old values are copied first, since x is overwritten before y and z are worked out
        // from it.
        const float px = x, py = y, pz = z;
        x = a[0] * px + a[1] * py + a[2] * pz + a[3];
        y = a[4] * px + a[5] * py + a[6] * pz + a[7];
        z = a[8] * px + a[9] * py + a[10] * pz + a[11];
    };
    // The length of the first column serves as the scale for all three axes, so the pose is taken
    // to scale evenly.
    const double s = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    parallelFor(n, workers, [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
        for (std::uint64_t i = b; i < e; ++i) apply(chunk.points[i].x, chunk.points[i].y, chunk.points[i].z);
    });
    for (LoadedNode& l : chunk.loadedNodes) {
        float lo[3] = {3.4e38f, 3.4e38f, 3.4e38f}, hi[3] = {-3.4e38f, -3.4e38f, -3.4e38f};
        // Each bit of c picks the near or far side on one axis: c = 5 is the corner at x + size,
        // y, z + size. All eight are needed, because after a turn any of them can be the
        // outermost.
        for (int c = 0; c < 8; ++c) {
            float x = l.min[0] + (c & 1 ? l.size : 0), y = l.min[1] + (c & 2 ? l.size : 0), z = l.min[2] + (c & 4 ? l.size : 0);
            apply(x, y, z);
            const float v[3] = {x, y, z};
            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
        }
        for (int k = 0; k < 3; ++k) l.min[k] = lo[k];
        // A node box has one edge length, so the turned cube is enclosed in a new cube from its
        // lowest corner with the largest extent. A 10 m cube turned 45 degrees about z spans 14.1
        // x 14.1 x 10 m and gets size 14.1.
        l.size = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
        // The spacing follows the scale alone: a turn enlarges the enclosing box but leaves the
        // distance between points as it was.
        l.spacing *= float(s);
    }
    // A scale of nearly zero would make the division below meaningless, and a chunk without
    // normals has nothing left to turn.
    if (s <= 1e-12 || chunk.normals.empty()) return;
    double r[9];
    bool identity = true;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) {
            // Dividing by the scale leaves the pure rotation, stored row by row, while m is read
            // column by column.
            r[row * 3 + c] = m[std::size_t(c * 4 + row)] / s;
            identity = identity && std::fabs(r[row * 3 + c] - (row == c ? 1.0 : 0.0)) <= 1e-9;
        }
    // A pose that only shifts or scales leaves directions alone, so the stored bytes are not
    // rounded a second time.
    if (identity) return;
    parallelFor(chunk.normals.size(), parallelWorkerCount(chunk.normals.size()), [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
        for (std::uint64_t i = b; i < e; ++i) {
            OctNormal& nm = chunk.normals[i];
            if (!nm.valid) continue;
            const double v[3] = {double(nm.nx), double(nm.ny), double(nm.nz)};
            double w[3];
            for (int row = 0; row < 3; ++row) w[row] = r[row * 3] * v[0] + r[row * 3 + 1] * v[1] + r[row * 3 + 2] * v[2];
            const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
            // A vector this short has no usable direction, and dividing by its length would blow
            // up noise, so the normal is marked as not valid instead.
            if (len < 0.001) {
                nm.valid = 0;
                continue;
            }
            // Scales the vector to length 127 and rounds it to signed bytes, whatever its length
            // was before: (0, 0, 64) has len 64 and becomes (0, 0, 127). The clamp keeps rounding
            // from leaving the range.
            auto q = [&](double x) { return std::int8_t(std::clamp(std::lround(x * 127.0 / len), -127L, 127L)); };
            nm.nx = q(w[0]), nm.ny = q(w[1]), nm.nz = q(w[2]);
        }
    });
}

// Returns true when the move may go ahead; on false the reason is written if the caller gave a
// place for it. It is asked twice, before the read starts and again before landing, because an
// edit, a filter or a job may have begun in the meantime.
bool FullDetailPart::regionMoveRefusal(int index, std::string* reason) const
{
    const CloudList& list = app.cloudList;
    auto refuse = [&](const char* t) {
        if (reason) *reason = t;
        return false;
    };
    if (index < 0 || std::size_t(index) >= list.clouds.size() || !list.clouds[std::size_t(index)].octree)
        return refuse("no cloud");
    if (index != list.selectedCloud) return refuse("it is not the selected cloud");
    const CloudSlot& slot = list.clouds[std::size_t(index)];
    const LoadedOctree& c = *slot.octree;
    // The move works inside room reserved at load time. With an overview of 30 M points and a
    // region budget of 20 M the array must already have capacity for 50 M, so that appending does
    // not move it.
    if (!c.region.active || c.regionBudget == 0 || !c.nodes || !c.source || c.loadedNodes.size() < c.overviewNodeCount ||
        c.points.size() < c.overviewPoints || c.points.capacity() < c.overviewPoints + c.regionBudget)
        return refuse("the cloud was loaded without a region (the first region is placed by a reload)");
    if (cloudHasUnsavedEdits(index)) return refuse("point edits are not saved");
    if (app.vrSession->sessionRunning()) return refuse("VR is on");
    const PointEditHistory& h = app.document.pointEdits.current;
    // Crops and hidden classes would have to be tested again against the new region part; the move leaves
    // such a cloud to a reload, which applies them afresh.
    if (!h.crops.empty() || !h.cropHiddenIndices.empty()) return refuse("the cloud holds crops");
    if (app.document.colourByClass) return refuse("the class colours are shown");
    // From here on, clouds with further per-point data are turned away. landRegionMove rebuilds
    // points, classes and normals only, so any other array kept per point would no longer line up
    // with them.
    if (c.hideFlat || !c.flatHidden.empty()) return refuse("the horizontal-points filter is on");
    if (!c.savedColours.empty()) return refuse("the cloud is coloured by its normals or a confidence");
    for (const auto& a : c.analysis)
        if (!a.empty()) return refuse("a confidence filter has been measured");
    if (!c.gridCells.empty()) return refuse("the cloud has a scan grid");
    if (h.resampled) return refuse("a resample is on");
    // The transforms hold weak references; one whose cloud is gone locks to null and cannot match
    // the octree tested above.
    for (const CloudMatrix& m : app.document.picture.liveTransforms())
        if (m.cloud.lock() == slot.octree) return refuse("the cloud is being moved");
    // The move rewrites the point arrays in place: no job may be reading them meanwhile (a surface or resample
    // worker reading them by the selection's indices would take points from elsewhere on the site).
    if (list.cloudSaveJob.busy.load() || list.cloudMergeJob.busy.load() || list.movRunning() || app.surfaceWork->busy())
        return refuse("a job is reading the cloud");
    return true;
}

// Returns true once a chunk is waiting or its read is under way, and the cloud itself is still
// untouched then. On false nothing is pending, and the reason tells the caller why a reload is
// needed.
bool FullDetailPart::startRegionMove(int index, const LoadRegion& region, std::string* reason)
{
    auto refuse = [&](const std::string& t) {
        if (reason) *reason = t;
        return false;
    };
    if (moveBusy()) return refuse("a move is running");
    if (!region.active) return refuse("the overview alone is a reload");
    // No call to refuse here: regionMoveRefusal has written the reason itself.
    if (!regionMoveRefusal(index, reason)) return false;
    if (reloadingSlotId != 0 || app.loader.running.load() || app.loader.done.load() || app.projectService->saveRunning())
        return refuse("a load or a save is running");
    CloudSlot& slot = app.cloudList.clouds[std::size_t(index)];
    LoadedOctree& c = *slot.octree;
    std::uint64_t points = 0;
    // The count covers the region's whole node list, including nodes already in memory, since kept
    // and new points share the same budget.
    const std::vector<const OctNode*> nodes = regionNodes(c, region, &points);
    if (c.regionBudget < points) {
        char text[200];
        std::snprintf(text, sizeof text, "the new region needs %.1f M points beside the overview, more than its room (%.1f M)",
                      double(points) / 1e6, double(c.regionBudget) / 1e6);
        return refuse(text);
    }
    // The last thread must be joined before readThread is assigned again: assigning over a
    // joinable std::thread ends the program.
    if (move.readThread.joinable()) move.readThread.join();
    move.running = true;
    move.ready = false;
    move.chunk.reset();
    move.error.clear();
    // The slot's id finds the cloud again if the list has changed by landing time, and the
    // octree's serial shows whether it is still the same loaded cloud.
    move.cloudSerial = c.serial.value();
    move.cloudId = slot.id;
    move.region = region;
    move.regionPoints = c.nodes ? pointsInBox(*c.nodes, region, c.maxLevel) : 0;
    move.startTime = regionClockNow();
    move.fromPrefetch = false;
    move.alreadyLoaded = move.toRead = 0;
    std::unordered_set<std::uint64_t> held;
    // A node is recognised by the position of its first point in the file, which stays the same
    // wherever its points lie in memory. The overview nodes are left out, as they do not take part
    // in the move.
    for (std::size_t i = c.overviewNodeCount; i < c.loadedNodes.size(); ++i) held.insert(c.loadedNodes[i].fileFirst);
    std::vector<const OctNode*> toRead;
    for (const OctNode* n : nodes) {
        if (held.count(n->firstPoint())) {
            move.alreadyLoaded += n->count;
        } else {
            toRead.push_back(n);
            move.toRead += n->count;
        }
    }
    const std::uint64_t stamp = c.journal ? c.journal->generation : 0;
    // A chunk read ahead is used only if the loaded cloud, its overview, the journal's stamp and
    // the node fingerprint are all as they were when the reading began. A journal edited since
    // then changes the stamp and rules the chunk out.
    if (regionPrefetch && regionPrefetch->cloudSerial == c.serial.value() && regionPrefetch->overviewNodes == c.overviewNodeCount &&
        regionPrefetch->journalStamp == stamp && regionPrefetch->fingerprint == nodeFingerprint(c)) {
        std::lock_guard lock(regionPrefetch->mutex);
        for (PrefetchedRegion& e : regionPrefetch->entries)
            if (e.chunk && sameRegion(e.region, region)) {
                // Moving the chunk out leaves the entry empty, and the test on e.chunk above then
                // passes it over. No thread is started: ready is set at once and the next pump
                // lands it.
                move.chunk = std::move(e.chunk);
                move.fromPrefetch = true;
                move.running = false;
                move.ready = true;
                app.shared.setStatus("Moving the full-detail region of " + slot.name + " (read ahead)...");
                return true;
            }
    }
    auto source = c.source;
    auto hierarchy = c.nodes;
    auto journal = c.journal;
    const int grid = c.gridResolution;
    try {
        // The lambda owns copies of the shared pointers, so the data it reads outlives a slot that
        // is closed meanwhile. hierarchy is not used inside; holding it keeps alive the nodes that
        // toRead points to.
        move.readThread = startThread([this, source, hierarchy, journal, grid, toRead = std::move(toRead)] {
            auto chunk = std::make_shared<LoadedOctree>();
            std::string error;
            bool ok = false;
            try {
                ok = loadNodeChunk(source, toRead, grid, chunk.get(), &error, journal.get());
            } catch (const std::exception& e) {
                error = e.what();
            }
            // Chunk and error are stored before ready is set, because regionMovePump acts as soon
            // as it sees that flag.
            move.chunk = ok ? chunk : nullptr;
            move.error = error;
            move.running = false;
            move.ready = true;
        });
    } catch (const std::exception& e) {
        move.running = false;  // the caller reloads the cloud with the region instead
        return refuse(std::string("the read could not start: ") + e.what());
    }
    char text[400];
    std::snprintf(text, sizeof text, "Moving the full-detail region of %s: reading %.1f M points (%.1f M already loaded)...",
                  slot.name.c_str(), double(move.toRead) / 1e6, double(move.alreadyLoaded) / 1e6);
    app.shared.setStatus(text);
    return true;
}

// Reloads the cloud with the region the move was aiming for. The reason is set before reloadCloud
// runs, so it is in place during the call, and is taken back if the reload does not start; the
// status line then shows why.
bool FullDetailPart::fallBackToReload(int index, const std::string& reason)
{
    reloadReason = reason;
    std::string text;
    if (reloadCloud(index, move.region, &text)) return true;
    reloadReason.clear();
    app.shared.setStatus(text);
    return false;
}

// Does nothing until a read has finished, so it can be called again and again. Landing happens
// here, on the caller's thread, and not on the reading one.
void FullDetailPart::regionMovePump()
{
    if (!move.ready.load()) return;
    landRegionMove();
    // The selection rule reads the moved region at once, not from the next frame on.
    publishSharedRegionBox();
}

// Ends a move in one of four ways: a failed read leaves the old region as it is, a slot that is
// gone drops the chunk, a cloud that no longer qualifies is reloaded, and otherwise the arrays are
// rebuilt. All the tests come before the first change to the cloud, so a fallback never meets
// half-moved arrays.
void FullDetailPart::landRegionMove()
{
    if (move.readThread.joinable()) move.readThread.join();
    move.ready = false;
    std::shared_ptr<LoadedOctree> chunk = std::move(move.chunk);
    CloudList& list = app.cloudList;
    int index = -1;
    for (std::size_t i = 0; i < list.clouds.size(); ++i)
        if (list.clouds[i].id == move.cloudId) index = int(i);
    if (!chunk) {
        app.shared.setStatus("The region could not be moved: " + move.error);
        return;
    }
    if (index < 0 || !list.clouds[std::size_t(index)].octree) return;
    CloudSlot& slot = list.clouds[std::size_t(index)];
    std::string refusal;
    // When the serial differs, regionMoveRefusal is not asked and refusal stays empty; that is how
    // the next line knows to give the general reason.
    if (slot.octree->serial.value() != move.cloudSerial || !regionMoveRefusal(index, &refusal)) {
        fallBackToReload(index, refusal.empty() ? "the cloud changed while its region was read" : refusal);
        return;
    }
    LoadedOctree& c = *slot.octree;
    std::uint64_t regionPointCount = 0;
    const std::vector<const OctNode*> nodes = regionNodes(c, move.region, &regionPointCount);
    std::unordered_set<std::uint64_t> wanted;
    for (const OctNode* n : nodes) wanted.insert(n->firstPoint());
    std::unordered_set<std::uint64_t> keptKeys;
    std::uint64_t kept = 0, added = 0;
    for (std::size_t i = c.overviewNodeCount; i < c.loadedNodes.size(); ++i) {
        const LoadedNode& l = c.loadedNodes[i];
        // insert().second is true only the first time a node is seen, so a node listed twice is
        // counted once, just as the compaction below places it once.
        if (wanted.count(l.fileFirst) && keptKeys.insert(l.fileFirst).second) kept += l.count;
    }
    // A chunk read ahead holds the whole region, including nodes the cloud already has. With 20 M
    // points in the chunk and 12 M of them kept, 8 M are added.
    for (const LoadedNode& l : chunk->loadedNodes)
        if (!keptKeys.count(l.fileFirst)) added += l.count;
    const bool hasClasses = !c.classes.empty(), hasNormals = !c.normals.empty();
    // The total must fit the reserved capacity: 30 M overview, 12 M kept and 8 M added need
    // exactly 50 M. Classes and normals must match the chunk's points one to one, or the same
    // index would mean different points in each array.
    if (c.overviewPoints + kept + added > c.points.capacity() ||
        (hasClasses && chunk->classes.size() != chunk->points.size()) ||
        (hasNormals && chunk->normals.size() != chunk->points.size())) {
        fallBackToReload(index, "the region did not fit its room");
        return;
    }
    RegionFrame frame;
    if (!regionFrame(slot, frame)) {
        fallBackToReload(index, "the octree's frame could not be read");
        return;
    }
    fitChunkToFrame(frame, *chunk);
    // Taken after fitChunkToFrame, so the time reported for reading includes the wait for the pump
    // and the fitting.
    const double landingStart = regionClockNow();

    // Class histograms: the whole-cloud counts follow the edits of the points in memory, then the region part
    // leaves the loaded counts and the new one joins them.
    bool histogramsValid = c.classCounts.size() == 256 && c.loadedClassCounts.size() == 256 && hasClasses &&
                           c.classes.size() == c.points.size();
    std::vector<std::uint64_t> now;
    if (histogramsValid) {
        countCloudClasses(c.classes, &now);
        for (int k = 0; k < 256 && histogramsValid; ++k) {
            // File count plus what edits changed in memory: with 1000 points of a class in the
            // file, 100 of them loaded and 110 in memory now, the whole cloud has 1010. A negative
            // result means the counts do not belong together, and both histograms are cleared
            // further down.
            const std::int64_t whole = std::int64_t(now[k]) + std::int64_t(c.classCounts[k]) - std::int64_t(c.loadedClassCounts[k]);
            if (whole < 0) histogramsValid = false;
            else c.classCounts[k] = std::uint64_t(whole);
        }
        // Takes the old region out again, so that now counts the overview alone until the new
        // region is added after the rebuild.
        for (std::uint64_t i = c.overviewPoints; i < c.classes.size() && histogramsValid; ++i) --now[c.classes[i]];
    }

    // Compact the kept region nodes behind the overview, then append the new ones.
    const std::size_t overviewNodes = c.overviewNodeCount;
    std::uint64_t w = c.overviewPoints;
    std::vector<LoadedNode> keptNodes;
    std::unordered_set<std::uint64_t> placed;
    for (std::size_t i = overviewNodes; i < c.loadedNodes.size(); ++i) {
        LoadedNode l = c.loadedNodes[i];
        if (!keptKeys.count(l.fileFirst) || !placed.insert(l.fileFirst).second) continue;
        // Copying forwards within one array needs w to be no greater than l.first, so the region's
        // nodes must lie in ascending order; both loops here leave them that way. With the
        // overview ending at 100, a dropped node at 100 to 149 and a kept one at 150 to 179, the
        // kept points go to 100 to 129 and w becomes 130.
        if (l.first != w) {
            std::copy_n(c.points.begin() + l.first, l.count, c.points.begin() + std::ptrdiff_t(w));
            if (hasClasses) std::copy_n(c.classes.begin() + l.first, l.count, c.classes.begin() + std::ptrdiff_t(w));
            if (hasNormals) std::copy_n(c.normals.begin() + l.first, l.count, c.normals.begin() + std::ptrdiff_t(w));
        }
        l.first = std::uint32_t(w);
        keptNodes.push_back(l);
        w += l.count;
    }
    // Shrinking a vector keeps its capacity, so the room checked above is still there for the
    // appends.
    c.points.resize(w);
    if (hasClasses) c.classes.resize(w);
    if (hasNormals) c.normals.resize(w);
    c.loadedNodes.resize(overviewNodes);
    c.loadedNodes.insert(c.loadedNodes.end(), keptNodes.begin(), keptNodes.end());
    const std::uint64_t appendFrom = c.points.size();
    for (const LoadedNode& src : chunk->loadedNodes) {
        if (keptKeys.count(src.fileFirst)) continue;
        LoadedNode l = src;
        // Read before the insert, while the size is still the index the node's first point will
        // get.
        l.first = std::uint32_t(c.points.size());
        c.points.insert(c.points.end(), chunk->points.begin() + src.first, chunk->points.begin() + src.first + src.count);
        if (hasClasses) c.classes.insert(c.classes.end(), chunk->classes.begin() + src.first, chunk->classes.begin() + src.first + src.count);
        if (hasNormals) c.normals.insert(c.normals.end(), chunk->normals.begin() + src.first, chunk->normals.begin() + src.first + src.count);
        c.maxLoadedLevel = std::max<std::int32_t>(c.maxLoadedLevel, l.level);
        c.loadedNodes.push_back(l);
    }
    if (histogramsValid)
        for (std::uint64_t i = c.overviewPoints; i < c.classes.size(); ++i) ++now[c.classes[i]];
    // The bounds take in the new points and never shrink.
    for (std::uint64_t i = appendFrom; i < c.points.size(); ++i) {
        const OctPoint& p = c.points[i];
        // A point with NaN for x has no position and must not count towards the bounds.
        if (std::isnan(p.x)) continue;
        const float v[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) c.boundsMin[k] = std::min(c.boundsMin[k], v[k]), c.boundsMax[k] = std::max(c.boundsMax[k], v[k]);
    }
    c.region = move.region;
    // The region keeps the full budget as its room, not its present size, so the next move can
    // bring in a larger one.
    c.region.points = c.regionBudget;
    // Both counts are equal because the whole region fitted; the card compares them to tell a
    // complete region from a cut one.
    c.regionPoints = c.regionLoadedPoints = move.regionPoints;
    if (histogramsValid) {
        c.loadedClassCounts = now;
    } else {
        c.classCounts.clear();
        c.loadedClassCounts.clear();
    }
    requestedRegions[slot.id] = c.region;
    app.document.classCountsValid = false;
    // Indices behind the overview now mean other points, so earlier steps no longer apply. Unsaved
    // edits are not lost by this, as regionMoveRefusal turns such a cloud away.
    app.document.pointEdits.clearPointEditHistory();
    {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        auto& mask = app.shared.pointSelectionMask;
        // With nothing selected the overview's part of the mask is already zero, and only the
        // region's part needs clearing. Otherwise the whole mask is reset and the selection is
        // dropped.
        if (app.shared.selectedPointCount == 0 && mask.size() >= c.overviewPoints) {
            mask.resize(c.points.size());
            std::fill(mask.begin() + std::ptrdiff_t(c.overviewPoints), mask.end(), std::uint8_t(0));
        } else {
            mask.assign(c.points.size(), 0);
        }
        app.shared.selectedPointCount = 0;
        ++app.shared.selectionGeneration;
    }
    // The GPU copy keeps the overview; only the region part goes up, as one run.
    if (CloudVbo* vbo = app.document.picture.uploader().findCloudVbo(slot.octree)) {
        // If the buffer is too small or the copy fails, the GPU copy is released, so it does not
        // go on showing the old region's points. The run includes the kept nodes, since compaction
        // may have shifted them.
        bool sent = vbo->capacity >= c.points.size();
        if (sent) {
            vbo->drawable = std::uint32_t(c.points.size());
            if (kept + added > 0)
                sent = app.document.picture.uploader().stagedCopyRanges(slot.octree, {CopyRun{std::uint32_t(c.overviewPoints), std::uint32_t(kept + added)}}, false);
        }
        if (!sent) app.document.picture.uploader().releaseCloud(slot.octree);
    }
    app.document.streams.keepForRegionMove(c);
    const double end = regionClockNow();
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s: the full-detail region moved in %.2f s (%s %.2f s, landing %.2f s) -- %.1f M points, the overview "
                  "and the streamed detail kept.",
                  slot.name.c_str(), end - move.startTime, move.fromPrefetch ? "read ahead, waited" : "reading",
                  landingStart - move.startTime, end - landingStart, double(kept + added) / 1e6);
    std::string status = text;
    if (kept > 0) {
        std::snprintf(text, sizeof text, " %.1f M of them were loaded already and kept.", double(kept) / 1e6);
        status += text;
    }
    app.shared.setStatus(status);
}

// Reads the listed regions nearest to the loaded one in the background, so that a move to one of
// them can land without waiting for the disk. It is tied to the loaded region by a key, and
// calling it again with nothing changed costs little.
void FullDetailPart::startRegionPrefetch()
{
    // A region loaded with its neighbours holds them already: nothing is read ahead, and a running read stops.
    if (loadNeighbours) {
        // The thread has its own reference to the job, so resetting this one does not pull it
        // away; the thread sees stop before its next region.
        if (regionPrefetch) regionPrefetch->stop.store(true);
        regionPrefetch.reset();
        return;
    }
    CloudList& list = app.cloudList;
    const int s = list.selectedCloud;
    if (s < 0 || std::size_t(s) >= list.clouds.size() || !list.clouds[std::size_t(s)].octree) return;
    const CloudSlot& slot = list.clouds[std::size_t(s)];
    const LoadedOctree& c = *slot.octree;
    const auto listed = regionLists.find(slot.id);
    if (listed == regionLists.end() || listed->second.empty()) return;
    if (!c.region.active || c.regionBudget == 0 || !c.nodes || !c.source || moveBusy() || reloadingSlotId != 0 ||
        app.loader.running.load() || app.loader.done.load() || app.projectService->saveRunning() || app.vrSession->sessionRunning())
        return;
    // Keyed by the cloud's serial and its journal's stamp, never by addresses a later object may take over.
    const std::uint64_t stamp = c.journal ? c.journal->generation : 0;
    std::uint64_t k = nodeFingerprint(c) ^ (c.serial.value() * 1000003ull) ^ (stamp * 7919ull);
    for (int a = 0; a < 3; ++a)
        k = std::uint64_t(std::llround(c.region.max[a] * 100.0)) + std::uint64_t(std::llround(c.region.min[a] * 100.0)) * 31 + k * 961;
    if (regionPrefetch && regionPrefetch->key == k) return;
    if (regionPrefetch) regionPrefetch->stop.store(true);
    auto job = std::make_shared<RegionPrefetch>();
    job->cloudSerial = c.serial.value();
    job->overviewNodes = c.overviewNodeCount;
    job->journalStamp = stamp;
    job->fingerprint = nodeFingerprint(c);
    job->key = k;
    // Stored before any candidate is looked at, so a region without suitable neighbours is
    // remembered too and not searched again on the next call.
    regionPrefetch = job;
    struct Candidate {
        double distance;
        std::size_t order;
    };
    std::vector<Candidate> candidates;
    auto centre = [](const LoadRegion& r, int a) { return 0.5 * (double(r.min[a]) + double(r.max[a])); };
    for (std::size_t i = 0; i < listed->second.size(); ++i) {
        const LoadRegion& r = listed->second[i].region;
        if (sameRegion(r, c.region)) continue;
        // Only x and y count for the distance, not height. The square is enough for sorting, so no
        // root is taken.
        const double dx = centre(r, 0) - centre(c.region, 0), dy = centre(r, 1) - centre(c.region, 1);
        candidates.push_back({dx * dx + dy * dy, i});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    if (candidates.size() > 4) candidates.resize(4);
    std::vector<std::pair<LoadRegion, std::vector<const OctNode*>>> taken;
    std::uint64_t total = 0;
    for (const Candidate& cand : candidates) {
        LoadRegion r = listed->second[cand.order].region;
        r.active = true;
        std::uint64_t points = 0;
        std::vector<const OctNode*> nodes = regionNodes(c, r, &points);
        // A region above the budget could not be moved in place anyway. The others share a limit
        // of 20 M points, and one that is too big is skipped without ending the search: 9, 8, 6
        // and 3 M take the first two, pass over the 6 and still take the 3.
        if (points > c.regionBudget || total + points > 20000000) continue;
        total += points;
        taken.emplace_back(r, std::move(nodes));
    }
    if (taken.empty()) return;
    job->running = true;
    try {
        startThread([job, taken = std::move(taken), source = c.source, hierarchy = c.nodes, journal = c.journal,
                     grid = c.gridResolution] {
            for (const auto& [region, nodes] : taken) {
                // Checked between regions only, so a read that has begun is finished first.
                if (job->stop.load()) break;
                auto chunk = std::make_shared<LoadedOctree>();
                try {
                    if (!loadNodeChunk(source, nodes, grid, chunk.get(), nullptr, journal.get())) continue;
                } catch (const std::exception&) {
                    continue;
                }
                // The lock is held just for adding the entry and not while reading, so
                // startRegionMove does not have to wait for the disk when it looks through the
                // entries.
                std::lock_guard lock(job->mutex);
                job->entries.push_back({region, std::move(chunk)});
            }
            job->running = false;
        }).detach();
    } catch (const std::exception&) {
        job->running = false;  // reading ahead is only a speed-up: a move reads what it needs itself
    }
}

}  // namespace zelt
