/*
 * Runs the moving-object and foliage detectors on a list of clouds and brings their findings into
 * one common result form. Both methods take the same path: describe each cloud in the detector's
 * own input type, run it with default parameters, then hand back point indices and an object count
 * per cloud. Results match the clouds by position, and the report is filled whether or not the run
 * succeeded.
 */
#include "analysis/scan_cleanup_engines.h"

#include "analysis/foliage.h"
#include "analysis/moving_objects.h"

namespace zelt {

bool ScanCleanupEngines::detectMovingObjects(const std::vector<MovCloudInput>& clouds, const std::atomic<bool>& cancel,
                                             std::atomic<float>& progress, std::vector<MovCloudResult>& results,
                                             MovDetectReport& report)
{
    std::vector<mov::MovDetectCloud> scans;
    scans.reserve(clouds.size());
    for (const MovCloudInput& in : clouds) {
        mov::MovDetectCloud c;
        c.points = in.points;
        c.count = in.count;
        c.stride = in.stride;
        for (int a = 0; a < 3; ++a) c.scanner[a] = in.scanner[a];
        c.normals = in.normals;
        c.normalStride = in.normalStride;
        // The grid is passed on only when complete. The sign test must come before the casts, as a
        // width of -1 would turn into 4294967295.
        if (in.gridCells && in.gridWidth > 0 && in.gridHeight > 0) {
            c.gridCells = in.gridCells;
            c.gridWidth = std::uint32_t(in.gridWidth);
            c.gridHeight = std::uint32_t(in.gridHeight);
        }
        scans.push_back(c);
    }
    std::vector<mov::MovDetectCloudResult> found;
    mov::MovDetectReport run;
    const bool ok = mov::detectMovingObjects(scans, mov::MovDetectParams{}, &cancel, &progress, found, &run);
    // Sized by the input, so the caller gets one entry per cloud even if the detector returned
    // fewer; those left over stay default.
    results.assign(clouds.size(), MovCloudResult{});
    for (std::size_t g = 0; g < found.size() && g < results.size(); ++g) {
        results[g].indices = std::move(found[g].points);
        results[g].objects = found[g].clusters.size();
    }
    report.message = run.error;
    report.seconds = run.seconds;
    return ok;
}

bool ScanCleanupEngines::detectFoliage(const std::vector<MovCloudInput>& clouds, const std::atomic<bool>& cancel,
                                       std::atomic<float>& progress, std::vector<MovCloudResult>& results,
                                       MovDetectReport& report)
{
    std::vector<FoliageScan> scans;
    scans.reserve(clouds.size());
    for (const MovCloudInput& in : clouds) {
        FoliageScan s;
        s.points = in.points;
        s.count = in.count;
        s.stride = in.stride;
        s.normals = in.normals;
        s.normalStride = in.normalStride;
        for (int a = 0; a < 3; ++a) s.scanner[a] = in.scanner[a];
        scans.push_back(s);
    }
    std::vector<FoliageScanResult> found;
    FoliageReport run;
    // The zelt:: is needed: inside this method the plain name finds the member itself, which hides
    // the free function.
    const bool ok = zelt::detectFoliage(scans, FoliageParams{}, &cancel, &progress, found, run);
    results.assign(clouds.size(), MovCloudResult{});
    for (std::size_t g = 0; g < found.size() && g < results.size(); ++g) {
        results[g].indices = std::move(found[g].points);
        // Here clusters is already a count, whereas the moving-object detector returns a list
        // whose size is taken.
        results[g].objects = found[g].clusters;
    }
    report.message = run.error;
    report.seconds = run.seconds;
    report.cloudsWithoutNormals = run.scansWithoutNormals;
    return ok;
}

}  // namespace zelt
