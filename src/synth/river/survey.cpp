/*
 * Runs a whole survey: it builds the scene, prepares the ray casting, plans the strips, flies them
 * and writes the results. Each strip is cut into chunks that worker threads fill in batches, while
 * the calling thread alone writes the finished chunks to the LAS file and adds them to the totals.
 * Those totals then supply the final header, the truth files and the summary. The LAS header is
 * therefore written twice, first as a placeholder that reserves its space and at the end with the
 * real counts and bounds.
 */
#include "synth/river/survey.h"

#include "synth/river/builder.h"
#include "synth/river/bvh.h"
#include "synth/river/flight.h"
#include "synth/river/flight_plan.h"
#include "synth/river/parallel.h"
#include "synth/river/ray_caster.h"
#include "synth/river/scene.h"
#include "synth/river/survey_las.h"
#include "synth/river/truth_files.h"
#include "platform/atomic_file.h"
#include "synth/synth_output.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace zelt::synth::river {
namespace {

constexpr std::uint64_t kLasMaxCount = 4294967295ull;
// Zero stands for no override, so pointLimit() falls back to the LAS count.
std::atomic<std::uint64_t> pointLimitForTesting{0};

std::uint64_t pointLimit()
{
    const std::uint64_t fixed = pointLimitForTesting.load();
    return fixed ? fixed : kLasMaxCount;
}
const char* const kTooManyPoints =
    "more than 4.29 billion points: LAS 1.2 cannot count them (lower the pulse rate or the site)";

// The smoothed ground the aircraft follows: 10 m nodes over the built site.
HeightGrid flightGroundOf(const Scene& s)
{
    // Sample positions are held to the site's edge, so a last node lying beyond it takes the
    // height at the edge.
    HeightGrid g;
    g.init(s.siteLength, s.siteWidth, 10);
    for (int j = 0; j < g.ny; ++j)
        for (int i = 0; i < g.nx; ++i)
            g.at(i, j) = float(s.groundHeight(std::min(10.0 * i, s.siteLength), std::min(10.0 * j, s.siteWidth)));
    g.boxSmooth(6, 3);
    return g;
}

// Sums over all chunks flown so far. The bounds start inverted so that the first real point
// replaces them; a run without points must reset them before they are written. Only the calling
// thread uses it, between batches, so it needs no lock.
struct Totals {
    std::uint64_t points = 0, pulsesDone = 0, noReturn = 0;
    std::array<double, 3> lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    std::array<std::uint64_t, 5> byReturn{};
    std::array<std::uint64_t, 32> byClass{};

    void add(const ChunkOutput& o)
    {
        // The chunk holds raw point records as bytes, so its size is divided by the record size to
        // get a count.
        points += o.points.size() / kLasPointSize;
        pulsesDone += o.pulses;
        noReturn += o.silentPulses;
        lo = {std::min(lo[0], o.minX), std::min(lo[1], o.minY), std::min(lo[2], o.minZ)};
        hi = {std::max(hi[0], o.maxX), std::max(hi[1], o.maxY), std::max(hi[2], o.maxZ)};
        for (std::size_t r = 0; r < 5; ++r) byReturn[r] += o.byReturn[r];
        for (std::size_t c = 0; c < 32; ++c) byClass[c] += o.byClass[c];
    }
};

std::string summaryText(const std::string& path, const Scene& scene, const Totals& t, std::uint64_t totalPulses,
                        std::size_t strips, double seconds)
{
    const Params& p = scene.params;
    const auto& c = t.byClass;
    const std::string truth = p.writeTruth ? "truth: _truth.dxf, _truth.json, _trees.csv" : "";
    // Places the separators so that any choice of side files reads well: with only the trajectory
    // the last line is "_trajectory.csv; 12 s", with neither just "12 s".
    const std::string tail = p.writeTrajectory ? (p.writeTruth ? ", _trajectory.csv; " : "_trajectory.csv; ")
                                               : (p.writeTruth ? "; " : "");
    // snprintf cuts the text at the buffer's size, so a very long path shortens the summary
    // instead of overrunning it.
    std::vector<char> buffer(1600);
    std::snprintf(
        buffer.data(), buffer.size(),
        "wrote %s\n  %llu points (%.1f GB) from %llu pulses in %zu strips over %d mission(s); %.0f pts/m2 on average; "
        "returns 1/2/3: %llu / %llu / %llu; %.1f %% of the pulses gave nothing (water, the swath's ends)\n  site %.0f "
        "x %.0f m, raster %.2f m; %s\n  true classes: ground %llu, low/medium/high vegetation %llu / %llu / %llu, "
        "building %llu, water %llu, road %llu, wire %llu, pole/tower %llu, bridge %llu, noise %llu, other %llu\n  "
        "bounds  X %.2f..%.2f  Y %.2f..%.2f  Z %.2f..%.2f\n  %s%s%.0f s",
        path.c_str(), (unsigned long long)t.points, double(t.points) * 34 / 1073741824.0,
        (unsigned long long)totalPulses, strips, p.missions, double(t.points) / (scene.siteLength * scene.siteWidth),
        (unsigned long long)t.byReturn[0], (unsigned long long)t.byReturn[1], (unsigned long long)t.byReturn[2],
        double(t.noReturn) * 100 / double(std::max<std::uint64_t>(totalPulses, 1)), scene.siteLength, scene.siteWidth,
        scene.cell, scene.summary.c_str(), (unsigned long long)c[2], (unsigned long long)c[3],
        (unsigned long long)c[4], (unsigned long long)c[5], (unsigned long long)c[6], (unsigned long long)c[9],
        (unsigned long long)c[11], (unsigned long long)c[14], (unsigned long long)c[15], (unsigned long long)c[17],
        (unsigned long long)(c[7] + c[18]), (unsigned long long)c[1], t.lo[0], t.hi[0], t.lo[1], t.hi[1], t.lo[2],
        t.hi[2], truth.c_str(), tail.c_str(), seconds);
    return buffer.data();
}

}  // namespace

void setSurveyPointLimitForTesting(std::uint64_t limit) { pointLimitForTesting.store(limit); }

std::string surveyBasePath(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t sep = path.find_last_of("/\\");
    // A dot before the last separator belongs to a folder name: "run.1/site" stays whole, while
    // "out/site.las" becomes "out/site".
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return path;
    return path.substr(0, dot);
}

bool writeRiverSurvey(const std::string& path, const Params& settings, const SynthProgress* progress,
                      std::string* summary, std::string* error)
{
    const auto started = std::chrono::steady_clock::now();
    auto fail = [&](const std::string& why) {
        setText(error, why);
        return false;
    };
    Scene scene;
    // Everything below reads the clamped settings through p, not the caller's, so all steps and
    // the summary agree on the same values.
    scene.params = clampParams(settings);
    const Params& p = scene.params;
    const std::filesystem::path lasPath = std::filesystem::u8path(path);
    std::error_code ec;
    // The error_code form does not throw; opening the output file just below is what decides
    // whether the run can go on.
    if (lasPath.has_parent_path()) std::filesystem::create_directories(lasPath.parent_path(), ec);

    if (!buildScene(scene, progress, error)) return false;
    synthReport(progress, 0.1f, "Preparing the rays...");
    // The order matters: the blocks are built from the scene and its tree, the caster uses both,
    // and the shade maps cast rays through it.
    Bvh bvh;
    bvh.build(scene);
    buildBlocks(scene, bvh);
    const RayCaster caster(scene, bvh, p.sunAzimuthDeg, p.sunElevationDeg);
    scene.prepareShadeMaps(caster);
    const HeightGrid flightGround = flightGroundOf(scene);
    std::vector<Strip> strips;
    double lineSeconds = 0;
    planStrips(p, scene.siteLength, scene.siteWidth, strips, &lineSeconds);
    std::uint64_t totalPulses = 0;
    for (const Strip& s : strips) totalPulses += s.pulses;
    // This check comes before any output is opened, so cancelling during the preparation touches
    // no output file.
    if (synthCancelled(progress)) return fail("cancelled");

    platform::AtomicFileWriter las(lasPath);
    std::string why;
    if (!las.open(why)) return fail("cannot create " + path);
    // Whole-number offsets keep the stored coordinates relative to a round origin: 1234.7 becomes
    // 1234.
    const std::array<double, 3> offset{std::floor(p.originX), std::floor(p.originY), 0};
    // Reserves the header's bytes so that the points can be streamed right behind it; the counts
    // and bounds are not known yet.
    const auto provisional = surveyLasHeader(0, {}, offset, {1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300});
    if (!las.write(provisional.data(), provisional.size(), why)) return fail("write failed (disk full?): " + path);

    const std::string base = surveyBasePath(path);
    std::unique_ptr<SynthTextOut> trajectory;
    if (p.writeTrajectory) {
        trajectory = std::make_unique<SynthTextOut>(std::filesystem::u8path(base + "_trajectory.csv"));
        // open() receives the error text pointer itself, so this returns directly instead of going
        // through fail().
        if (!trajectory->open(error)) return false;
        trajectory->append(kTrajectoryHeader);
    }

    FlightContext fc = makeFlightContext(scene, caster, flightGround, lineSeconds);
    const int workers = riverWorkers();
    // Bounds the memory in use, because at most this many chunk outputs are held at once: 32 with
    // 8 workers.
    const std::uint64_t batch = 4 * std::uint64_t(workers);
    Totals totals;
    std::vector<ChunkOutput> outputs;
    std::string row;
    for (std::size_t k = 0; k < strips.size(); ++k) {
        const Strip& s = strips[k];
        // The trajectory is sampled every 0.1 s from the strip's start, on this thread, before any
        // of the strip's chunks are flown.
        if (trajectory && s.seconds >= 0) {
            for (double t = 0; t <= s.seconds; t += 0.1) {
                row.clear();
                appendTrajectoryRow(row, s, t, stripPose(s, t, p, flightGround), p);
                trajectory->append(row);
            }
        }
        // Rounds up so that a partly filled last chunk is still flown: one pulse more than a full
        // chunk gives two. A strip without pulses gives none and skips the loop.
        const std::uint64_t chunks = (s.pulses + kPulsesPerChunk - 1) / kPulsesPerChunk;
        fc.strip = &s;
        fc.stripIndex = k;
        for (std::uint64_t first = 0; first < chunks; first += batch) {
            if (synthCancelled(progress)) return fail("cancelled");
            const std::uint64_t n = std::min(first + batch, chunks) - first;
            // Fresh outputs for each batch keep the previous batch's points and counts from being
            // added again.
            outputs.assign(std::size_t(n), ChunkOutput{});
            fc.outputs = &outputs;
            fc.firstChunk = first;
            // Workers share the context and differ only in the index they are given. Writing waits
            // for the batch and follows chunk order, so the order of points in the file does not
            // depend on thread timing.
            parallelRows(std::int64_t(n), [&](std::int64_t a) { flyStripChunk(fc, std::size_t(a)); }, 1);
            for (const ChunkOutput& o : outputs) {
                if (!o.points.empty() && !las.write(o.points.data(), o.points.size(), why))
                    return fail("write failed (disk full?): " + path);
                totals.add(o);
            }
            // A LAS 1.2 file cannot count more: stop at once instead of after the whole flight.
            if (totals.points > pointLimit()) return fail(kTooManyPoints);
            char text[160];
            std::snprintf(text, sizeof text, "Flying strip %zu of %zu (mission %d): %.1f M points", k + 1,
                          strips.size(), s.mission + 1, double(totals.points) / 1e6);
            // Flying takes the bar from 0.12 to 0.98 by share of pulses, so half of them shows
            // 0.55.
            synthReport(progress,
                        float(0.12 + 0.86 * double(totals.pulsesDone) / double(std::max<std::uint64_t>(totalPulses, 1))),
                        text);
        }
    }
    // Without this an empty survey would carry the inverted start bounds into its header and
    // summary.
    if (totals.points == 0) totals.lo = totals.hi = {0, 0, 0};
    const auto header = surveyLasHeader(totals.points, totals.byReturn, offset, totals.lo, totals.hi);
    // The final header has to replace the placeholder before the commit, which puts the file in
    // place under its real name.
    if (!las.file().writeAt(0, header.data(), header.size(), why) || !las.commit(why))
        return fail("write failed: " + path);
    if (trajectory && !trajectory->commit(error)) return false;

    synthReport(progress, 0.99f, "Writing the truth...");
    if (p.writeTruth) {
        if (!writeTruthDxf(base + "_truth.dxf", scene, strips, flightGround, error)) return false;
        if (!writeTruthJson(base + "_truth.json", scene, strips, totals.points, totals.byClass, totals.byReturn, error))
            return false;
        if (!writeTreesCsv(base + "_trees.csv", scene, error)) return false;
    }
    synthReport(progress, 1.0f, "Done");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    setText(summary, summaryText(path, scene, totals, totalPulses, strips.size(), seconds));
    return true;
}

}  // namespace zelt::synth::river
