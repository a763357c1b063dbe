/*
 * Carries out one ReCap export by one of three routes: points already in memory, a cloud streamed
 * batch by batch, or a LAS file handed to the indexer. Both built-in routes turn points into the
 * same integer record and pass a scan-writing callback to recap::exportProject, which also settles
 * the set-aside project. The indexer route settles the stash itself if the LAS fails and otherwise
 * leaves the run to runDecapIndexer. Each route returns its success and leaves the closing
 * sentence in text.
 */
#include "app/clouds/recap/export_jobs.h"
#include "cloud/loaded_octree.h"
#include "core/plural.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "cloud/recap/recap_export.h"
#include "cloud/recap/recap_import.h"
#include "core/refusal.h"
#include "platform/utf8_path.h"

namespace zelt {

namespace {

// One NaN coordinate is enough. Callers must test this before recapPoint, because llround has no
// defined result for NaN.
bool deleted(const OctPoint& p) { return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z); }

// The offset is added in double before scaling, so large file coordinates do not lose the float's
// fine digits. With x 1.2346 and offset 100 the result is 101235. A given rgb replaces the point's
// own colour, while the intensity still comes from p.a.
recap::WPt recapPoint(const OctPoint& p, const double offset[3], const std::uint8_t* rgb, std::uint8_t klass)
{
    recap::WPt w;
    w.x = std::llround((double(p.x) + offset[0]) * 1000.0);
    w.y = std::llround((double(p.y) + offset[1]) * 1000.0);
    w.z = std::llround((double(p.z) + offset[2]) * 1000.0);
    w.r = rgb ? rgb[0] : p.r;
    w.g = rgb ? rgb[1] : p.g;
    w.b = rgb ? rgb[2] : p.b;
    w.intensity = p.a;
    w.klass = klass;
    return w;
}

std::string projectName(const std::string& target) { return utf8Of(pathFromUtf8(target).stem()); }

}  // namespace

bool recapPointsOfCloud(const LoadedOctree& cloud, const double shift[3], std::vector<recap::WPt>& out, std::string* error)
{
    double offset[3];
    // With cloudMin 500 and shift 20 the offset is 480, so a point at 1.5 is written as 481500. A
    // null shift counts as zero.
    for (int a = 0; a < 3; ++a) offset[a] = cloud.cloudMin[a] - (shift ? shift[a] : 0.0);
    // Classes are used only when there is one for each point; otherwise the index below could run
    // past their end.
    const bool classes = cloud.classes.size() == cloud.points.size();
    out.clear();
    out.reserve(cloud.points.size());
    for (std::size_t i = 0; i < cloud.points.size(); ++i)
        if (!deleted(cloud.points[i])) out.push_back(recapPoint(cloud.points[i], offset, nullptr, classes ? cloud.classes[i] : 1));
    if (out.empty()) return refuse(error, "no visible points to export");
    return true;
}

std::uint64_t recapBatchPoints(std::uint64_t freeRamBytes)
{
    // 16 GB free gives 110 million points. The lower bound takes over below about 145 MB, also
    // when the free memory is given as 0, and the upper one above about 58 GB.
    const double points = double(freeRamBytes) * 0.33 / 48.0;
    return std::uint64_t(std::clamp(points, 1e6, 4e8));
}

std::string recapRoomRefusal(std::uint64_t totalPoints, std::uint64_t needBytes, std::uint64_t freeBytes)
{
    // Units here are decimal: 100 million points at 41 bytes each read as 100 M points and 4 GB.
    char text[400];
    std::snprintf(text, sizeof text,
                  "ReCap export: not enough room on that drive -- a cloud of %.0f M points needs about %.0f GB free "
                  "while it is written (temporary files, then the scan); %.0f GB are free.",
                  double(totalPoints) / 1e6, double(needBytes) / 1e9, double(freeBytes) / 1e9);
    return text;
}

std::string recapReplaceSizeText(std::uint64_t files, std::uint64_t bytes)
{
    char size[64], text[128];
    // Units here are binary: 1.5 times 2^30 bytes reads 1.5 GB, and anything below 2^30 is given
    // in MB.
    if (bytes >= (std::uint64_t(1) << 30)) std::snprintf(size, sizeof size, "%.1f GB", double(bytes) / double(1 << 30));
    else std::snprintf(size, sizeof size, "%.1f MB", double(bytes) / double(1 << 20));
    std::snprintf(text, sizeof text, "%llu file%s, %s in total.", static_cast<unsigned long long>(files), plural(files), size);
    return text;
}

std::string recapWrittenText(const std::string& target)
{
    return "ReCap project written (built-in writer, no ReCap needed): " + target + " -- attach it in AutoCAD/Revit (POINTCLOUDATTACH).";
}

bool exportRecapBuiltin(RecapBuiltinJob& job, std::string& text)
{
    // Taken before exportProject settles the stash, for use in the failure text afterwards.
    const std::string restored = restoredSentence(job.stash);
    std::string why;
    const auto writeScan = [&](const std::filesystem::path& scan, recap::RcsInfo& info, std::string* err) {
        return recap::writeRcs(scan, *job.points, job.step, &info, err, {}, job.unit);
    };
    // Creates the Support folder, writes scan and project, then discards or restores the stash.
    if (!recap::exportProject(pathFromUtf8(job.target), projectName(job.target), job.stash, writeScan, &why)) {
        text = "ReCap export failed: " + why + restored;
        return false;
    }
    text = recapWrittenText(job.target);
    return true;
}

bool exportRecapBuiltinStreamed(RecapStreamedJob& job, const RecapStatusFn& status, const std::atomic<bool>* cancel,
                                std::string& text)
{
    const std::string restored = restoredSentence(job.stash);
    const std::string name = projectName(job.target);
    const std::filesystem::path support = recap::supportFolder(pathFromUtf8(job.target));
    auto last = std::chrono::steady_clock::now();
    const ProgressFn progress = [&](float f, std::string_view phase) {
        const auto now = std::chrono::steady_clock::now();
        // A fraction of 1 passes at once, so the end of a phase is not swallowed by the 250 ms
        // limit.
        if (now - last < std::chrono::milliseconds(250) && f < 1.0f) return;
        last = now;
        char line[300];
        // A string_view need not end in a null, hence the explicit length.
        std::snprintf(line, sizeof line, "%.*s %.0f%%", int(phase.size()), phase.data(), double(f) * 100.0);
        if (status) status(line);
    };
    // Shared by all calls of the source so its memory is reused; the next batch overwrites what
    // the sink was given.
    std::vector<recap::WPt> batch;
    const StreamedCloudJob& cloud = job.cloud;
    // The cloud once per pass of the writer, in file coordinates.
    const recap::PointSource source = [&](const recap::PointSink& sink, std::string* err) {
        const CloudBatchSink each = [&](const OctPoint* points, std::size_t n, const std::uint8_t* classes,
                                        const std::uint8_t* rgb, const OctNormal*) {
            batch.clear();
            // Colours and classes are indexed by the incoming point, not by the place in batch,
            // which falls behind once a deleted point is skipped. Point 5 reads rgb bytes 15 to
            // 17.
            for (std::size_t i = 0; i < n; ++i)
                if (!deleted(points[i]))
                    batch.push_back(recapPoint(points[i], cloud.origin, rgb ? rgb + 3 * i : nullptr, classes ? classes[i] : 1));
            sink(batch.data(), batch.size());
        };
        return cloud.streamPoints(each, err, {}, cancel);
    };
    const auto writeScan = [&](const std::filesystem::path& scan, recap::RcsInfo& info, std::string* err) {
        // The spill folder lies under the project's Support folder, so temporary files use the
        // target's drive.
        return recap::writeRcsStreamed(scan, source, job.step, &info, err, progress, support / recap::kSpillFolderName,
                                       job.batch, job.total,
                                       cloud.cloud ? cloud.cloud->coordinateSystem.horizontal : LengthUnit::unstated);
    };
    std::string why;
    if (!recap::exportProject(pathFromUtf8(job.target), name, job.stash, writeScan, &why)) {
        text = "ReCap export failed: " + why + restored;
        return false;
    }
    text = recapWrittenText(job.target);
    return true;
}

bool exportRecapDecap(RecapIndexer& indexer, RecapDecapJob& job, const std::atomic<bool>* cancel, std::string& text)
{
    std::string error;
    {
        // The inner block destroys the writer before the indexer is started on the same file.
        LasStreamWriter writer;  // an unfinished LAS is removed with it
        if (!writer.open(pathFromUtf8(job.run.las), job.cloud.origin, false, &error) ||
            !writeCloudToLas(job.cloud, writer, &error, {}, cancel) || !writer.finish(&error)) {
            text = "ReCap export: LAS write failed: " + error;
            // runDecapIndexer is not reached on this path, so the old project has to be put back
            // here.
            job.run.stash.restore();
            return false;
        }
    }
    return runDecapIndexer(indexer, job.run, cancel, text);
}

}  // namespace zelt
