// Side-by-side driver for the registration engines: registers one cloud onto another and prints the engine's
// log, then the pose.
//
//   zelt_regtool pair <reference.las|laz> <moving.las|laz> [--threads N] [--max-points N] [--voxel M]
//                     [--iterations N] [--coarse-only] [--fine-only] [--no-gravity] [--no-free-space]
//
// pair runs the pairwise pipeline with the registration job's parameters: each cloud strided down to at most
// --max-points points (400000), the coarse voxel automatic unless --voxel gives one, --iterations ICP iterations
// per level (40). Coordinates are taken as the files store them. --threads pins the engines' thread count, so a
// run repeats exactly on any machine. After the log it prints "pose:" and the 4 x 4 matrix (moving cloud ->
// reference cloud, one row a line), then "result: ..." with the evaluation's figures. The exit status is 0 when
// the pipeline ran to its end, 1 when it stopped early, 2 for bad arguments or unreadable files.
//
//   zelt_regtool icp <reference.las|laz> <moving.las|laz> [common options]
//   zelt_regtool job <reference.las|laz> <moving.las|laz> [--engine pipeline|icp|global] [common options]
//   common options: [--threads N] [--max-points N] [--gate M] [--yaw-search DEG] [--guard DEG] [--iterations N]
//                   [--six-dof] [--no-gravity] [--ref-station X,Y,Z] [--mov-station X,Y,Z] [--min-tight SHARE]
//                   [--no-free-space]
//   zelt_regtool block <scan.las|laz>... [--threads N] [--stations X,Y,Z;X,Y,Z;...] [--pairs A,B;A,B;...]
//                     [--loop-check] [--grow] [--anchor N] [--start-kinds N] [--gate-m LOWER,UPPER]
//
// block runs the global search over the scans (each in its own coordinates, the stations given in the same
// order, none by default) and prints one line per pair verdict, best map score first: the two scans, accepted or
// the reason, the refined pose's yaw and translation, the ICP figures; then the report's counts and seconds.
// --pairs names pairs to verify in full (with --loop-check they are judged by loops of three edges), --grow
// grows the block from the anchor (the scan with most accepted edges by default) and prints each placed scan's
// world pose, --start-kinds chooses which hypotheses become block starts, --gate-m sets the free-space gate M.
// It exits 0 when the search ran to its end, 1 when it refused ("fewer than two clouds", ...), 2 for bad
// arguments or unreadable files.
//
// icp runs the levelled multi-level ICP from the identity (the moving cloud as the files place it) and prints its
// log, "pose:" with the 4 x 4 matrix and a "result:" line; the stations orient the normals. job runs the
// registration job with the chosen engine (pipeline by default) as the application runs it, polling its progress,
// and prints the job's log, the pose and the pair result. Both exit 0 with a pose, 1 without, 2 for bad
// arguments or unreadable files.
//
//   zelt_regtool posegraph <graph.txt> [--levelled] [--consensus] [--huber] [--iterations N] [--no-tree-start]
//                          [--reject-rounds N]
//   zelt_regtool control pairs <pairs.txt> [--levelled] [--scale] [--robust-rounds N]
//   zelt_regtool control adjust <graph.txt> [--levelled] [--sigma M] [--no-huber]
//   zelt_regtool refine v1|v2|v3 <scan.las|laz>... [--stations X,Y,Z;...] [--fixed I,J,...] [--voxel M] [--budget N]
//                          [--gate M] [--rounds N] [--levelled] [--threads N]
//
// posegraph solves the pose graph of a text file (tests/tools/regtool/graph_file.h: node and edge lines) and
// prints each node's pose ("node i: reached 0|1, component c" and four rows), each edge's state and residuals,
// then "report: ..."; control pairs fits the transform of its pair lines and prints it with its figures; control
// adjust moves the file's nodes onto its obs lines together with its edges. refine v1 runs the multiview ICP over
// the scans (all in one frame, each scan connected to every other, the first one fixed unless --fixed names
// others; the stations, in file order, orient the normals), thinned to --voxel (0.05) and --budget points
// (200000), with --gate (0.1, Huber a quarter of it) and --rounds (30), and prints each scan's correction and
// figures, then "report: ...". refine v2 runs the matching-surfaces refinement over the same thinned scans (every
// point trusted, Match distance --gate, the stations as scanners) and prints each scan's planes, matches, free
// directions and correction, then "report: ..."; refine v3 the range-image refinement (the stations are needed:
// a scan without one is not refined; coarsest gate 9 x --gate, --rounds a level) with each scan's image figures,
// note and correction. These exit 0 when the engine succeeded, 1 when it refused (its error printed),
// 2 for bad arguments or unreadable files.
#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cloud/formats/las_reader.h"
#include "cloud/loaded_octree.h"
#include "regtool/graph_file.h"
#include "registration/block_search.h"
#include "registration/control_pairs.h"
#include "registration/icp_register.h"
#include "registration/pipeline_records.h"
#include "registration/reg_job.h"
#include "registration/reg_threads.h"
#include "registration/refine_bundle_v2.h"
#include "registration/refine_bundle_v3.h"
#include "registration/refine_multiview.h"
#include "registration/register_pair.h"
#include "registration/voxel_sampling.h"

namespace {

using namespace zelt;

int usage()
{
    std::fprintf(stderr,
                 "usage: zelt_regtool pair <reference.las|laz> <moving.las|laz> [--threads N] [--max-points N]\n"
                 "                         [--voxel M] [--iterations N] [--coarse-only] [--fine-only]\n"
                 "                         [--no-gravity] [--no-free-space]\n"
                 "       zelt_regtool icp <reference> <moving> [options]\n"
                 "       zelt_regtool job <reference> <moving> [--engine pipeline|icp|global] [options]\n"
                 "       options: --threads N --max-points N --gate M --yaw-search DEG --guard DEG --iterations N\n"
                 "                --six-dof --no-gravity --ref-station X,Y,Z --mov-station X,Y,Z --min-tight SHARE\n"
                 "                --no-free-space\n"
                 "       zelt_regtool block <scan>... [--threads N] [--stations X,Y,Z;X,Y,Z;...] [--pairs A,B;...]\n"
                 "                          [--loop-check] [--grow] [--anchor N] [--start-kinds N] [--gate-m L,U]\n"
                 "       zelt_regtool posegraph <graph.txt> [--levelled] [--consensus] [--huber] [--iterations N]\n"
                 "                              [--no-tree-start] [--reject-rounds N]\n"
                 "       zelt_regtool control pairs <pairs.txt> [--levelled] [--scale] [--robust-rounds N]\n"
                 "       zelt_regtool control adjust <graph.txt> [--levelled] [--sigma M] [--no-huber]\n"
                 "       zelt_regtool refine v1|v2|v3 <scan>... [--stations X,Y,Z;...] [--fixed I,J,...] [--voxel M]\n"
                 "                              [--budget N] [--gate M] [--rounds N] [--levelled] [--threads N]\n");
    return 2;
}

template <typename T>
bool number(const char* text, T& out)
{
    const char* end = text + std::strlen(text);
    const auto r = std::from_chars(text, end, out);
    return r.ec == std::errc() && r.ptr == end;
}

// Every point of the file as floats, then every k-th point so that at most maxPoints remain.
bool readCloud(const std::string& path, std::int64_t maxPoints, std::vector<float>& xyz)
{
    LasReader reader;
    std::string error;
    if (!reader.open(path, &error)) {
        std::fprintf(stderr, "zelt_regtool: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::vector<float> all;
    std::vector<LasPoint> batch;
    while (reader.read(batch, 1 << 20) > 0)
        for (const LasPoint& p : batch) all.insert(all.end(), {float(p.x), float(p.y), float(p.z)});
    const std::size_t n = all.size() / 3, cap = std::size_t(std::max<std::int64_t>(1, maxPoints));
    const std::size_t stride = (n + cap - 1) / cap;
    xyz.clear();
    for (std::size_t i = 0; i < n; i += std::max<std::size_t>(1, stride))
        xyz.insert(xyz.end(), all.begin() + std::ptrdiff_t(3 * i), all.begin() + std::ptrdiff_t(3 * i + 3));
    return true;
}

bool station(const char* text, std::array<double, 3>& out)
{
    double v[3];
    int used = 0;
    if (std::sscanf(text, "%lf,%lf,%lf%n", &v[0], &v[1], &v[2], &used) != 3 || text[used] != '\0') return false;
    out = {v[0], v[1], v[2]};
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

struct EngineOptions {
    RegParams reg;
    double minTight = 0;
    std::string engine = "pipeline";
};

// The options of icp and job; false for anything it does not know.
bool engineOptions(int argc, char** argv, bool withEngine, EngineOptions& o)
{
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        const char* value = hasValue ? argv[i + 1] : "";
        bool ok = true, takesValue = true;
        if (option == "--threads") {
            int threads = 0;
            ok = number(value, threads) && threads >= 1;
            if (ok) pinHardwareThreads(threads);
        } else if (option == "--max-points") {
            ok = number(value, o.reg.maxPoints) && o.reg.maxPoints >= 1;
        } else if (option == "--gate") {
            ok = number(value, o.reg.icpGate);
        } else if (option == "--yaw-search") {
            ok = number(value, o.reg.yawSearchDeg);
        } else if (option == "--guard") {
            ok = number(value, o.reg.guardDeg);
        } else if (option == "--iterations") {
            ok = number(value, o.reg.iterations);
        } else if (option == "--min-tight") {
            ok = number(value, o.minTight);
        } else if (option == "--ref-station") {
            ok = station(value, o.reg.referenceStation);
            o.reg.hasReferenceStation = true;
        } else if (option == "--mov-station") {
            ok = station(value, o.reg.movingStation);
            o.reg.hasMovingStation = true;
        } else if (withEngine && option == "--engine") {
            o.engine = value;
            ok = o.engine == "pipeline" || o.engine == "icp" || o.engine == "global";
        } else {
            takesValue = false;
            if (option == "--six-dof")
                o.reg.sixDofFine = true;
            else if (option == "--no-gravity")
                o.reg.useGravity = false;
            else if (option == "--no-free-space")
                o.reg.freeSpaceCheck = o.reg.freeSpaceAfterIcp = false;
            else
                return false;
        }
        if (!ok || (takesValue && !hasValue)) return false;
        if (takesValue) ++i;
    }
    o.reg.useIcp = o.engine == "icp";
    o.reg.globalSearch = o.engine == "global";
    return true;
}

void printPose(const RigidPose& pose)
{
    std::printf("pose:\n");
    for (int row = 0; row < 3; ++row)
        std::printf("%.6f %.6f %.6f %.6f\n", pose.r[row * 3], pose.r[row * 3 + 1], pose.r[row * 3 + 2], pose.t[row]);
    std::printf("0 0 0 1\n");
}

int icp(int argc, char** argv)
{
    EngineOptions o;
    if (argc < 4 || !engineOptions(argc, argv, false, o)) return usage();
    std::vector<float> reference, moving;
    if (!readCloud(argv[2], o.reg.maxPoints, reference) || !readCloud(argv[3], o.reg.maxPoints, moving)) return 2;
    IcpParams params;
    params.coarseGate = o.reg.icpGate > 0 ? o.reg.icpGate : 2.0;
    params.iterations = std::max(1, o.reg.iterations);
    params.levelled = o.reg.useGravity;
    params.sixDofFine = o.reg.sixDofFine;
    params.yawSearchDeg = o.reg.yawSearchDeg;
    params.guardDeg = o.reg.guardDeg;
    params.minTightFirst = o.minTight;
    if (o.reg.hasReferenceStation) params.refScanner = o.reg.referenceStation;
    if (o.reg.hasMovingStation) params.srcScanner = o.reg.movingStation;
    RegResult r;
    const bool ok = icpRegisterClouds(reference, moving, params, &r);
    std::printf("%s", r.log.c_str());
    RigidPose pose;
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c) pose.r[row * 3 + c] = r.transform[c * 4 + row];
        pose.t[row] = r.transform[12 + row];
    }
    printPose(pose);
    std::printf("result: ok %d, matched %.4f, structure %.4f, rmse %.5f m, turned %.3f deg, iterations %d, "
                "%.3f s%s%s\n",
                int(ok), r.matchedFraction, r.structureFraction, r.rmse, r.rotationDeg, r.iterations, r.seconds,
                r.error.empty() ? "" : ", error: ", r.error.c_str());
    return ok ? 0 : 1;
}

LoadedOctree octreeFromFile(const std::string& path, bool& ok)
{
    LoadedOctree octree;
    std::vector<float> xyz;
    ok = readCloud(path, std::numeric_limits<std::int64_t>::max(), xyz);
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) {
        OctPoint p;
        p.x = xyz[i], p.y = xyz[i + 1], p.z = xyz[i + 2];
        octree.points.push_back(p);
    }
    return octree;
}

int job(int argc, char** argv)
{
    EngineOptions o;
    if (argc < 4 || !engineOptions(argc, argv, true, o)) return usage();
    bool okRef = false, okMov = false;
    const LoadedOctree reference = octreeFromFile(argv[2], okRef);
    const LoadedOctree moving = okRef ? octreeFromFile(argv[3], okMov) : LoadedOctree{};
    if (!okRef || !okMov) return 2;
    RegJob job;
    if (!job.start(reference, moving, o.reg)) return 1;
    // Polled as the application polls it: the log as it grows, then the result, then the thread.
    float shown = -1;
    for (;;) {
        for (const std::string& line : job.takeLog()) std::printf("%s\n", line.c_str());
        const float progress = job.progressFraction();
        if (progress != shown && job.isRunning()) {
            std::fprintf(stderr, "progress %.2f\n", double(progress));
            shown = progress;
        }
        if (job.hasResult()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const PairResult r = job.takeResult();
    for (const std::string& line : job.takeLog()) std::printf("%s\n", line.c_str());
    job.reap();
    printPose(r.pose);
    std::printf("result: ok %d, confident %d, fitness %.4f, rmse %.5f m, free space %.4f (%.4f / %.4f), "
                "turned %.3f deg, moved %.3f m%s%s\n",
                int(r.ok), int(r.confident), r.fitness, r.rmse_m, r.violation, r.violationInReference,
                r.violationInMoving, r.rot_deg, r.trans_m, r.error.empty() ? "" : ", error: ", r.error.c_str());
    return r.ok ? 0 : 1;
}

// "A,B;A,B;..." as (A, B) pairs of scan indices.
bool scanPairs(const std::string& value, std::vector<std::pair<std::int32_t, std::int32_t>>& out)
{
    std::size_t at = 0;
    while (at <= value.size()) {
        const std::size_t end = std::min(value.find(';', at), value.size());
        const std::string item = value.substr(at, end - at);
        const std::size_t comma = item.find(',');
        std::int32_t a = 0, b = 0;
        if (comma == std::string::npos || !number(item.substr(0, comma).c_str(), a) ||
            !number(item.substr(comma + 1).c_str(), b))
            return false;
        out.push_back({a, b});
        at = end + 1;
    }
    return true;
}

int block(int argc, char** argv)
{
    std::vector<std::string> files;
    std::vector<std::array<double, 3>> stations;
    SearchParams params;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--loop-check") {
            params.loopCheck = true;
        } else if (arg == "--grow") {
            params.blockMode = true;
        } else if (arg == "--threads" || arg == "--stations" || arg == "--pairs" || arg == "--anchor" ||
                   arg == "--start-kinds" || arg == "--gate-m") {
            if (i + 1 >= argc) return usage();
            const std::string value = argv[++i];
            if (arg == "--threads") {
                int threads = 0;
                if (!number(value.c_str(), threads) || threads < 1) return usage();
                pinHardwareThreads(threads);
            } else if (arg == "--pairs") {
                if (!scanPairs(value, params.givenPairs)) return usage();
            } else if (arg == "--anchor") {
                if (!number(value.c_str(), params.anchorScan)) return usage();
            } else if (arg == "--start-kinds") {
                if (!number(value.c_str(), params.startKinds) || params.startKinds < 1) return usage();
            } else if (arg == "--gate-m") {
                const std::size_t comma = value.find(',');
                if (comma == std::string::npos || !number(value.substr(0, comma).c_str(), params.gateMLower) ||
                    !number(value.substr(comma + 1).c_str(), params.gateMUpper))
                    return usage();
            } else {
                std::size_t at = 0;
                while (at <= value.size()) {
                    const std::size_t end = std::min(value.find(';', at), value.size());
                    std::array<double, 3> s{};
                    if (!station(value.substr(at, end - at).c_str(), s)) return usage();
                    stations.push_back(s);
                    at = end + 1;
                }
            }
        } else if (arg.rfind("--", 0) == 0) {
            return usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty() || (!stations.empty() && stations.size() != files.size())) return usage();
    std::vector<std::vector<float>> clouds(files.size());
    std::vector<SearchScan> scans(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!readCloud(files[i], std::numeric_limits<std::int64_t>::max(), clouds[i])) return 2;
        scans[i].points = &clouds[i];
        if (!stations.empty()) scans[i].station = stations[i];
    }
    std::vector<PairEdge> edges;
    BlockSearchReport report;
    const bool ok = blockSearch(scans, params, nullptr, nullptr, &edges, &report);
    const auto yawOf = [](const Pose4& pose) { return std::atan2(pose[1], pose[0]) * 180 / 3.14159265358979323846; };
    for (const PairEdge& e : edges) {
        std::printf("%d <- %d: %s, yaw %.3f deg, t %.4f %.4f %.4f, overlap %.3f, structure %.3f, rmse %.4f, map "
                    "score %.3f, free space %.4f / %.4f, %zu solutions%s%s%s\n",
                    e.a, e.b, e.accepted ? "accepted" : e.reason.c_str(), yawOf(e.pose), e.pose[12], e.pose[13],
                    e.pose[14], e.result.matchedFraction, e.result.structureFraction, e.result.rmse, e.mapScore,
                    e.freeSpaceA, e.freeSpaceB, e.solutions.size(), e.confirmed ? ", confirmed by a loop" : "",
                    e.agreesWithBlock ? ", agrees with the block" : "", e.createdByBlock ? ", made by the block" : "");
    }
    std::printf("search: %s%s, %u scans, %d with walls, %u pairs, %u edges, %u accepted, %u ICP runs, map %.2f s, "
                "match %.2f s, prepare %.2f s, verify %.2f s\n",
                ok ? "ran" : "refused: ", ok ? "" : report.error.c_str(), report.scans, report.scansWithWalls,
                report.candidatePairs, report.edges, report.acceptedEdges, report.icpRuns, report.mapSeconds,
                report.matchSeconds, report.prepareSeconds, report.verifySeconds);
    if (ok && params.loopCheck)
        std::printf("loops: %u examined, %d confirmed, %d kept without a loop, %d unconfirmed\n", report.loops,
                    report.loopConfirmed, report.acceptedUnlooped, report.unconfirmed);
    if (ok && params.blockMode) {
        std::printf("block: anchor %d, %u placed, %u forced, %u unplaced, %u rounds, %u starts checked, %u "
                    "references, %.2f s\n",
                    report.anchor, report.placed, report.forced, report.unplaced, report.rounds, report.startsVerified,
                    report.referencesBuilt, report.blockSeconds);
        for (const StartRow& row : report.startRows) {
            if (!row.placed) {
                std::printf("start %d from %d (round %d, kind %d, support %d): %s, yaw %.3f deg, t %.4f %.4f %.4f, "
                            "structure %.3f, member rmse %.4f, %d strong of %d, colour %.2f\n",
                            row.scan, row.neighbour, row.round, row.kind, row.support,
                            row.accepted ? "accepted" : row.reason.c_str(), yawOf(row.refinedPose),
                            row.refinedPose[12], row.refinedPose[13], row.refinedPose[14], row.structureFraction,
                            row.memberRmse, row.strongMembers, row.memberCount, row.memberColour);
                continue;
            }
            std::printf("placed %d from %d (round %d%s): yaw %.3f deg, t %.4f %.4f %.4f, member rmse %.4f, ratio %.3g\n",
                        row.scan, row.neighbour, row.round, row.placedAmbiguous ? ", ambiguous" : "",
                        yawOf(row.refinedPose), row.refinedPose[12], row.refinedPose[13], row.refinedPose[14],
                        row.memberRmse, row.decisiveRatio);
        }
    }
    return ok ? 0 : 1;
}

int pair(int argc, char** argv)
{
    if (argc < 4) return usage();
    RegParams reg;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (option == "--threads") {
            int threads = 0;
            if (!number(value, threads) || threads < 1) return usage();
            pinHardwareThreads(threads);
            ++i;
        } else if (option == "--max-points") {
            if (!number(value, reg.maxPoints) || reg.maxPoints < 1) return usage();
            ++i;
        } else if (option == "--voxel") {
            if (!number(value, reg.coarseVoxel)) return usage();
            ++i;
        } else if (option == "--iterations") {
            if (!number(value, reg.iterations)) return usage();
            ++i;
        } else if (option == "--coarse-only") {
            reg.doFine = false;
        } else if (option == "--fine-only") {
            reg.doCoarse = false;
        } else if (option == "--no-gravity") {
            reg.useGravity = false;
        } else if (option == "--no-free-space") {
            reg.freeSpaceCheck = false;
        } else {
            return usage();
        }
    }
    std::vector<float> reference, moving;
    if (!readCloud(argv[2], reg.maxPoints, reference) || !readCloud(argv[3], reg.maxPoints, moving)) return 2;
    const PipelineResult r = registerPair(reference, moving, pipelineParamsFrom(reg, nullptr),
                                          [](const std::string& line) { std::printf("%s\n", line.c_str()); });
    std::printf("pose:\n");
    for (int row = 0; row < 3; ++row)
        std::printf("%.6f %.6f %.6f %.6f\n", r.pose.r[row * 3], r.pose.r[row * 3 + 1], r.pose.r[row * 3 + 2],
                    r.pose.t[row]);
    std::printf("0 0 0 1\n");
    std::printf("result: ok %d, confident %d, overlap %.4f, rmse %.5f m, free space %.4f, margin %.3f\n", int(r.ok),
                int(r.confident), r.evalOverlap, r.evalRmse, r.evalFreeSpace, r.margin);
    return r.ok ? 0 : 1;
}

void printRowMajor(const Pose4d& pose)
{
    for (int r = 0; r < 4; ++r)
        std::printf("%.9f %.9f %.9f %.9f\n", pose(r, 0), pose(r, 1), pose(r, 2), pose(r, 3));
}

void printRowMajor(const glm::dmat4& pose)
{
    Pose4d m;
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) m(r, col) = pose[col][r];
    printRowMajor(m);
}

// Reads a graph file; prints why it cannot be read.
bool graphFile(const char* path, regtool::GraphFile& file)
{
    std::string error;
    if (regtool::readGraphFile(path, file, error)) return true;
    std::fprintf(stderr, "zelt_regtool: %s\n", error.c_str());
    return false;
}

int posegraph(int argc, char** argv)
{
    if (argc < 3) return usage();
    pg::Options options;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--levelled") {
            options.levelled = true;
        } else if (arg == "--consensus") {
            options.consensus = true;
        } else if (arg == "--huber") {
            options.kernel = 0;
        } else if (arg == "--no-tree-start") {
            options.treeStart = false;
        } else if (arg == "--iterations" || arg == "--reject-rounds") {
            std::int32_t n = 0;
            if (!number(value, n) || n < 0) return usage();
            (arg == "--iterations" ? options.iterations : options.rejectRounds) = n;
            ++i;
        } else {
            return usage();
        }
    }
    regtool::GraphFile file;
    if (!graphFile(argv[2], file)) return 2;
    pg::Report report;
    const bool ok = pg::solve(file.nodes, file.edges, options, &report);
    if (!ok) {
        std::printf("error: %s\n", report.error.c_str());
        return 1;
    }
    for (std::size_t i = 0; i < file.nodes.size(); ++i) {
        std::printf("node %zu: reached %d, component %d\n", i, int(file.nodes[i].reached), file.nodes[i].component);
        printRowMajor(file.nodes[i].pose);
    }
    for (std::size_t i = 0; i < file.edges.size(); ++i) {
        const pg::Edge& e = file.edges[i];
        std::printf("edge %zu: %d - %d, %s, residual %.4f m %.4f deg\n", i, e.from, e.to,
                    e.rejected ? "rejected" : e.enabled ? "used" : "disabled", e.residualT, e.residualRotDeg);
    }
    std::printf("report: %d iterations, cost %.6g -> %.6g, rms %.4f m %.4f deg, max %.4f m %.4f deg, moved %d, fixed "
                "%d, not connected %d, edges %d, pinned %d, rejected %d, consensus dropped %d kept %d, rounds %d\n",
                report.iterations, report.costBefore, report.costAfter, report.rmsTranslation, report.rmsRotationDeg,
                report.maxTranslation, report.maxRotationDeg, report.moved, report.fixed, report.notConnected,
                report.edges, report.pinned, report.rejected, report.consensusDropped, report.consensusKept,
                report.rounds);
    return 0;
}

int control(int argc, char** argv)
{
    if (argc < 4) return usage();
    const std::string mode = argv[2];
    if (mode != "pairs" && mode != "adjust") return usage();
    ControlPairOptions pairOptions;
    ControlAdjustOptions adjustOptions;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--levelled") {
            pairOptions.levelled = adjustOptions.levelled = true;
        } else if (arg == "--scale" && mode == "pairs") {
            pairOptions.fitScale = true;
        } else if (arg == "--robust-rounds" && mode == "pairs") {
            if (!number(value, pairOptions.robustRounds) || pairOptions.robustRounds < 0) return usage();
            ++i;
        } else if (arg == "--sigma" && mode == "adjust") {
            if (!number(value, adjustOptions.sigmaConnection) || !(adjustOptions.sigmaConnection > 0)) return usage();
            ++i;
        } else if (arg == "--no-huber" && mode == "adjust") {
            adjustOptions.huber = false;
        } else {
            return usage();
        }
    }
    regtool::GraphFile file;
    if (!graphFile(argv[3], file)) return 2;
    if (mode == "pairs") {
        ControlPairResult result;
        if (!solveControlPairs(file.source, file.target, &file.weights, pairOptions, &result)) {
            std::printf("error: %s\n", result.error.c_str());
            return 1;
        }
        std::printf("transform:\n");
        printRowMajor(controlPairTransform(result));
        for (std::size_t i = 0; i < result.residuals.size(); ++i)
            std::printf("pair %zu: residual %.4f %.4f %.4f, distance %.4f\n", i, result.residuals[i][0],
                        result.residuals[i][1], result.residuals[i][2], result.distances[i]);
        std::printf("result: %d pairs, dof %d, scale %.9f, rms %.4f (h %.4f, v %.4f), worst %.4f (pair %d), weak %d%s%s\n",
                    result.pairs, result.dof, result.scale, result.rms, result.rmsH, result.rmsV, result.worst,
                    result.worstIndex, int(result.weak), result.note.empty() ? "" : ", note: ", result.note.c_str());
        return 0;
    }
    ControlAdjustReport report;
    if (!adjustToControlPoints(file.nodes, file.edges, file.observations, adjustOptions, &report)) {
        std::printf("error: %s\n", report.error.c_str());
        return 1;
    }
    for (std::size_t i = 0; i < file.nodes.size(); ++i) {
        std::printf("node %zu:\n", i);
        printRowMajor(file.nodes[i].pose);
    }
    for (std::size_t i = 0; i < file.observations.size(); ++i) {
        const auto& r = file.observations[i].residual;
        std::printf("obs %zu: residual %.4f %.4f %.4f\n", i, r[0], r[1], r[2]);
    }
    std::printf("report: %d iterations, moved %d, control points %d, edges %d, cost %.6g -> %.6g, control rms %.4f "
                "(h %.4f, v %.4f), worst %.4f (obs %d), edge rms %.4f m %.4f deg, worst %.4f m %.4f deg (edge %d)\n",
                report.iterations, report.moved, report.controlPoints, report.edges, report.costBefore,
                report.costAfter, report.cpRms, report.cpRmsH, report.cpRmsV, report.cpWorst, report.cpWorstIndex,
                report.edgeRmsT, report.edgeRmsRotDeg, report.edgeWorstT, report.edgeWorstRotDeg,
                report.edgeWorstIndex);
    return 0;
}

// A list of numbers separated by `separator`, each read by `read`; false for an empty or malformed list.
template <typename Read>
bool listOf(const std::string& value, char separator, Read&& read)
{
    std::size_t at = 0;
    while (at <= value.size()) {
        const std::size_t end = std::min(value.find(separator, at), value.size());
        if (!read(value.substr(at, end - at))) return false;
        at = end + 1;
    }
    return !value.empty();
}

int refine(int argc, char** argv)
{
    const std::string engine = argc >= 3 ? argv[2] : "";
    if (argc < 4 || (engine != "v1" && engine != "v2" && engine != "v3")) return usage();
    const bool surfaces = engine == "v2";
    std::vector<std::string> files;
    std::vector<std::array<double, 3>> stations;
    std::vector<int> fixedClouds;
    double voxel = 0.05;
    std::int64_t budget = 200000;
    MwParams params;
    params.gate = 0.1;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        bool ok = true;
        if (arg == "--levelled") {
            params.levelled = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            files.push_back(arg);
            continue;
        }
        if (arg == "--stations") {
            ok = listOf(value, ';', [&](const std::string& s) {
                std::array<double, 3> p{};
                if (!station(s.c_str(), p)) return false;
                stations.push_back(p);
                return true;
            });
        } else if (arg == "--fixed") {
            ok = listOf(value, ',', [&](const std::string& s) {
                int k = 0;
                if (!number(s.c_str(), k) || k < 0) return false;
                fixedClouds.push_back(k);
                return true;
            });
        } else if (arg == "--voxel") {
            ok = number(value, voxel) && voxel >= 0.005;
        } else if (arg == "--budget") {
            ok = number(value, budget) && budget >= 1000;
        } else if (arg == "--gate") {
            ok = number(value, params.gate) && params.gate >= 0.005;
        } else if (arg == "--rounds") {
            ok = number(value, params.rounds) && params.rounds >= 1 && params.rounds <= 200;
        } else if (arg == "--threads") {
            int threads = 0;
            ok = number(value, threads) && threads >= 1;
            if (ok) pinHardwareThreads(threads);
        } else {
            ok = false;
        }
        if (!ok) return usage();
        ++i;
    }
    if (files.empty() || (!stations.empty() && stations.size() != files.size())) return usage();
    for (const int k : fixedClouds)
        if (std::size_t(k) >= files.size()) return usage();
    if (fixedClouds.empty()) fixedClouds.push_back(0);
    params.huber = params.gate / 4;
    std::vector<MwCloud> clouds(files.size());
    std::vector<pr::CloudIn> bundle(files.size());
    std::vector<sr::ScanIn> scans(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::vector<float> all;
        if (!readCloud(files[i], std::numeric_limits<std::int64_t>::max(), all)) return 2;
        if (engine == "v3") {
            sr::ScanIn& scan = scans[i];
            scan.id = i;
            voxelSample(all, voxel, std::size_t(budget), scan.points);
            scan.hasStation = !stations.empty();
            if (scan.hasStation) scan.station = stations[i];
            for (std::size_t j = 0; j < files.size(); ++j)
                if (j != i) scan.connections.push_back(std::int32_t(j));
            continue;
        }
        MwCloud& c = clouds[i];
        voxelSample(all, voxel, std::size_t(budget), c.points);
        for (std::size_t j = 0; j < files.size(); ++j)
            if (j != i) c.neighbours.push_back(std::int32_t(j));
        if (surfaces) {
            pr::CloudIn& in = bundle[i];
            in.id = i;
            in.points.swap(c.points);
            in.neighbours = c.neighbours;
            in.hasScanner = !stations.empty();
            if (in.hasScanner) in.scanner = stations[i];
            continue;
        }
        c.hash.build(c.points, voxel);
        estimateNormals(c.points, c.hash, 2.5 * voxel, c.normals);
        if (!stations.empty()) orientNormalsToward(c, stations[i]);
    }
    for (const int k : fixedClouds)
        clouds[std::size_t(k)].fixed = bundle[std::size_t(k)].fixed = scans[std::size_t(k)].fixed = true;
    if (engine == "v3") {
        sr::Params p;
        p.coarsestGate = std::max(0.02, 9 * params.gate);
        p.roundsPerLevel = params.rounds;
        p.levelled = params.levelled;
        sr::Result result;
        if (!sr::refineBundleV3(scans, p, nullptr, result, nullptr)) {
            std::printf("error: %s\n", result.message.c_str());
            return 1;
        }
        for (std::size_t i = 0; i < result.scans.size(); ++i) {
            const sr::ScanOut& c = result.scans[i];
            std::printf("scan %zu: %llu of %llu points kept, image %u x %u at %.3f deg, %llu clean normals, %llu "
                        "pairs, rms %.5f -> %.5f m, moved %.4f m, turned %.4f deg, note: %s\n",
                        i, (unsigned long long)c.keptPoints, (unsigned long long)c.totalPoints, c.imageCols,
                        c.imageRows, c.imageStepDeg, (unsigned long long)c.cleanNormals,
                        (unsigned long long)c.residuals, c.rmsBefore, c.rmsAfter, c.moved, c.turned,
                        c.note.empty() ? "none" : c.note.c_str());
            printRowMajor(c.correction);
        }
        std::printf("report: %d rounds, rms %.5f -> %.5f m, pairs %llu -> %llu, %.2f s\n", result.rounds,
                    result.rmsBefore, result.rmsAfter, (unsigned long long)result.correspondencesBefore,
                    (unsigned long long)result.correspondencesAfter, result.seconds);
        return 0;
    }
    if (surfaces) {
        pr::Params p;
        p.minConfidence = 0;
        p.matchDistance = float(params.gate);
        p.robustDistance = std::max(0.002, params.gate / 5);
        p.rounds = params.rounds;
        p.levelled = params.levelled;
        pr::Result result;
        const bool ok = pr::refineBundleV2(bundle, p, nullptr, &result);
        if (!ok) {
            std::printf("error: %s\n", result.message.c_str());
            return 1;
        }
        for (std::size_t i = 0; i < result.clouds.size(); ++i) {
            const pr::CloudOut& c = result.clouds[i];
            std::printf("scan %zu: %d planes, %d matches, %llu samples, rms %.5f -> %.5f m, moved %.4f m, turned %.4f "
                        "deg, free: %s\n",
                        i, c.planes, c.matches, (unsigned long long)c.samples, c.rmsBefore, c.rmsAfter, c.moved,
                        c.turned, c.freeDirections.empty() ? "none" : c.freeDirections.c_str());
            printRowMajor(c.correction);
        }
        std::printf("report: %d rounds, rms %.5f -> %.5f m, samples %llu -> %llu, %d matches, %.2f s\n", result.rounds,
                    result.rmsBefore, result.rmsAfter, (unsigned long long)result.samplesBefore,
                    (unsigned long long)result.samplesAfter, result.matches, result.seconds);
        return 0;
    }
    MwReport report;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = refineMultiview(clouds, params, nullptr, nullptr, &report);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::printf("error: %s\n", report.error.c_str());
        return 1;
    }
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        std::printf("scan %zu: %zu points, %s, rmse %.5f m, %llu pairs\n", i, clouds[i].points.size() / 3,
                    clouds[i].fixed ? "fixed" : "free", report.cloudRmse[i], (unsigned long long)report.cloudPairs[i]);
        printRowMajor(Eigen::Map<const Pose4d>(clouds[i].pose.data()));
    }
    std::printf("report: %d rounds, rmse %.5f -> %.5f m, pairs %llu -> %llu, %.2f s\n", report.roundsRun,
                report.rmseBefore, report.rmseAfter, (unsigned long long)report.pairsBefore,
                (unsigned long long)report.pairsAfter, seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "pair") == 0) return pair(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "icp") == 0) return icp(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "job") == 0) return job(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "block") == 0) return block(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "posegraph") == 0) return posegraph(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "control") == 0) return control(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "refine") == 0) return refine(argc, argv);
    return usage();
}
