// Writing and reading back a 1 M-triangle mesh as OBJ, STL and GLB, side by side with assimp doing the same
// with the same files ("assimp export" writes, "assimp info" reads; its process start-up is in its figures).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include "model/mesh_exchange.h"
#include "platform/child_process.h"

namespace {

using namespace zelt;

// A 708 x 708 height field: 1 002 528 triangles over 502 681 vertices, at survey coordinates.
const std::vector<ExportMesh>& benchMeshes()
{
    // The function-local static builds the mesh on the first call and every later call returns the
    // same object, so callers fetch it before their timed loops.
    static const std::vector<ExportMesh> meshes = [] {
        const int n = 708;
        ExportMesh m;
        m.name = "terrain";
        m.layer = "GROUND";
        m.rgba = {120, 160, 90, 255};
        for (int r = 0; r <= n; ++r)
            for (int c = 0; c <= n; ++c) {
                // Vertices go in row by row, 709 to a row, so the vertex at row r and column c has
                // index r * 709 + c; the triangles below depend on that order. x runs from 512000
                // to 512354.
                m.vertices.push_back(512000.0 + c * 0.5);
                m.vertices.push_back(6123000.0 + r * 0.5);
                m.vertices.push_back(100.0 + 3 * std::sin(c * 0.05) * std::cos(r * 0.07));
            }
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                // The corners of one grid cell: a and b on row r, d and e above them on row r + 1.
                // For r = 1, c = 2 they are 711, 712, 1420 and 1421. Both triangles share the
                // diagonal a-e and wind counter-clockwise seen from above.
                const std::uint32_t a = std::uint32_t(r * (n + 1) + c), b = a + 1, d = a + std::uint32_t(n + 1), e = d + 1;
                m.triangles.insert(m.triangles.end(), {a, b, e, a, e, d});
            }
        return std::vector<ExportMesh>{m};
    }();
    return meshes;
}

// The scratch files (ours and assimp's), removed when the program ends.
struct BenchFiles {
    ~BenchFiles()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor; a
        // file that was never written is simply passed over.
        std::error_code ec;
        for (const char* ext : {"obj", "mtl", "stl", "glb", "assimp.obj", "assimp.mtl", "assimp.stl", "assimp.glb"})
            std::filesystem::remove(std::filesystem::temp_directory_path() / (std::string("zelt_mesh_bench_1m.") + ext), ec);
    }
};

std::string benchPath(const char* ext)
{
    // Constructed the first time a path is asked for, so its destructor clears the files at normal
    // program exit, after the benchmarks that share them.
    static BenchFiles cleanup;
    return (std::filesystem::temp_directory_path() / (std::string("zelt_mesh_bench_1m.") + ext)).string();
}

void writeOurs(benchmark::State& state, const char* ext)
{
    const std::vector<ExportMesh>& meshes = benchMeshes();
    MeshExportOptions options;
    options.shiftToLocalOrigin = true;
    options.writeMaterials = true;
    for (auto _ : state) {
        std::string error;
        if (!writeMeshFile(benchPath(ext), meshes, options, nullptr, &error)) state.SkipWithError(error.c_str());
    }
}

void readOurs(benchmark::State& state, const char* ext)
{
    std::string error;
    // Reuses the file a write benchmark left behind; when a filter runs the reader alone, it is
    // written here, outside the timed loop.
    if (!std::filesystem::exists(benchPath(ext)) &&
        !writeMeshFile(benchPath(ext), benchMeshes(), {true, true, {0, 0, 0}, {}}, nullptr, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        // Fresh contents for each pass, so allocating and freeing the meshes counts in the read
        // time.
        MeshFileContents contents;
        if (!readMeshFile(benchPath(ext), MeshReadOptions{}, contents, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(contents.meshes.data());
    }
}

// One assimp run, timed as a whole.
void runAssimp(benchmark::State& state, const std::vector<std::string>& argv)
{
    for (auto _ : state) {
        platform::ChildRun run;
        run.argv = argv;
        // Ten minutes, in milliseconds.
        run.timeoutMs = 600000;
        platform::ChildResult result;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        // A process that could not be run and one that ended unsuccessfully both stop the
        // benchmark before a time is recorded.
        if (!platform::runProcess(run, result, error) || !result.succeeded()) {
            state.SkipWithError("assimp did not run (install assimp-utils)");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_OursWriteObj1M(benchmark::State& s) { writeOurs(s, "obj"); }
void BM_OursReadObj1M(benchmark::State& s) { readOurs(s, "obj"); }
void BM_OursWriteStl1M(benchmark::State& s) { writeOurs(s, "stl"); }
void BM_OursReadStl1M(benchmark::State& s) { readOurs(s, "stl"); }
void BM_OursWriteGlb1M(benchmark::State& s) { writeOurs(s, "glb"); }
void BM_OursReadGlb1M(benchmark::State& s) { readOurs(s, "glb"); }
// assimp export reads our file and writes its own: its import time is in the figure too.
void BM_AssimpExportObj1M(benchmark::State& s) { runAssimp(s, {"assimp", "export", benchPath("obj"), benchPath("assimp.obj"), "-fobj"}); }
// Reads the file our writer made, not assimp's export, so both readers parse the same bytes.
void BM_AssimpReadObj1M(benchmark::State& s) { runAssimp(s, {"assimp", "info", benchPath("obj")}); }
// The "stlb" format id selects assimp's binary STL exporter.
void BM_AssimpExportStl1M(benchmark::State& s) { runAssimp(s, {"assimp", "export", benchPath("stl"), benchPath("assimp.stl"), "-fstlb"}); }
void BM_AssimpReadStl1M(benchmark::State& s) { runAssimp(s, {"assimp", "info", benchPath("stl")}); }
void BM_AssimpExportGlb1M(benchmark::State& s) { runAssimp(s, {"assimp", "export", benchPath("glb"), benchPath("assimp.glb"), "-fglb2"}); }
void BM_AssimpReadGlb1M(benchmark::State& s) { runAssimp(s, {"assimp", "info", benchPath("glb")}); }

// Benchmarks run in registration order by default, so our writer comes first for each format: the
// assimp runs take its file as input and do not create it themselves.
BENCHMARK(BM_OursWriteObj1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursReadObj1M)->Unit(benchmark::kMillisecond);
// Manual time reports the wall clock measured around the child process, whose work would not show
// in this process's own CPU time.
BENCHMARK(BM_AssimpExportObj1M)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpReadObj1M)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursWriteStl1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursReadStl1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpExportStl1M)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpReadStl1M)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursWriteGlb1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursReadGlb1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpExportGlb1M)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpReadGlb1M)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
