// Drawing core speed: welding, triangulation, tessellation, face lists frozen.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "scene/drawing.h"
#include "scene/face_list.h"
#include "scene/polygon.h"
#include "scene/vr_shared.h"

using namespace zelt::draw;

// One million positions welded onto each other through the grid (about a third land on an existing point).
static void BM_WeldOneMillionPoints(benchmark::State& state)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(0, 100);
    std::vector<glm::dvec3> positions(1000000);
    for (auto& p : positions) p = {std::round(coord(rng) * 5) / 5, std::round(coord(rng) * 5) / 5, 0};
    for (auto _ : state) {
        Drawing d;
        PointWeldGrid grid(d, "L", 0.001);
        std::uint64_t sum = 0;
        for (const auto& p : positions) sum += grid.find(d, p);
        benchmark::DoNotOptimize(sum);
        state.counters["points"] = static_cast<double>(d.points.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(positions.size()));
}
BENCHMARK(BM_WeldOneMillionPoints)->Unit(benchmark::kMillisecond);

// A star-shaped outline with strongly varying radii: about half its corners are reflex.
static void BM_TriangulatePolygon(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> radius(0.3, 1.0);
    std::vector<glm::dvec3> poly;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double r = 50 * radius(rng);
        poly.push_back({r * std::cos(a), r * std::sin(a), 0.1 * r * std::cos(a)});
    }
    const glm::dvec3 normal = zelt::newellNormal(poly);
    for (auto _ : state) benchmark::DoNotOptimize(zelt::triangulatePolygon3d(poly, normal));
    state.SetComplexityN(n);
}
BENCHMARK(BM_TriangulatePolygon)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

// A drawing of 100k entities of every drawable kind.
static void BM_TessellateHundredThousandEntities(benchmark::State& state)
{
    Drawing d;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(-500, 500), small(0.05, 5);
    while (d.entities.size() < 100000) {
        const glm::dvec3 o(coord(rng), coord(rng), coord(rng) * 0.01);
        const std::uint32_t a = d.createPoint(o), b = d.createPoint(o + glm::dvec3(small(rng), 0, 0)),
                            c = d.createPoint(o + glm::dvec3(0, small(rng), 0)),
                            e = d.createPoint(o + glm::dvec3(small(rng), small(rng), 0));
        switch (d.entities.size() % 8) {
        case 0: d.addLine(a, b); break;
        case 1: d.addCircle(a, small(rng), {0, 0, 1}); break;
        case 2: d.addArc(b, e, c); break;
        case 3: d.addSpline({a, b, e, c}, false); break;
        case 4: d.addPolyline({a, b, e, c}, true); break;
        case 5: d.addEllipse(a, b, 0.5, {0, 0, 1}, 0, 0); break;
        case 6: d.addText(KindText, a, "LEVEL 3", 0.25, 0, {0, 0, 1}, 0, 0); break;
        default: d.addLeader({a, b, e}, "NOTE", 0.2, {0, 0, 1}); break;
        }
    }
    d.dropUnusedPoints();
    std::vector<Segment> segments;
    for (auto _ : state) {
        d.tessellate(segments);
        benchmark::DoNotOptimize(segments.data());
    }
    state.counters["segments"] = static_cast<double>(segments.size());
}
BENCHMARK(BM_TessellateHundredThousandEntities)->Unit(benchmark::kMillisecond);

// One synchronisation of a drawing of 100k entities in 2k objects (1k definitions with two linked copies each),
// after one point of one copy moved: what every edit pays.
static void BM_SyncLinkedCopies(benchmark::State& state)
{
    Drawing d;
    std::vector<std::uint32_t> firstCopies;
    for (int o = 0; o < 1000; ++o) {
        Object obj;
        obj.id = d.takeId();
        obj.pv = {o * 10.0, 0, 0};
        obj.df = d.addDef("Block");
        d.addObjectRecord(obj);
        d.openObject = obj.id;
        std::vector<std::uint32_t> ids;
        for (int k = 0; k < 50; ++k) ids.push_back(d.createPoint({o * 10.0 + std::cos(k * 0.125), std::sin(k * 0.125), 0}));
        addLineChain(d, ids, true);
        firstCopies.push_back(obj.id);
    }
    d.openObject = 0;
    d.syncLinkedCopies();
    for (std::uint32_t id : firstCopies) {
        std::vector<std::uint32_t> ents;
        d.objectDirectContents(id, &ents, nullptr);
        duplicateEntities(d, ents, {0, 100, 0});
    }
    d.syncLinkedCopies();
    std::vector<std::uint32_t> pts;
    d.objectDirectContents(firstCopies[0], nullptr, &pts);
    double dx = 0.01;
    for (auto _ : state) {
        d.transformPoints({pts[0]}, {{{1, 0, 0, dx}, {0, 1, 0, 0}, {0, 0, 1, 0}}});
        dx = -dx;
        benchmark::DoNotOptimize(d.syncLinkedCopies());
    }
    state.counters["entities"] = static_cast<double>(d.entities.size());
    state.counters["objects"] = static_cast<double>(d.objects.size());
}
BENCHMARK(BM_SyncLinkedCopies)->Unit(benchmark::kMillisecond);

// Faces without corner ids finding their corner points again (as after an open) when a mesh is stacked on itself
// many times (mirror copies on one spot): a 20 x 20 quad grid per copy, each copy its own object.
static void BM_RelinkStackedCopies(benchmark::State& state)
{
    const int copies = static_cast<int>(state.range(0));
    constexpr int kSide = 20;
    zelt::VrShared vr;
    vr.editDrawing([&](Drawing& d) {
        for (int c = 0; c < copies; ++c) {
            Object obj;
            obj.id = d.takeId();
            d.addObjectRecord(obj);
            d.openObject = obj.id;
            for (int y = 0; y <= kSide; ++y)
                for (int x = 0; x <= kSide; ++x) d.createPoint({x * 0.1, y * 0.1, 0});
            std::lock_guard f(vr.facesMutex);
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    zelt::Face face;
                    face.vertices = {{x * 0.1, y * 0.1, 0}, {(x + 1) * 0.1, y * 0.1, 0}, {(x + 1) * 0.1, (y + 1) * 0.1, 0},
                                     {x * 0.1, (y + 1) * 0.1, 0}};
                    face.objectId = obj.id;
                    vr.faces.push_back(face);
                }
        }
        d.openObject = 0;
        return true;
    });
    std::size_t corners = 0;
    for (const zelt::Face& f : vr.faces) corners += f.vertices.size();
    for (auto _ : state) {
        state.PauseTiming();
        for (zelt::Face& f : vr.faces) f.cornerPointIds.clear();
        vr.facesRevision.fetch_add(1);
        vr.faceRelinkDistanceTests = 0;
        state.ResumeTiming();
        vr.syncFacesToPoints();
    }
    state.counters["corners"] = static_cast<double>(corners);
    state.counters["distances_per_corner"] = static_cast<double>(vr.faceRelinkDistanceTests) / double(corners);
    state.SetComplexityN(static_cast<std::int64_t>(corners));
}
BENCHMARK(BM_RelinkStackedCopies)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// A mesh of 600k triangles on shared points frozen into a face list, as an undo step freezes the faces: the
// objects (each its own style) in runs of n faces, every tenth face's object met again out of its run.
static void BM_FreezeMeshFaces(benchmark::State& state)
{
    const std::uint32_t run = static_cast<std::uint32_t>(state.range(0));
    constexpr std::uint32_t kSide = 548, kFaces = 600000;
    std::vector<zelt::Face> faces(kFaces);
    for (std::uint32_t i = 0; i < kFaces; ++i) {
        const std::uint32_t cell = i / 2, x = cell % kSide, y = cell / kSide;
        const std::uint32_t a = y * (kSide + 1) + x, b = a + 1, c = a + kSide + 1, d = c + 1;
        const auto at = [&](std::uint32_t p) { return glm::dvec3(p % (kSide + 1), p / (kSide + 1), 0.01 * (p % 7)); };
        zelt::Face& f = faces[i];
        f.cornerPointIds = i % 2 ? std::vector<std::uint32_t>{a, d, c} : std::vector<std::uint32_t>{a, b, d};
        for (std::uint32_t p : f.cornerPointIds) f.vertices.push_back(at(p));
        f.normal = zelt::newellNormal(f.vertices);
        f.objectId = 1 + (i % 10 == 9 ? (i * 7919u) % kFaces : i) / run;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const zelt::FaceList list(faces);
        bytes = list.bytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["list_MB"] = static_cast<double>(bytes) / 1e6;
    state.SetItemsProcessed(state.iterations() * kFaces);
}
BENCHMARK(BM_FreezeMeshFaces)->Arg(2)->Arg(200)->Unit(benchmark::kMillisecond);
