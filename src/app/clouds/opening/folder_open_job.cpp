// The folder-open worker: everything it touches is either its own or under the job's mutex and atomics.
#include "app/clouds/opening/folder_open_job.h"

#include <cmath>

#include "cloud/formats/cloud_formats.h"
#include "cloud/formats/converter.h"
#include "cloud/e57/e57_convert.h"
#include "cloud/e57/e57_grid.h"
#include "cloud/formats/las_reader.h"
#include "cloud/octree/octree_builder.h"
#include "platform/utf8_path.h"
#include "ui/file_locations.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>

namespace zelt {

namespace fs = std::filesystem;

// Destroying a joinable std::thread ends the program, so the worker is joined here. Cancelling
// first limits the wait to the file in hand instead of all that remain.
FolderOpenJob::~FolderOpenJob()
{
    cancel.store(true);
    if (worker.joinable()) worker.join();
}

namespace {

void setStatus(FolderOpenJob& job, std::string text)
{
    // The text is shared with the window that shows it, so it needs the mutex; the progress beside
    // it is atomic and does not.
    std::lock_guard lock(job.mutex);
    job.status = std::move(text);
}

// The LAS a converted kind is read through; nullopt for LAS and LAZ, which are read as they are.
std::optional<fs::path> convertedLasOf(const fs::path& source)
{
    const CloudFormat* format = cloudFormatFor(source);
    if (!format || !format->lasSuffix) return std::nullopt;
    return convertedLasBeside(source, format->lasSuffix);
}

// Prepares one file; false with the job's error sentence naming the file.
bool prepareFile(FolderOpenJob& job, const fs::path& source, std::size_t i, std::size_t n, std::string& error)
{
    const std::string name = utf8Of(source.filename());
    fs::path las = source;
    std::string testError;
    if (const auto cached = convertedLasOf(source)) {
        las = *cached;
        std::error_code ec;
        // An existing LAS copy is reused only if octreeFolderFor also accepts its octree.
        // Otherwise the source is converted again, even when the copy itself is there.
        const bool current = fs::exists(las, ec) && ui::octreeFolderFor(las, nullptr, testError);
        if (!current) {
            const CloudFormat* format = cloudFormatFor(source);
            std::string text;
            // Conversion fills the first half of a file's share of the bar: the second of four
            // files at f = 0.5 gives (1 + 0.25) / 4 = 0.3125. The clamp keeps a converter's odd
            // value from spilling into another file's share.
            auto progress = [&job, i, n](float f, std::string_view) {
                job.progress.store((float(i) + 0.5f * std::clamp(f, 0.0f, 1.0f)) / float(n));
            };
            if (!format || !format->convert || !format->convert(ConversionInput{source, nullptr}, las, &text, progress)) {
                error = name + ": " + (text.empty() ? "it could not be converted to LAS" : text);
                return false;
            }
        }
    }
    fs::path folder;
    // The check of the copy may have left a message here, which would be taken below for a failure
    // of this second check.
    testError.clear();
    if (!ui::octreeFolderFor(las, &folder, testError)) {
        // False with a message is a real failure; false without one means that the octree has to
        // be built.
        if (!testError.empty()) {
            error = name + ": " + testError;
            return false;
        }
        // The build reports no progress of its own, so the bar rests at the middle of this file's
        // share until the next file.
        job.progress.store((float(i) + 0.5f) / float(n));
        OctreeBuildOptions options;
        options.gridResolution = 128;
        options.maxLevel = 20;
        options.maxPointsPerNode = 10000;
        options.batchPoints = 65536;
        options.memoryBudget = 0;  // automatic
        std::string buildError;
        if (!buildOctree(utf8Of(las), utf8Of(folder), &options, nullptr, &buildError)) {
            error = "octree for " + name + ": " + buildError;
            return false;
        }
        ui::copyNamesSidecar(las, folder);
    }
    LasReader header;
    // A header that cannot be read is no error: the file is still opened, but does not count in
    // the bounds used for the shift.
    if (header.open(utf8Of(las), nullptr)) {
        std::lock_guard lock(job.mutex);
        for (int a = 0; a < 3; ++a) {
            const double lo = header.header.min[a], hi = header.header.max[a];
            job.boundsMin[std::size_t(a)] = job.boundsKnown ? std::min(job.boundsMin[std::size_t(a)], lo) : lo;
            job.boundsMax[std::size_t(a)] = job.boundsKnown ? std::max(job.boundsMax[std::size_t(a)], hi) : hi;
        }
        // Set only after all three axes, so that the first file replaces the old values on each of
        // them.
        job.boundsKnown = true;
    }
    return true;
}

// The picked paths with a scan time first, earliest first (stable), then the others in their picked order.
std::vector<std::string> orderByScanTime(const std::vector<std::string>& paths, bool& anyTime)
{
    std::vector<std::pair<double, std::string>> timed;
    std::vector<std::string> untimed;
    for (const std::string& p : paths) {
        double gps = 0;
        if (e57::scanTime(pathFromUtf8(p), &gps, nullptr))
            timed.emplace_back(gps, p);
        else
            untimed.push_back(p);
    }
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // One file with a scan time is enough for the status to speak of scan order.
    anyTime = !timed.empty();
    std::vector<std::string> ordered;
    for (auto& t : timed) ordered.push_back(std::move(t.second));
    ordered.insert(ordered.end(), untimed.begin(), untimed.end());
    return ordered;
}

}  // namespace

// The worker's whole run. Files are prepared one by one and the first error ends the loop, so
// either the full ordered list is handed over or only an error.
void folderOpenWork(FolderOpenJob& job, std::vector<std::string> paths)
{
    std::string error;
    const std::size_t n = paths.size();
    std::string current;
    try {
        for (std::size_t i = 0; i < n && error.empty(); ++i) {
            if (job.cancel.load()) {
                // Cancelling travels as an error, which keeps the result empty and lets
                // folderOpenPump report it.
                error = "cancelled";
                break;
            }
            const fs::path source = pathFromUtf8(paths[i]);
            current = utf8Of(source.filename());
            setStatus(job, std::to_string(i + 1) + " / " + std::to_string(n) + ": " + current);
            job.progress.store(float(i) / float(n));
            prepareFile(job, source, i, n, error);
        }
        if (error.empty()) {
            bool anyTime = false;
            std::vector<std::string> ordered = orderByScanTime(paths, anyTime);
            std::lock_guard lock(job.mutex);
            job.result = std::move(ordered);
            job.orderedByScanTime = anyTime;
        }
    } catch (const std::exception& e) {
        // A converter's or builder's own exception still ends the job, naming the file it was on.
        error = (current.empty() ? std::string("the folder") : current) + ": " + e.what();
    }
    {
        std::lock_guard lock(job.mutex);
        job.error = error;
    }
    // done is set last: folderOpenPump reads the error and the result as soon as it sees it, so
    // both must be written by then.
    job.progress.store(1.0f);
    job.running.store(false);
    job.done.store(true);
}

// Gives the shift that brings the files' union centre near the reference, or false with shift
// untouched when they are 10000 or less apart. A reference of (500050, 200000, 100) and a union
// centre of (52, 30, 10) differ by (499998, 199970, 90), which becomes (500000, 199970, 90).
bool farCloudsShift(const std::array<double, 3>& referenceCentre, const std::array<double, 3>& unionMin,
                    const std::array<double, 3>& unionMax, std::array<double, 3>& shift)
{
    std::array<double, 3> d{};
    for (std::size_t a = 0; a < 3; ++a) d[a] = referenceCentre[a] - (unionMin[a] + unionMax[a]) * 0.5;
    // Written as a negated test so that a NaN distance also means no shift.
    if (!(std::hypot(d[0], d[1], d[2]) > 10000.0)) return false;
    // Rounding to tens gives round numbers and misses the centre by at most 5 on each axis.
    for (std::size_t a = 0; a < 3; ++a) shift[a] = std::round(d[a] / 10.0) * 10.0;
    return true;
}

}  // namespace zelt
