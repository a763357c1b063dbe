/*
 * Runs three water tasks in the background: tracing the shore round a sample of selected points,
 * meshing a surface inside the limit lines, and selecting the cloud points near the water. A start
 * method checks the input and copies it into a job record, a detached thread fills in the results
 * and sets the record's done flag last, and a finish method takes the record once that flag is set
 * and applies the results. The members water, surface and select hold the running records and
 * double as busy marks, so a second start of the same task is refused until the first is finished.
 * The tasks meet in the lines on the WATER layer: the shore search draws them, and the other two
 * read them when no selection takes their place. Finishes whose results depend on the cloud first
 * compare it with what the record noted at the start.
 */
#include "app/analysis/water_tools.h"
#include "app/analysis/water_job_records.h"
#include "core/plural.h"

#include "app/app.h"
#include "app/analysis/part.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "analysis/analysis_settings.h"
#include "analysis/output_layers.h"
#include "analysis/water_colours.h"
#include "analysis/water_detect.h"
#include "analysis/water_select.h"
#include "analysis/water_surface.h"
#include "app/analysis/cloud_reading.h"
#include "app/analysis/whole_cloud.h"
#include "core/thread_start.h"
#include "platform/memory_info.h"
#include "render/screen_selection.h"
#include "scene/undo_stack.h"
#include "app/common/undo_label.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace zelt {

namespace {

using Clock = std::chrono::steady_clock;

// Text beyond 1399 characters is cut, as snprintf keeps the last byte of the buffer for the
// terminator. The arguments go straight to a C format, so strings are passed as c_str() and each
// type has to match its specifier.
std::string format(const char* f, auto... args)
{
    char text[1400];
    std::snprintf(text, sizeof text, f, args...);
    return text;
}

// The settings a water run starts with: a value that is not finite (from a project, or set unchecked) takes
// its default, and every number is held to its panel range.
AnalysisSettings runSettings(const AnalysisSettings& given)
{
    // The schema entries point at the fields of the struct they were built from, so a write
    // through an entry changes s itself. The same index in both schemas means the same setting,
    // which is how a default is found for a bad value.
    AnalysisSettings s = given, defaults;
    auto entries = analysisSettingsSchema(s);
    auto fallback = analysisSettingsSchema(defaults);
    for (std::size_t i = 0; i < entries.size() && i < fallback.size(); ++i)
        if (entries[i].type == int(SettingType::Float)) {
            // The cast to float holds only because the entry's type was tested just before;
            // entries of other types are left to the clamp below.
            float& f = *static_cast<float*>(entries[i].value);
            if (!std::isfinite(f)) f = *static_cast<const float*>(fallback[i].value);
        }
    // Clamping comes after the replacement because NaN compares false with every bound and could
    // pass through a range check unchanged.
    return clampedToPanelRanges(s);
}

// Translates the panel settings into the search's own parameters. It checks nothing, so the
// settings should come from runSettings. The search box is not set here: detectWater adds it when
// the run is held to a full-detail region.
water::Params paramsOf(const AnalysisSettings& s)
{
    water::Params p;
    p.keepGrids = true;
    p.heightTol = s.waterHeightTol;
    p.cell = s.waterCell;
    p.useColour = s.waterUseColour;
    p.useIntensity = s.waterUseIntensity;
    p.colourTol = s.waterColourTol;
    p.minIsland = s.waterMinIsland;
    p.maxChange = s.waterMaxChange;
    p.levelStep = s.waterLevelStep;
    p.emptyReach = s.waterEmptyReach;
    p.bridge = s.waterBridge;
    p.under = s.waterUnder;
    p.trees = s.waterTrees;
    p.chordDepth = s.waterChordDepth;
    p.interp = s.waterInterp;
    p.interpLen = s.waterInterpLen;
    p.useClasses = s.waterUseClasses;
    p.vegStraight = s.waterVegStraight;
    // One flag for each value a one-byte point class can take, 0 to 255.
    for (int c = 0; c < 256; ++c) p.vegClasses.set(std::size_t(c), s.waterVegCls[std::size_t(c)]);
    return p;
}

}  // namespace

WaterTools::WaterTools(App& app) : app_(app) {}

// Appends each two-point line on the WATER layer to four lists that run in step: segments, ids,
// styles and ends. The segment's oldIndex is its place in them, so the third line collected has
// oldIndex 2 and its id is ids[2]. commitWaterShore relies on this to get from a merged segment
// back to the drawing.
void WaterTools::collectWaterLines(const draw::Drawing& drawing, OldWaterLines& out)
{
    for (const draw::Entity& e : drawing.entities) {
        // The layer name is compared over the size of the field at most, so a name that fills the
        // field without a terminator is not read past its end.
        if (e.k != draw::KindLine || e.pts.size() != 2 || e.ob != 0 ||
            std::strncmp(e.li, kWaterOutput.name.c_str(), sizeof e.li) != 0)
            continue;
        const draw::DrawPoint* a = drawing.findPoint(e.pts[0]);
        const draw::DrawPoint* b = drawing.findPoint(e.pts[1]);
        // A line with a missing end point is skipped before anything is pushed, which keeps the
        // four lists equally long.
        if (!a || !b) continue;
        WaterSegment s;
        s.a = {a->p.x, a->p.y, a->p.z};
        s.b = {b->p.x, b->p.y, b->p.z};
        // The confidence -2 marks a segment that came from the drawing and not from a search; the
        // commit picks the colour by it. With drawn set, the segment stands for a line that exists
        // already and is not to be added again.
        s.confidence = -2;
        s.oldIndex = std::int64_t(out.ids.size());
        s.drawn = true;
        out.segments.push_back(s);
        out.ids.push_back(e.id);
        out.styles.push_back({e.rgba[0], e.rgba[1], e.rgba[2], e.rgba[3],
                              std::uint8_t((e.f & draw::kEntityColourByLayer) ? 1 : 0)});
        // The exact end points are kept so that the commit can tell whether the id still names
        // this same line.
        out.ends.push_back({s.a, s.b});
    }
}

// Brings the drawing in line with the merged segments. Old lines that no segment claims as still
// drawn are removed, and segments not yet drawn are added, all in one edit and one undo step. It
// returns the number of lines added and gives the number removed through removedOut, which may be
// null.
std::size_t WaterTools::commitWaterShore(const std::vector<WaterSegment>& segments, const OldWaterLines& old,
                                         std::size_t* removedOut)
{
    std::vector<char> wanted(old.ids.size(), 0);
    for (const WaterSegment& s : segments)
        if (s.drawn && s.oldIndex >= 0 && std::size_t(s.oldIndex) < wanted.size()) wanted[std::size_t(s.oldIndex)] = 1;
    // Taken before the edit, as the undo step is recorded from the difference between this
    // snapshot and the drawing afterwards.
    const std::shared_ptr<const draw::Drawing> before = app_.shared.snapshotDrawing();
    std::size_t added = 0, removed = 0;
    const char* layer = kWaterOutput.name.c_str();
    app_.shared.editDrawing([&](draw::Drawing& d) {
        // An old id goes only while it is still the WATER line collected: an undo in between may have given the
        // id to another entity.
        std::vector<std::uint32_t> gone;
        for (std::size_t i = 0; i < old.ids.size(); ++i) {
            if (wanted[i]) continue;
            const draw::Entity* e = d.findEntity(old.ids[i]);
            if (!e || e->k != draw::KindLine || e->pts.size() != 2 || e->ob != 0 ||
                std::strncmp(e->li, layer, sizeof e->li) != 0)
                continue;
            const draw::DrawPoint* a = d.findPoint(e->pts[0]);
            const draw::DrawPoint* b = d.findPoint(e->pts[1]);
            const auto& ends = old.ends[i];
            auto same = [](const draw::DrawPoint* p, const std::array<double, 3>& q) {
                return p && p->p.x == q[0] && p->p.y == q[1] && p->p.z == q[2];
            };
            // The coordinates were copied without any arithmetic, so exact comparison is right
            // here. A line moved since it was collected fails the test and stays in the drawing.
            if (!same(a, ends[0]) || !same(b, ends[1])) continue;
            gone.push_back(old.ids[i]);
        }
        if (!gone.empty()) d.removeEntities(gone);
        removed = gone.size();
        // The weld grid is built after the removal, so it starts from the drawing without the
        // lines just taken out; built earlier, it could still hold their points.
        draw::PointWeldGrid weld(d, layer, 0.001);
        for (const WaterSegment& s : segments) {
            if (s.drawn) continue;
            draw::Rgba colour = kWaterOutput.colour;
            bool byLayer = false;
            // Three cases: a searched segment is coloured by its confidence; a piece of an old
            // line (-2 with a valid oldIndex) takes that line's colour and by-layer state; any
            // other -2 segment keeps the plain WATER colour.
            if (s.confidence != -2) {
                colour = water::confidenceColour(s.confidence);
            } else if (s.oldIndex >= 0 && std::size_t(s.oldIndex) < old.styles.size()) {
                const WaterLineStyle& st = old.styles[std::size_t(s.oldIndex)];
                colour = {st.r, st.g, st.b, st.a};
                byLayer = st.byLayer != 0;
            }
            const std::uint32_t id =
                weld.addLine(d, glm::dvec3(s.a[0], s.a[1], s.a[2]), glm::dvec3(s.b[0], s.b[1], s.b[2]), colour.data());
            // An id of 0 means that no line was made, so it is not counted.
            if (!id) continue;
            // The by-layer flag is cleared so that the line shows the colour chosen above; only a
            // piece whose old line followed its layer keeps it.
            if (!byLayer)
                if (draw::Entity* e = d.findEntity(id)) e->f = std::uint8_t(e->f & ~draw::kEntityColourByLayer);
            ++added;
        }
        // Tells editDrawing whether the drawing changed; the callers that only collect lines
        // return false for the same reason.
        return added > 0 || removed > 0;
    });
    // Read before the undo step is recorded, so that the labelling can tell a new step from the
    // one that was on top already. After an edit that changed nothing, the earlier step must not
    // get this label.
    const std::uint64_t serial = app_.document.history.topSerial();
    recordDrawingUndo(app_.shared, app_.document.history, before);
    labelNewUndoStep(app_.document.history, serial, "Detect water");
    if (removedOut) *removedOut = removed;
    return added;
}

// Gathers the sample from the current point selection and chooses between three searches: the
// whole cloud from disk, the full-detail region alone, or all loaded points. Each refusal leaves
// the member water empty, so the user can try again at once.
void WaterTools::detectWater()
{
    auto refuse = [&](const std::string& text) { app_.shared.setStatus("Detect water: " + text); };
    if (water) return refuse("a search is running");
    const CloudList& list = app_.cloudList;
    const std::shared_ptr<LoadedOctree>& cloud = app_.cloudList.current;
    if (!cloud || cloud->points.empty() || list.selectedCloud < 0 || std::size_t(list.selectedCloud) >= list.clouds.size())
        return refuse("no point cloud is loaded");
    auto job = std::make_shared<WaterJob>();
    {
        // The mask is read under its lock and the chosen points are copied, so the thread needs
        // neither the lock nor the selection, which may change while it runs. The shorter of the
        // two lengths bounds the loop, and points whose x is NaN are passed over.
        std::lock_guard lock(app_.shared.pointSelectionMutex);
        const std::vector<std::uint8_t>& mask = app_.shared.pointSelectionMask;
        const std::size_t n = std::min(mask.size(), cloud->points.size());
        for (std::size_t i = 0; i < n; ++i)
            if (mask[i] && !std::isnan(cloud->points[i].x)) job->sample.push_back(cloud->points[i]);
    }
    if (job->sample.size() < 10) return refuse("select at least 10 points of the water first (they are the sample)");
    const AnalysisSettings s = runSettings(app_.analysis.settings);
    job->params = paramsOf(s);
    // The search works in coordinates relative to the cloud's minimum corner; finishWater adds
    // this origin back to its bounds and levels.
    job->origin = {cloud->cloudMin[0], cloud->cloudMin[1], cloud->cloudMin[2]};
    job->cloud = cloud;
    // The generation and the pose are noted now so that the finish can tell whether the cloud was
    // changed or moved during the run.
    job->pointsGeneration = app_.shared.pointsGeneration.load();
    job->pose = list.clouds[std::size_t(list.selectedCloud)].pose;
    job->cloudName = list.clouds[std::size_t(list.selectedCloud)].name;
    // Reading from disk pays only when memory holds less than the file, or when a region is
    // loaded. With 20 M of 500 M points loaded the cloud is partial; with all of them loaded and
    // no region, the search below covers everything without the disk.
    const bool partial = cloud->points.size() < cloud->filePoints || cloud->region.active;
    if (s.waterWhole && partial && cloud->nodes && cloud->source) return startWhole(job, s);
    // Reached with the whole-cloud setting on only if the disk run does not apply; the region
    // limit is then passed over and all loaded points are searched.
    if (cloud->region.active && !s.waterWhole) {
        const LoadRegion& r = cloud->region;
        // The sample is counted again within the region, edges included, because selected points
        // outside it are not among those searched.
        std::size_t inside = 0;
        for (const OctPoint& p : job->sample)
            inside += p.x >= r.min[0] && p.x <= r.max[0] && p.y >= r.min[1] && p.y <= r.max[1] ? 1 : 0;
        if (inside < 10)
            return refuse("select at least 10 points of the water INSIDE the full-detail region (only its points are "
                          "searched)");
        job->inRegion = true;
        job->regionMin = {r.min[0], r.min[1]};
        job->regionMax = {r.max[0], r.max[1]};
        // The overview points come first in the array and the region's points follow. With 30 M
        // points of which 10 M are overview, the search starts at index 10 M and covers 20 M. The
        // minimum keeps the start within the array, so the count computed in waterJob cannot wrap
        // below zero.
        job->regionStart = std::min<std::size_t>(cloud->points.size(), cloud->overviewPoints);
        job->params.hasBox = true;
        job->params.boxMinX = r.min[0], job->params.boxMinY = r.min[1];
        job->params.boxMaxX = r.max[0], job->params.boxMaxY = r.max[1];
    }
    try {
        // The lambda holds its own shared pointer, so the record outlives this call although the
        // thread is detached. The member is set only after the thread has started; a failed start
        // therefore does not leave the tool marked busy.
        startThread([job] { waterJob(job); }).detach();
    } catch (const std::exception& e) {
        return refuse(std::string("the search could not start: ") + e.what());
    }
    water = job;
    app_.shared.setStatus(format("Detect water: looking through %.1f M points%s round a sample of %zu...",
                                 double(cloud->points.size() - job->regionStart) / 1e6,
                                 job->inRegion ? " of the full-detail region" : "", job->sample.size()));
}

// A positive setting is taken as millions of points without limits: 0.5 gives 500,000. Otherwise
// the size is one point for every 200 bytes of free memory, held between 20 M and 120 M:
// 16,000,000,000 bytes free give 80 M, and anything below 4,000,000,000 gives 20 M.
std::uint64_t WaterTools::pointsPerPiece(float settingMillions, std::uint64_t freeBytes)
{
    if (settingMillions > 0) return std::uint64_t(double(settingMillions) * 1e6);
    return std::clamp<std::uint64_t>(freeBytes / 5 / 40, 20000000, 120000000);
}

// Completes the record detectWater began, for a run that reads the cloud piece by piece. The drawn
// lines are collected here, before the thread starts, because the worker merges the shore into
// them after each piece and does not touch the drawing itself.
void WaterTools::startWhole(const std::shared_ptr<WaterJob>& job, const AnalysisSettings& s)
{
    // Drops one closing full stop from the reason, so the status reads like the other refusals.
    auto refuse = [&](std::string text) {
        if (!text.empty() && text.back() == '.') text.pop_back();
        app_.shared.setStatus("Detect water: " + text);
    };
    std::string why;
    if (!waterIoFor(app_, job->io, &why)) return refuse(why);
    app_.shared.editDrawing([&](draw::Drawing& d) {
        collectWaterLines(d, job->old);
        return false;
    });
    // The worker changes this copy, while job->old stays as collected; commitWaterShore compares
    // the two to find which lines have gone.
    job->segments = job->old.segments;
    job->pointsPerPiece = pointsPerPiece(s.waterPieceM, platform::physicalMemory().availableBytes);
    job->whole = true;
    // Made before the thread starts, since the worker takes the bare pointer from the record,
    // which keeps the object alive.
    job->progress = std::make_shared<water::WholeProgress>();
    job->progress->lengths = app_.shared.lengthText();
    try {
        startThread([job] { waterJob(job); }).detach();
    } catch (const std::exception& e) {
        return refuse(std::string("the search could not start: ") + e.what());
    }
    water = job;
    app_.shared.setStatus(format("Detect water: following the water through the whole cloud, read from disk (%.0f M "
                                 "points a piece)...",
                                 double(job->pointsPerPiece) / 1e6));
}

// The thread's body for both kinds of run; it writes only to the record. Exceptions are turned
// into an error text here because one that left a thread function would end the program. bad_alloc
// has to be caught first, as it is itself a std::exception.
void WaterTools::waterJob(const std::shared_ptr<WaterJob>& job)
{
    const auto start = Clock::now();
    try {
        if (job->whole) {
            job->ok = water::detectWaterWhole(job->sample, job->params, job->pointsPerPiece, kWaterMaxPieces, job->io,
                                              job->segments, job->progress.get(), job->stats, &job->error);
            job->seconds = std::chrono::duration<double>(Clock::now() - start).count();
            // Set after all other fields: the atomic exchange makes them visible to the finish
            // that reads done as true. This branch returns by itself, while a throw from it goes
            // through the handlers and reaches the same steps at the end.
            job->done.exchange(true);
            return;
        }
        const LoadedOctree& c = *job->cloud;
        const std::size_t from = job->regionStart, n = c.points.size() - from;
        // Classes are used only if there is one for each point. They are shifted by the same start
        // as the points, so that index i means the same point in both.
        const std::uint8_t* classes = c.classes.size() == c.points.size() ? c.classes.data() + from : nullptr;
        job->ok = water::detect(job->sample, c.points.data() + from, n, job->params, &job->result, &job->error, classes);
    } catch (const std::bad_alloc&) {
        job->ok = false;
        job->error = "there is not enough memory for the search -- try a larger cell size";
    } catch (const std::exception& e) {
        job->ok = false;
        job->error = std::string("the search failed: ") + e.what();
    }
    job->seconds = std::chrono::duration<double>(Clock::now() - start).count();
    job->done.exchange(true);
}

// Takes over a finished run and does nothing while one is still going. A disk run is passed on to
// finishWhole; a run over loaded points is merged with the WATER lines as they are now and
// committed here.
void WaterTools::finishWater()
{
    if (!water || !water->done.load()) return;
    // The record moves into a local before any check, so every return below leaves the tool free
    // for a new run. If the output layer cannot be taken, the result is dropped with it.
    const std::shared_ptr<WaterJob> job = std::move(water);
    water.reset();
    if (!app_.cloudList.takeOutputLayers({kWaterOutput}, kWaterLockedText)) return;
    const CloudList& list = app_.cloudList;
    // Comparing pointers is enough to know the cloud: the record still owns it, so no newer cloud
    // can have been given the same address.
    const bool samePlace = app_.cloudList.current == job->cloud && list.selectedCloud >= 0 &&
                           std::size_t(list.selectedCloud) < list.clouds.size() &&
                           list.clouds[std::size_t(list.selectedCloud)].pose == job->pose;
    // A run from disk read the files as they were at its start; only a move of the cloud puts its shore in the
    // wrong place.
    if (job->whole) {
        // A cancelled or failed run skips this test, so that finishWhole can give its own message
        // instead.
        if (job->ok && !job->stats.cancelled && !samePlace) {
            app_.shared.setStatus("Detect water: the cloud changed while it ran -- nothing was drawn; run it again.");
            return;
        }
        return finishWhole(*job);
    }
    if (!job->ok) {
        app_.shared.setStatus("Detect water: " + job->error);
        return;
    }
    // A run over loaded points must also match their generation, because its shore was found from
    // the points in memory.
    const bool sameCloud = samePlace && app_.shared.pointsGeneration.load() == job->pointsGeneration;
    if (!sameCloud) {
        app_.shared.setStatus("Detect water: the cloud changed while it ran -- nothing was drawn; run it again.");
        return;
    }
    const water::Result& r = job->result;
    // The rectangle the search covered, within which the merge weighs new shore against old.
    // Without a region it is the result grid: an origin of 10, 200 columns and a cell of 0.5 end
    // at 110. The cloud's origin is then added, as the drawn lines are in full coordinates.
    std::array<double, 2> lo, hi;
    if (job->inRegion) {
        lo = job->regionMin, hi = job->regionMax;
    } else {
        lo = {r.gridOriginX, r.gridOriginY};
        hi = {r.gridOriginX + r.gridCols * r.cell, r.gridOriginY + r.gridRows * r.cell};
    }
    for (int k = 0; k < 2; ++k) lo[std::size_t(k)] += job->origin[std::size_t(k)], hi[std::size_t(k)] += job->origin[std::size_t(k)];
    OldWaterLines old;
    // The old lines are collected now and not at the start, so lines drawn or removed while the
    // search ran are taken as they stand.
    app_.shared.editDrawing([&](draw::Drawing& d) {
        collectWaterLines(d, old);
        return false;
    });
    ShoreMerge merge;
    water::mergeShoreLines(water::segmentEnds(old.segments), r, job->origin, lo, hi, merge);
    // The merge is applied to a copy; old has to keep the collected state for the commit to
    // compare with.
    std::vector<WaterSegment> segments = old.segments;
    water::applyShoreMerge(segments, merge);
    const std::size_t added = commitWaterShore(segments, old);
    lastCell = r.cell;
    lastHeightTol = r.heightTol;
    const double z = job->origin[2];
    const std::string merged =
        merge.replaced || merge.joined
            ? format("; merged with the shore drawn before (%zu old pieces replaced, %zu ends joined)",
                     std::size_t(merge.replaced), std::size_t(merge.joined))
            : "";
    // The range along the water is shown only from a difference of 0.05 up: levels of 1.00 to 1.04
    // give the single level alone.
    const std::string along =
        r.levelMax - r.levelMin >= 0.05 ? app_.shared.lengthText().format(" (%.2f to %.2f m along it)",
                                                                          z + r.levelMin, z + r.levelMax) : "";
    std::string trees;
    // The area is the cell count times the cell's own area: 400 cells of 0.5 m make 100 m2.
    if (r.underTreesCells > 0 || r.lowConfRuns > 0)
        trees = app_.shared.lengthText().format(
            "; %.0f m2 taken in under trees, %zu low-confidence stretches interpolated",
                       double(r.underTreesCells) * r.cell * r.cell, std::size_t(r.lowConfRuns));
    if (r.vegRuns > 0) trees += format("; %zu stretches drawn straight under vegetation", std::size_t(r.vegRuns));
    app_.shared.setStatus(app_.shared.lengthText().format(
        "Detect water: %s, %zu lines on WATER (Ctrl+Z undoes)%s -- level %.2f m%s, %.0f m2 of water%s%s; height "
        "tolerance %.2f m, cell %.2f m; %zu sample points, %.1f M water points (%.1f s)",
        r.summary.c_str(), added, merged.c_str(), z + r.level, along.c_str(), r.area,
        job->inRegion ? " inside the full-detail region" : "", trees.c_str(), r.heightTol, r.cell,
        std::size_t(r.samplePoints), double(r.waterPoints) / 1e6, job->seconds) +
        readFromText(job->cloudName));
}

// Reports and commits a disk run. Cancelling is tested before ok, so that a cancelled run is told
// as such and not as an error. No merge is needed here, since the worker has merged the shore into
// job.segments already.
void WaterTools::finishWhole(const WaterJob& job)
{
    const water::WholeRunStats& st = job.stats;
    if (st.cancelled) {
        app_.shared.setStatus("Detect water: cancelled -- nothing was drawn");
        return;
    }
    if (!job.ok) {
        app_.shared.setStatus("Detect water: " + job.error);
        return;
    }
    std::size_t removed = 0;
    // job.old dates from the start of the run, perhaps long ago; the commit's check of each id and
    // its end points keeps later edits from being removed by mistake.
    const std::size_t added = commitWaterShore(job.segments, job.old, &removed);
    lastCell = st.cell;
    lastHeightTol = st.tolerance;
    std::string trees;
    if (st.underTreesCells > 0 || st.interpolated > 0)
        trees = app_.shared.lengthText().format(
            "; %.0f m2 taken in under trees, %zu low-confidence stretches interpolated",
                       double(st.underTreesCells) * st.cell * st.cell, std::size_t(st.interpolated));
    if (st.straightUnderVeg > 0)
        trees += format("; %zu stretches drawn straight under vegetation", std::size_t(st.straightUnderVeg));
    const double z = job.origin[2];
    // The 400 in the stopped message is written out and has to change together with
    // kWaterMaxPieces.
    app_.shared.setStatus(app_.shared.lengthText().format(
        "Detect water (whole cloud): %zu segments on WATER, %zu drawn before replaced (Ctrl+Z undoes) -- %zu pieces of "
        "%.0f m read from disk (%.1f M points), level %.2f to %.2f m%s%s (%.1f s)",
        added, removed, std::size_t(st.piecesRead), st.side, double(job.progress->pointsRead.load()) / 1e6,
        z + st.levelLow, z + st.levelHigh, trees.c_str(), st.stopped ? "; STOPPED at 400 pieces -- the water goes on" : "",
        job.seconds) +
        readFromText(job.cloudName));
}

// ---------------------------------------------------------------------------------------------------------------
// The water surface

void WaterTools::makeWaterSurface()
{
    if (surface) {
        app_.shared.setStatus("Water surface: one is being made");
        return;
    }
    auto job = std::make_shared<WaterSurfJob>();
    {
        // The edit lock is taken before the state lock, here and in selectWaterPoints; two threads
        // taking them in opposite orders could block each other for good. The lines are copied, so
        // the thread runs without either lock.
        std::lock_guard edit(app_.shared.editMutex);
        std::lock_guard state(app_.shared.stateMutex);
        const std::vector<LineRecord>& lines = app_.shared.lines;
        auto take = [&](const LineRecord& l) {
            job->lines.push_back({{{l.a.x, l.a.y, l.a.z}, {l.b.x, l.b.y, l.b.z}}});
        };
        for (std::int32_t i : app_.shared.selectedLines)
            if (i >= 0 && std::size_t(i) < lines.size()) take(lines[std::size_t(i)]);
        // Selected lines may be on any layer and replace the WATER lines entirely. With one line
        // selected and fifty on WATER, the list holds one line and the start is refused below.
        job->selected = !job->lines.empty();
        if (!job->selected)  // a selection is never topped up from WATER
            for (const LineRecord& l : lines)
                if (std::strncmp(l.layer, kWaterOutput.name.c_str(), sizeof l.layer) == 0) take(l);
    }
    if (job->lines.size() < 2) {
        app_.shared.setStatus(
            "Water surface: no limits -- detect the water first (its lines on WATER), or select the lines to use");
        return;
    }
    const float spacing = runSettings(app_.analysis.settings).waterSurfSpacing;
    // A floor on the grid spacing, whatever the settings' range allows, because the number of mesh
    // points grows with the inverse square of the spacing: half the spacing gives about four times
    // the points.
    job->spacing = std::max(0.05, double(spacing));
    job->lengths = app_.shared.lengthText();
    job->sourceCloud = app_.cloudList.selectedCloudId();
    try {
        startThread([job] { waterSurfaceJob(job); }).detach();
    } catch (const std::exception& e) {
        app_.shared.setStatus(std::string("Water surface: the job could not start: ") + e.what());
        return;
    }
    surface = job;
    app_.shared.setStatus(app_.shared.lengthText().format("Water surface: meshing inside %zu %s lines at %.2f m...",
                                                          job->lines.size(),
                                 job->selected ? "selected" : "WATER", job->spacing));
}

// Works only on the lines copied into the record. As in waterJob, failures become an error text
// and done is set last.
void WaterTools::waterSurfaceJob(const std::shared_ptr<WaterSurfJob>& job)
{
    const auto start = Clock::now();
    try {
        job->ok = water::meshWaterSurface(job->lines, job->spacing, 3000000, job->mesh, &job->error, job->lengths);
    } catch (const std::bad_alloc&) {
        job->ok = false;
        job->error = "there is not enough memory for the surface -- choose a wider grid spacing";
    } catch (const std::exception& e) {
        job->ok = false;
        job->error = std::string("the surface failed: ") + e.what();
    }
    job->seconds = std::chrono::duration<double>(Clock::now() - start).count();
    job->done.exchange(true);
}

// Turns the mesh into a surface on the WATER layer with an undo step. Unlike the other finishes it
// does not compare the cloud, since the mesh was made from copied lines and not from points.
void WaterTools::finishWaterSurface()
{
    if (!surface || !surface->done.load()) return;
    const std::shared_ptr<WaterSurfJob> job = std::move(surface);
    surface.reset();
    if (!job->ok) {
        app_.shared.setStatus("Water surface: " + job->error);
        return;
    }
    // The layer is added if missing and then unhidden, so that the new surface does not land on a
    // hidden layer.
    const int layer = app_.cloudList.findOrAddLayer(kWaterOutput.name, kWaterOutput.colour);
    app_.cloudList.unhideLayer(kWaterOutput.name);
    const water::WaterMesh& m = job->mesh;
    Surface3d s;
    glm::dvec3 sum(0.0);
    // The mesh arrays are flat, three numbers to a point or triangle and two to a boundary edge.
    // Nine numbers give three vertices, at k = 0, 3 and 6; the bound k + 2 < size passes over an
    // incomplete group at the end.
    for (std::size_t k = 0; k + 2 < m.points.size(); k += 3) {
        s.vertices.emplace_back(m.points[k], m.points[k + 1], m.points[k + 2]);
        sum += s.vertices.back();
    }
    s.baseVertices = s.vertices;
    for (std::size_t k = 0; k + 2 < m.triangles.size(); k += 3)
        s.triangles.push_back({m.triangles[k], m.triangles[k + 1], m.triangles[k + 2]});
    for (std::size_t k = 0; k + 1 < m.boundary.size(); k += 2) s.boundaryEdges.push_back({m.boundary[k], m.boundary[k + 1]});
    s.gridSpacing = job->spacing;
    s.rgba = kWaterOutput.colour;
    s.layer = layer;
    s.name = "Water surface";
    s.sourceCloud = job->sourceCloud;
    // The plane goes through the mean of the vertices and lies level; an empty mesh takes the zero
    // point, which avoids a division by zero.
    s.planePoint = s.vertices.empty() ? glm::dvec3(0.0) : sum / double(s.vertices.size());
    s.planeNormal = glm::dvec3(0, 0, 1);
    // The before copy, the append and the after copy under one hold, so that an edit from the headset between
    // them cannot slip out of the undo step.
    UndoStep step;
    step.kind = UndoSurfaces;
    {
        std::lock_guard lock(app_.shared.surfacesMutex);
        // Previews are left out of both copies, so undo and redo do not bring back a passing
        // preview as a real surface.
        step.surfacesBefore = withoutPreview(app_.shared.surfaces);
        app_.shared.surfaces.push_back(std::move(s));
        step.surfacesAfter = withoutPreview(app_.shared.surfaces);
    }
    app_.shared.surfacesRevision.fetch_add(1);
    app_.document.history.pushUndo(std::move(step));
    const std::string gaps = m.gapsClosed ? format("; %zu gap%s between loose ends closed straight across", m.gapsClosed,
                                                   plural(m.gapsClosed))
                                          : "";
    app_.shared.setStatus(app_.shared.lengthText().format(
        "Water surface: %d points, %zu triangles, %.0f m2 at %.2f m spacing, level %.2f to %.2f m, from %zu %s lines%s "
        "(%.1f s; Ctrl+Z undoes)",
        int(m.points.size() / 3), m.triangles.size() / 3, m.area, job->spacing, m.zMin, m.zMax, job->lines.size(),
        job->selected ? "selected" : "WATER", gaps.c_str(), job->seconds));
}

// ---------------------------------------------------------------------------------------------------------------
// Select water points

void WaterTools::selectWaterPoints()
{
    auto refuse = [&](const std::string& text) { app_.shared.setStatus("Select water points: " + text); };
    if (select) return refuse("already running");
    const std::shared_ptr<LoadedOctree>& cloud = app_.cloudList.current;
    const CloudList& list = app_.cloudList;
    if (!cloud || cloud->points.empty() || list.selectedCloud < 0 || std::size_t(list.selectedCloud) >= list.clouds.size())
        return refuse("no point cloud is loaded");
    const AnalysisSettings s = runSettings(app_.analysis.settings);
    const int use = s.waterSelUse;
    // Both sets are gathered under one hold of the locks, because which one is used is known only
    // after the surfaces have been looked at.
    std::vector<water::LimitSegment> selectedLines, waterLines;
    {
        std::lock_guard edit(app_.shared.editMutex);
        std::lock_guard state(app_.shared.stateMutex);
        const std::vector<LineRecord>& lines = app_.shared.lines;
        auto segmentOf = [](const LineRecord& l) {
            return water::LimitSegment{{{l.a.x, l.a.y, l.a.z}, {l.b.x, l.b.y, l.b.z}}};
        };
        for (std::int32_t i : app_.shared.selectedLines)
            if (i >= 0 && std::size_t(i) < lines.size()) selectedLines.push_back(segmentOf(lines[std::size_t(i)]));
        for (const LineRecord& l : lines)
            if (std::strncmp(l.layer, kWaterOutput.name.c_str(), sizeof l.layer) == 0) waterLines.push_back(segmentOf(l));
    }
    const int waterLayer = app_.cloudList.findOrAddLayer(kWaterOutput.name, kWaterOutput.colour);
    std::vector<int> selectedSurfaces = app_.document.surfaceSelection;
    auto job = std::make_shared<WaterSelJob>();
    job->lengths = app_.shared.lengthText();
    bool anySurfaceSelected = false;
    {
        std::lock_guard lock(app_.shared.surfacesMutex);
        const std::vector<Surface3d>& all = app_.shared.surfaces;
        for (int i : selectedSurfaces) anySurfaceSelected |= i >= 0 && std::size_t(i) < all.size() && !all[std::size_t(i)].hidden;
    }
    // With use 2 a visible selected surface decides. Otherwise two or more selected lines are
    // enough, with use 1 fewer mean the WATER lines, and with both allowed a selected surface
    // still counts. One line and one surface selected under both gives true; the lone line is then
    // cleared and the surface works alone.
    job->selected = use == 2 ? anySurfaceSelected : selectedLines.size() >= 2 ? true : use == 1 ? false : anySurfaceSelected;
    if (use != 2) {
        job->lines = job->selected ? selectedLines : waterLines;
        if (job->lines.size() == 1) job->lines.clear();  // one segment alone bounds nothing
    }
    if (use != 1) {
        std::lock_guard lock(app_.shared.surfacesMutex);
        const std::vector<Surface3d>& all = app_.shared.surfaces;
        auto add = [&](const Surface3d& surface) {
            // Triangles index their own surface's vertices, so they are shifted by the vertices
            // already stored. After a first surface of 4 vertices the base is 4, and triangle 0,
            // 1, 2 of the second becomes 4, 5, 6.
            const std::uint32_t base = std::uint32_t(job->surfaceVertices.size() / 3);
            for (const glm::dvec3& v : surface.vertices) job->surfaceVertices.insert(job->surfaceVertices.end(), {v.x, v.y, v.z});
            for (const auto& t : surface.triangles)
                job->surfaceTriangles.insert(job->surfaceTriangles.end(), {t[0] + base, t[1] + base, t[2] + base});
            ++job->surfaceCount;
        };
        // Selected surfaces count on any layer as long as they are visible. Without a selection
        // only visible surfaces on the WATER layer are taken, and previews are left out.
        if (job->selected) {
            for (int i : selectedSurfaces)
                if (i >= 0 && std::size_t(i) < all.size() && !all[std::size_t(i)].hidden) add(all[std::size_t(i)]);
        } else {
            for (const Surface3d& surface : all)
                if (!surface.hidden && !surface.preview && surface.layer == waterLayer) add(surface);
        }
    }
    if (job->lines.empty() && job->surfaceCount == 0)
        return refuse(use == 1   ? "no WATER lines -- detect the water first, or select the lines to use"
                      : use == 2 ? "no WATER surface -- make one from the water limits first, or select the surfaces to use"
                                 : "no WATER lines or surfaces -- detect the water first");
    // The pointer refers to a string literal, which lives as long as the program, so the record
    // can carry it without owning it.
    job->used = job->lines.empty() ? "surfaces" : job->surfaceCount == 0 ? "lines" : "lines and surfaces";
    job->cloud = cloud;
    // The worker returns indices into this very array, so its length, generation and pose are
    // noted for the finish to compare.
    job->pointCount = cloud->points.size();
    job->pointsGeneration = app_.shared.pointsGeneration.load();
    job->pose = list.clouds[std::size_t(list.selectedCloud)].pose;
    job->origin = {cloud->cloudMin[0], cloud->cloudMin[1], cloud->cloudMin[2]};
    // Zero or a negative height gives 0, so neither side of the band can turn inside out.
    job->above = s.waterSelAbove > 0 ? s.waterSelAbove : 0.0f;
    job->below = s.waterSelBelow > 0 ? s.waterSelBelow : 0.0f;
    try {
        startThread([job] { selectWaterPointsJob(job); }).detach();
    } catch (const std::exception& e) {
        return refuse(std::string("the job could not start: ") + e.what());
    }
    select = job;
    app_.shared.setStatus(format("Select water points: looking through %.1f M points on %s%s...",
                                 double(job->pointCount) / 1e6, job->selected ? "the selected " : "the WATER ", job->used));
}

// Reads the cloud's points through the record's shared pointer, which keeps them alive if another
// cloud is loaded meanwhile. Only indices come back; the shared mask is left to finishWaterSelect.
void WaterTools::selectWaterPointsJob(const std::shared_ptr<WaterSelJob>& job)
{
    const auto start = Clock::now();
    try {
        water::WaterSelection found;
        job->ok = water::selectWaterPoints(job->lines, job->surfaceVertices, job->surfaceTriangles, job->origin,
                                           job->cloud->points, job->pointCount, job->above, job->below, found,
                                           &job->error, job->lengths);
        job->indices = std::move(found.indices);
        job->linesLeftOut = std::move(found.linesLeftOut);
    } catch (const std::bad_alloc&) {
        job->ok = false;
        job->error = "there is not enough memory for the selection";
    } catch (const std::exception& e) {
        job->ok = false;
        job->error = std::string("the selection failed: ") + e.what();
    }
    job->seconds = std::chrono::duration<double>(Clock::now() - start).count();
    job->done.exchange(true);
}

// Replaces the current point selection with the points found, provided the cloud is still the one
// searched. Writing the indices to another cloud's mask would select unrelated points.
void WaterTools::finishWaterSelect()
{
    if (!select || !select->done.load()) return;
    const std::shared_ptr<WaterSelJob> job = std::move(select);
    select.reset();
    if (!job->ok) {
        app_.shared.setStatus("Select water points: " + job->error);
        return;
    }
    const CloudList& list = app_.cloudList;
    // Another cloud, another point count, a moved pose or rewritten points: the indices are of another cloud.
    const bool same = app_.cloudList.current == job->cloud && app_.cloudList.current->points.size() == job->pointCount &&
                      list.selectedCloud >= 0 && std::size_t(list.selectedCloud) < list.clouds.size() &&
                      list.clouds[std::size_t(list.selectedCloud)].pose == job->pose &&
                      app_.shared.pointsGeneration.load() == job->pointsGeneration;
    if (!same) {
        app_.shared.setStatus("Select water points: the cloud changed while it ran (another cloud selected, or the region "
                              "moved) -- nothing was selected; run it again");
        return;
    }
    {
        std::lock_guard lock(app_.shared.pointSelectionMutex);
        std::vector<std::uint8_t>& mask = app_.shared.pointSelectionMask;
        // Refilling the mask with zeros drops the earlier selection and gives the mask one entry
        // for each point of the cloud.
        mask.assign(job->pointCount, 0);
        std::size_t n = 0;
        for (std::uint32_t i : job->indices)
            if (i < job->pointCount) mask[i] = 1, ++n;
        // The shared count is a signed 32-bit number, so a larger total is held at its maximum
        // instead of wrapping to a negative one.
        app_.shared.selectedPointCount = std::int32_t(std::min<std::size_t>(n, INT32_MAX));
    }
    // Called with the selection lock released. The count is read back only afterwards, so the
    // status tells what is selected once this has run.
    selectableInRegion(app_.shared, *app_.cloudList.current);
    std::int32_t count = 0;
    {
        std::lock_guard lock(app_.shared.pointSelectionMutex);
        // Raised last, when the mask and the count are final, so that whoever watches the
        // generation does not pick up a half-made selection.
        ++app_.shared.selectionGeneration;
        count = app_.shared.selectedPointCount;
    }
    const std::string leftOut = job->linesLeftOut.empty() ? "" : " (the lines were left out: " + job->linesLeftOut + ")";
    app_.shared.setStatus(app_.shared.lengthText().format(
        "Select water points: %d points selected on %s%s, from %.2f m under to %.2f m over the "
                                 "water%s (%.1f s)",
                                 count, job->selected ? "the selected " : "the WATER ", job->used, double(job->below),
                                 double(job->above), leftOut.c_str(), job->seconds));
}

}  // namespace zelt
