// The multi-cloud engines' speed: the pose-graph solve of 150 clouds and 800 pair edges beside Open3D's
// global_optimization (Levenberg-Marquardt) on the same graph from the same start (run through /usr/bin/python3,
// skipped without open3d), one round of the multiview ICP over 20 clouds of 40,000 points each, Refine V2's
// seconds per million points, and Refine V3 on ten million points with its peak memory a point.
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_memory.h"
#include "registration/pose_graph.h"
#include "registration/refine_bundle_v2.h"
#include "registration/refine_bundle_v3.h"
#include "registration/refine_multiview.h"
#include "registration/voxel_sampling.h"

namespace {

using namespace zelt;

Pose4d yawPose(double yaw, double x, double y, double tilt)
{
    Pose4d m = Pose4d::Identity();
    m.topLeftCorner<3, 3>() = (Eigen::AngleAxisd(yaw, Eigen::Vector3d::UnitZ()) *
                               Eigen::AngleAxisd(tilt, Eigen::Vector3d::UnitX()))
                                  .toRotationMatrix();
    m(0, 3) = x, m(1, 3) = y;
    return m;
}

struct Graph {
    std::vector<pg::Node> nodes;
    std::vector<pg::Edge> edges;
};

// A 10 x 15 grid of clouds 3 m apart, edges to the neighbours along, across and diagonally and two steps along
// each axis (777), topped up with random edges of up to four steps to 800; 1 cm / 0.1 degree edge noise. Every
// node starts at its true pose spoilt by 20 cm / 1 degree; node 0 is fixed.
const Graph& graph150()
{
    static const Graph graph = [] {
        Graph g;
        std::mt19937_64 random(7);
        std::normal_distribution<double> normal(0, 1);
        std::vector<Pose4d> truth;
        for (int i = 0; i < 150; ++i)
            truth.push_back(yawPose(normal(random), 3.0 * (i % 10), 3.0 * (i / 10), 0.01 * normal(random)));
        const auto noisy = [&](const Pose4d& p, double metres, double degrees) {
            const Eigen::Vector3d axis(normal(random), normal(random), normal(random));
            Pose4d d = Pose4d::Identity();
            d.topLeftCorner<3, 3>() = Eigen::AngleAxisd(degrees * M_PI / 180, axis.normalized()).toRotationMatrix();
            d.topRightCorner<3, 1>() = metres * Eigen::Vector3d(normal(random), normal(random), normal(random));
            return Pose4d(p * d);
        };
        g.nodes = pg::makeNodes(150);
        for (int i = 0; i < 150; ++i) g.nodes[std::size_t(i)].pose = i == 0 ? truth[0] : noisy(truth[std::size_t(i)], 0.2, 1);
        g.nodes[0].fixed = true;
        const auto add = [&](int a, int b) {
            pg::Edge e;
            e.from = a, e.to = b;
            e.relPose = noisy(truth[std::size_t(a)].inverse() * truth[std::size_t(b)], 0.01, 0.1);
            g.edges.push_back(e);
        };
        for (int i = 0; i < 150; ++i) {
            const int x = i % 10, y = i / 10;
            const int steps[6][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}, {2, 0}, {0, 2}};
            for (const auto& s : steps)
                if (x + s[0] < 10 && y + s[1] >= 0 && y + s[1] < 15) add(i, i + s[0] + 10 * s[1]);
        }
        std::uniform_int_distribution<int> node(0, 149), step(-4, 4);
        while (g.edges.size() < 800) {
            const int a = node(random), x = a % 10 + step(random), y = a / 10 + step(random);
            if (x >= 0 && x < 10 && y >= 0 && y < 15 && x + 10 * y != a) add(a, x + 10 * y);
        }
        return g;
    }();
    return graph;
}

void BM_PoseGraphSolve150Nodes800Edges(benchmark::State& state)
{
    const Graph& g = graph150();
    pg::Report report;
    for (auto _ : state) {
        std::vector<pg::Node> nodes = g.nodes;
        std::vector<pg::Edge> edges = g.edges;
        if (!pg::solve(nodes, edges, pg::Options{}, &report)) state.SkipWithError(report.error.c_str());
    }
    state.counters["iterations"] = report.iterations;
    state.counters["cost_after"] = report.costAfter;
}
BENCHMARK(BM_PoseGraphSolve150Nodes800Edges)->Unit(benchmark::kMillisecond);

// Open3D's global optimisation of the same graph, started from the same poses; its own timing of the call only.
void BM_PoseGraphOpen3d150Nodes800Edges(benchmark::State& state)
{
    if (std::system("/usr/bin/python3 -c 'import open3d' >/dev/null 2>&1") != 0) {
        state.SkipWithError("python3-open3d is needed");
        return;
    }
    const Graph& g = graph150();
    std::vector<double> data = {150, double(g.edges.size()), 0};
    const auto push = [&](const Pose4d& p) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) data.push_back(p(r, c));
    };
    for (const pg::Node& n : g.nodes) push(n.pose);
    for (const pg::Edge& e : g.edges) {
        data.push_back(e.from);
        data.push_back(e.to);
        push(e.relPose);
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zelt_multiway_bench";
    std::filesystem::create_directories(dir);
    {
        std::ofstream file(dir / "graph.f64", std::ios::binary);
        file.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size() * sizeof(double)));
    }
    const std::string command = "/usr/bin/python3 " ZELT_SOURCE_DIR "/tests/registration/open3d_reference.py posegraph " +
                                (dir / "graph.f64").string() + " " + (dir / "poses.f64").string() + " 20";
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        double seconds = -1;
        char line[256];
        while (pipe && std::fgets(line, sizeof line, pipe)) std::sscanf(line, "seconds %lf", &seconds);
        if (pipe) ::pclose(pipe);
        if (seconds < 0) {
            state.SkipWithError("the Open3D script failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PoseGraphOpen3d150Nodes800Edges)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A hall 104 m x 10 m x 4 m with pillars every 4 m and boxes along its walls; cloud k holds what lies within 8 m
// of x = 5 k, about 40,000 points after thinning, moved by 2 cm / 0.1 degree; each cloud lists the two clouds on
// either side as neighbours, the first is fixed.
const std::vector<MwCloud>& hallClouds()
{
    static const std::vector<MwCloud> clouds = [] {
        std::mt19937 random(3);
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<float> hall;
        const auto plane = [&](Eigen::Vector3d origin, Eigen::Vector3d a, Eigen::Vector3d b, double spacing) {
            const auto n = std::size_t(a.norm() * b.norm() / (spacing * spacing));
            for (std::size_t i = 0; i < n; ++i) {
                const Eigen::Vector3d p = origin + u(random) * a + u(random) * b;
                hall.insert(hall.end(), {float(p.x()), float(p.y()), float(p.z())});
            }
        };
        const double s = 0.05;
        plane({-2, 0, 0}, {104, 0, 0}, {0, 10, 0}, s);  // floor
        plane({-2, 0, 4}, {104, 0, 0}, {0, 10, 0}, s);  // ceiling
        plane({-2, 0, 0}, {104, 0, 0}, {0, 0, 4}, s);   // walls
        plane({-2, 10, 0}, {104, 0, 0}, {0, 0, 4}, s);
        for (double x = 0; x < 100; x += 4) {
            plane({x, 4.8, 0}, {0.4, 0, 0}, {0, 0, 4}, s);  // pillar faces
            plane({x, 5.2, 0}, {0.4, 0, 0}, {0, 0, 4}, s);
            plane({x, 4.8, 0}, {0, 0.4, 0}, {0, 0, 4}, s);
            plane({x + 0.4, 4.8, 0}, {0, 0.4, 0}, {0, 0, 4}, s);
            plane({x + 1.5, 0, 0}, {1, 0, 0}, {0, 0, 1 + 0.1 * (int(x) % 7)}, s);  // boxes on the wall
            plane({x + 1.5, 0, 1 + 0.1 * (int(x) % 7)}, {1, 0, 0}, {0, 0.8, 0}, s);
        }
        std::normal_distribution<double> normal(0, 1);
        std::vector<MwCloud> out(20);
        for (int k = 0; k < 20; ++k) {
            const Eigen::Vector3d axis(normal(random), normal(random), normal(random));
            Eigen::Matrix4d move = Eigen::Matrix4d::Identity();
            if (k > 0) {
                move.topLeftCorner<3, 3>() = Eigen::AngleAxisd(0.1 * M_PI / 180, axis.normalized()).toRotationMatrix();
                move.topRightCorner<3, 1>() = 0.02 * Eigen::Vector3d(normal(random), normal(random), 0).normalized();
            }
            std::vector<float> crop;
            for (std::size_t i = 0; i + 2 < hall.size(); i += 3)
                if (std::abs(hall[i] - 5.0 * k) < 8) {
                    const Eigen::Vector4d p = move * Eigen::Vector4d(hall[i], hall[i + 1], hall[i + 2], 1);
                    crop.insert(crop.end(), {float(p.x()), float(p.y()), float(p.z())});
                }
            MwCloud& c = out[std::size_t(k)];
            voxelSample(crop, 0.1, 40000, c.points);
            c.hash.build(c.points, 0.1);
            estimateNormals(c.points, c.hash, 0.25, c.normals);
            orientNormalsToward(c, {5.0 * k, 2.5, 1.5});
            c.fixed = k == 0;
            for (int j = k - 2; j <= k + 2; ++j)
                if (j != k && j >= 0 && j < 20) c.neighbours.push_back(j);
        }
        return out;
    }();
    return clouds;
}

// One refine pass: every free cloud fitted to its neighbours and moved (a round of the rounds loop).
void BM_MultiviewRound20Clouds40kPoints(benchmark::State& state)
{
    MwParams params;
    params.gate = 0.1;
    params.huber = 0.025;
    MwReport report;
    std::size_t points = 0;
    for (const MwCloud& c : hallClouds()) points += c.points.size() / 3;
    double squaredSum = 0, step = 0;
    std::uint64_t pairs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<MwCloud> clouds = hallClouds();
        state.ResumeTiming();
        refinePass(clouds, params, MwPassMode::refine, report, squaredSum, pairs, step);
    }
    state.counters["points"] = double(points);
    state.counters["pairs"] = double(pairs);
    state.counters["rmse_mm"] = pairs ? 1000 * std::sqrt(squaredSum / double(pairs)) : 0;
}
BENCHMARK(BM_MultiviewRound20Clouds40kPoints)->Unit(benchmark::kMillisecond);

// Refine V2 over four clouds of the hall, every point trusted: seconds per million points, measuring included.
void BM_RefineV2FourHallClouds(benchmark::State& state)
{
    std::vector<pr::CloudIn> start(4);
    std::size_t points = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        start[k].points = hallClouds()[k].points;
        start[k].fixed = k == 0;
        for (std::size_t j = 0; j < 4; ++j)
            if (j != k) start[k].neighbours.push_back(std::int32_t(j));
        points += start[k].points.size() / 3;
    }
    pr::Params params;
    params.minConfidence = 0;
    pr::Result result;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<pr::CloudIn> clouds = start;
        state.ResumeTiming();
        if (!pr::refineBundleV2(clouds, params, nullptr, &result)) state.SkipWithError(result.message.c_str());
    }
    state.counters["points"] = double(points);
    state.counters["rounds"] = result.rounds;
    state.counters["s_per_million_points"] =
        benchmark::Counter(double(state.iterations()) * double(points) / 1e6, benchmark::Counter::kIsRate |
                                                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_RefineV2FourHallClouds)->Unit(benchmark::kMillisecond);

using bench::peakResidentBytes;
using bench::resetPeakResident;

// Refine V3 over four grid scans of a 10 x 8 x 3 m room, 1600 x 1600 rays each (10.24 million points), two of
// them moved by 5 cm: seconds, and the run's peak memory beyond its input in bytes a point.
void BM_RefineV3TenMillionPoints(benchmark::State& state)
{
    const auto scanFrom = [](const Eigen::Vector3d& station, const Eigen::Vector3d& shift) {
        sr::ScanIn scan;
        scan.hasStation = true;
        const Eigen::Vector3d s = station + shift;
        scan.station = {s.x(), s.y(), s.z()};
        scan.gridCols = scan.gridRows = 1600;
        scan.points.reserve(3 * 1600 * 1600);
        scan.gridCells.reserve(1600 * 1600);
        for (std::uint32_t r = 0; r < 1600; ++r)
            for (std::uint32_t c = 0; c < 1600; ++c) {
                const double az = -M_PI + (c + 0.5) * 2 * M_PI / 1600, el = (-65 + (r + 0.5) * 130.0 / 1600) * M_PI / 180;
                const Eigen::Vector3d d(std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el));
                const Eigen::Vector3d half(5, 4, 1.5);
                double t = 1e30;
                for (int k = 0; k < 3; ++k)
                    if (std::abs(d[k]) > 1e-12) t = std::min(t, ((d[k] > 0 ? half[k] : -half[k]) - station[k]) / d[k]);
                const Eigen::Vector3d p = station + t * d + shift;
                scan.points.insert(scan.points.end(), {float(p.x()), float(p.y()), float(p.z())});
                scan.gridCells.push_back(c + r * 1600);
            }
        return scan;
    };
    sr::Result result;
    double bytesPerPoint = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<sr::ScanIn> scans;
        scans.push_back(scanFrom({-2, 0, 0}, {0, 0, 0}));
        scans.push_back(scanFrom({2, 1, 0.2}, {0.05, 0, 0}));
        scans.push_back(scanFrom({0, -2, -0.2}, {0, 0.05, 0}));
        scans.push_back(scanFrom({3, -2, 0}, {0, 0, 0}));
        for (std::size_t i = 0; i < 4; ++i)
            for (std::int32_t j = 0; j < 4; ++j)
                if (std::size_t(j) != i) scans[i].connections.push_back(j);
        scans[0].fixed = true;
        resetPeakResident();
        const std::size_t before = peakResidentBytes();
        state.ResumeTiming();
        if (!sr::refineBundleV3(scans, sr::Params{}, nullptr, result, nullptr)) state.SkipWithError(result.message.c_str());
        state.PauseTiming();
        bytesPerPoint = double(peakResidentBytes() - before) / (4.0 * 1600 * 1600);
        state.ResumeTiming();
    }
    state.counters["bytes_per_point"] = bytesPerPoint;
    state.counters["rounds"] = result.rounds;
    state.counters["rms_after_mm"] = 1000 * result.rmsAfter;
}
BENCHMARK(BM_RefineV3TenMillionPoints)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
