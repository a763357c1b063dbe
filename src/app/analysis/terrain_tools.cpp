#include "app/analysis/terrain_tools.h"
#include "app/analysis/terrain_job_records.h"

#include "app/analysis/whole_cloud.h"
#include "app/app.h"
#include "app/analysis/part.h"
#include "app/clouds/files/files.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/common/panel_service.h"
#include "app/document/document.h"
#include "app/common/project_service.h"
#include "app/surfaces/view_surfaces.h"
#include "cad/cad_console.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "analysis/analysis_settings.h"
#include "analysis/output_layers.h"
#include "analysis/water_level.h"
#include "cad/dxf_contours.h"
#include "cloud/class_names.h"
#include "cloud/formats/las_export.h"
#include "cloud/formats/las_writer_stream.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "cloud/octree/octree_source.h"
#include "core/thread_start.h"
#include "core/job_thread_start.h"
#include "scene/layer_table.h"
#include "scene/undo_stack.h"
#include "ui/file_dialog.h"
#include "ui/file_dialog_kinds.h"
#include "ui/property_rows.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

namespace zelt {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string format(const char* f, auto... args)
{
    char text[1200];
    std::snprintf(text, sizeof text, f, args...);
    return text;
}

// The colour and class of a resampled point by how it was made (first match wins), and the count it adds to.
struct MadeAs {
    std::uint8_t r, g, b, cls;
};
MadeAs madeAs(const ResPoint& p, HeightGridJob& job)
{
    if (p.isWater) return ++job.water, MadeAs{60, 150, 255, 9};
    if (p.isInterpolated) return ++job.interpolated, MadeAs{255, 165, 40, 2};
    if (p.isEdge || p.isRim) return ++job.edges, MadeAs{235, 60, 235, 2};
    if (p.isLimit) return ++job.boundaryPoints, MadeAs{255, 255, 255, 2};
    return {255, 40, 30, 2};
}

// A value from a project or from the assistant (set unchecked) that is not finite takes the default.
float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

std::array<double, 3> originOf(const LoadedOctree& c) { return {c.cloudMin[0], c.cloudMin[1], c.cloudMin[2]}; }

bool startDetached(const std::function<void()>& body, std::string& error)
{
    try {
        startThread(body).detach();
        return true;
    } catch (const std::exception& e) {
        error = std::string("the job could not start: ") + e.what();
        return false;
    }
}

}  // namespace

TerrainTools::TerrainTools(App& app) : app_(app) {}

bool TerrainTools::cloudWorkBusy() const
{
    const CloudList& list = app_.cloudList;
    return app_.loader.running.load() || (app_.loader.done.load() && app_.loader.result) || !list.queuedOpens.empty() ||
           list.folderOpenRunning || list.cloudSaveJob.busy.load() || list.cloudMergeJob.busy.load() ||
           list.classJob.busy.load() || list.surfaceToCloudRunning() || list.movRunning() ||
           app_.fullDetail.moveBusy() || app_.projectService->saveRunning();
}

bool TerrainTools::heightBoundary(const LoadedOctree& cloud, std::shared_ptr<const hgrid::Boundary>& out,
                                  unsigned* loops, const char* checkBox, std::string& error)
{
    out.reset();
    auto b = std::make_shared<hgrid::Boundary>();
    bool fromSelection = false;
    const double* o = cloud.cloudMin;
    {
        std::lock_guard edit(app_.shared.editMutex);
        std::lock_guard state(app_.shared.stateMutex);
        const std::vector<LineRecord>& lines = app_.shared.lines;
        auto add = [&](const LineRecord& l) {
            b->segments.push_back({l.a.x - o[0], l.a.y - o[1], l.a.z - o[2], l.b.x - o[0], l.b.y - o[1], l.b.z - o[2]});
        };
        auto onHeight = [](const LineRecord& l) { return std::strncmp(l.layer, kBoundaryLayer, sizeof l.layer) == 0; };
        for (std::int32_t i : app_.shared.selectedLines)
            if (i >= 0 && std::size_t(i) < lines.size() && onHeight(lines[std::size_t(i)])) add(lines[std::size_t(i)]);
        fromSelection = !b->segments.empty();
        if (!fromSelection)
            for (const LineRecord& l : lines)
                if (onHeight(l)) add(l);
    }
    if (b->segments.empty()) return true;
    unsigned loose = 0;
    if (!hgrid::closedLoops(b->segments, 0.001, &loose, loops)) {
        error = format("the %s on HEIGHT do not close -- %u loose end%s (a boundary must be closed; weld its ends, or "
                       "untick %s).",
                       fromSelection ? "selected lines" : "lines", loose, plural(loose), checkBox);
        return false;
    }
    b->computeBounds();
    out = std::move(b);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Height grid

void TerrainTools::makeHeightGrid()
{
    auto refuse = [this](const std::string& text) { app_.shared.setStatus("Height grid: " + text); };
    if (anyJob()) return refuse("a run is going on -- wait for it.");
    CloudList& list = app_.cloudList;
    const int index = list.selectedCloud;
    if (!app_.cloudList.current || app_.cloudList.current->points.empty() || index < 0 || std::size_t(index) >= list.clouds.size())
        return refuse("no point cloud is selected.");
    const LoadedOctree& c = *app_.cloudList.current;
    const CloudSlot& slot = list.clouds[std::size_t(index)];
    if (c.classes.size() != c.points.size()) return refuse("this cloud has no classification.");
    const AnalysisSettings s = clampedToPanelRanges(app_.analysis.settings);
    if (std::none_of(s.hgCls.begin(), s.hgCls.end(), [](bool b) { return b; })) return refuse("tick at least one class.");
    if (cloudWorkBusy()) return refuse("wait for the load, the save or the merge that is running.");

    if (const std::string far = tooFarForNewCloudText(c, slot.name, app_.shared.lengthText()); !far.empty())
        return refuse(far);
    auto job = std::make_shared<HeightGridJob>();
    job->cloud = app_.cloudList.current;
    job->cloudName = slot.name;
    job->classes = s.hgCls;
    job->settings = app_.viewSurfaces.resampleParams();
    job->settings.worldAxes = true;
    job->settings.spacing = std::max(finiteOr(job->settings.spacing, 0.25f), 0.01f);
    job->origin = originOf(c);
    job->onlySelected = s.hgSelOnly;
    if (job->onlySelected) {
        {
            std::lock_guard lock(app_.shared.pointSelectionMutex);
            job->selectionMask = app_.shared.pointSelectionMask;
        }
        job->selectionMask.resize(c.points.size(), 0);
        if (std::none_of(job->selectionMask.begin(), job->selectionMask.end(), [](std::uint8_t v) { return v != 0; }))
            return refuse("select some points first (or untick Only the selected points).");
    }
    job->fromDisk = !job->onlySelected && c.points.size() < c.filePoints;
    if (job->fromDisk) {
        if (!c.source || !c.nodes) return refuse(partialLoadMessage(c, slot.name));
        if (!c.source->exists(octree_file::classes) || c.source->size(octree_file::classes) != c.filePoints)
            return refuse("the cloud's classes cannot be read from its octree.");
        std::string error;
        if (!waterIoFor(app_, job->whole, &error)) return refuse(error);
    }
    if (s.hgUseBoundary) {
        std::string error;
        if (!heightBoundary(c, job->boundary, &job->boundaryLoops, "Use the boundary on HEIGHT", error)) return refuse(error);
        if (job->boundary) job->boundarySegments = job->boundary->segments.size();
    }
    std::string folder;
    std::error_code ec;
    if (!app_.projectService->filePath().empty()) folder = utf8Of(pathFromUtf8(app_.projectService->filePath()).parent_path());
    else if (!slot.sourcePath.empty()) folder = utf8Of(pathFromUtf8(slot.sourcePath).parent_path());
    else folder = utf8Of(std::filesystem::current_path(ec));
    job->lasPath = app_.projectService->newWorkCloudPath(folder, safeFileStem(slot.name, "cloud") + "_height");
    if (job->lasPath.empty()) return refuse("no folder to write the new cloud in.");

    job->reading = cloudReading(app_, job->cloud.get(), job->fromDisk);
    heightGrid = job;
    std::string error;
    if (!startDetached([job] { heightGridJob(job); }, error)) {
        heightGrid.reset();
        return refuse(error);
    }
    const char* what = job->onlySelected ? "the selected points"
                       : job->fromDisk   ? "the whole cloud, read from disk block by block"
                                         : "the cloud's points";
    app_.shared.setStatus(
        app_.shared.lengthText().format("Height grid: resampling %s at %.3g m...", what, double(job->settings.spacing)));
}

void TerrainTools::heightGridJob(const std::shared_ptr<HeightGridJob>& held)
{
    HeightGridJob& job = *held;
    const Clock::time_point start = Clock::now();
    std::string error;
    const bool ran = runJobBody(error, [&] {
        hgrid::BoxReader reader;
        hgrid::BoxHasPoints hasPoints;
        double lo[2] = {0, 0}, hi[2] = {0, 0};
        if (job.fromDisk) {
            hgrid::diskSource(job.whole, job.classes, &reader, &hasPoints, lo, hi);
        } else if (!hgrid::memorySource(job.cloud, job.classes, std::move(job.selectionMask), &reader, &hasPoints, lo, hi)) {
            job.error = job.onlySelected ? "no selected point is of the chosen classes"
                                         : "the cloud has no points of the chosen classes";
            return;
        }
        LasStreamWriter writer;
        if (!writer.open(pathFromUtf8(job.lasPath), job.origin.data(), false, &job.error)) return;
        if (job.cloud) writer.stateSystem(job.cloud->coordinateSystem);
        hgrid::Counters counters{&job.totalBlocks, &job.blocksDone, &job.pointsRead, &job.cancel};
        hgrid::Stats stats;
        std::vector<OctPoint> batch;
        std::vector<std::uint8_t> classes;
        auto sink = [&](const std::vector<ResPoint>& points) {
            batch.clear();
            classes.clear();
            for (const ResPoint& p : points) {
                if (std::isnan(p.x) || std::isnan(p.z)) continue;
                const MadeAs m = madeAs(p, job);
                batch.push_back({p.x, p.y, p.z, m.r, m.g, m.b, 255});
                classes.push_back(m.cls);
            }
            std::vector<std::uint8_t> rgb(batch.size() * 3);
            for (std::size_t i = 0; i < batch.size(); ++i)
                rgb[3 * i] = batch[i].r, rgb[3 * i + 1] = batch[i].g, rgb[3 * i + 2] = batch[i].b;
            writer.addPoints(batch.data(), batch.size(), job.origin.data(), classes.data(), rgb.data(), nullptr);
            job.pointsWritten.store(writer.count());
        };
        const bool resampled = hgrid::resampleBlocks(job.settings, lo, hi, 200, 20, reader, hasPoints, sink, counters,
                                                     stats, &job.error, job.boundary.get());
        if (stats.cancelled) job.error = "cancelled";
        job.inputPoints = stats.pointsInBlocks;
        job.warning = stats.warning;
        job.outputPoints = writer.count();
        if (resampled && job.outputPoints > 0) {
            if (writer.finish(&job.error)) {
                job.phase.store(1);
                OctreeBuildOptions options;
                options.gridResolution = 128;
                options.maxLevel = 20;
                options.maxPointsPerNode = 10000;
                options.batchPoints = 65536;
                options.memoryBudget = 0;
                job.ok = buildOctree(job.lasPath, utf8Of(octreePathFor(pathFromUtf8(job.lasPath))), &options, nullptr,
                                     &job.error, [&job](float f, std::string_view) { job.octreeProgress.store(f); });
            }
        } else if (resampled) {
            job.error = "the resample made no points (no points of the chosen classes?)";
        }
        // A writer never finished removes its file as it goes.
    });
    if (!ran) job.ok = false, job.error = error;
    if (!job.ok && job.error.empty()) job.error = "the new cloud could not be written";
    job.seconds = secondsSince(start);
    job.done.store(true);
}

void TerrainTools::finishHeightGrid()
{
    if (!heightGrid || !heightGrid->done.load()) return;
    const std::shared_ptr<HeightGridJob> job = std::move(heightGrid);
    heightGrid.reset();
    if (!job->ok) {
        app_.shared.setStatus(job->error == "cancelled" ? "Height grid: cancelled -- no cloud was made."
                                                        : "Height grid: " + job->error);
        return;
    }
    if (!cloudStillAsRead(app_, job->reading)) {
        // The grid of points that are no longer there: its files go, and no cloud is opened.
        std::error_code ec;
        std::filesystem::remove_all(octreePathFor(pathFromUtf8(job->lasPath)), ec);
        std::filesystem::remove(pathFromUtf8(job->lasPath), ec);
        app_.shared.setStatus(std::string("Height grid: ") + kCloudChangedText);
        return;
    }
    app_.cloudList.pendingLayers[job->lasPath] = kHeightLayer;
    app_.cloudList.queuedOpens.push_back(job->lasPath);
    const double out = double(std::max<std::uint64_t>(job->outputPoints, 1));
    const std::uint64_t special = job->boundaryPoints + job->edges + job->water + job->interpolated;
    const std::uint64_t measured = job->outputPoints > special ? job->outputPoints - special : 0;
    const std::string boundary =
        job->boundary ? ", inside the boundary of " + std::to_string(job->boundarySegments) + " lines" : "";
    std::string text = app_.shared.lengthText().format(
        "Height grid: %s points from %s of the chosen classes (%.3g m%s) -- measured %.1f %%, edges %.1f %%, "
        "interpolated %.1f %%, water %.1f %%, on the boundary %.1f %% -- a new cloud (%s) on the HEIGHT layer; it is "
        "kept in the project at its next save (%.1f s)",
        ui::fmtThousands(job->outputPoints).c_str(), ui::fmtThousands(job->inputPoints).c_str(), double(job->settings.spacing),
        boundary.c_str(), 100.0 * double(measured) / out, 100.0 * double(job->edges) / out,
        100.0 * double(job->interpolated) / out, 100.0 * double(job->water) / out,
        100.0 * double(job->boundaryPoints) / out, utf8Of(pathFromUtf8(job->lasPath).filename()).c_str(), job->seconds);
    text += readFromText(job->cloudName);
    if (!job->warning.empty()) text += ". " + job->warning;
    app_.shared.setStatus(text);
    // The new cloud's open report would replace the summary: the summary stays the last line.
    app_.cloudList.pendingJobLines[job->lasPath] = text;
}

// ---------------------------------------------------------------------------------------------------------------
// Contours and the water level

bool TerrainTools::checkHeightGridRun(std::string& refusal)
{
    const CloudList& list = app_.cloudList;
    const int index = list.selectedCloud;
    if (anyJob()) refusal = "a run is going on -- wait for it.";
    else if (!app_.cloudList.current || app_.cloudList.current->points.empty() || index < 0 || std::size_t(index) >= list.clouds.size())
        refusal = "select the height grid (the cloud on the HEIGHT layer) first.";
    else if (cloudWorkBusy())
        refusal = "wait for the load, the save or the merge that is running.";
    else {
        const std::int32_t layer = list.clouds[std::size_t(index)].layer;
        std::lock_guard lock(app_.shared.layersMutex);
        const bool onHeight = layer >= 0 && std::size_t(layer) < app_.shared.layers.size() &&
                              isHeightGridLayer(layerName(app_.shared.layers[std::size_t(layer)]));
        if (!onHeight)
            refusal = "the selected cloud is not on the HEIGHT layer -- select the height grid (Beta tools > Height grid "
                      "makes it), not the scan.";
    }
    return refusal.empty();
}

bool TerrainTools::startContourJob(const std::shared_ptr<ContourJob>& job, bool clip, const char* checkBox,
                                   std::string& error)
{
    const LoadedOctree& c = *app_.cloudList.current;
    job->cloud = app_.cloudList.current;
    job->name = app_.cloudList.clouds[std::size_t(app_.cloudList.selectedCloud)].name;
    job->origin = originOf(c);
    job->fromDisk = c.points.size() < c.filePoints;
    if (job->fromDisk && !waterIoFor(app_, job->whole, &error)) return false;
    if (clip) {
        if (!heightBoundary(c, job->boundary, &job->boundaryLoops, checkBox, error)) return false;
        if (job->boundary) job->boundarySegments = job->boundary->segments.size();
    }
    job->reading = cloudReading(app_, job->cloud.get(), job->fromDisk);
    return startDetached([job] { contourJob(job); }, error);
}

void TerrainTools::contourJob(const std::shared_ptr<ContourJob>& held)
{
    ContourJob& job = *held;
    const Clock::time_point start = Clock::now();
    std::string error;
    const bool ran = runJobBody(error, [&] {
        hgrid::ClassFilter all;
        all.fill(true);
        hgrid::BoxReader reader;
        hgrid::BoxHasPoints hasPoints;
        double lo[2] = {0, 0}, hi[2] = {0, 0};
        if (job.fromDisk) {
            hgrid::diskSource(job.whole, all, &reader, &hasPoints, lo, hi);
        } else if (!hgrid::memorySource(job.cloud, all, {}, &reader, &hasPoints, lo, hi)) {
            job.error = "the cloud has no points";
            return;
        }
        auto result = std::make_shared<std::vector<hgrid::ContourPoly>>();
        hgrid::Counters counters{&job.totalBlocks, &job.blocksDone, &job.pointsRead, &job.cancel};
        hgrid::ContourStats stats;
        bool ok = hgrid::makeContourLines(*job.params, lo, hi, reader, hasPoints, job.boundary.get(), counters, *result,
                                          stats, &job.error);
        if (stats.cancelled) job.error = "cancelled";
        job.points = stats.pointsInBlocks, job.triangles = stats.triangles, job.pieces = stats.pieces;
        job.levels = stats.levels, job.openEnds = stats.openEnds, job.gapLength = stats.gapLength;
        if (ok && result->empty()) {
            job.error = job.emptyMessage;
            ok = false;
        }
        job.result = std::move(result);
        if (ok && job.makeSet) makeContourSet(job);
        job.success = ok;
    });
    if (!ran) job.success = false, job.error = error;
    if (!job.success && job.error.empty()) job.error = "nothing could be made";
    job.seconds = secondsSince(start);
    job.done.store(true);
}

void TerrainTools::makeContourSet(ContourJob& job)
{
    job.length = 0;
    for (const hgrid::ContourPoly& l : *job.result)
        for (std::size_t i = 1; i < l.points.size(); ++i)
            job.length += std::hypot(l.points[i][0] - l.points[i - 1][0], l.points[i][1] - l.points[i - 1][1]);
    job.set = buildContourLines(*job.result, job.origin);
    job.set->sourceCloud = job.reading.slotId;
}

void TerrainTools::makeContours()
{
    auto refuse = [this](const std::string& text) { app_.shared.setStatus("Contours: " + text); };
    std::string refusal;
    if (!checkHeightGridRun(refusal)) return refuse(refusal);
    const AnalysisSettings defaults;
    AnalysisSettings s = app_.analysis.settings;
    // Values from a project or the assistant: not finite takes the default, then the panel's ranges.
    s.hcMinor = finiteOr(s.hcMinor, defaults.hcMinor), s.hcMajor = finiteOr(s.hcMajor, defaults.hcMajor);
    s.hcDatum = finiteOr(s.hcDatum, defaults.hcDatum), s.hcSmoothRatio = finiteOr(s.hcSmoothRatio, defaults.hcSmoothRatio);
    s.hcMinLen = finiteOr(s.hcMinLen, defaults.hcMinLen), s.hcThin = finiteOr(s.hcThin, defaults.hcThin);
    s.hcMaxEdge = finiteOr(s.hcMaxEdge, defaults.hcMaxEdge);
    if (!(s.hcMinor > 0) && !(s.hcMajor > 0)) return refuse("set the minor or the major interval.");
    auto micro = [](double v) { return v > 0 ? std::round(v / 1e-6) * 1e-6 : 0.0; };
    auto p = std::make_shared<hgrid::ContourParams>();
    p->minor = micro(s.hcMinor);
    p->major = micro(s.hcMajor);
    if ((p->minor > 0 && p->minor < 0.01) || (p->minor == 0 && p->major < 0.01))
        return refuse(app_.shared.lengthText().feet() ? "an interval under 0.01 ft -- widen it."
                                                      : "an interval under 1 cm -- widen it.");
    s = clampedToPanelRanges(s);
    p->startZ = std::round(double(s.hcDatum) * 1000) / 1000;
    p->zShift = app_.cloudList.current->cloudMin[2];
    p->smoothPasses = std::clamp(s.hcSmooth, 0, 8);
    p->smoothRatio = std::clamp(double(s.hcSmoothRatio), 0.05, 0.45);
    p->minLength = std::max(0.0, double(s.hcMinLen));
    p->thin = std::max(0.0, double(s.hcThin));
    p->maxEdge = std::max(0.0, double(s.hcMaxEdge));
    p->spacing = std::max(0.01, double(finiteOr(app_.viewSurfaces.resampleParams().spacing, 0.25f)));
    auto job = std::make_shared<ContourJob>();
    job->params = p;
    job->emptyMessage = "no level crosses the height grid (check the intervals and Start at Z)";
    job->makeSet = true;
    std::string error;
    if (!startContourJob(job, s.hcUseBoundary, "Clip to the boundary on HEIGHT", error)) return refuse(error);
    contours = job;
    app_.shared.setStatus(app_.shared.lengthText().format(
        "Contours: meshing %s %s and cutting it every %.3g m...", job->name.c_str(),
        job->fromDisk ? "(read from disk block by block)" : "", p->minor > 1e-6 ? p->minor : p->major));
}

std::size_t TerrainTools::removeOldContourPolylines()
{
    VrShared& shared = app_.shared;
    auto onContourLayer = [](const draw::Entity& e) {
        return e.ob == 0 && (std::strncmp(e.li, kContoursOutput.name.c_str(), sizeof e.li) == 0 ||
                             std::strncmp(e.li, kContoursMajorOutput.name.c_str(), sizeof e.li) == 0);
    };
    bool any = false;
    {
        std::lock_guard edit(shared.editMutex);
        std::lock_guard state(shared.stateMutex);
        shared.absorbLineEdits();
        any = std::any_of(shared.drawing.entities.begin(), shared.drawing.entities.end(), onContourLayer);
    }
    if (!any) return 0;
    const std::shared_ptr<const draw::Drawing> before = shared.snapshotDrawing();
    std::size_t removed = 0;
    shared.editDrawing([&](draw::Drawing& d) {
        std::vector<std::uint32_t> ids;
        for (const draw::Entity& e : d.entities)
            if (onContourLayer(e)) ids.push_back(e.id);
        d.removeEntities(ids);
        removed = ids.size();
        return !ids.empty();
    });
    recordDrawingUndo(shared, app_.document.history, before);
    return removed;
}

void TerrainTools::replaceContourLines(std::shared_ptr<const ContourLines> before, std::shared_ptr<const ContourLines> after)
{
    app_.shared.setContourLines(after);
    UndoStep step;
    step.kind = UndoContours;
    step.label = after ? "contours" : "delete the contours";
    step.contoursBefore = std::move(before);
    step.contoursAfter = std::move(after);
    app_.document.history.pushUndo(std::move(step));
}

std::string TerrainTools::gapNote(const ContourJob& job, const LengthText& lengths, const char* lengthOf)
{
    if (!(job.gapLength > 0) || !job.params) return "";
    const double gap = job.params->maxEdge, cell = job.params->spacing;
    // A gap under two cells opens wherever a single cell of the grid is empty.
    const std::string cells =
        gap < 2 * cell ? lengths.format(" (under two grid cells of %.3g m: one empty cell is a gap)", cell) : std::string();
    return lengths.format(". Leave gaps wider than %.3g m%s left out %s %s", gap, cells.c_str(),
                          lengths.longLength(job.gapLength, 3).c_str(), lengthOf);
}

void TerrainTools::finishContours()
{
    if (!contours || !contours->done.load()) return;
    const std::shared_ptr<ContourJob> job = std::move(contours);
    contours.reset();
    if (!job->success || !job->set) {
        if (job->success) job->error = "nothing could be made";
        // An empty run says what the gap rule left out: the levels may cross only where it took the lines away.
        const std::string gaps =
            job->error == job->emptyMessage ? gapNote(*job, app_.shared.lengthText()) : std::string();
        app_.shared.setStatus(job->error == "cancelled" ? "Contours: cancelled -- nothing was drawn." : "Contours: " + job->error + gaps);
        return;
    }
    if (!cloudStillAsRead(app_, job->reading)) return app_.shared.setStatus(std::string("Contours: ") + kCloudChangedText);
    CloudList& list = app_.cloudList;
    for (const OutputLayer& l : {kContoursOutput, kContoursMajorOutput}) {
        list.findOrAddLayer(l.name, l.colour);
        list.unhideLayer(l.name);
    }
    const std::size_t removed = removeOldContourPolylines();
    const double length = job->length;
    const std::shared_ptr<const ContourLines> set = job->set;
    std::shared_ptr<const ContourLines> before;
    {
        std::lock_guard lock(app_.shared.contoursMutex);
        before = app_.shared.contours;
    }
    replaceContourLines(before, set);
    std::size_t setMajors = 0;
    for (const ContourLine& l : set->lines) setMajors += l.major;
    const std::string old = removed ? format("; %zu old contour polylines taken out of the drawing", removed) : "";
    const std::string boundary =
        job->boundary ? ", inside the boundary of " + std::to_string(job->boundarySegments) + " lines" : "";
    app_.shared.setStatus(format(
        "Contours: %zu lines (%zu major on CONTOURS_MAJOR, %zu minor on CONTOURS; Ctrl+Z undoes%s) -- %s, %s "
        "points, %llu levels, from %s points of %s meshed into %s triangles%s (%.1f s)%s%s",
        set->lines.size(), setMajors, set->lines.size() - setMajors, old.c_str(),
        app_.shared.lengthText().longLength(length, 1).c_str(),
        ui::fmtThousands(set->points.size()).c_str(), static_cast<unsigned long long>(job->levels),
        ui::fmtThousands(job->points).c_str(), job->name.c_str(), ui::fmtThousands(job->triangles).c_str(), boundary.c_str(),
        job->seconds, readFromText(job->reading.cloudName).c_str(), gapNote(*job, app_.shared.lengthText()).c_str()));
}

void TerrainTools::deleteContours()
{
    const std::size_t removed = removeOldContourPolylines();
    std::shared_ptr<const ContourLines> set;
    {
        std::lock_guard lock(app_.shared.contoursMutex);
        set = app_.shared.contours;
    }
    if (!set && removed == 0) {
        app_.shared.setStatus("Contours: there are none to delete.");
        return;
    }
    if (set) replaceContourLines(set, nullptr);
    const std::string also = removed ? format(", and %zu old contour polylines", removed) : "";
    app_.shared.setStatus(
        format("Contours: %zu lines deleted%s -- Ctrl+Z puts them back.", set ? set->lines.size() : 0, also.c_str()));
}

void TerrainTools::askContoursToDxf()
{
    bool any = false;
    {
        std::lock_guard lock(app_.shared.contoursMutex);
        any = app_.shared.contours && !app_.shared.contours->lines.empty();
    }
    if (!any) {
        app_.shared.setStatus("Contours to DXF: make the contours first.");
        return;
    }
    app_.panelService->pickFile(ui::saveDxfRequest("contours.dxf"), [this](const std::string& path) { contoursToDxf(path); });
}

void TerrainTools::contoursToDxf(const std::string& path)
{
    if (path.empty()) return;
    std::uint64_t sourceCloud = 0;
    {
        std::lock_guard lock(app_.shared.contoursMutex);
        if (app_.shared.contours) sourceCloud = app_.shared.contours->sourceCloud;
    }
    const ResultSystem source = app_.cloudList.systemOfSource(sourceCloud);
    app_.shared.setStatus(writeContoursDxf(app_.shared, path, source.system, source.statesNone));
}

void TerrainTools::makeWaterLevel()
{
    auto refuse = [this](const std::string& text) { app_.shared.setStatus("Water level: " + text); };
    std::string refusal;
    if (!checkHeightGridRun(refusal)) return refuse(refusal);
    const AnalysisSettings defaults;
    AnalysisSettings s = app_.analysis.settings;
    s.wlLevel = finiteOr(s.wlLevel, defaults.wlLevel), s.wlMinArea = finiteOr(s.wlMinArea, defaults.wlMinArea);
    s.wlSmoothRatio = finiteOr(s.wlSmoothRatio, defaults.wlSmoothRatio), s.wlThin = finiteOr(s.wlThin, defaults.wlThin);
    s.wlMaxEdge = finiteOr(s.wlMaxEdge, defaults.wlMaxEdge);
    s = clampedToPanelRanges(s);
    auto p = std::make_shared<hgrid::ContourParams>();
    p->waterMode = true;
    p->waterLevel = std::round(double(s.wlLevel) * 100) / 100;
    if (p->waterLevel == 0) p->waterLevel = 0;  // no "-0.00"
    p->minor = p->major = 0;
    p->minArea = std::max(0.0, double(s.wlMinArea));
    p->zShift = app_.cloudList.current->cloudMin[2];
    p->smoothPasses = std::clamp(s.wlSmooth, 0, 8);
    p->smoothRatio = std::clamp(double(s.wlSmoothRatio), 0.05, 0.45);
    p->thin = std::max(0.0, double(s.wlThin));
    p->maxEdge = std::max(0.0, double(s.wlMaxEdge));
    p->spacing = std::max(0.01, double(finiteOr(app_.viewSurfaces.resampleParams().spacing, 0.25f)));
    auto job = std::make_shared<ContourJob>();
    job->params = p;
    const LengthText lengths = app_.shared.lengthText();
    job->emptyMessage =
        lengths.format("no part of the height grid is lower than %.2f m (or every part is smaller than %.3g m2)",
                       p->waterLevel, p->minArea);
    std::string error;
    if (!startContourJob(job, s.wlUseBoundary, "Clip to the boundary on HEIGHT", error)) return refuse(error);
    waterLevel = job;
    app_.shared.setStatus(lengths.format("Water level: meshing %s %s for the shore at %.2f m...", job->name.c_str(),
                                         job->fromDisk ? "(read from disk block by block)" : "", p->waterLevel));
}

void TerrainTools::finishWaterLevel()
{
    if (!waterLevel || !waterLevel->done.load()) return;
    const std::shared_ptr<ContourJob> job = std::move(waterLevel);
    waterLevel.reset();
    if (!job->success) {
        // An empty run says what the gap rule left out: the shore may run only where it took the triangles away.
        const std::string gaps =
            job->error == job->emptyMessage ? gapNote(*job, app_.shared.lengthText(), "of shore") : std::string();
        app_.shared.setStatus(job->error == "cancelled" ? "Water level: cancelled -- nothing was drawn."
                                                        : "Water level: " + job->error + gaps);
        return;
    }
    if (!cloudStillAsRead(app_, job->reading)) return app_.shared.setStatus(std::string("Water level: ") + kCloudChangedText);
    const OutputLayer layer{waterLevelOutput(job->params->waterLevel).name, kWaterLevelColour};
    if (!app_.cloudList.takeOutputLayers({layer}, waterLevelLockedText(layer.name))) return;
    const std::shared_ptr<const draw::Drawing> before = app_.shared.snapshotDrawing();
    WaterLevelDrawn drawn;
    app_.shared.editDrawing([&](draw::Drawing& d) {
        drawn = drawWaterLevel(layer.name, *job->result, job->origin, d);
        return drawn.replaced > 0 || drawn.waterAreas + drawn.islands > 0;
    });
    recordDrawingUndo(app_.shared, app_.document.history, before);
    const std::string replaced = drawn.replaced ? format(", %zu from before replaced", drawn.replaced) : "";
    const std::string boundary =
        job->boundary ? ", inside the boundary of " + std::to_string(job->boundarySegments) + " lines" : "";
    const LengthText lengths = app_.shared.lengthText();
    app_.shared.setStatus(lengths.format(
        "Water level %.2f m: %zu water area%s and %zu island%s on %s (Ctrl+Z undoes%s) -- %s of water, shore %s, %s "
        "points, from %s points of %s meshed into %s triangles%s (%.1f s)%s",
        job->params->waterLevel, drawn.waterAreas, plural(drawn.waterAreas), drawn.islands, plural(drawn.islands),
        layer.name.c_str(), replaced.c_str(), lengths.largeArea(drawn.waterArea - drawn.islandArea, 2).c_str(),
        lengths.longLength(drawn.shoreLength, 2).c_str(),
        ui::fmtThousands(drawn.points).c_str(), ui::fmtThousands(job->points).c_str(), job->name.c_str(),
        ui::fmtThousands(job->triangles).c_str(), boundary.c_str(), job->seconds,
        readFromText(job->reading.cloudName).c_str()));
}

}  // namespace zelt
