// The river survey's speed: the size estimate at the window's extremes, the flight of the small site on 1 and on 8 workers side by side (the flight is to run
// at least 5 times faster on 8), the scene build of the default valley, and the triangle hierarchy's first hits
// beside CGAL's AABB tree on the same rays (ours within twice CGAL's time).
#include "synth/river/builder.h"
#include "synth/river/bvh.h"
#include "synth/river/flight.h"
#include "synth/river/flight_plan.h"
#include "synth/river/parallel.h"
#include "synth/river/ray_caster.h"
#include "synth/river/scene.h"

#include <benchmark/benchmark.h>

#include <memory>

#if __has_include(<CGAL/AABB_tree.h>)
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>
// Defined only where the compiler finds the CGAL header, so the comparison at the end of the file
// drops out without it and the remaining benchmarks still build.
#define ZELT_BENCH_CGAL 1
#endif

namespace {

using namespace zelt::synth::river;

// The small site built once, with everything the flight reads.
struct Flight {
    Scene scene;
    Bvh bvh;
    std::unique_ptr<RayCaster> caster;
    HeightGrid ground;
    std::vector<Strip> strips;
    double lineSeconds = 0;

    // The order matters: the hierarchy is built from the finished triangles, the blocks need scene
    // and hierarchy, the caster is made from both, and the shade maps need the caster. The caster
    // is declared after the scene and the hierarchy, so it is also destroyed before them.
    Flight()
    {
        Params p;
        p.siteLength = 400;
        p.siteWidth = 300;
        p.missions = 1;
        p.pulseRate = 20000;
        scene.params = clampParams(p);
        std::string error;
        buildScene(scene, nullptr, &error);
        bvh.build(scene);
        buildBlocks(scene, bvh);
        caster = std::make_unique<RayCaster>(scene, bvh, p.sunAzimuthDeg, p.sunElevationDeg);
        scene.prepareShadeMaps(*caster);
        ground.init(scene.siteLength, scene.siteWidth, 10);
        // The step of 10 here has to match the cell size given to init above: at(3, 2) holds the
        // ground height at x = 30, y = 20.
        for (int j = 0; j < ground.ny; ++j)
            for (int i = 0; i < ground.nx; ++i) ground.at(i, j) = float(scene.groundHeight(10.0 * i, 10.0 * j));
        planStrips(scene.params, scene.siteLength, scene.siteWidth, strips, &lineSeconds);
    }
};

Flight& flight()
{
    // Built on the first call and kept, so the runs with 1 and 8 workers fly the same site, and
    // its setup falls outside the timed loops.
    static Flight f;
    return f;
}

void BM_RiverFlight(benchmark::State& state)
{
    Flight& f = flight();
    setRiverWorkersForTesting(int(state.range(0)));
    FlightContext fc = makeFlightContext(f.scene, *f.caster, f.ground, f.lineSeconds);
    std::uint64_t pulses = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < f.strips.size(); ++k) {
            const Strip& s = f.strips[k];
            // Rounds up, so a last, partly filled chunk is flown too: one pulse more than a full
            // chunk gives two chunks, and a strip without pulses gives none.
            const std::uint64_t chunks = (s.pulses + kPulsesPerChunk - 1) / kPulsesPerChunk;
            std::vector<ChunkOutput> outputs(chunks);
            // The context points at the strip and at a vector that lives for this pass of the loop
            // only, so these pointers have to be set again for each strip before any chunk is
            // flown.
            fc.strip = &s;
            fc.stripIndex = k;
            fc.outputs = &outputs;
            fc.firstChunk = 0;
            parallelRows(std::int64_t(chunks), [&](std::int64_t a) { flyStripChunk(fc, std::size_t(a)); }, 1);
            // Summed on this thread after parallelRows returns, so the counter needs no lock. This
            // relies on the call coming back only once its chunks are done.
            for (const ChunkOutput& o : outputs) pulses += o.pulses;
        }
    }
    // Takes back the worker count set above, so that it does not carry over into the benchmarks
    // that run later in the same process.
    setRiverWorkersForTesting(0);
    state.counters["pulses/s"] = benchmark::Counter(double(pulses), benchmark::Counter::kIsRate);
}
// Wall time is what shows the gain from more workers: the CPU time of the calling thread would
// leave out the work done on the others. The pulses/s rate is divided by the same clock.
BENCHMARK(BM_RiverFlight)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window recomputes the estimate every frame: at its extremes (a 20 km site flown at 20 m with a 10 degree
// field of view and 85 % overlap, three missions) it is to stay under 1 ms.
void BM_RiverEstimateAtTheExtremes(benchmark::State& state)
{
    Params p;
    p.siteLength = p.siteWidth = 20000;
    p.altitude = 20;
    p.fovDeg = 10;
    p.sideOverlap = 0.85;
    p.missions = 3;
    p.pulseRate = 2000000;
    for (auto _ : state) {
        double pulses = 0, points = 0, bytes = 0;
        estimateOutput(p, &pulses, &points, &bytes);
        // Keeps the result in use, so the optimiser cannot drop the estimate as dead code.
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_RiverEstimateAtTheExtremes)->Unit(benchmark::kMicrosecond);

void BM_RiverSceneBuildOfTheDefaults(benchmark::State& state)
{
    for (auto _ : state) {
        Scene scene;
        scene.params = clampParams(Params{});
        std::string error;
        benchmark::DoNotOptimize(buildScene(scene, nullptr, &error));
    }
}
BENCHMARK(BM_RiverSceneBuildOfTheDefaults)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The fixed seed gives both hierarchy benchmarks the same 200,000 triangles. Each has one corner
// at z 300 to 330 and two more at most 8 away on each axis, so nothing reaches above 338.
Scene strewnScene()
{
    Scene s;
    s.materials.push_back(Material{});
    Rng rng(77);
    for (int k = 0; k < 200000; ++k) {
        const float x = float(rng.range(0, 1500)), y = float(rng.range(0, 800)), z = float(rng.range(300, 330));
        const float size = float(rng.range(0.3, 8));
        auto corner = [&] {
            return std::array<float, 3>{x + size * float(rng.range(-1, 1)), y + size * float(rng.range(-1, 1)),
                                        z + size * float(rng.range(-1, 1))};
        };
        // The braces fix the evaluation order from left to right, so the two corner calls draw
        // their random numbers in a set order. As plain function arguments they could be drawn
        // either way round, and the scene could differ between compilers.
        s.triangles.push_back(Triangle{{x, y, z}, corner(), corner(), 0});
    }
    return s;
}

struct Ray {
    double o[3], d[3];
};

// Rays start at height 400, above all the strewn triangles, and point down with a sideways lean of
// up to 0.6 on each axis, about 40 degrees from the vertical at most. Those near the border can
// leave the strewn area and miss.
std::vector<Ray> downwardRays()
{
    std::vector<Ray> rays;
    Rng rng(78);
    for (int r = 0; r < 100000; ++r) {
        double d[3] = {rng.range(-0.6, 0.6), rng.range(-0.6, 0.6), -1};
        // The directions are scaled to unit length: (0.6, 0, -1) has length 1.166 and becomes
        // (0.514, 0, -0.857).
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + 1);
        rays.push_back({{rng.range(0, 1500), rng.range(0, 800), 400}, {d[0] / len, d[1] / len, d[2] / len}});
    }
    return rays;
}

void BM_RiverBvhFirstHits(benchmark::State& state)
{
    // Static, because the library may call this function several times while it settles the
    // iteration count. The hierarchy below is rebuilt on each call, but before the timed loop.
    static const Scene s = strewnScene();
    static const std::vector<Ray> rays = downwardRays();
    Bvh bvh;
    bvh.build(s);
    for (auto _ : state) {
        int hits = 0;
        for (const Ray& r : rays) {
            double t = 0;
            std::uint32_t tri = 0;
            hits += bvh.intersect(r.o[0], r.o[1], r.o[2], r.d[0], r.d[1], r.d[2], 1e9, 0, t, tri);
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_RiverBvhFirstHits)->Unit(benchmark::kMillisecond);

#ifdef ZELT_BENCH_CGAL
void BM_CgalAabbFirstHits(benchmark::State& state)
{
    using K = CGAL::Simple_cartesian<double>;
    using Iterator = std::vector<K::Triangle_3>::const_iterator;
    using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, CGAL::AABB_triangle_primitive<K, Iterator>>>;
    static const Scene s = strewnScene();
    static const std::vector<Ray> rays = downwardRays();
    std::vector<K::Triangle_3> triangles;
    for (const Triangle& t : s.triangles)
        triangles.emplace_back(K::Point_3(t.a[0], t.a[1], t.a[2]), K::Point_3(t.b[0], t.b[1], t.b[2]),
                               K::Point_3(t.c[0], t.c[1], t.c[2]));
    // The primitives keep iterators into the vector, so it has to be complete before the tree is
    // made and must neither grow nor go away while the tree is in use.
    Tree tree(triangles.begin(), triangles.end());
    // CGAL otherwise builds the tree lazily at the first query, which would put the build inside
    // the first timed pass.
    tree.build();
    for (auto _ : state) {
        int hits = 0;
        for (const Ray& r : rays)
            hits += bool(tree.first_intersection(
                K::Ray_3(K::Point_3(r.o[0], r.o[1], r.o[2]), K::Vector_3(r.d[0], r.d[1], r.d[2]))));
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_CgalAabbFirstHits)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
