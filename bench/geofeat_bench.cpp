// The geometric-features engine's speed targets:
// - building the k-d tree over 10 M points and asking every point for its 11 nearest (k = 11), beside nanoflann
//   on the same points (target: at most 1.5 times nanoflann's time); the pair alternates in every repetition,
//   so a busy machine slows both alike;
// - a cancel on a 30 M-point cloud: the time from raising the flag to the engine's return, at several moments
//   of each job (target: at most 0.5 s);
// - tracing the boundary of 10 M points beside gdal_polygonize.py on the same occupancy raster (target: at most
//   2 times its time). Scratch files go to $TMPDIR (else /tmp) and are removed.
#include <benchmark/benchmark.h>

#include <nanoflann.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/boundary_trace.h"
#include "cloud/features/complex_surfaces.h"
#include "cloud/features/kd_tree.h"
#include "cloud/features/neighbour_measures.h"
#include "cloud/features/normal_groups.h"
#include "cloud/features/plane_fit.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

const std::vector<float>& tenMillionPoints()
{
    static const std::vector<float> points = [] {
        std::vector<float> p(30000000);
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(0, 100);
        for (float& v : p) v = u(rng);
        return p;
    }();
    return points;
}

struct Cloud {
    const std::vector<float>* p;
    std::size_t kdtree_get_point_count() const { return p->size() / 3; }
    float kdtree_get_pt(std::size_t i, std::size_t d) const { return (*p)[i * 3 + d]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const { return false; }
};

// Build and query seconds of our tree over the points.
std::pair<double, double> ourTreeSeconds(const std::vector<float>& p)
{
    const int n = int(p.size() / 3);
    zelt::CancelProgress control;  // as the engine builds it: looking at a cancel flag that stays down
    const Clock::time_point start = Clock::now();
    zelt::KdTree tree;
    tree.build(p.data(), n, &control);
    const double build = secondsSince(start);
    int idx[11];
    float d2[11];
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        zelt::KnnHeap heap{0, 11, idx, d2};
        tree.knn(0, &p[std::size_t(i) * 3], 11, heap);
        sum += d2[0];
    }
    benchmark::DoNotOptimize(sum);
    return {build, secondsSince(start) - build};
}

std::pair<double, double> nanoflannSeconds(const std::vector<float>& p)
{
    const Cloud cloud{&p};
    using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3>;
    const Clock::time_point start = Clock::now();
    Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(12));
    tree.buildIndex();
    const double build = secondsSince(start);
    unsigned idx[11];
    float d2[11];
    double sum = 0;
    for (std::size_t i = 0; i < p.size() / 3; ++i) {
        tree.knnSearch(&p[i * 3], 11, idx, d2);
        sum += d2[10];
    }
    benchmark::DoNotOptimize(sum);
    return {build, secondsSince(start) - build};
}

// One tree's build and queries (our k-d tree or nanoflann's), alone.
void BM_BuildAndKnn11(benchmark::State& state, std::pair<double, double> (*run)(const std::vector<float>&))
{
    const std::vector<float>& p = tenMillionPoints();
    for (auto _ : state) {
        const auto [build, query] = run(p);
        state.counters["build_s"] = build;
        state.counters["query_s"] = query;
    }
}
BENCHMARK_CAPTURE(BM_BuildAndKnn11, kdtree, ourTreeSeconds)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_BuildAndKnn11, nanoflann, nanoflannSeconds)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Ours and nanoflann's in turn; the counters are the medians, ratio = ours / nanoflann's (build plus queries).
void BM_KdTreeAgainstNanoflann(benchmark::State& state)
{
    const std::vector<float>& p = tenMillionPoints();
    std::vector<double> ours, theirs, ourBuild, theirBuild;
    for (auto _ : state) {
        const auto [ob, oq] = ourTreeSeconds(p);
        const auto [nb, nq] = nanoflannSeconds(p);
        ours.push_back(ob + oq), theirs.push_back(nb + nq), ourBuild.push_back(ob), theirBuild.push_back(nb);
    }
    state.counters["ours_s"] = median(ours);
    state.counters["nanoflann_s"] = median(theirs);
    state.counters["ours_build_s"] = median(ourBuild);
    state.counters["nanoflann_build_s"] = median(theirBuild);
    state.counters["ratio"] = median(ours) / median(theirs);
}
BENCHMARK(BM_KdTreeAgainstNanoflann)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

// 30 M points of a large hall: floor, ceiling and walls with 3 mm of noise and slightly noisy normals, and a
// tenth of the points scattered as clutter with random normals.
struct Hall {
    std::vector<float> positions, normals;
};

const Hall& thirtyMillionPoints()
{
    static const Hall hall = [] {
        Hall h;
        const std::size_t n = 30000000;
        h.positions.resize(3 * n);
        h.normals.resize(3 * n);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(0, 1);
        std::normal_distribution<float> noise(0, 0.003f), tilt(0, 0.02f);
        const float size[3] = {120, 80, 12};
        for (std::size_t i = 0; i < n; ++i) {
            float* p = &h.positions[3 * i];
            float* q = &h.normals[3 * i];
            const int face = int(u(rng) * 7);
            for (int a = 0; a < 3; ++a) p[a] = u(rng) * size[a], q[a] = tilt(rng);
            if (face < 6) {
                const int axis = face / 2;
                p[axis] = (face % 2 ? size[axis] : 0) + noise(rng);
                q[axis] += face % 2 ? -1.0f : 1.0f;
            } else {
                for (int a = 0; a < 3; ++a) q[a] = u(rng) - 0.5f;
            }
            const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
            for (int a = 0; a < 3; ++a) q[a] = len > 0 ? q[a] / len : (a == 2 ? 1.0f : 0.0f);
        }
        return h;
    }();
    return hall;
}

// Starts run on a worker, raises the cancel flag after delay seconds and returns the seconds until run
// returned; negative when it finished before the flag went up. progressAtCancel gets the progress then.
double cancelLatency(const std::function<void(zelt::CancelProgress*)>& run, double delay, double& progressAtCancel)
{
    zelt::CancelProgress control;
    std::atomic<bool> finished{false};
    Clock::time_point end;
    std::thread worker([&] {
        run(&control);
        end = Clock::now();
        finished = true;
    });
    const Clock::time_point start = Clock::now();
    while (!finished.load() && secondsSince(start) < delay) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const Clock::time_point raised = Clock::now();
    progressAtCancel = control.progress.load();
    control.cancel = true;
    worker.join();
    return finished.load() && end < raised ? -1.0 : std::chrono::duration<double>(end - raised).count();
}

enum CancelJob { kCancelDensity, kCancelNormalConfidence, kCancelGroups, kCancelComplex, kCancelPlanes };

// The flat groups of the hall, found once for the planes' job.
const std::pair<std::vector<std::uint8_t>, std::vector<zelt::FlatGroup>>& hallGroups()
{
    static const auto groups = [] {
        const Hall& h = thirtyMillionPoints();
        std::pair<std::vector<std::uint8_t>, std::vector<zelt::FlatGroup>> g;
        int directions = 0;
        zelt::growNormalGroups(h.positions, h.normals, 10, 0.05f, 50, 250, g.first, g.second, nullptr, nullptr,
                               &directions);
        return g;
    }();
    return groups;
}

std::function<void(zelt::CancelProgress*)> cancelJob(int job)
{
    const Hall& h = thirtyMillionPoints();
    switch (job) {
    case kCancelDensity:
        return [&h](zelt::CancelProgress* c) {
            std::vector<float> out;
            zelt::measureDensityConfidence(h.positions, 10, out, c, nullptr);
        };
    case kCancelNormalConfidence:
        return [&h](zelt::CancelProgress* c) {
            std::vector<float> out;
            zelt::measureNormalConfidence(h.positions, h.normals, 10, out, c, nullptr);
        };
    case kCancelGroups:
        return [&h](zelt::CancelProgress* c) {
            std::vector<std::uint8_t> labels;
            std::vector<zelt::FlatGroup> groups;
            int directions = 0;
            zelt::growNormalGroups(h.positions, h.normals, 10, 0.05f, 50, 250, labels, groups, c, nullptr, &directions);
        };
    case kCancelComplex:
        return [&h](zelt::CancelProgress* c) {
            std::vector<std::uint8_t> labels;
            std::vector<zelt::ComplexSurface> surfaces;
            zelt::findComplexSurfaces(h.positions, h.normals, 0.1f, 50, 0.05f, 250, labels, surfaces, c, nullptr);
        };
    default: {
        const auto& g = hallGroups();
        return [&h, &g](zelt::CancelProgress* c) {
            std::vector<zelt::FittedPlane> planes;
            zelt::fitPlaneGroups(h.positions, g.first, g.second, 0.9f, 0.05f, 0.03f, 0.01f,
                                 zelt::kGeoFeaturesPixelBudget, planes, c, nullptr);
        };
    }
    }
}

// The worst latency of a cancel raised at each of the delays; lat_<ms> counters give each one (-1: the job had
// finished), prog_<ms> the job's progress at that moment.
void BM_CancelLatency30M(benchmark::State& state)
{
    const std::function<void(zelt::CancelProgress*)> run = cancelJob(int(state.range(0)));
    const double delays[] = {0.05, 0.3, 1, 2, 4, 8, 15};
    for (auto _ : state) {
        double worst = 0;
        for (double delay : delays) {
            double progress = 0;
            const double latency = cancelLatency(run, delay, progress);
            const std::string ms = std::to_string(int(delay * 1000));
            state.counters["lat_" + ms] = latency;
            state.counters["prog_" + ms] = progress;
            worst = std::max(worst, latency);
            if (latency < 0) break;
        }
        state.counters["worst_s"] = worst;
    }
}
BENCHMARK(BM_CancelLatency30M)
    ->ArgName("job")
    ->DenseRange(kCancelDensity, kCancelPlanes)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// 10 M points over about 1000 x 800 m: 150 buildings of random sizes, a few of them round, with ragged edges
// where a point's cell is empty.
const zelt::LoadedOctree& tenMillionFootprint()
{
    static const zelt::LoadedOctree cloud = [] {
        zelt::LoadedOctree c;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(0, 1);
        struct Building {
            float x, y, w, h;
            bool round;
        };
        std::vector<Building> buildings;
        for (int i = 0; i < 150; ++i)
            buildings.push_back({u(rng) * 950, u(rng) * 750, 10 + u(rng) * 60, 10 + u(rng) * 60, u(rng) < 0.2f});
        const std::size_t n = 10000000;
        c.points.reserve(n);
        while (c.points.size() < n) {
            const Building& b = buildings[std::size_t(u(rng) * float(buildings.size())) % buildings.size()];
            const float s = u(rng), t = u(rng);
            if (b.round && (s - 0.5f) * (s - 0.5f) + (t - 0.5f) * (t - 0.5f) > 0.25f) continue;
            c.points.push_back(zelt::OctPoint{b.x + s * b.w, b.y + t * b.h, 2 + 10 * u(rng)});
        }
        return c;
    }();
    return cloud;
}

constexpr float kFootprintSample = 0.5f;

// The occupancy raster traceBoundary traces (binned as it bins them, interior voids filled), as a PGM.
std::string writeOccupancyRaster(const zelt::LoadedOctree& cloud, float s)
{
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (const zelt::OctPoint& p : cloud.points)
        lo[0] = std::min(lo[0], p.x), lo[1] = std::min(lo[1], p.y), hi[0] = std::max(hi[0], p.x),
        hi[1] = std::max(hi[1], p.y);
    const float ox = lo[0] - s, oy = lo[1] - s;
    const int w = int(std::ceil((double(hi[0] + s) - double(ox)) / double(s)) + 1);
    const int h = int(std::ceil((double(hi[1] + s) - double(oy)) / double(s)) + 1);
    std::vector<std::uint8_t> occupancy(std::size_t(w) * std::size_t(h), 0);
    for (const zelt::OctPoint& p : cloud.points) {
        const long long c = (long long)((p.x - ox) / s), r = (long long)((p.y - oy) / s);
        if (c >= 0 && r >= 0 && c < w && r < h) occupancy[std::size_t(r) * std::size_t(w) + std::size_t(c)] = 1;
    }
    zelt::fillInteriorVoids(occupancy, w, h);
    for (std::uint8_t& v : occupancy) v = v ? 255 : 0;
    const char* dir = std::getenv("TMPDIR");
    const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/zelt_geofeat_bench_" +
                             std::to_string(getpid()) + ".pgm";
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << w << ' ' << h << "\n255\n";
    // PGM rows run top down; the grid's row 0 is its south edge.
    for (int r = h - 1; r >= 0; --r)
        out.write(reinterpret_cast<const char*>(&occupancy[std::size_t(r) * std::size_t(w)]), w);
    return path;
}

double ourTraceSeconds(const zelt::LoadedOctree& cloud, std::uint64_t& loops)
{
    zelt::BoundaryOptions options;
    options.sampleLength = kFootprintSample;
    zelt::BoundaryResult result;
    std::string err;
    const Clock::time_point start = Clock::now();
    const bool ok = zelt::traceBoundary(cloud, {}, {}, options, &result, &err);
    const double seconds = secondsSince(start);
    loops = ok ? result.loops.size() : 0;
    return ok ? seconds : -1;
}

// gdal_polygonize.py over the raster's occupied cells (the raster is its own mask) into a GeoPackage.
double gdalPolygonizeSeconds(const std::string& raster)
{
    const std::string out = raster + ".gpkg";
    std::remove(out.c_str());
    const std::string command = "/usr/bin/python3 /usr/bin/gdal_polygonize.py -q -mask '" + raster + "' '" + raster +
                                "' -f GPKG '" + out + "' >/dev/null 2>&1";
    const Clock::time_point start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = secondsSince(start);
    std::remove(out.c_str());
    return status == 0 ? seconds : -1;
}

// Ours and gdal_polygonize.py's in turn; the counters are the medians, ratio = ours / gdal's.
void BM_BoundaryAgainstGdalPolygonize(benchmark::State& state)
{
    const zelt::LoadedOctree& cloud = tenMillionFootprint();
    const std::string raster = writeOccupancyRaster(cloud, kFootprintSample);
    std::vector<double> ours, theirs;
    std::uint64_t loops = 0;
    for (auto _ : state) {
        ours.push_back(ourTraceSeconds(cloud, loops));
        theirs.push_back(gdalPolygonizeSeconds(raster));
    }
    std::remove(raster.c_str());
    if (*std::min_element(theirs.begin(), theirs.end()) < 0) state.SkipWithError("gdal_polygonize.py failed");
    state.counters["ours_s"] = median(ours);
    state.counters["gdal_s"] = median(theirs);
    state.counters["ratio"] = median(ours) / median(theirs);
    state.counters["loops"] = double(loops);
}
BENCHMARK(BM_BoundaryAgainstGdalPolygonize)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace
