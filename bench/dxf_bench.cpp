// DXF reading and writing at 200 000 entities, and ezdxf reading the same file, side by side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "cad/dxf_reader.h"
#include "cad/dxf_writer.h"
#include "platform/child_process.h"

namespace {

using namespace zelt;

// The 200k-entity file, written once per run and removed when the program ends.
struct BenchFile {
    std::filesystem::path path;
    ~BenchFile()
    {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

const std::filesystem::path& benchFile()
{
    static const BenchFile file{[] {
        auto p = std::filesystem::temp_directory_path() / "zelt_dxf_bench_200k.dxf";
        DxfExportData d;
        for (int i = 0; i < 120000; ++i) {
            LineRecord l;
            l.a = {i * 0.01, i % 977 * 0.5, 0.0};
            l.b = {i * 0.01 + 1, i % 977 * 0.5 + 1, 1.0};
            draw::setFixedText(l.layer, i % 2 ? "WALLS" : "KERBS");
            d.lines.push_back(l);
        }
        for (int i = 0; i < 30000; ++i) {
            DxfCircle c;
            c.centre = {i * 0.1, 3.0, 0.0};
            c.radius = 0.5 + i % 7;
            c.isArc = i % 2;
            c.startDeg = 10;
            c.endDeg = 200;
            c.layer = "TREES";
            d.circles.push_back(c);
        }
        for (int i = 0; i < 20000; ++i)
            d.polylines.push_back(DxfPolyline{{{i * 1.0, 0, 0}, {i + 0.5, 1, 0}, {i + 1.0, 0, 0}}, "CONTOURS", false, 0, 0, 0.5f});
        for (int i = 0; i < 10000; ++i) {
            DxfText t;
            t.position = {i * 1.0, 5, 0};
            t.height = 0.25;
            t.text = "P" + std::to_string(i);
            t.layer = "TEXT";
            d.texts.push_back(t);
        }
        DxfPoints pts;
        pts.layer = "SURVEY_POINTS";
        for (int i = 0; i < 20000; ++i) pts.xyz.push_back({i * 0.3, 7.0, 1.5});
        d.points.push_back(pts);
        writeDxf(p.string(), d);
        return p;
    }()};
    return file.path;
}

DxfExportData benchData()
{
    DxfExportData d;
    for (int i = 0; i < 200000; ++i) {
        LineRecord l;
        l.a = {i * 0.01, 1.0, 0.0};
        l.b = {i * 0.01 + 1, 2.0, 1.0};
        draw::setFixedText(l.layer, "WALLS");
        d.lines.push_back(l);
    }
    return d;
}

void BM_DxfRead200k(benchmark::State& state)
{
    const std::string path = benchFile().string();
    for (auto _ : state) {
        DxfImport in;
        std::string error;
        if (!readDxf(path, in, &error, false)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(in.lines.data());
    }
}
BENCHMARK(BM_DxfRead200k)->Unit(benchmark::kMillisecond);

void BM_DxfWrite200k(benchmark::State& state)
{
    const DxfExportData d = benchData();
    const auto path = std::filesystem::temp_directory_path() / "zelt_dxf_bench_write.dxf";
    for (auto _ : state) {
        std::string error;
        if (!writeDxf(path.string(), d, &error)) state.SkipWithError(error.c_str());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_DxfWrite200k)->Unit(benchmark::kMillisecond);

// ezdxf.readfile of the same 200k-entity file, timed inside Python (interpreter start-up left out).
void BM_EzdxfRead200k(benchmark::State& state)
{
    for (auto _ : state) {
        platform::ChildRun run;
        run.argv = {"/usr/bin/python3", "-c",
                    "import sys, time, ezdxf\nt = time.perf_counter()\nezdxf.readfile(sys.argv[1])\n"
                    "print(time.perf_counter() - t)",
                    benchFile().string()};
        run.timeoutMs = 600000;
        platform::ChildResult result;
        std::string error;
        if (!platform::runProcess(run, result, error) || !result.succeeded()) {
            state.SkipWithError("ezdxf did not run");
            return;
        }
        state.SetIterationTime(std::stod(result.output));
    }
}
BENCHMARK(BM_EzdxfRead200k)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
