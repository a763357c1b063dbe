/*
 * Finds the scans that belong to a project, converts them into one LAS file and answers where that
 * file lies and how many points to expect. convertToLas opens the scan headers first, so the point
 * total is known and unusable scans are set aside before any output starts. It then returns an
 * earlier result or streams the accepted scans, in path order, into one shared sink. The
 * conversion and the cache lookup both take the output path from convertedLasPath, so a change
 * there moves both.
 */
#include "cloud/recap/recap_import.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "cloud/formats/cloud_formats.h"
#include "cloud/formats/converter.h"
#include "cloud/recap/recap_rcs_reader.h"
#include "core/text_case.h"

namespace zelt::recap {
namespace {

namespace fs = std::filesystem;

bool isScanPath(const fs::path& p) { return lowerExtension(p) == ".rcs"; }

// An earlier conversion is reused only when it holds more than a header and no scan is newer.
bool reusable(const fs::path& target, const std::vector<RcsScan>& scans)
{
    std::error_code ec;
    if (!fs::exists(target, ec)) return false;
    const auto size = fs::file_size(target, ec);
    if (!ec && size <= kLasHeaderSize) return false;
    const auto made = fs::last_write_time(target, ec);
    if (ec) return false;
    for (const RcsScan& s : scans) {
        const auto t = fs::last_write_time(s.path, ec);
        // Equal times still count as reusable; a scan whose time cannot be read forces a new
        // conversion.
        if (ec || t > made) return false;
    }
    return true;
}

}  // namespace

std::vector<fs::path> findScans(const fs::path& project, std::string* err)
{
    std::vector<fs::path> scans;
    if (isScanPath(project)) return {project};
    const fs::path folder = supportFolder(project);
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (isScanPath(it->path())) scans.push_back(it->path());
    // Directory order is unspecified, so sorting keeps the order of the points in the LAS and of
    // the notices repeatable.
    std::sort(scans.begin(), scans.end());
    if (scans.empty() && err)
        *err = "no .rcs scans found in \"" + folder.filename().string() + "\" next to the project";
    return scans;
}

bool convertToLas(const fs::path& project, fs::path& lasOut, std::string* text, const ProgressFn& progress)
{
    Conversion run(lasOut, text);
    std::string why;
    const std::vector<fs::path> paths = findScans(project, &why);
    if (paths.empty()) return run.fail(why);
    std::vector<RcsScan> scans;
    std::string notes;
    std::uint64_t total = 0;
    for (const fs::path& p : paths) {
        RcsScan scan;
        // Two outcomes differ here: a false return ends the whole conversion, while a scan opened
        // with ok unset only adds a sentence to the notes and is skipped.
        if (!openRcs(p, scan, &why)) return run.fail(why);
        if (!scan.ok) {
            if (!notes.empty()) notes += ' ';
            notes += p.filename().string() + ": " + scan.error + ".";
            continue;
        }
        total += scan.totalPoints;
        scans.push_back(std::move(scan));
    }
    if (scans.empty()) return run.fail(notes.empty() ? "no readable scans" : notes);
    run.prepare(project, convertedLasPath(project));
    if (reusable(run.target(), scans)) return run.succeed({});

    LasFileSink file("ZELTA-ReCap");
    if (!run.openSink(file, "cannot write next to the project (folder read-only?)")) return false;
    LasSink sink{file, {}};
    std::uint64_t before = 0;
    for (const RcsScan& scan : scans) {
        char phase[128];
        std::snprintf(phase, sizeof phase, "Converting ReCap scan %s", scan.path.filename().string().c_str());
        const ConvertProgress prog(progress, phase);
        const auto onPoints = [&](std::uint64_t done) {
            // With scans of 300 and 100 points, 50 points into the second gives (300 + 50) / 400 =
            // 0.875. The lower bound of 1 avoids dividing by zero when the headers add up to no
            // points.
            prog(double(before + done) / double(std::max<std::uint64_t>(total, 1)));
        };
        if (!scan.readPoints(sink, &why, onPoints)) {
            file.abandon();
            return run.fail(why);
        }
        before += scan.totalPoints;
    }
    if (!run.commit(file)) return false;
    return run.succeed(notes);
}

// A scan that does not open adds nothing, and a project without scans never enters the loop.
std::uint64_t countPoints(const fs::path& project)
{
    std::uint64_t n = 0;
    for (const fs::path& p : findScans(project, nullptr)) {
        RcsScan scan;
        if (openRcs(p, scan, nullptr)) n += scan.declaredPoints;
    }
    return n;
}

fs::path convertedLasPath(const fs::path& project)
{
    return convertedLasBeside(project, cloudFormatFor(project) ? cloudFormatFor(project)->lasSuffix
                                                               : cloudFormatOf(CloudKind::recap).lasSuffix);
}

fs::path supportFolder(const fs::path& project)
{
    // Only the last extension goes: "site.v2.rcp" gives "site.v2 Support".
    return project.parent_path() / (project.stem().string() + " Support");
}

fs::path cachedCloudPath(const fs::path& project) { return cachedCloudPathFor(convertedLasPath(project)); }

}  // namespace zelt::recap
