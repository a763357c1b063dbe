// Global register, or Register and solve, as the Registration window runs them with its defaults but without a
// window, on the generated houses of fifteen seeds: with and without the stations outside, the scans written in
// their scanners' own frames and in the job's perturbed world frame, 100,000 or 200,000 points a station. Each job
// is the folder the scan window's generator writes (no station records beside the scans), opened as its Load all
// opens it. Every station the result calls solved
// must lie within 2 cm / 0.2 degrees of its truth (job.json, relative to the fixed cloud); a station it cannot
// place for sure is called suspect or left unconnected, and the result names it; none whose start already fitted
// the block (passed the free-space check against it) ends off its truth and farther off than it started. Each
// case prints its row of the table: stations right, suspect, unplaced, wrong, its time and the stations that end
// farther off (bench/registration_sweep.sh gathers them).
#include "app/app_fixture.h"
#include "app/common/job_progress.h"
#include "app/registration/part.h"
#include "app/registration/global_run.h"
#include "app/registration/report_rows.h"
#include "app/registration/run_cancel.h"
#include "app/registration/similarity_taken_out.h"
#include "app/registration/solve/landed_stage.h"
#include "app/registration/solve/start_free_space.h"
#include "app/registration/station_estimate.h"
#include "app/registration/load_all.h"
#include "registration/pair_fit_spread.h"
#include "registration/pose_graph_driver.h"
#include "synth/scanjob.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct HouseCase {
    int seed = 7;
    bool outside = false;
    bool localFrames = true;
    // The scan window's own default: each scan's ranges stretched by its own small scale error.
    bool stretched = false;
    int points = 100000;
    bool registerAndSolve = false;  // Register options > Register and solve instead of Global register
    // Every station must end solved and right, not merely none wrong (look-alike rooms can let a wrong set of fits
    // agree and carry a group of stations off together).
    bool everyStationRight = false;
    // Every station within this of its truth (metres; 0: only right or named): no wing bent by a pair fitted off.
    double everyStationWithin = 0;
    // The generated site's size (0: the generator's own), for the big sites the stage bench runs.
    double siteWidth = 0, siteDepth = 0;
    // A bigger site keeps the generator's own count of trees and bushes (a bare field where most pairs hold little
    // but the ground, which cannot pin them), or as many a square metre as the generator's own site has.
    bool bareField = false;
    // The big sites' cancel: the stage whose frames cancel the run as the window's Cancel does, this long after
    // the stage began.
    std::optional<test::RunStage> cancelIn{};
    double cancelSecondsIn = 0;
};

const char* stageName(test::RunStage stage)
{
    switch (stage) {
    case test::RunStage::findPairs: return "find_pairs";
    case test::RunStage::searchSampling: return "search_sampling";
    case test::RunStage::searchWorker: return "search_worker";
    case test::RunStage::searchSolve: return "search_solve";
    case test::RunStage::passes: return "passes";
    case test::RunStage::landedCheck: return "landed_check";
    }
    return "";
}

std::string caseName(const HouseCase& c)
{
    return "seed" + std::to_string(c.seed) + (c.outside ? "_outside" : "_rooms") + (c.localFrames ? "_local" : "_world") +
           (c.stretched ? "_stretched" : "") + (c.points != 100000 ? "_" + std::to_string(c.points / 1000) + "k" : "") +
           (c.siteWidth > 0 ? "_site" + std::to_string(int(c.siteWidth)) + "x" + std::to_string(int(c.siteDepth)) : "") +
           (c.bareField ? "_bare" : "") +
           (c.registerAndSolve ? "_solve" : "") + (c.cancelIn ? std::string("_cancel_") + stageName(*c.cancelIn) : "");
}

// The process's resident peak (VmHWM) in bytes, and its reset to the present size, for the stage bench's peaks.
std::size_t peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::size_t(std::stoull(line.substr(6))) * 1024;
    return 0;
}
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The process's CPU time so far, all its threads, user and system (seconds).
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Each stage's wall time, the CPU time of all its threads (which a machine busy with other work stretches less)
// and the process's peak resident memory over it, one line a stage.
struct StageClock {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    double cpuStarted = 0;
    std::size_t peakBeforeReset = 0;  // the peak a stage inside this one's rows reset the process's own from
    void begin()
    {
        resetPeakResident();
        peakBeforeReset = 0;
        started = std::chrono::steady_clock::now();
        cpuStarted = processCpuSeconds();
    }
    std::size_t peak() const { return std::max(peakBeforeReset, peakResidentBytes()); }
    double end(const std::string& caseName, const std::string& stage, std::size_t stations)
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double cpu = processCpuSeconds() - cpuStarted;
        std::printf("| stage %-36s | %-22s | %4zu stations | %8.1f s | %6.3f s a station | cpu %8.1f s, %6.3f s a "
                    "station | peak %7.0f MB |\n",
                    caseName.c_str(), stage.c_str(), stations, seconds, stations ? seconds / double(stations) : 0.0,
                    cpu, stations ? cpu / double(stations) : 0.0, double(peak()) / 1e6);
        std::fflush(stdout);
        return seconds;
    }
};

// The step of a running batch as the stage bench's rows name it: each pass's pair fits, each pose-graph solve
// (numbered; "apart" for a solve of the landed block without the pairs its loops tell off), the finer fit, and
// each landed check's samples, free space, pairs' stretch measures, their fits again for the stretch and the
// decision, and the run's end once its passes are over.
struct BatchStepNames {
    bool checking = false, solving = false;
    int landedChecks = 0, solves = 0;
    std::string now(const RegistrationPart& reg)
    {
        if (!checking && reg.landedCheck.running()) ++landedChecks;
        if (!solving && reg.poseSolve.running()) ++solves;
        checking = reg.landedCheck.running();
        solving = reg.poseSolve.running();
        if (reg.landedCheck.running()) {
            const LandedMeasures& m = *reg.landedCheck.work;
            const char* step = !reg.landedCheck.onPool.jobStarted ? "samples"
                               : m.measured.load() == 0           ? "free space"
                               : m.measured.load() == 1           ? (m.refitting.load() ? "refit" : "stretches")
                                                                  : "decide";
            return "landed " + std::to_string(landedChecks) + ": " + step;
        }
        if (reg.poseSolve.running())
            return "solve " + std::to_string(solves) + (reg.poseSolve.work->withoutPairsOffTheLoops ? " apart" : "");
        if (reg.finerFit.running()) return "finer fit";
        if (reg.closeLoops.running()) return "close loops";
        return reg.passCounter > 0 ? "pass " + std::to_string(reg.passCounter) : std::string("the run's end");
    }
};

// The batch's passes pumped as test::pumpBatchPasses does, a row of `outer`'s stages for each step of them.
void pumpBatchPassesByStep(RegistrationPart& reg, StageClock& outer, const std::string& caseName, std::size_t stations)
{
    BatchStepNames names;
    StageClock step;
    std::string running = names.now(reg);
    step.begin();
    while (reg.batchBusy || reg.passCounter > 0) {
        reg.batchPump();
        const std::string now = names.now(reg);
        if (now != running) {
            step.end(caseName, "  " + running, stations);
            outer.peakBeforeReset = std::max(outer.peakBeforeReset, step.peak());
            running = now;
            step.begin();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    step.end(caseName, "  " + running, stations);
    outer.peakBeforeReset = std::max(outer.peakBeforeReset, step.peak());
}

// What the test list shows of a case (and so the name the test runner knows it by): its name.
void PrintTo(const HouseCase& c, std::ostream* os) { *os << caseName(c); }

struct GlobalSeeds : test::AppFixture, ::testing::WithParamInterface<HouseCase> {
    RegistrationPart& reg() { return app->registrationPart; }
    fs::path job = dir / "job";

    // The stations whose start passed the free-space check against the block as the run leaves it (the fixed
    // cloud and the stations solved with it), which the run leaves off their truth and farther off than they
    // started: a start that fits the block is where such a cloud stays.
    std::vector<std::string> stationsFartherOffThanTheirPassingStart(
        const std::vector<test::ReportCloudRow>& rows,
        const std::map<std::string, std::pair<Eigen::Matrix4d, Eigen::Matrix4d>>& truth,
        const std::map<std::string, test::PoseError>& startErrors, const std::map<std::uint64_t, PoseMatrix>& starts)
    {
        std::map<std::string, test::PoseError> ends;
        if (!test::poseErrors(rows, truth, ends)) return {"(no fixed cloud)"};
        const auto fixed = reg().cloudSolveState.find(reg().fixedCloudId);
        std::vector<int> block;
        for (std::size_t i = 0; i < list->clouds.size(); ++i) {
            const auto state = reg().cloudSolveState.find(list->clouds[i].id);
            if (fixed == reg().cloudSolveState.end() || state == reg().cloudSolveState.end()) continue;
            const bool placed = (state->second & 15) == 1 || (state->second & 15) == 2;
            if (placed && (state->second >> 4) == (fixed->second >> 4)) block.push_back(int(i));
        }
        std::vector<std::string> farther;
        for (std::size_t i = 0; i < list->clouds.size(); ++i) {
            const CloudSlot& s = list->clouds[i];
            const std::string file = fs::path(s.sourcePath).filename().string();
            if (s.id == reg().fixedCloudId || !ends.count(file) || !startErrors.count(file)) continue;
            const test::PoseError &end = ends.at(file), &start = startErrors.at(file);
            const bool endsOff = end.metres >= 0.02 || end.degrees >= 0.2;
            if (!endsOff || (end.metres <= start.metres && end.degrees <= start.degrees)) continue;
            if (startPassesFreeSpace(reg(), int(i), starts.at(s.id), block)) farther.push_back(file);
        }
        return farther;
    }

    // The pairs' own fits (their jobs' wall time, the last pass's fit of each) by the kinds of their two scans,
    // for the stage bench: what a pass's pair costs on a site of mostly outdoor pairs and on one with rooms.
    void printPairFitTimes(const std::string& caseName)
    {
        struct Kind {
            int pairs = 0;
            double seconds = 0;
        };
        Kind kinds[3];  // both indoor, one of each, both outdoor
        // The generator names each scan by where it stands: "scan_NNN_out_..." outside, rooms and doorways inside.
        const auto outside = [&](std::uint64_t id) {
            const int slot = list->loadedSlotForId(id);
            return slot >= 0 && fs::path(list->clouds[std::size_t(slot)].sourcePath).filename().string().find("_out_") !=
                                    std::string::npos;
        };
        for (const RegPair& p : reg().pairs) {
            if (p.status != kPairPose) continue;
            const int outdoor = int(outside(p.A)) + int(outside(p.B));
            ++kinds[outdoor].pairs;
            kinds[outdoor].seconds += p.result.seconds;
        }
        std::printf("| pair fits %-32s |", caseName.c_str());
        for (const auto& [kind, name] : {std::pair{0, "indoor"}, std::pair{1, "mixed"}, std::pair{2, "outdoor"}})
            std::printf(" %s %d pairs, %.2f s a pair |", name, kinds[kind].pairs,
                        kinds[kind].pairs ? kinds[kind].seconds / kinds[kind].pairs : 0.0);
        std::printf("\n");
    }

    // Each pair the solve used, against the truth: how far its own fit leaves B from where A's truth puts it (at
    // B's scanner) beside its fit and its residual in the solve, so that a station laid off is traced to its pairs.
    void printUsedPairs(const std::vector<test::ReportCloudRow>& rows,
                        const std::map<std::string, std::pair<Eigen::Matrix4d, Eigen::Matrix4d>>& truth)
    {
        std::map<std::string, test::TruePlace> places;
        if (!test::truePlaces(rows, truth, places)) return;
        std::map<std::uint64_t, std::string> files;
        for (const CloudSlot& s : list->clouds) files[s.id] = fs::path(s.sourcePath).filename().string();
        for (const RegPair& p : reg().pairs) {
            if (!p.used || !places.count(files[p.A]) || !places.count(files[p.B])) continue;
            const test::TruePlace &a = places.at(files[p.A]), &b = places.at(files[p.B]);
            const test::PoseError off =
                test::poseErrorAt(a.pose.inverse() * b.pose, Eigen::Map<const Eigen::Matrix4d>(p.relPose.data()), b.station);
            PairFit fit;
            fit.information = p.result.information;
            fit.matched = p.result.matched;
            fit.rmseMetres = p.result.rmse_m;
            const PairSpreadSigma sigma = pairFitSpread(fit, true);
            std::printf("  pair %s / %s: fit %.3f struct %.3f rmse %.4f, %.1f m apart; off its truth %.4f m, %.3f deg; "
                        "residual %.4f m, %.3f deg; its fit's sigma %.4f m, %.4f deg, weight %.0f\n",
                        files[p.A].c_str(), files[p.B].c_str(), p.result.fitness, p.result.fit_struct, p.result.rmse_m,
                        p.station_dist_m, off.metres, off.degrees, p.residual_m, p.residual_deg, sigma.fitMetres,
                        sigma.degrees, pairEdgeWeight(p.result));
        }
    }

    // The solved stations of the fixed cloud's block against their truth, as they stand and once the best common
    // scale and turn about the fixed station is taken out (what no registration without control can see), beside
    // the job's own range scales: their mean over the block's stations and the fixed one's.
    void printSimilarityTakenOut(const std::string& caseName, const std::vector<test::ReportCloudRow>& rows,
                                 const std::map<std::string, test::TruePlace>& places, const test::TruePlace* fixedPlace)
    {
        const auto fixed = std::find_if(rows.begin(), rows.end(), [](const test::ReportCloudRow& r) { return r.fixed; });
        if (!fixedPlace || fixed == rows.end()) return;
        const std::map<std::string, double> rangeScales = test::jobRangeScales(job / "job.json");
        std::vector<Eigen::Vector3d> placed, truth;
        std::vector<double> asTheyStand;
        double scaleSum = rangeScales.count(fixed->file) ? rangeScales.at(fixed->file) - 1 : 0;
        for (const test::ReportCloudRow& r : rows) {
            if (r.state != "solved" || r.bundle != fixed->bundle || !places.count(r.file)) continue;
            const test::TruePlace& t = places.at(r.file);
            placed.push_back((r.pose * t.station).head<3>());
            truth.push_back((t.pose * t.station).head<3>());
            asTheyStand.push_back((placed.back() - truth.back()).norm());
            if (rangeScales.count(r.file)) scaleSum += rangeScales.at(r.file) - 1;
        }
        const test::SimilarityTakenOut taken =
            test::similarityAbout((fixedPlace->pose * fixedPlace->station).head<3>(), placed, truth);
        const test::Spread3 stand = test::spreadOf(asTheyStand), left = test::spreadOf(taken.errors);
        std::printf("| similarity %-31s | solved %3zu | as they stand %.1f / %.1f / %.1f mm | similarity taken out "
                    "%.1f / %.1f / %.1f mm | the block scaled %+.0f ppm, turned %.4f deg | job's range scale %+.0f ppm mean, fixed "
                    "%+.0f ppm |\n",
                    caseName.c_str(), placed.size(), 1e3 * stand.median, 1e3 * stand.p95, 1e3 * stand.max,
                    1e3 * left.median, 1e3 * left.p95, 1e3 * left.max, 1e6 * (1 / taken.scale - 1), taken.turnDegrees,
                    1e6 * scaleSum / double(placed.size() + 1),
                    rangeScales.count(fixed->file) ? 1e6 * (rangeScales.at(fixed->file) - 1) : 0.0);
    }

    void openJob(const HouseCase& c)
    {
        ScanJobParams params;
        params.seed = c.seed;
        params.pointsPerScan = c.points;
        params.stationsOutside = c.outside;
        params.outputFrame = c.localFrames ? 1 : 0;
        params.writeReference = false;
        params.writeObj = false;
        // Each generated scan's ranges are stretched by its own small scale error: the best rigid fit of two
        // outdoor neighbours then lies 1.5 cm off their truth (0.3-0.6 cm without it), which would blur the
        // 2 cm this sweep judges by. Without it, what is off is the placement; the stretched cases keep the
        // window's default and judge whether such stations are still not called solved.
        if (!c.stretched) params.rangeScaleErr = 0;
        if (c.siteWidth > 0) {
            const double cover = c.bareField ? 1.0 : c.siteWidth * c.siteDepth / (params.siteW * params.siteD);
            params.trees = std::int32_t(std::lround(params.trees * cover));
            params.bushes = std::int32_t(std::lround(params.bushes * cover));
            params.siteW = c.siteWidth, params.siteD = c.siteDepth;
        }
        std::vector<std::string> files;
        stages.begin();
        ASSERT_NO_FATAL_FAILURE(test::writeJobScans(job, params, files));
        ASSERT_GE(files.size(), 6u);
        stages.end(caseName(c), "write the job", files.size());
        stages.begin();
        ASSERT_TRUE(test::loadAllAsTheWindowDoes(*app, files, dir.path()));
        for (CloudSlot& s : list->clouds) s.locked = false;
        reg().keepFixedCloudValid();
        stages.end(caseName(c), "load all", files.size());
        std::size_t points = 0;
        for (const CloudSlot& s : list->clouds) points += s.octree ? s.octree->points.size() : 0;
        std::printf("| loaded %-35s | %zu points, their records %.0f MB |\n", caseName(c).c_str(), points,
                    double(points * sizeof(OctPoint)) / 1e6);
    }

    // The search's landing as the frames ask for it, with the search's progress on stderr each minute: a big
    // site's every-pair search runs for an hour or more.
    void landGlobalSearchSayingHowFar()
    {
        const auto started = std::chrono::steady_clock::now();
        auto said = started;
        while (reg().globalState == 1) {
            reg().globalSearchEnd();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const auto now = std::chrono::steady_clock::now();
            if (now - said < std::chrono::minutes(1)) continue;
            said = now;
            std::vector<JobProgressEntry> entries;
            reg().listGlobalProgress(entries);
            for (const JobProgressEntry& e : entries)
                std::fprintf(stderr, "[bench] %.0f s into the search: %s %.3f, %s (cpu %.0f s)\n",
                             std::chrono::duration<double>(now - started).count(), e.title, e.fraction,
                             e.detail.c_str(), processCpuSeconds());
        }
    }

    StageClock stages;
};

TEST_P(GlobalSeeds, NoStationCalledSolvedIsWrong)
{
    const HouseCase c = GetParam();
    openJob(c);
    const auto truth = test::jobPoses(job / "job.json", c.localFrames);
    std::map<std::string, test::PoseError> startErrors;
    ASSERT_TRUE(test::poseErrors(test::reportRows(reg(), dir / "start.csv"), truth, startErrors));
    std::map<std::uint64_t, PoseMatrix> starts;
    for (const CloudSlot& s : list->clouds) starts[s.id] = s.pose;
    const std::size_t stations = list->clouds.size();
    const auto started = std::chrono::steady_clock::now();
    if (c.registerAndSolve) {
        stages.begin();
        reg().registerAndSolve();
        test::pumpFindPairs(reg());
        stages.end(caseName(c), "find pairs", stations);
        stages.begin();
        pumpBatchPassesByStep(reg(), stages, caseName(c), stations);
        stages.end(caseName(c), "pairs and solve", stations);
    } else {
        stages.begin();
        reg().startGlobalSearch();
        test::pumpFindPairs(reg());
        stages.end(caseName(c), "find pairs", stations);
        ASSERT_EQ(reg().globalState, 1);
        stages.begin();
        landGlobalSearchSayingHowFar();
        stages.end(caseName(c), "search and landing", stations);
        stages.begin();
        pumpBatchPassesByStep(reg(), stages, caseName(c), stations);
        stages.end(caseName(c), "passes", stations);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("| stage %-36s | %-22s | %4zu stations | %8.1f s | %6.3f s a station |\n", caseName(c).c_str(),
                c.registerAndSolve ? "Register and solve" : "Global register", stations, seconds,
                seconds / double(stations));
    std::printf("%s\n%s\n", reg().globalNote.c_str(), reg().solveNote.c_str());

    const std::vector<test::ReportCloudRow> rows = test::reportRows(reg(), dir / "report.csv");
    const std::map<std::string, test::PoseError> errors = test::poseErrorsInTheirBundles(rows, truth);
    ASSERT_EQ(errors.size(), rows.size());
    const std::vector<std::string> fartherOff = stationsFartherOffThanTheirPassingStart(rows, truth, startErrors, starts);
    printUsedPairs(rows, truth);
    printPairFitTimes(caseName(c));
    int right = 0, suspect = 0, unplaced = 0, wrong = 0, offButNamed = 0;
    std::map<std::string, test::TruePlace> places;
    const test::TruePlace* fixedPlace = nullptr;
    if (test::truePlaces(rows, truth, places))
        for (const test::ReportCloudRow& r : rows)
            if (r.fixed) fixedPlace = &places.at(r.file);
    for (const test::ReportCloudRow& r : rows) {
        if (r.fixed || r.state == "fixed") continue;
        const test::PoseError& e = errors.at(r.file);
        const bool onTruth = e.metres < 0.02 && e.degrees < 0.2;
        test::printStation(r, e);
        test::printWhichWayOff(r, places, fixedPlace);
        if (r.state == "solved") {
            onTruth ? ++right : ++wrong;
            EXPECT_TRUE(onTruth) << r.file << " called solved " << e.metres << " m, " << e.degrees << " deg off";
        } else {
            r.state == "suspect" ? ++suspect : ++unplaced;
            offButNamed += !onTruth;
        }
    }
    std::printf("| %-36s | right %2d | suspect %2d | unplaced %2d | (%d of those off the truth) | wrong %2d | %.0f s | farther %zu |\n",
                caseName(c).c_str(), right, suspect, unplaced, offButNamed, wrong, seconds, fartherOff.size());
    printSimilarityTakenOut(caseName(c), rows, places, fixedPlace);
    EXPECT_EQ(wrong, 0);
    if (c.everyStationRight) {
        EXPECT_EQ(right, right + suspect + unplaced + wrong);
    }
    if (c.everyStationWithin > 0)
        for (const test::ReportCloudRow& r : rows)
            EXPECT_LT(errors.at(r.file).metres, c.everyStationWithin) << r.file;
    for (const std::string& file : fartherOff)
        ADD_FAILURE() << file << " started where it passed the free-space check, " << startErrors.at(file).metres << " m, "
                      << startErrors.at(file).degrees << " deg off, and ends farther off";
}

// Where Find pairs puts each scanner of a job written in the perturbed world frame (no station records: the
// estimate is all the window has) against where job.json stood it, and the scan's own spacing there: its angular
// step at the median range of its points. Prints each case's median, largest and worst station's error.
struct StationEstimates : GlobalSeeds {};

TEST_P(StationEstimates, PrintsEachScannerEstimateAgainstItsTruth)
{
    const HouseCase c = GetParam();
    ASSERT_FALSE(c.localFrames);
    openJob(c);
    test::findPairs(reg());
    const auto truth = test::jobPoses(job / "job.json");
    const double* origin = test::sharedFrameOrigin(*list);
    ScanJobParams params;
    const double band = 2 * M_PI * (std::sin(params.elevMaxDeg * M_PI / 180) - std::sin(params.elevMinDeg * M_PI / 180));
    const double angularStep = std::sqrt(band / c.points);
    std::vector<double> errors;
    double worst = 0, worstSpacing = 0;
    std::string worstFile;
    int beyondSpacing = 0;
    for (const CloudSlot& slot : list->clouds) {
        const std::string file = fs::path(slot.sourcePath).filename().string();
        ASSERT_TRUE(truth.count(file)) << file;
        const Eigen::Matrix4d& filePose = truth.at(file).second;
        const Eigen::Vector3d scanner(filePose(0, 3) - origin[0], filePose(1, 3) - origin[1], filePose(2, 3) - origin[2]);
        std::array<double, 3> estimate{};
        ASSERT_TRUE(reg().stationNow(slot.id, estimate)) << file << " has no estimate";
        const double off = (Eigen::Vector3d(estimate[0], estimate[1], estimate[2]) - scanner).norm();
        std::vector<double> ranges;
        for (std::size_t i = 0; i < slot.octree->points.size(); i += 97) {
            const OctPoint& q = slot.octree->points[i];
            ranges.push_back((Eigen::Vector3d(q.x, q.y, q.z) - scanner).norm());
        }
        std::nth_element(ranges.begin(), ranges.begin() + long(ranges.size() / 2), ranges.end());
        const double spacing = angularStep * ranges[ranges.size() / 2];
        std::printf("  %-28s estimate %.3f m off, spacing %.3f m%s\n", file.c_str(), off, spacing,
                    off > spacing ? "  OFF" : "");
        beyondSpacing += off > spacing;
        errors.push_back(off);
        if (off > worst) worst = off, worstSpacing = spacing, worstFile = file;
    }
    std::sort(errors.begin(), errors.end());
    std::printf("| estimate %-32s | stations %2zu | median %.3f m | max %.3f m (%s, spacing %.3f m) | %d beyond their spacing |\n",
                caseName(c).c_str(), errors.size(), errors[errors.size() / 2], worst, worstFile.c_str(), worstSpacing,
                beyondSpacing);
}

// A big site's run cancelled as the window's Cancel does, a set time into one of its stages: every cloud stays
// where it stood at the cancel, the run ends, one undo takes it back whole. Prints when the cancel came, how long
// the run took to end after it and the longest frame meanwhile.
struct BigSiteCancels : GlobalSeeds {};

TEST_P(BigSiteCancels, ACancelMovesNoCloudAndOneUndoTakesTheRunBackWhole)
{
    const HouseCase c = GetParam();
    ASSERT_TRUE(c.cancelIn);
    openJob(c);
    const std::vector<PoseMatrix> opened = test::cloudPoses(*list);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    if (c.registerAndSolve) reg().registerAndSolve();
    else reg().startGlobalSearch();
    std::optional<Clock::time_point> stageBegan;
    while (test::runRunning(reg())) {
        if (test::runReached(reg(), *c.cancelIn)) {
            if (!stageBegan) stageBegan = Clock::now();
            if (std::chrono::duration<double>(Clock::now() - *stageBegan).count() >= c.cancelSecondsIn) break;
        } else if (stageBegan) {
            break;  // the stage ended before the time came: cancel in what follows, and say so below
        }
        test::runFrame(reg());
    }
    ASSERT_TRUE(stageBegan) << "the run ended before " << stageName(*c.cancelIn) << "\n" << reg().solveNote;
    const bool inTheStage = test::runReached(reg(), *c.cancelIn);
    const std::vector<PoseMatrix> atTheCancel = test::cloudPoses(*list);
    const double cancelledAt = std::chrono::duration<double>(Clock::now() - started).count();
    const double intoTheStage = std::chrono::duration<double>(Clock::now() - *stageBegan).count();
    const test::CancelEnd end = test::cancelAndRunToTheEnd(reg());
    std::size_t moved = 0;
    for (std::size_t i = 0; i < opened.size(); ++i) moved += !poseUnchanged(opened[i], atTheCancel[i]);
    std::printf("| cancel %-48s | %4zu stations | cancelled %7.1f s into the run, %6.1f s into %s%s | ended %6.2f s "
                "after | longest frame %.3f s | %zu clouds moved before it |\n",
                caseName(c).c_str(), opened.size(), cancelledAt, intoTheStage, stageName(*c.cancelIn),
                inTheStage ? "" : " (after it ended)", end.seconds, end.longestFrame, moved);
    std::printf("%s\n%s\n", reg().globalNote.c_str(), reg().solveNote.c_str());
    EXPECT_TRUE(inTheStage) << "cancelled after " << stageName(*c.cancelIn) << " had ended";
    test::expectTheCancelLeftEveryCloud(*app, opened, atTheCancel);
}

// The houses that once laid a station wrong and called it solved, one from each kind of case, run with the
// suite; the rest of the sweep is run by hand (--gtest_also_run_disabled_tests): whole generated jobs of up to
// 48 stations take minutes each.
const HouseCase kRepresentative[] = {{4, false, true}, {1, false, false}, {5, false, false}, {7, false, false}};

std::vector<HouseCase> everyOtherCase()
{
    std::vector<HouseCase> out;
    for (const bool local : {true, false})
        for (const bool outside : {false, true})
            for (int seed = 1; seed <= 10; ++seed) {
                const HouseCase c{seed, outside, local};
                if (std::none_of(std::begin(kRepresentative), std::end(kRepresentative),
                                 [&](const HouseCase& r) { return caseName(r) == caseName(c); }))
                    out.push_back(c);
            }
    return out;
}

// The same forty houses with the window's default range scale error.
std::vector<HouseCase> everyCaseStretched()
{
    std::vector<HouseCase> out;
    for (const bool local : {true, false})
        for (const bool outside : {false, true})
            for (int seed = 1; seed <= 10; ++seed) out.push_back({seed, outside, local, true});
    return out;
}

// The window's own defaults (200,000 points a station, the range scale error, the perturbed world frame) on the
// seed-7 house with and without its stations outside and on the seed-14 house, by both paths: the table CI prints.
// Rooms only, every station ends right.
std::vector<HouseCase> windowDefaultCases()
{
    std::vector<HouseCase> out;
    for (const bool solve : {false, true})
        for (const auto& [seed, outside] : {std::pair{7, false}, std::pair{7, true}, std::pair{14, false}})
            out.push_back({seed, outside, false, true, 200000, solve, !outside});
    return out;
}

// The jobs whose scanner estimates the sweep prints: seeds 3, 7 and 14, rooms only and with the stations outside,
// as the window writes them without station records.
std::vector<HouseCase> estimateCases()
{
    std::vector<HouseCase> out;
    for (const int seed : {3, 7, 14})
        for (const bool outside : {false, true}) out.push_back({seed, outside, false, true, 200000});
    return out;
}

// Every case of the sweep: seeds 1-15, rooms only and with the stations outside, both frames, 200,000 and 100,000
// points, the range scale error on and off, by both paths (bench/registration_sweep.sh runs them).
std::vector<HouseCase> sweepCases()
{
    std::vector<HouseCase> out;
    for (const bool solve : {false, true})
        for (const int points : {200000, 100000})
            for (const bool stretched : {true, false})
                for (const bool local : {false, true})
                    for (int seed = 1; seed <= 15; ++seed)
                        for (const bool outside : {false, true}) out.push_back({seed, outside, local, stretched, points, solve});
    return out;
}

// The scan window's own jobs beyond the sweep's seeds: seeds 16-20 in the perturbed world frame, rooms only and
// with the stations outside, 200,000 and 100,000 points, with the window's range scale error and without it, by
// both paths.
std::vector<HouseCase> windowSeedCases()
{
    std::vector<HouseCase> out;
    for (const bool solve : {false, true})
        for (const int points : {200000, 100000})
            for (const bool stretched : {true, false})
                for (int seed = 16; seed <= 20; ++seed)
                    for (const bool outside : {false, true}) out.push_back({seed, outside, false, stretched, points, solve});
    return out;
}

// The seed-16 house at the window's defaults, whose room-1 wing a pair fitted through a doorway bent 13-16 mm
// off, every station the same way: Global register lays every station within 6 mm.
const HouseCase kTightWings[] = {{16, false, false, true, 200000, false, true, 0.006}};

// Scans in their scanners' own frames with look-alike rooms: the landing laid room_1_2 a room along, by a fit
// its consensus took over the right one (a doorway scan's, breaking a little more free space than it should), and
// the scans' starts, all on the origin, offer it no place to be registered again from.
const HouseCase kLaidARoomAlong[] = {{10, false, true, true, 100000, false, true}};

const auto kCaseName = [](const ::testing::TestParamInfo<HouseCase>& info) { return caseName(info.param); };
INSTANTIATE_TEST_SUITE_P(Houses, GlobalSeeds, ::testing::ValuesIn(kRepresentative), kCaseName);
INSTANTIATE_TEST_SUITE_P(DISABLED_AllHouses, GlobalSeeds, ::testing::ValuesIn(everyOtherCase()), kCaseName);
INSTANTIATE_TEST_SUITE_P(DISABLED_AllHousesStretched, GlobalSeeds, ::testing::ValuesIn(everyCaseStretched()), kCaseName);
INSTANTIATE_TEST_SUITE_P(WindowDefaults, GlobalSeeds, ::testing::ValuesIn(windowDefaultCases()), kCaseName);
INSTANTIATE_TEST_SUITE_P(DISABLED_Sweep, GlobalSeeds, ::testing::ValuesIn(sweepCases()), kCaseName);
// The stage bench's sites (bench/registration_big_sites.sh): the seed-16 site of about 47 stations, one of about
// 200 (160 m x 120 m) and one of about 400 (240 m x 160 m), 10 m between outdoor stations, 100,000 points a
// station, the window's perturbed world frame and range scale error, by both paths. The big ones with the seed-16
// site's trees and bushes a square metre, and as bare fields with only its twelve trees and twenty bushes.
std::vector<HouseCase> bigSiteCases()
{
    std::vector<HouseCase> out;
    for (const auto& [width, depth, bare] : {std::tuple{0.0, 0.0, false}, std::tuple{160.0, 120.0, false},
                                             std::tuple{240.0, 160.0, false}, std::tuple{160.0, 120.0, true},
                                             std::tuple{240.0, 160.0, true}})
        for (const bool solve : {false, true}) {
            HouseCase c{16, true, false, true, 100000, solve};
            c.siteWidth = width, c.siteDepth = depth, c.bareField = bare;
            out.push_back(c);
        }
    return out;
}

INSTANTIATE_TEST_SUITE_P(DISABLED_BigSites, GlobalSeeds, ::testing::ValuesIn(bigSiteCases()), kCaseName);

// The big sites' Register and solve cancelled 20 s into Find pairs, a minute into the passes and 20 s into the
// check of where the block landed.
std::vector<HouseCase> bigSiteCancelCases()
{
    std::vector<HouseCase> out;
    for (HouseCase c : bigSiteCases()) {
        if (!c.registerAndSolve || c.bareField) continue;
        for (const auto& [stage, seconds] : {std::pair{test::RunStage::findPairs, 20.0},
                                             std::pair{test::RunStage::passes, 60.0},
                                             std::pair{test::RunStage::landedCheck, 20.0}}) {
            c.cancelIn = stage, c.cancelSecondsIn = seconds;
            out.push_back(c);
        }
    }
    return out;
}
INSTANTIATE_TEST_SUITE_P(DISABLED_BigSiteCancels, BigSiteCancels, ::testing::ValuesIn(bigSiteCancelCases()), kCaseName);
INSTANTIATE_TEST_SUITE_P(TightWings, GlobalSeeds, ::testing::ValuesIn(kTightWings), kCaseName);
INSTANTIATE_TEST_SUITE_P(LaidARoomAlong, GlobalSeeds, ::testing::ValuesIn(kLaidARoomAlong), kCaseName);
INSTANTIATE_TEST_SUITE_P(DISABLED_WindowSeeds, GlobalSeeds, ::testing::ValuesIn(windowSeedCases()), kCaseName);
INSTANTIATE_TEST_SUITE_P(DISABLED_Seeds, StationEstimates, ::testing::ValuesIn(estimateCases()), kCaseName);

}  // namespace
}  // namespace zelt

