// "Convert to point cloud": a 3D surface's points (a lattice every spacing over its triangles, or its own
// vertices, with its boundary and break lines when asked) written as a LAS file with its octree on a thread
// of its own, then opened on the surface's layer. The surface is copied under its mutex at the start, so the
// job never touches shared drawing state.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/project_service.h"
#include "cloud/loaded_octree.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "scene/layer_table.h"
#include "ui/layers_panel.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace zelt {

// The job is shared by pointer between the UI thread and the worker. surfaceToCloud fills the
// inputs before the thread starts, the worker alone writes the error and the totals, and the pump
// reads them only after takeResult has joined the thread, so no field needs a lock. A non-null
// surfCloudJob also marks that a conversion is under way.
struct CloudList::SurfCloudJob {
    std::vector<double> vertices;
    std::vector<std::uint32_t> triangles;
    std::array<std::uint8_t, 4> colour{255, 255, 255, 255};
    std::string layer, label, outPath, error;
    float spacing = 0.25f;
    bool ownPoints = false, endsOnly = false;
    std::vector<double> lines;  // six a segment: the boundary edges first, then the break lines
    std::size_t boundaryEdges = 0, breakLines = 0;
    std::size_t pointCount = 0, merged = 0;
    double seconds = 0;
    CoordinateSystem system;  // the surface's cloud's: the new cloud keeps it (its LAS gets NAME.prj)
};

namespace {

// The ceiling handed to sampleSurfaceGrid. The surface's own vertices and the line samples are not
// counted against it.
constexpr std::size_t kMaxSurfacePoints = 50000000;

// The job body: false with the error in the job's text.
bool makeSurfaceCloud(CloudList::SurfCloudJob& job, CloudWriteJob& run)
{
    const auto started = std::chrono::steady_clock::now();
    // Keeps the reason in the job and gives back false, so "return fail(...)" ends the body. The
    // lambda that wraps this function then copies the reason into the run's message.
    auto fail = [&](std::string text) {
        job.error = std::move(text);
        return false;
    };
    std::vector<double> points;
    if (job.ownPoints) {
        // A move is enough here: the boundary and break lines already carry their own coordinates
        // and never look back into the vertices.
        points = std::move(job.vertices);
    } else {
        std::string error;
        if (!sampleSurfaceGrid(job.vertices, job.triangles, job.spacing, kMaxSurfacePoints, points, error)) return fail(error);
    }
    job.vertices = {};
    // Assigning {} empties a vector but can leave its capacity in place, so the memory has to be
    // asked back separately.
    job.vertices.shrink_to_fit();
    std::vector<double> linePoints;
    // A segment is already two xyz points in a row, so with ends only the list serves as points
    // unchanged. Corners shared by neighbouring segments appear twice in it and are left to the
    // merge below.
    if (job.endsOnly) linePoints = job.lines;
    else sampleSegments(job.lines, job.spacing, linePoints);
    std::vector<double> all;
    // The tolerance follows the kind of points. Own vertices merge only within 0.001, while a
    // lattice uses a third of its spacing (0.25 gives about 0.083), well below the distance
    // between lattice neighbours.
    job.merged = job.ownPoints ? mergeDuplicatePoints(linePoints, points, 0.001, true, all)
                               : mergeDuplicatePoints(linePoints, points, job.spacing / 3.0, false, all);
    points = {};
    if (all.empty()) return fail("no points");
    // The cancel flag is looked at between the long steps. At this point nothing has been written
    // to disk yet.
    if (run.cancel) return fail("cancelled");

    LoadedOctree cloud;
    cloud.coordinateSystem = job.system;
    // The lowest coordinate on each axis becomes the cloud's origin, and it is subtracted in
    // double before the narrowing to float. A float near 500000 can only step by about 0.03, so
    // storing the full coordinates would visibly shift the points.
    double origin[3] = {1e300, 1e300, 1e300};
    for (std::size_t i = 0; i + 3 <= all.size(); i += 3)
        for (int a = 0; a < 3; ++a) origin[a] = std::min(origin[a], all[i + std::size_t(a)]);
    for (int a = 0; a < 3; ++a) cloud.cloudMin[a] = origin[a];
    // The bounds are gathered from the narrowed floats rather than from the doubles, so the box
    // fits the points exactly as they are stored.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    cloud.points.reserve(all.size() / 3);
    for (std::size_t i = 0; i + 3 <= all.size(); i += 3) {
        OctPoint p;
        p.x = float(all[i] - origin[0]), p.y = float(all[i + 1] - origin[1]), p.z = float(all[i + 2] - origin[2]);
        p.r = job.colour[0], p.g = job.colour[1], p.b = job.colour[2], p.a = 255;
        const float v[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], v[a]), hi[a] = std::max(hi[a], v[a]);
        cloud.points.push_back(p);
    }
    all = {};
    for (int a = 0; a < 3; ++a)
        cloud.boundsMin[a] = lo[a], cloud.boundsMax[a] = hi[a], cloud.centre[a] = 0.5f * (lo[a] + hi[a]);
    // Taken now because the cloud is emptied before the octree is built, and the final status
    // still needs the number.
    job.pointCount = cloud.points.size();

    const std::filesystem::path out = pathFromUtf8(job.outPath);
    std::error_code ec;
    std::filesystem::create_directories(out.parent_path(), ec);
    std::string error;
    // Writing the LAS fills the first 30% of the progress and the octree build the rest: half of
    // the write shows 0.15, half of the build 0.65.
    bool ok = writeLoadedCloudToLas(out, cloud, &error, nullptr, [&run](float f) { run.progress = 0.3f * f; }, nullptr);
    // The builder is given the LAS path and not these points, so they can go before it starts
    // using memory of its own.
    cloud = LoadedOctree{};
    if (ok && run.cancel) return fail("cancelled");
    if (ok) {
        OctreeBuildOptions options;
        options.gridResolution = 128;
        options.maxLevel = 20;
        options.maxPointsPerNode = 10000;
        options.batchPoints = 65536;
        options.memoryBudget = 0;
        ok = buildOctree(job.outPath, utf8Of(octreePathFor(out)), &options, nullptr, &error,
                         [&run](float f, std::string_view) { run.progress = 0.3f + 0.7f * f; });
    }
    job.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!ok) return fail(error.empty() ? "the new cloud could not be written" : error);
    return true;
}

}  // namespace

// Checks, copies and names everything on the calling thread, then hands it to the worker. The job
// is stored in surfCloudJob only once the thread runs, so a refusal on the way leaves nothing for
// the pump to wait on.
void CloudList::surfaceToCloud(int surfaceIndex)
{
    if (surfCloudJob) {
        app.shared.setStatus("Convert to point cloud: one is being made");
        return;
    }
    auto job = std::make_shared<SurfCloudJob>();
    std::int32_t layer = -1;
    std::uint64_t sourceCloud = 0;
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        // A bad index is not reported here: the job simply stays empty and is refused by the check
        // for vertices or triangles further down.
        if (surfaceIndex >= 0 && std::size_t(surfaceIndex) < app.shared.surfaces.size()) {
            const Surface3d& s = app.shared.surfaces[std::size_t(surfaceIndex)];
            job->vertices.reserve(3 * s.vertices.size());
            for (const auto& v : s.vertices) job->vertices.insert(job->vertices.end(), {v.x, v.y, v.z});
            job->triangles.reserve(3 * s.triangles.size());
            for (const auto& t : s.triangles) job->triangles.insert(job->triangles.end(), t.begin(), t.end());
            if (surfCloudSettings.lines) {
                for (const auto& e : s.boundaryEdges) {
                    // An edge naming a vertex that does not exist is left out; reading it would
                    // run past the vertex list. The count goes up only for edges really added.
                    if (e[0] >= s.vertices.size() || e[1] >= s.vertices.size()) continue;
                    const auto &a = s.vertices[e[0]], &b = s.vertices[e[1]];
                    job->lines.insert(job->lines.end(), {a.x, a.y, a.z, b.x, b.y, b.z});
                    ++job->boundaryEdges;
                }
                for (const auto& seg : s.breakLines) {
                    job->lines.insert(job->lines.end(), {seg[0].x, seg[0].y, seg[0].z, seg[1].x, seg[1].y, seg[1].z});
                    ++job->breakLines;
                }
            }
            job->colour = s.rgba;
            layer = s.layer;
            sourceCloud = s.sourceCloud;
            job->label = ui::surfaceLabel(s, surfaceIndex);
        }
    }
    {
        // The layers' lock after the surfaces' one is let go: layers come first where both are held.
        std::lock_guard lock(app.shared.layersMutex);
        // A surface without a valid layer leaves the name empty, which becomes layer "0" below.
        if (layer >= 0 && std::size_t(layer) < app.shared.layers.size())
            job->layer = layerName(app.shared.layers[std::size_t(layer)]);
    }
    job->system = systemOfSource(sourceCloud).system;
    // Moved in from a string: g++ 12 at -O2 wrongly sees an overflow in assigning the literal itself here.
    if (job->layer.empty()) job->layer = std::string("0");
    // The spacing divides the surface and sets the merge tolerance, so it is kept at 0.005 or
    // more. Written this way round, the comparison also turns a NaN setting into 0.005.
    job->spacing = surfCloudSettings.spacing > 0.005f ? surfCloudSettings.spacing : 0.005f;
    job->ownPoints = surfCloudSettings.ownPoints;
    job->endsOnly = surfCloudSettings.endsOnly;
    // Own points need only vertices, while a lattice needs triangles to lie on.
    if (job->ownPoints ? job->vertices.empty() : job->triangles.empty()) {
        app.shared.setStatus("Convert to point cloud: '" + job->label + "' has no triangles");
        return;
    }
    std::string folder;
    // The new file goes beside the project, or beside the selected cloud when the project has no
    // path yet, or else into the current directory.
    if (!app.projectService->filePath().empty()) folder = utf8Of(pathFromUtf8(app.projectService->filePath()).parent_path());
    else if (selectedCloud >= 0 && std::size_t(selectedCloud) < clouds.size() && !clouds[std::size_t(selectedCloud)].sourcePath.empty())
        folder = utf8Of(pathFromUtf8(clouds[std::size_t(selectedCloud)].sourcePath).parent_path());
    else {
        std::error_code ec;
        folder = utf8Of(std::filesystem::current_path(ec));
    }
    job->outPath = app.projectService->newWorkCloudPath(folder, surfaceCloudStem(job->label));
    if (job->outPath.empty()) {
        app.shared.setStatus("Convert to point cloud: no folder to write the new cloud in");
        return;
    }
    std::string why;
    char text[300];
    if (job->ownPoints) {
        std::snprintf(text, sizeof text, "Convert to point cloud: '%s', its own points...", job->label.c_str());
    } else {
        const std::string format =
            app.shared.lengthText()("Convert to point cloud: filling '%s' with points every %.3g m...");
        std::snprintf(text, sizeof text, format.c_str(), job->label.c_str(), double(job->spacing));
    }
    // The lambda holds its own reference to the job, which therefore lives as long as the body may
    // use it.
    auto body = [job](CloudWriteJob& run, std::string& message) {
        const bool ok = makeSurfaceCloud(*job, run);
        if (!ok) message = job->error;
        return ok;
    };
    if (!surfCloudRun.start(text, std::move(body), why)) {
        app.shared.setStatus("Convert to point cloud: it could not start (" + why + ").");
        return;
    }
    surfCloudJob = job;
    app.shared.setStatus(text);
}

// Does nothing until the run has an outcome, which takeResult gives out once.
void CloudList::surfaceToCloudPump()
{
    if (!surfCloudJob) return;
    std::string message;
    const int result = surfCloudRun.takeResult(message);
    if (result == 0) return;
    // Taking the job out on success and failure alike lets the next conversion start, while the
    // local pointer keeps the results for the status text.
    const std::shared_ptr<SurfCloudJob> job = std::move(surfCloudJob);
    surfCloudJob.reset();
    if (result != 1) {
        app.shared.setStatus("Convert to point cloud: " + (message.empty() ? job->error : message));
        return;
    }
    // The layer is filed under the path before the open is queued under the same path, so it is
    // there when the cloud lands.
    pendingLayers[job->outPath] = job->layer;
    queuedOpens.push_back(job->outPath);
    char how[200], lines[200] = "", merged[64] = "", each[96] = "";
    if (job->ownPoints) std::snprintf(how, sizeof how, "its own points");
    else std::snprintf(how, sizeof how, app.shared.lengthText()("points every %.3g m").c_str(), double(job->spacing));
    // Without lines or merged points these pieces stay empty and drop out of the sentence.
    if (job->boundaryEdges + job->breakLines > 0) {
        if (job->endsOnly) std::snprintf(each, sizeof each, " -- their end points");
        else std::snprintf(each, sizeof each, app.shared.lengthText()(" every %.3g m").c_str(), double(job->spacing));
        std::snprintf(lines, sizeof lines, ", with its boundary (%zu edges) and %zu break line%s%s", job->boundaryEdges,
                      job->breakLines, plural(job->breakLines), each);
    }
    if (job->merged > 0) std::snprintf(merged, sizeof merged, "; %zu duplicate points merged", job->merged);
    char text[700];
    std::snprintf(text, sizeof text,
                  "Convert to point cloud: '%s' -> %.2f M points (%s%s%s), a new cloud (%s) on the %s layer; it is kept "
                  "in the project at its next save (%.1f s)",
                  job->label.c_str(), double(job->pointCount) / 1e6, how, lines, merged,
                  utf8Of(pathFromUtf8(job->outPath).filename()).c_str(), job->layer.c_str(), job->seconds);
    app.shared.setStatus(text);
}

// Raises the cancel flag and blocks until the body has returned. The outcome is not taken here.
void CloudList::finishSurfaceToCloud() { surfCloudRun.stop(); }

}  // namespace zelt
