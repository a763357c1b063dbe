// Class colours of the current cloud: painting and restoring them, the per-class counts, the class locks and
// what the VR session is shown of them (the legend and the colour table).
#include "render/desktop_view.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "cloud/loaded_octree.h"
#include "render/vr_point_dirty.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// Only clouds above this size print their paint timings.
constexpr std::uint64_t kTimedPaintPoints = 20000000;
// The legend stops at this many classes, lowest numbers first.
constexpr std::size_t kLegendClasses = 12;

// Classes and points are matched by index, so painting or counting is allowed only when both
// arrays have the same length.
bool oneClassAPoint(const LoadedOctree& cloud) { return cloud.classes.size() == cloud.points.size(); }

}  // namespace

// Repaints the whole cloud from the backup of its own colours and then passes the change to the
// desktop copy and to VR. Called when colouring is turned on and when the class colours change.
void SpectatorView::paintClassColours(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    if (!cloud || !oneClassAPoint(*cloud)) return;
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    // A backup of another cloud (a reload, a region) is never blended from: it is taken again.
    if (colourBackupSerial != cloud->serial.value()) colourBackup.clear();
    colourBackupSerial = cloud->serial.value();
    ClassPaintTimes times;
    {
        const auto points = lockPointsForEdit(shared);
        // The zelt:: qualifier is needed: the bare name would find this member function instead.
        // The edit lock ends with this block, before the refresh and the VR marking.
        zelt::paintClassColours(cloud->points, cloud->classes, classColours, classColourMix, colourBackup, &times);
    }
    const Clock::time_point painted = Clock::now();
    requestRefresh(cloud);
    const Clock::time_point refreshed = Clock::now();
    // An empty index list with true stands for the whole cloud; class edits pass their changed
    // indices with false.
    markPointsDirty(shared, cloud->points.size(), {}, true);
    const Clock::time_point marked = Clock::now();
    if (cloud->points.size() > kTimedPaintPoints)
        std::fprintf(stderr, "[class] colours on %.0f M points: backup alloc %.0f ms, backup+blend %.0f ms, refresh %.0f ms, vr %.0f ms\n",
                     double(cloud->points.size()) / 1e6, times.allocMs, times.blendMs, ms(painted, refreshed),
                     ms(refreshed, marked));
}

void SpectatorView::setClassColouring(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, bool on, bool refresh)
{
    // A repeated "on" must not get past here: the intensity flag is already 0 by then, and saving
    // it again would lose the value to restore.
    if (on == colourByClass) return;
    if (on) {
        // Without one class a point the mode stays off and the intensity colouring is left alone.
        if (!cloud || cloud->classes.empty() || !oneClassAPoint(*cloud)) return;
        colourByClass = true;
        // The VR session's intensity colouring would hide the class colours; it comes back when they go.
        savedIntensityColour = shared.intensityColor.exchange(0) != 0;
        paintClassColours(shared, cloud);
        return;
    }
    colourByClass = false;
    // The backup is put back only into the cloud it was taken from; for another cloud, or none, it
    // is dropped.
    if (cloud && colourBackupSerial == cloud->serial.value()) {
        {
            const auto points = lockPointsForEdit(shared);
            restoreOwnColours(cloud->points, colourBackup);
        }
        // Without refresh the caller gets no desktop refresh from here, but VR is marked all the
        // same.
        if (refresh) requestRefresh(cloud);
        markPointsDirty(shared, cloud->points.size(), {}, true);
    } else {
        colourBackup.clear();
    }
    // Reached with or without a cloud, so the VR setting comes back even after the cloud is gone.
    shared.intensityColor = savedIntensityColour ? 1 : 0;
}

// Fills classCounts from a ready table of 256 entries or, failing that, by counting the points.
// With neither a table nor matching classes the loaded counts stay 0.
void SpectatorView::countClassPoints(const LoadedOctree& cloud, std::span<const std::uint64_t> table)
{
    classCounts.fill(0);
    const bool matching = oneClassAPoint(cloud);
    if (table.size() == 256) {
        // Capped rather than wrapped: 5,000,000,000 becomes 4,294,967,295.
        for (std::size_t c = 0; c < 256; ++c) classCounts[c] = std::uint32_t(std::min<std::uint64_t>(table[c], 0xffffffffull));
        // The deleted points come off a given table as they do off a count.
        if (matching)
            for (const std::uint32_t i : pointEdits.current.deleteIndices)
                if (i < cloud.classes.size() && classCounts[cloud.classes[i]] > 0) --classCounts[cloud.classes[i]];
    } else if (matching) {
        classCounts = zelt::countClassPoints(cloud.classes, pointEdits.current.deleteIndices);
    }
    // A partly loaded cloud has fewer points than its file, so its counts cover just the loaded
    // part until corrected below.
    classCountsWhole = cloud.points.size() >= cloud.filePoints;
    if (!classCountsWhole && cloud.classCounts.size() == 256 && cloud.loadedClassCounts.size() == 256) {
        // The stored whole-cloud counts, moved by what changed in the loaded part since the load.
        for (std::size_t c = 0; c < 256; ++c) {
            // With 1000 stored for the file, 300 at load and 280 now, the result is 980. Signed
            // 64-bit arithmetic lets the sum dip below 0 before the clamp.
            const std::int64_t v = std::int64_t(cloud.classCounts[c]) + std::int64_t(classCounts[c]) -
                                   std::int64_t(cloud.loadedClassCounts[c]);
            classCounts[c] = std::uint32_t(std::clamp<std::int64_t>(v, 0, 0xffffffffll));
        }
        classCountsWhole = true;
    }
    classCountsSerial = cloud.serial.value();
    classCountsValid = true;
}

void SpectatorView::setClassLocks(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, int cls, bool lock)
{
    // A negative cls addresses all 256 classes.
    for (int c = 0; c < 256; ++c)
        if (cls < 0 || c == cls) shared.classLocks[std::size_t(c)] = lock ? 1 : 0;
    // Counted afresh, so locking a class that was already locked does not count it twice.
    int locked = 0;
    for (int c = 0; c < 256; ++c) locked += shared.classLocks[std::size_t(c)].load() ? 1 : 0;
    shared.lockedClassCount = locked;
    ++classEditGeneration;
    if (!lock || !cloud) return;
    // Points of a class locked now leave the selection.
    std::int32_t before = 0;
    {
        // The mutex is released before selectableInRegion runs and taken again for the comparison.
        std::lock_guard guard(shared.pointSelectionMutex);
        before = shared.selectedPointCount;
    }
    selectableInRegion(shared, *cloud);
    std::lock_guard guard(shared.pointSelectionMutex);
    // The generation moves only if the count did, so locking a class with nothing selected does
    // not announce a new selection.
    if (shared.selectedPointCount != before) ++shared.selectionGeneration;
}

void SpectatorView::syncClassColours(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    // Starting from the defaults returns a class to its default colour once its flag bit is
    // cleared.
    ClassColourTable table = defaultClassColours();
    {
        std::lock_guard lock(shared.classMutex);
        // An unchanged revision ends the call before any table is copied or compared.
        if (shared.classRevision == seenClassRevision) return;
        seenClassRevision = shared.classRevision;
        for (std::size_t c = 0; c < 256; ++c)
            if (shared.classFlags[c] & 1)
                for (std::size_t k = 0; k < 3; ++k) table[3 * c + k] = shared.classColours[c][k];
    }
    // The revision can move without a colour changing; comparing the tables spares a repaint of
    // the whole cloud. The repaint itself runs after classMutex is released.
    const bool changed = table != classColours;
    classColours = table;
    if (changed && cloud && colourByClass) paintClassColours(shared, cloud);
}

void SpectatorView::publishClassLegend(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    const bool on = colourByClass && cloud && !cloud->classes.empty() && oneClassAPoint(*cloud);
    shared.classColouringOn = on ? 1 : 0;
    // When off, only the flag is published; the legend keeps its last contents.
    if (!on) return;
    // Counted only when an edit cleared the flag or the cloud's serial differs, and before
    // classMutex is taken, so a long count does not hold it.
    if (!classCountsValid || classCountsSerial != cloud->serial.value()) countClassPoints(*cloud);
    std::lock_guard lock(shared.classMutex);
    shared.classLegend.clear();
    // Listed classes appear even with no points, but they share the same limit of entries.
    for (int c = 0; c < 256 && shared.classLegend.size() < kLegendClasses; ++c)
        if (classCounts[std::size_t(c)] > 0 || listedClasses[std::size_t(c)]) shared.classLegend.push_back(std::uint8_t(c));
    shared.classLegendColours = classColours;
}

}  // namespace zelt
