// The memory an object mesh takes with its drawing, in bytes a face, on a headless App: a 3-million-triangle OBJ
// file imported through the Import mesh window's import (its face limit raised to take every face), and the result
// the pump writes for a cube under a stack of 19 mirrors (6 x 2^19 = 3.1 million faces). The published line records
// are counted apart (line_records_B_a_face); held_B_a_face is what the heap holds after the run beyond them (room
// reserved and never touched included), resident_B_a_face what the process keeps resident beyond them, and
// peak_B_a_face the resident peak of the run, all over the faces made. upload_B_a_face is what the view builds
// for the frame from the faces and the line records (its caches and one frame's vertices; the GPU buffer holds
// the frame again), made after the figures above; upload_peak_B_a_face the resident peak of that build.
// import_ms is the import alone (read, join, records, undo step, publication), import_page_faults the page faults
// it took (first touches of fresh memory, 4 KiB each), and result a digest of the faces it
// made and the drawing's records (six digits of a CRC-32). Beside it, Open3D's read_triangle_mesh and "assimp info" read the
// same file: their wall time and their resident peak in bytes a face. The flat-face join alone runs on the same
// grid at 1.5 M and 3 M triangles (BM_MergeCoplanarRegions, its faces' digest in result), for its growth.
// With ZELT_MESH_MEMORY_PROJECT set to a path ending in .zelta, the mirror run also saves its project there (the
// cube and its stack, before the pump makes the result), for the peak of the program that opens it and makes the
// result (zelt_app PATH: its VmHWM once it is idle). make_ms is the run of the modifier pump that makes the mirror
// result (the evaluation, the writing and the publication, on the caller's thread), idle_pump_ms one run over it
// once it is in line with its source.
#include "app/app.h"
#include "app/document/document.h"
#include "app/exchange/mesh_exchange.h"
#include "app/objects/modifiers.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench_memory.h"
#include "bench_open3d.h"
#include "core/checksum.h"
#include "model/mesh_cleanup.h"
#include "model/mesh_geom.h"
#include "model/modifier.h"
#include "project/pack_save.h"
#include "project/project_document.h"
#include "render/face_geometry.h"
#include "render/line_geometry.h"

namespace {

using namespace zelt;

// The bytes the heap hands out at present, mapped blocks included.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

std::unique_ptr<App> headlessApp()
{
    auto app = std::make_unique<App>();
    Layer zero;
    std::strcpy(zero.name, "0");
    std::lock_guard lock(app->shared.layersMutex);
    app->shared.layers = {zero};
    return app;
}

struct Taken {
    double heapBefore = 0, residentBefore = 0;
};

Taken takeBefore()
{
    malloc_trim(0);
    bench::resetPeakResident();
    return {heapInUse(), double(bench::residentBytes())};
}

// The bytes a vector of records holds for itself and for what each record points to (the vectors inside).
double faceListBytes(const std::vector<Face>& faces)
{
    double bytes = double(faces.capacity() * sizeof(Face));
    for (const Face& f : faces)
        bytes += double(f.vertices.capacity() * sizeof(glm::dvec3) + f.cornerPointIds.heapBytes());
    return bytes;
}

double drawingRecordBytes(const draw::Drawing& d)
{
    double bytes = double(d.points.capacity() * sizeof(draw::DrawPoint) + d.entities.capacity() * sizeof(draw::Entity));
    for (const draw::Entity& e : d.entities) bytes += double(e.pts.heapBytes());
    return bytes;
}

// held_B_a_face split: the face records (faces_B_a_face), the drawing's points and entities (drawing_B_a_face), and
// the rest (other_B_a_face: lookups, the history's and the publication's copies, the heap's own overhead); of the
// rest, the part the undo history reckons it holds is undo_B_a_face, the drawing's id indexes index_B_a_face (as
// a copy of them takes) and the line and point selection selection_B_a_face.
void report(benchmark::State& state, App& app, const Taken& before)
{
    const double peak = double(bench::peakResidentBytes()) - before.residentBefore;
    const double held = heapInUse() - before.heapBefore;
    malloc_trim(0);
    const double resident = double(bench::residentBytes()) - before.residentBefore;
    std::size_t faces = 0, lines = 0;
    double faceBytes = 0, drawingBytes = 0, indexBytes = 0, selectionBytes = 0;
    {
        std::lock_guard edit(app.shared.editMutex);
        std::lock_guard state(app.shared.stateMutex);
        std::lock_guard lock(app.shared.facesMutex);
        faces = app.shared.faces.size();
        faceBytes = faceListBytes(app.shared.faces);
        lines = app.shared.lines.capacity();
        const draw::Drawing& d = app.shared.drawing;
        drawingBytes = drawingRecordBytes(d);
        {
            // What a copy of the id indexes takes (their tables without the room they keep to grow).
            const double heapBefore = heapInUse();
            const std::array<draw::IdIndex, 4> copies{d.pointIndex, d.entityIndex, d.objectIndex, d.defIndex};
            indexBytes = heapInUse() - heapBefore;
        }
        selectionBytes = double(app.shared.selectedLines.capacity() * sizeof(std::int32_t) +
                                app.shared.selectedPointIds.capacity() * sizeof(std::uint32_t));
    }
    const double lineBytes = double(lines) * double(sizeof(LineRecord));
    const double n = double(std::max<std::size_t>(faces, 1));
    state.counters["faces"] = double(faces);
    state.counters["line_records"] = double(lines);
    state.counters["line_records_B_a_face"] = lineBytes / n;
    state.counters["held_B_a_face"] = (held - lineBytes) / n;
    state.counters["resident_B_a_face"] = (resident - lineBytes) / n;
    state.counters["faces_B_a_face"] = faceBytes / n;
    state.counters["drawing_B_a_face"] = drawingBytes / n;
    state.counters["other_B_a_face"] = (held - lineBytes - faceBytes - drawingBytes) / n;
    state.counters["undo_B_a_face"] = double(app.document.history.heldBytes()) / n;
    state.counters["index_B_a_face"] = indexBytes / n;
    state.counters["selection_B_a_face"] = selectionBytes / n;
    state.counters["peak_B_a_face"] = peak / n;
    state.counters["peak_MB"] = peak / 1e6;

    malloc_trim(0);
    bench::resetPeakResident();
    const double residentBeforeUpload = double(bench::residentBytes());
    const std::vector<LayerInfo> layers;
    std::vector<LineVertex> frame;
    frame.reserve(kLineVertexCap);
    FaceCache faceCache;
    LineCache lineCache;
    {
        std::lock_guard lock(app.shared.facesMutex);
        FaceGeometryInputs in;
        in.faces = &app.shared.faces;
        in.layers = &layers;
        buildFaceTriangles(in, faceCache, frame);
    }
    {
        std::lock_guard lock(app.shared.stateMutex);
        DrawingLineInputs in;
        in.lines = &app.shared.lines;
        in.layers = &layers;
        buildDrawingLines(in, lineCache, frame);
    }
    const double uploadBytes =
        double((faceCache.vertices.capacity() + lineCache.vertices.capacity() + frame.capacity()) * sizeof(LineVertex));
    state.counters["upload_B_a_face"] = uploadBytes / n;
    state.counters["upload_peak_B_a_face"] = (double(bench::peakResidentBytes()) - residentBeforeUpload) / n;
}

void saveProject(benchmark::State& state, App& app)
{
    const char* path = std::getenv("ZELT_MESH_MEMORY_PROJECT");
    if (!path || !*path) return;
    ProjectSaveInputs in;
    in.projectPath = path;
    PackSaveRequest request;
    request.path = path;
    saveProjectJson(request.document, app.shared, in);
    PackSaveResult result;
    PackSaveProgress progress;
    if (!packSaveWorker(request, result, progress)) state.SkipWithError(("the project was not written: " + result.error).c_str());
}

// A grid of 1000 x rows quads, each cut into two triangles, its heights jittered so no two triangles share a
// plane (the import's flat-face join leaves them apart): the corner at (i, j), as the OBJ file writes it.
constexpr int kColumns = 1000, kRows = 1500;

glm::dvec3 gridCorner(int i, int j)
{
    const double jitter = std::sin(i * 12.9898 + j * 78.233) * 43758.5453;
    return {i * 0.1, j * 0.1, 0.05 * (jitter - std::floor(jitter))};
}

std::array<std::int32_t, 6> gridTriangles(int i, int j)  // the quad's two triangles, corners counted from 0
{
    const int a = j * (kColumns + 1) + i, b = a + 1, c = a + kColumns + 2, d = a + kColumns + 1;
    return {a, b, c, a, c, d};
}

std::string gridObj()
{
    const std::string path = (std::filesystem::temp_directory_path() / "zelt_mesh_memory_bench.obj").string();
    if (std::filesystem::exists(path)) return path;
    std::FILE* out = std::fopen((path + ".part").c_str(), "w");
    if (!out) return {};
    for (int j = 0; j <= kRows; ++j)
        for (int i = 0; i <= kColumns; ++i) {
            const glm::dvec3 p = gridCorner(i, j);
            std::fprintf(out, "v %.3f %.3f %.4f\n", p.x, p.y, p.z);
        }
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i) {
            const auto t = gridTriangles(i, j);
            std::fprintf(out, "f %d %d %d\nf %d %d %d\n", t[0] + 1, t[1] + 1, t[2] + 1, t[3] + 1, t[4] + 1, t[5] + 1);
        }
    std::fclose(out);
    std::filesystem::rename(path + ".part", path);
    return path;
}

// A digest of the faces in order (their corners' positions and drawing point ids, their object) and of the
// drawing's points, lines and objects (ids, positions, owners, names and pivots).
double importDigest(const std::vector<Face>& faces, const draw::Drawing& d)
{
    std::uint32_t crc = 0;
    const auto add = [&crc](const auto& value) { crc = crc32(&value, sizeof value, crc); };
    for (const Face& f : faces) {
        crc = crc32(f.vertices.data(), f.vertices.size() * sizeof(glm::dvec3), crc);
        crc = crc32(f.cornerPointIds.data(), f.cornerPointIds.size() * sizeof(std::uint32_t), crc);
        add(f.objectId);
    }
    for (const draw::DrawPoint& p : d.points) add(p.id), add(p.p), add(p.lc), add(p.ob), add(p.f), add(p.ky);
    for (const draw::Entity& e : d.entities) {
        add(e.id), add(e.ob), add(e.ky), add(e.f);
        crc = crc32(e.pts.data(), e.pts.size() * sizeof(std::uint32_t), crc);
    }
    for (const draw::Object& o : d.objects) add(o.id), add(o.nm), add(o.pv), add(o.li), add(o.f), add(o.df), add(o.pa);
    return double(crc % 1000000);  // six digits: the counter prints them all
}

void BM_ObjImportMemory(benchmark::State& state)
{
    const std::string path = gridObj();
    if (path.empty()) {
        state.SkipWithError("the OBJ file could not be written in the temporary folder");
        return;
    }
    for (auto _ : state) {
        auto app = headlessApp();
        app->exchange.meshImportMaxFaces = 5'000'000;
        const Taken before = takeBefore();
        std::string error;
        const std::size_t faultsBefore = bench::minorPageFaults();
        const auto start = std::chrono::steady_clock::now();
        if (!app->exchange.importMeshes(path, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.counters["import_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.counters["import_page_faults"] = double(bench::minorPageFaults() - faultsBefore);
        {
            std::lock_guard drawing(app->shared.stateMutex);
            std::lock_guard faces(app->shared.facesMutex);
            state.counters["result"] = importDigest(app->shared.faces, app->shared.drawing);
        }
        report(state, *app, before);
    }
}
BENCHMARK(BM_ObjImportMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// A peer reading the same file: its wall time, and its resident peak beyond what ran before it in bytes a face.
void peerRead(benchmark::State& state, const char* peer)
{
    const std::string path = gridObj();
    for (auto _ : state) {
        JsonValue out;
        if (!bench::runOpen3dScript("obj_reader_peers.py", {peer, path}, out)) {
            state.SkipWithError((std::string(peer) + " did not run (install python3-open3d and assimp-utils)").c_str());
            return;
        }
        const double faces = std::max(out.get("faces").number(0), 1.0);
        state.SetIterationTime(out.get("seconds").number(0));
        state.counters["faces"] = faces;
        state.counters["peak_B_a_face"] = out.get("peak_bytes").number(0) / faces;
    }
}
void BM_Open3dObjRead(benchmark::State& state) { peerRead(state, "open3d"); }
void BM_AssimpObjRead(benchmark::State& state) { peerRead(state, "assimp"); }
BENCHMARK(BM_Open3dObjRead)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpObjRead)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The flat-face join alone over the first rows of the grid (2000 triangles a row). Each run starts with the heap's
// free pages given back, as the import's own join meets it (the reader's buffers are gone by then): otherwise a
// join run after an import finds hundreds of MB the import left resident and takes its scratch from them without
// a page fault, which a smaller grid's scratch fits into and a larger one's does not.
void BM_MergeCoplanarRegions(benchmark::State& state)
{
    const int rows = int(state.range(0));
    MeshGeom grid;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= kColumns; ++i) grid.verts.push_back(gridCorner(i, j));
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < kColumns; ++i) {
            const auto t = gridTriangles(i, j);
            grid.faces.push_back({t[0], t[1], t[2]});
            grid.faces.push_back({t[3], t[4], t[5]});
        }
    std::vector<std::int32_t> materials(grid.faces.size(), 0);
    for (auto _ : state) {
        state.PauseTiming();
        MeshGeom mesh = grid;
        std::vector<std::int32_t> groups = materials;
        malloc_trim(0);
        state.ResumeTiming();
        mergeCoplanarRegions(mesh, &groups, 0.9999999, 0.00001);
        state.PauseTiming();
        std::uint32_t crc = 0;
        for (const auto& f : mesh.faces) crc = crc32(f.data(), f.size() * sizeof(std::int32_t), crc);
        state.counters["faces"] = double(mesh.faces.size());
        state.counters["result"] = double(crc % 1000000);
        mesh = MeshGeom();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MergeCoplanarRegions)->ArgName("rows")->Arg(750)->Arg(1500)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MirrorStackMemory(benchmark::State& state)
{
    for (auto _ : state) {
        auto app = headlessApp();
        double clock = 0;
        app->modifiers.clock = [&clock] { return clock; };
        MeshGeom m;
        for (int i = 0; i < 8; ++i)
            m.verts.push_back({i & 1 ? 3.0 : 1.0, i & 2 ? 1.5 : -0.5, i & 4 ? 1.25 : -0.75});
        m.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        std::uint32_t cube = 0;
        app->shared.editDrawing([&](draw::Drawing& d) {
            std::lock_guard faces(app->shared.facesMutex);
            std::vector<std::uint32_t> lines;
            meshToDrawing(d, app->shared.faces, m, "0", kMeshLineRgba, kMeshFaceColour, &lines);
            cube = d.createObject(lines, {}, "Cube", {0, 0, 0});
            for (Face& f : app->shared.faces) f.objectId = cube;
            return cube != 0;
        });
        // Mirrors taking the axes in turn: the copies spread to the eight octants, then double in place.
        std::string text;
        for (int k = 0; k < int(state.range(0)); ++k)
            text += std::string(k ? ";" : "") + "mirror x=" + (k % 3 == 0 ? "1" : "0") + " y=" + (k % 3 == 1 ? "1" : "0") +
                    " z=" + (k % 3 == 2 ? "1" : "0");
        const std::vector<Modifier> stack = parseModifierStack(text);
        const Taken before = takeBefore();
        app->modifiers.setObjectModifierStack(cube, stack, modifierStackText(stack), "Modifier settings");
        saveProject(state, *app);
        clock += 1.0;
        const auto making = std::chrono::steady_clock::now();
        app->modifiers.modifiersPump();
        while (app->modifiers.rebuildRunning()) {  // made on its worker, written by a later run
            app->modifiers.waitForRebuild(600.0);
            clock += 1.0;
            app->modifiers.modifiersPump();
        }
        state.counters["make_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - making).count();
        const auto errors = app->modifiers.modifierErrors;
        if (errors.count(cube)) {
            state.SkipWithError(errors.at(cube).c_str());
            return;
        }
        report(state, *app, before);
        // A run of the pump once the result is in line with its source: nothing to rebuild, nothing changed.
        clock += 1.0;
        app->modifiers.modifiersPump();
        clock += 1.0;
        const auto start = std::chrono::steady_clock::now();
        app->modifiers.modifiersPump();
        state.counters["idle_pump_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
}
BENCHMARK(BM_MirrorStackMemory)->ArgName("mirrors")->Arg(19)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
