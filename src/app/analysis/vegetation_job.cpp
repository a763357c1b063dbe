// The Vegetation Classifier: the starter's checks and record, the body on the worker thread (the loaded points
// through a 32 m index, or the cloud's files through the whole-cloud reader) and the finisher that writes the
// classes 3 / 4 / 5 into the loaded cloud or through the cloud's edit journal.
#include "app/analysis/analysis_jobs.h"
#include "app/analysis/analysis_job_records.h"

#include "app/app.h"
#include "app/analysis/part.h"
#include "analysis/analysis_settings.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "core/thread_start.h"
#include "core/job_thread_start.h"
#include "ui/property_rows.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <unordered_map>

namespace zelt {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPrefix = "Vegetation Classifier: ";
// The block and margin sizes go to vegClassify for both sources, so a run from disk and one from
// memory are cut alike. The index cell size only affects lookup speed, because the reader tests
// each point again: a window 100 wide touches 4 or 5 cells along an axis.
constexpr double kBlock = 100.0, kMargin = 12.0, kIndexCell = 32.0;

// Text beyond 799 characters is cut off. Strings must be passed as c_str(), since the arguments go
// straight to snprintf.
std::string format(const char* f, auto... args)
{
    char text[800];
    std::snprintf(text, sizeof text, f, args...);
    return text;
}

std::string lockedVegetationClass(int cls)
{
    return "class " + std::to_string(cls) + " is locked -- unlock the vegetation classes first (their padlocks).";
}

// Both halves pass through uint32 so that a negative cy cannot sign-extend over the cx half: (1,
// -1) gives 0x00000001FFFFFFFF. Without that, all cells with cy = -1 would share one key.
std::int64_t cellKey(std::int32_t cx, std::int32_t cy)
{
    return std::int64_t(std::uint64_t(std::uint32_t(cx)) << 32 | std::uint32_t(cy));
}

// Floor keeps the cells equally wide across zero: -5 falls in cell -1, where plain truncation
// would put it in cell 0 together with +5. The value must be finite to convert to an integer.
std::int32_t indexCell(double v) { return std::int32_t(std::floor(v / kIndexCell)); }

// The loaded points by 32 m cell, each cell's indices ascending, and the bounds of the indexed points.
struct LoadedIndex {
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> cells;
    // The bounds start inverted so that the first indexed point sets both ends; they stay infinite
    // when nothing was indexed.
    double min[2] = {INFINITY, INFINITY}, max[2] = {-INFINITY, -INFINITY};

    void build(const std::vector<OctPoint>& points)
    {
        for (std::size_t i = 0; i < points.size(); ++i) {
            const OctPoint& p = points[i];
            if (std::isnan(p.x)) continue;  // a deleted point
            min[0] = std::min(min[0], double(p.x)), max[0] = std::max(max[0], double(p.x));
            min[1] = std::min(min[1], double(p.y)), max[1] = std::max(max[1], double(p.y));
            cells[cellKey(indexCell(p.x), indexCell(p.y))].push_back(std::uint32_t(i));
        }
    }
    bool empty() const { return cells.empty(); }
    // Hands f each filled cell the window touches, as a whole, so f also gets points outside the
    // window and must filter them itself. When f returns true, the walk ends.
    template <class F>
    void forCells(const double* lo, const double* hi, F&& f) const
    {
        for (std::int32_t cx = indexCell(lo[0]); cx <= indexCell(hi[0]); ++cx)
            for (std::int32_t cy = indexCell(lo[1]); cy <= indexCell(hi[1]); ++cy) {
                const auto it = cells.find(cellKey(cx, cy));
                if (it != cells.end() && f(it->second)) return;
            }
    }
};

// Nobody joins the thread, so the body must own whatever it uses. A failed start comes back as
// false with the text in error.
bool startDetached(const std::function<void()>& body, std::string& error)
{
    try {
        startThread(body).detach();
        return true;
    } catch (const std::exception& e) {
        error = std::string("the job could not start: ") + e.what() + ".";
        return false;
    }
}

}  // namespace

void AnalysisJobs::classifyVegetation()
{
    auto refuse = [this](const std::string& text) { app_.shared.setStatus(kPrefix + text); };
    // The job pointer doubles as the busy flag: it stays set until the finisher takes the job,
    // even when the thread has already ended.
    if (vegetation) return refuse("a run is going on -- wait for it.");
    CloudList& list = app_.cloudList;
    const int index = list.selectedCloud;
    if (!app_.cloudList.current || app_.cloudList.current->points.empty() || index < 0 || std::size_t(index) >= list.clouds.size())
        return refuse("no point cloud is selected.");
    if (const std::string why = classifyingRefusal({3, 4, 5}, lockedVegetationClass); !why.empty()) return refuse(why);

    const LoadedOctree& c = *app_.cloudList.current;
    auto job = std::make_shared<VegJob>();
    // Sharing the cloud keeps its points alive for the worker if another cloud is selected
    // meanwhile. The id and the loaded count let the finisher check that it is still the same
    // cloud.
    job->cloud = app_.cloudList.current;
    job->cloudId = list.clouds[std::size_t(index)].id;
    job->loadedCount = c.points.size();
    // A value from a project or from the assistant is held to the panel's range first.
    AnalysisSettings given = app_.analysis.settings;
    // Non-finite limits fall back to the defaults before the clamp, since NaN compares false with
    // both ends of a range.
    if (!std::isfinite(given.vegLowMax)) given.vegLowMax = AnalysisSettings{}.vegLowMax;
    if (!std::isfinite(given.vegMedMax)) given.vegMedMax = AnalysisSettings{}.vegMedMax;
    const AnalysisSettings s = clampedToPanelRanges(given);
    job->params.lowMax = s.vegLowMax;
    // The medium limit is never below the low one: low 2 with medium 1 runs as 2 and 2.
    job->params.medMax = std::max(s.vegLowMax, s.vegMedMax);
    job->progress = std::make_shared<veg::Progress>();
    // Memory is enough only when every point of the file is loaded and no region is active;
    // otherwise the run would miss points.
    job->fromDisk = c.points.size() < c.filePoints || c.region.active;
    if (job->fromDisk) {
        std::string why;
        if (!diskReader(job->io, why)) return refuse(why);
        job->journal = app_.fullDetail.editJournalFor(list.clouds[std::size_t(index)].sourcePath);
    } else {
        // The worker reads this copy of the classes, so edits made on the UI thread during the run
        // do not reach it.
        job->classes = c.classes;
    }

    // Set before the thread starts and cleared again if the start fails, or the next try would be
    // refused as already running.
    vegetation = job;
    std::string error;
    if (!startDetached([job] { vegetationJob(job); }, error)) {
        vegetation.reset();
        return refuse(error);
    }
    const char* what = job->fromDisk ? "the whole cloud, read from disk block by block..." : "the cloud's points...";
    app_.shared.setStatus(kPrefix + std::string("looking at ") + what);
}

void AnalysisJobs::vegetationJob(const std::shared_ptr<VegJob>& held)
{
    VegJob& job = *held;
    const Clock::time_point start = Clock::now();
    std::string error;
    bool ok = false;
    // A return inside this body leaves only the lambda, so the outcome below is still recorded and
    // the job still gets marked done.
    const bool ran = runJobBody(error, [&] {
        if (job.fromDisk) {
            const water::WholeIO& io = job.io;
            const double lo[2] = {io.boundsMin[0], io.boundsMin[1]}, hi[2] = {io.boundsMax[0], io.boundsMax[1]};
            const water::CountPointsFn count = io.countPoints;
            // A reader without a point counter has every block taken as filled, so no block is
            // skipped unread.
            ok = vegClassify(lo, hi, kBlock, kMargin, io.readPointsWithIds,
                             [count](const double* a, const double* b) { return !count || count(a, b) != 0; },
                             job.params, job.result, job.progress.get(), &error);
            return;
        }
        const std::vector<OctPoint>& points = job.cloud->points;
        LoadedIndex index;
        index.build(points);
        // An empty index has infinite bounds, which cannot be turned into cell numbers, so the run
        // ends here.
        if (index.empty()) {
            error = "the cloud has no points";
            return;
        }
        const std::vector<std::uint8_t>& classes = job.classes;
        // Fills three parallel lists for one window. The ids here are indices into the loaded
        // points, which is what writeLoadedClasses gets later.
        auto read = [&](const double* lo, const double* hi, std::vector<OctPoint>* out, std::vector<std::uint8_t>* cls,
                        std::vector<std::uint64_t>* ids, std::string*) {
            out->clear(), cls->clear(), ids->clear();
            index.forCells(lo, hi, [&](const std::vector<std::uint32_t>& list) {
                for (std::uint32_t i : list) {
                    const OctPoint& p = points[i];
                    // The window is half open: a point at x = 100 belongs to the window starting
                    // at 100, not to the one ending there, so neighbours never share a point.
                    if (p.x < lo[0] || p.x >= hi[0] || p.y < lo[1] || p.y >= hi[1]) continue;
                    out->push_back(p), cls->push_back(classes[i]), ids->push_back(i);
                }
                return false;
            });
            return true;
        };
        // This is a coarse test by cell. A window from 0 to 10 counts as filled when its cell only
        // has a point at 20, but a window with points is never missed.
        auto hasPoints = [&](const double* lo, const double* hi) {
            bool any = false;
            index.forCells(lo, hi, [&](const std::vector<std::uint32_t>&) { return any = true; });
            return any;
        };
        ok = vegClassify(index.min, index.max, kBlock, kMargin, read, hasPoints, job.params, job.result,
                         job.progress.get(), &error);
    });
    job.ok = ran && ok;
    job.error = error;
    job.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Set last, because the finisher reads the result as soon as it sees this flag.
    job.done.exchange(true);
}

void AnalysisJobs::finishVegetation()
{
    if (!vegetation || !vegetation->done.load()) return;
    // The job is taken out first, so whichever return follows, a new run can start.
    const std::shared_ptr<VegJob> job = std::move(vegetation);
    vegetation.reset();
    auto say = [this](const std::string& text) { app_.shared.setStatus(kPrefix + text); };
    if (!job->ok) return say(job->error);
    VegResult& r = job->result;
    if (r.cancelled) return say("cancelled -- no point was classified.");
    // The cloud is looked up again by its id, as its place in the list may have changed during the
    // run.
    const int slot = runCloudSlot(job->cloudId, job->cloud, job->loadedCount);
    if (slot < 0) return say("the cloud changed while it ran -- nothing was classified; run it again.");
    // This also keeps the percentages below from dividing by zero.
    if (r.total == 0) return say("the cloud has no vegetation points (classes 3, 4, 5).");

    std::uint64_t changed = 0, loadedNow = 0, skipped = 0;
    // List k holds the points that are to become class 3 + k.
    for (std::size_t k = 0; k < 3; ++k) {
        if (r.ids[k].empty()) continue;
        const std::uint8_t cls = std::uint8_t(3 + k);
        if (job->fromDisk) {
            // Points reclassified during the run keep their newer class and are counted as
            // skipped. This can empty the list, hence the second check.
            keepUnchangedSince(job->journal, app_.cloudList.clouds[std::size_t(slot)].sourcePath, r.ids[k],
                               r.oldClasses[k], &skipped);
            if (r.ids[k].empty()) continue;
            std::uint64_t loaded = 0;
            std::string error;
            if (!app_.fullDetail.journalReclassify(slot, r.ids[k], r.oldClasses[k], cls, &loaded, &error))
                return say(error);
            changed += r.ids[k].size();
            loadedNow += loaded;
            continue;
        }
        // Loaded classes are written only while the cloud is selected. Neither side changes within
        // the loop, so this stops before the first write or not at all.
        if (slot != app_.cloudList.selectedCloud)
            return say("select the cloud again and run it again -- nothing was classified.");
        changed += writeLoadedClasses(job->cloud, r.ids[k], r.oldClasses[k], cls, &skipped);
    }
    std::string suffix;
    if (job->fromDisk)
        suffix += ", " + ui::fmtThousands(loadedNow) + " of them loaded now (the rest kept with the project's edits until it is saved)";
    if (r.noGround) suffix += ", " + ui::fmtThousands(r.noGround) + " left as they were (no ground near)";
    if (skipped) suffix += ", " + ui::fmtThousands(skipped) + " kept the class they were given while it ran";
    const double total = double(r.total);
    // The shares are of all vegetation points, not of the changed ones: 50 low points out of 200
    // show as 25.0 % even if none changed class.
    say(format("%s vegetation points -- low (3) %.1f %%, medium (4) %.1f %%, high (5) %.1f %%; %s changed class%s "
               "(%.1f s; no Ctrl+Z)",
               ui::fmtThousands(r.total).c_str(), 100.0 * double(r.low) / total, 100.0 * double(r.medium) / total,
               100.0 * double(r.high) / total, ui::fmtThousands(changed).c_str(), suffix.c_str(), job->seconds));
}

}  // namespace zelt
