// The registration engines' speed: building the voxel hash index and asking it for the nearest point and for the
// points within R = 1 m, beside nanoflann's k-d tree on the same million points (rates per thread, one and four
// threads querying one index); the pairwise pipeline on a pair of 400,000-point scans of the synthetic scan
// job, beside Open3D's FPFH + RANSAC + point-to-plane ICP on the same pair (run once through /usr/bin/python3);
// the levelled multi-level ICP on a generated room pair beside Open3D's point-to-plane ICP at the same levels;
// the wall maps' 2D FFT beside numpy's fft2; and the block search over 10 and 30 stations of a generated house
// in scanner-local frames, with its seconds by phase; the pose graph's dense factor at 47, 209 and 400 clouds.
#include <benchmark/benchmark.h>

#include <nanoflann.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cloud/formats/las_reader.h"
#include "registration/block_search.h"
#include "registration/icp_register.h"
#include "registration/reg_threads.h"
#include "registration/rigid_maps.h"
#include "registration/stretch_refit.h"
#include "registration/register_pair.h"
#include "registration/voxel_hash.h"
#include "registration/wall_match.h"
#include "registration/open_site_scans.h"
#include "registration/placement_spread.h"
#include "registration/synthetic_rooms.h"
#include "synth/scanjob.h"

#include <complex>
#include <cstdlib>
#include <unistd.h>

namespace {

using namespace zelt;

constexpr double kRadius = 1.0;

// A million points in a 50 m cube: about 30 of them within 1 m of a query.
const std::vector<float>& millionPoints()
{
    static const std::vector<float> points = [] {
        std::vector<float> p(3000000);
        std::mt19937 random(1);
        std::uniform_real_distribution<float> u(0, 50);
        for (float& v : p) v = u(random);
        return p;
    }();
    return points;
}

const std::vector<float>& queryPoints()
{
    static const std::vector<float> points = [] {
        std::vector<float> p(3 * 100000);
        std::mt19937 random(2);
        std::uniform_real_distribution<float> u(0, 50);
        for (float& v : p) v = u(random);
        return p;
    }();
    return points;
}

struct XyzAdaptor {
    const std::vector<float>& xyz;
    std::size_t kdtree_get_point_count() const { return xyz.size() / 3; }
    float kdtree_get_pt(std::size_t i, std::size_t d) const { return xyz[3 * i + d]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const { return false; }
};
using NanoTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, XyzAdaptor>, XyzAdaptor, 3>;

const VoxelHash& sharedHash()
{
    static const VoxelHash hash = [] {
        VoxelHash h;
        h.build(millionPoints(), kRadius);
        return h;
    }();
    return hash;
}

NanoTree& sharedTree()
{
    static XyzAdaptor adaptor{millionPoints()};
    static const std::unique_ptr<NanoTree> tree = [] {
        auto t = std::make_unique<NanoTree>(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(12));
        t->buildIndex();
        return t;
    }();
    return *tree;
}

void BM_VoxelHashBuild(benchmark::State& state)
{
    for (auto _ : state) {
        VoxelHash hash;
        hash.build(millionPoints(), kRadius);
        benchmark::DoNotOptimize(hash.keys.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(millionPoints().size() / 3));
}
BENCHMARK(BM_VoxelHashBuild)->Unit(benchmark::kMillisecond);

void BM_NanoflannBuild(benchmark::State& state)
{
    const XyzAdaptor adaptor{millionPoints()};
    for (auto _ : state) {
        NanoTree tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(12));
        tree.buildIndex();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(millionPoints().size() / 3));
}
BENCHMARK(BM_NanoflannBuild)->Unit(benchmark::kMillisecond);

void BM_VoxelHashNearest(benchmark::State& state)
{
    const VoxelHash& hash = sharedHash();
    const std::vector<float>& q = queryPoints();
    std::size_t i = std::size_t(state.thread_index()) * 997;
    for (auto _ : state) {
        const float* p = &q[3 * (i++ % (q.size() / 3))];
        benchmark::DoNotOptimize(hash.nearest(p[0], p[1], p[2], kRadius));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VoxelHashNearest)->Threads(1)->Threads(4);

void BM_NanoflannNearest(benchmark::State& state)
{
    NanoTree& tree = sharedTree();
    const std::vector<float>& q = queryPoints();
    std::size_t i = std::size_t(state.thread_index()) * 997;
    for (auto _ : state) {
        std::uint32_t index = 0;
        float d2 = 0;
        tree.knnSearch(&q[3 * (i++ % (q.size() / 3))], 1, &index, &d2);
        benchmark::DoNotOptimize(index);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NanoflannNearest)->Threads(1)->Threads(4);

void BM_VoxelHashWithin(benchmark::State& state)
{
    const VoxelHash& hash = sharedHash();
    const std::vector<float>& q = queryPoints();
    std::vector<std::uint32_t> found;
    std::size_t i = std::size_t(state.thread_index()) * 997;
    for (auto _ : state) {
        const float* p = &q[3 * (i++ % (q.size() / 3))];
        found.clear();
        hash.within(p[0], p[1], p[2], kRadius, found);
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VoxelHashWithin)->Threads(1)->Threads(4);

void BM_NanoflannWithin(benchmark::State& state)
{
    NanoTree& tree = sharedTree();
    const std::vector<float>& q = queryPoints();
    std::vector<std::pair<std::uint32_t, float>> found;
    std::size_t i = std::size_t(state.thread_index()) * 997;
    for (auto _ : state) {
        tree.radiusSearch(&q[3 * (i++ % (q.size() / 3))], float(kRadius * kRadius), found, nanoflann::SearchParams());
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NanoflannWithin)->Threads(1)->Threads(4);

std::vector<float> readXyz(const std::string& path)
{
    LasReader reader;
    std::string error;
    std::vector<LasPoint> batch;
    std::vector<float> xyz;
    if (!reader.open(path, &error)) return xyz;
    while (reader.read(batch, 1 << 20) > 0)
        for (const LasPoint& p : batch) xyz.insert(xyz.end(), {float(p.x), float(p.y), float(p.z)});
    return xyz;
}

void writeFloats(const std::filesystem::path& path, const std::vector<float>& values)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
}

// A room station and the doorway station beside it, 400,000 points each, scanner-local; the doorway scan turned
// by 137 degrees about its scanner.
struct ScanPair {
    std::filesystem::path folder;
    std::vector<float> reference, moving;
    ScanPair()
    {
        folder = std::filesystem::temp_directory_path() / ("zelt-registration-bench-" + std::to_string(::getpid()));
        ScanJobParams params;
        params.pointsPerScan = 400000;
        params.stationsOutside = false;
        params.outputFrame = 1;
        params.writeReference = false;
        params.writeObj = false;
        std::string error;
        std::vector<std::string> files;
        if (!writeScanJob(folder.string(), params, nullptr, nullptr, &error, &files)) return;
        for (const std::string& file : files) {
            if (file.find("_room_2_1.las") != std::string::npos) reference = readXyz(file);
            if (file.find("_door_2-5.las") != std::string::npos) moving = readXyz(file);
        }
        const double yaw = 137 * M_PI / 180, c = std::cos(yaw), s = std::sin(yaw);
        for (std::size_t i = 0; i + 2 < moving.size(); i += 3) {
            const float x = moving[i], y = moving[i + 1];
            moving[i] = float(c * x - s * y);
            moving[i + 1] = float(s * x + c * y);
        }
    }
    ~ScanPair() { std::filesystem::remove_all(folder); }
};

void BM_RegisterPair400k(benchmark::State& state)
{
    static ScanPair pair;
    if (pair.reference.empty() || pair.moving.empty()) {
        state.SkipWithError("the scan job could not be written");
        return;
    }
    PipelineResult result;
    for (auto _ : state) result = registerPair(pair.reference, pair.moving, PipelineParams{}, nullptr);
    state.counters["points"] = double(pair.reference.size() / 3);
    state.counters["ok"] = result.ok && result.confident;

    // Open3D's pipeline once on the same pair at our coarse voxel.
    const std::string script = std::string(ZELT_SOURCE_DIR) + "/tests/registration/open3d_reference.py";
    writeFloats(pair.folder / "ref.f32", pair.reference);
    writeFloats(pair.folder / "mov.f32", pair.moving);
    const std::string command = "/usr/bin/python3 " + script + " pipeline " + (pair.folder / "ref.f32").string() +
                                " " + (pair.folder / "mov.f32").string() + " " + std::to_string(result.coarseVoxel) +
                                " 1 2>/dev/null";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        double seconds = -1;
        if (std::fscanf(pipe, "%lf", &seconds) == 1) state.counters["open3d_s"] = seconds;
        ::pclose(pipe);
    }
}
BENCHMARK(BM_RegisterPair400k)->Unit(benchmark::kSecond)->Iterations(1);

// The first number a shell command prints, -1 when it prints none.
double firstNumberOf(const std::string& command)
{
    double value = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%lf", &value) != 1) value = -1;
        ::pclose(pipe);
    }
    return value;
}

// The room pair of the ICP tests: the same room sampled twice, the second one turned by 8 degrees and moved.
void BM_IcpRegisterCloudsRoomPair(benchmark::State& state)
{
    const Pose4 truth = test::yawAndShift(8, 0.5, -0.3);
    const std::vector<float> ref = test::room(1), mov = test::moved(test::room(2), poseInverse(truth));
    IcpParams params;
    params.yawSearchDeg = 0;
    RegResult result;
    for (auto _ : state) {
        result = RegResult{};
        icpRegisterClouds(ref, mov, params, &result);
    }
    state.counters["points"] = double(ref.size() / 3);
    state.counters["rmse_mm"] = result.rmse * 1000;
    state.counters["ok"] = result.ok;

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zelt-icp-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    writeFloats(folder / "ref.f32", ref);
    writeFloats(folder / "mov.f32", mov);
    const std::string script = std::string(ZELT_SOURCE_DIR) + "/tests/registration/open3d_reference.py";
    const double seconds = firstNumberOf("/usr/bin/python3 " + script + " icp " + (folder / "ref.f32").string() + " " +
                                         (folder / "mov.f32").string() + " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 2>/dev/null");
    if (seconds >= 0) state.counters["open3d_ms"] = seconds * 1000;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_IcpRegisterCloudsRoomPair)->Unit(benchmark::kMillisecond);

// A pair of an open site (its scanners 15 m apart, as an outdoor job's neighbours stand) fitted again for its range
// scale, as the landed check does for each pair of a stretched block: two finest-level fits from the pair's own
// fit, b's points scaled each way about its scanner.
void BM_PairFittedAgainForItsRangeScale(benchmark::State& state)
{
    const test::Station a{-3, -3, 1.5}, b{9, 5, 1.5};
    const IcpParams icp = test::openSitePairIcp(a, b);
    IcpCloud ref, src;
    prepareCloud(test::scanOfSite(a, 0.003), icp, ref, nullptr, &a);
    prepareCloud(test::scanOfSite(b, 0.003), icp, src, nullptr, &b);
    RegResult fit;
    icpRegister(ref, src, test::kIdentity, icp, &fit);
    std::array<double, 6> perScale{};
    bool ok = false;
    for (auto _ : state) ok = fittedMovePerScale(ref, src, fit.transform, b, icp, perScale);
    state.counters["points"] = double(src.sets.back().xyz.size() / 3);
    state.counters["turn_deg_per_unit"] = perScale[5] * 180 / 3.14159265358979323846;
    state.counters["ok"] = ok;
}
BENCHMARK(BM_PairFittedAgainForItsRangeScale)->Unit(benchmark::kMillisecond);

// One forward 2D transform of an N x N grid (N 256 is the wall maps' size at the default cell and extent).
void BM_FftPlanTransform2d(benchmark::State& state)
{
    const int n = int(state.range(0));
    const FftPlan plan(n);
    std::vector<std::complex<float>> grid(std::size_t(n) * std::size_t(n));
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(0, 1);
    for (auto& v : grid) v = {u(random), 0};
    const std::vector<std::complex<float>> start = grid;
    for (auto _ : state) {
        state.PauseTiming();
        grid = start;
        state.ResumeTiming();
        plan.transform2d(grid.data(), false);
        benchmark::DoNotOptimize(grid.data());
    }
    const std::string numpy = "/usr/bin/python3 -c \"import numpy as np, timeit; a = (np.random.rand(" +
                              std::to_string(n) + ", " + std::to_string(n) + ")).astype(np.complex64); "
                              "print(min(timeit.repeat(lambda: np.fft.fft2(a), number=20, repeat=5)) / 20 * 1e6)\" 2>/dev/null";
    const double us = firstNumberOf(numpy);
    if (us >= 0) state.counters["numpy_us"] = us;
}
BENCHMARK(BM_FftPlanTransform2d)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);

// The stations of a generated house of 5 x 3 rooms (rooms and doorways), 100,000 points each, scanner-local.
struct HouseStations {
    std::vector<std::vector<float>> clouds;
    HouseStations()
    {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("zelt-block-bench-" + std::to_string(::getpid()));
        ScanJobParams params;
        params.roomsX = 5;
        params.roomsY = 3;
        params.houseW = 23;
        params.houseD = 15;
        params.pointsPerScan = 100000;
        params.stationsOutside = false;
        params.outputFrame = 1;
        params.writeReference = false;
        params.writeObj = false;
        std::string error;
        std::vector<std::string> files;
        if (writeScanJob(folder.string(), params, nullptr, nullptr, &error, &files))
            for (const std::string& file : files)
                if (file.size() > 4 && file.compare(file.size() - 4, 4, ".las") == 0) clouds.push_back(readXyz(file));
        std::filesystem::remove_all(folder);
    }
};

// The block search over the first N stations with its defaults and the growing block on; seconds by phase.
void BM_BlockSearchStations(benchmark::State& state)
{
    static HouseStations house;
    const std::size_t n = std::size_t(state.range(0));
    if (house.clouds.size() < n) {
        state.SkipWithError("the house has too few stations");
        return;
    }
    std::vector<SearchScan> scans(n);
    for (std::size_t i = 0; i < n; ++i) {
        scans[i].points = &house.clouds[i];
        scans[i].station = {0, 0, 0};
    }
    SearchParams params;
    params.blockMode = true;
    BlockSearchReport report;
    for (auto _ : state) {
        std::vector<PairEdge> edges;
        report = BlockSearchReport{};
        blockSearch(scans, params, nullptr, nullptr, &edges, &report);
    }
    state.counters["map_s"] = report.mapSeconds;
    state.counters["match_s"] = report.matchSeconds;
    state.counters["prepare_s"] = report.prepareSeconds;
    state.counters["verify_s"] = report.verifySeconds;
    state.counters["block_s"] = report.blockSeconds;
    state.counters["icp_runs"] = report.icpRuns;
    state.counters["pairs"] = report.candidatePairs;
    state.counters["accepted"] = report.acceptedEdges;
    state.counters["placed"] = report.placed;
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) > 0) state.counters["load1"] = load[0];
}
BENCHMARK(BM_BlockSearchStations)->Arg(10)->Arg(30)->Unit(benchmark::kSecond)->Iterations(1);

// The pose graph's dense factor on the normal matrix of a site's free clouds (six unknowns a cloud): the
// seed-16 site's 47 stations and the big sites' 209 and 400. Its cube is what a solve of a big site costs.
void BM_PoseGraphDenseFactor(benchmark::State& state)
{
    const int n = 6 * int(state.range(0));
    std::mt19937_64 rng(3);
    std::normal_distribution<double> normal;
    std::vector<double> m(std::size_t(n) * n), spd(std::size_t(n) * n, 0.0), rhs(std::size_t(n), 1.0);
    for (double& v : m) v = normal(rng);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c <= r; ++c) {
            double sum = r == c ? n : 0;
            for (int k = 0; k < n; ++k) sum += m[std::size_t(r) * n + k] * m[std::size_t(c) * n + k] / n;
            spd[std::size_t(r) * n + c] = sum;
        }
    for (auto _ : state) {
        std::vector<double> a = spd, b = rhs;
        benchmark::DoNotOptimize(denseCholeskySolve(a.data(), b.data(), n));
    }
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) > 0) state.counters["load1"] = load[0];
}
BENCHMARK(BM_PoseGraphDenseFactor)->Arg(47)->Arg(209)->Arg(400)->Unit(benchmark::kMillisecond);

// The landed check's spreads on a site of N stations laid on a 10 m grid (the fixed one at a corner), each
// joined to its neighbours east, north and north-east, about three pairs a station as the big sites' solves
// use: each station's spread, and what the solve is expected to leave of each pair's own noise.
void BM_LandedBlockSpreads(benchmark::State& state)
{
    const int side = int(std::lround(std::sqrt(double(state.range(0)))));
    std::vector<std::array<double, 3>> stations;
    std::vector<std::uint8_t> anchor;
    std::vector<SpreadEdge> fits, solve;
    for (int i = 0; i < side * side; ++i) {
        stations.push_back({10.0 * (i % side), 10.0 * (i / side), 0.1 * (i % 7)});
        anchor.push_back(i == 0);
        const auto join = [&](int j) {
            fits.push_back({i, j, 0.002 + 0.0001 * (j % 5), 0.01 + 0.001 * (i % 3)});
            solve.push_back({i, j, 0.003, 0.03});
        };
        if (i % side + 1 < side) join(i + 1);
        if (i + side < side * side) join(i + side);
        if (i % side + 1 < side && i + side < side * side && i % 3 == 0) join(i + side + 1);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(placementSpread(stations, anchor, fits, true));
        benchmark::DoNotOptimize(expectedMisfits(stations, anchor, fits, solve, true));
    }
    state.counters["pairs"] = double(fits.size());
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) > 0) state.counters["load1"] = load[0];
}
BENCHMARK(BM_LandedBlockSpreads)->Arg(49)->Arg(196)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
