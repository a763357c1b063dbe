// Orthophoto output: BigTIFF encode throughput in megapixels per second, the BigTIFF export's per-frame pump cost
// with a tile source that only fills memory (what the pipeline itself costs per frame), the BigTIFF export's Cancel
// given while its writer is in a band, and the PNG export's writing of a 6,000 x 6,000 image, whole or cancelled as
// soon as it began (how long the Cancel takes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "render/bigtiff_writer.h"
#include "render/ortho_export.h"
#include "render/ortho_png_export.h"
#include <unistd.h>

namespace {

// A scratch folder of this run, removed at the end.
struct Scratch {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zelt_ortho_bench_" + std::to_string(::getpid()));
    Scratch() { std::filesystem::create_directories(path); }
    ~Scratch() { std::filesystem::remove_all(path); }
    std::filesystem::path operator/(const char* name) const { return path / name; }
};

std::vector<std::uint8_t> terrainRows(int width, int rows)
{
    std::vector<std::uint8_t> px(std::size_t(width) * rows * 4);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * width + x) * 4];
            p[0] = std::uint8_t(80 + (x * 3 + y) % 60), p[1] = std::uint8_t(90 + (x + y * 2) % 50);
            p[2] = std::uint8_t(70 + (x ^ y) % 40), p[3] = 255;
        }
    return px;
}

// Tiles that only copy `rows` (one image row) into their part of an image `imageHeight` rows high.
zelt::OrthoTileStep rowFill(const std::vector<std::uint8_t>& rows, int imageHeight)
{
    return [&rows, imageHeight](int c, int r, std::uint8_t* target, int targetWidth, int targetTop, std::string&,
                                bool& done) {
        done = true;
        int x0, y0, w, h;
        if (!zelt::orthoTileRect(targetWidth, imageHeight, c, r, x0, y0, w, h)) return true;
        for (int y = 0; y < h; ++y)
            std::copy(rows.begin() + std::ptrdiff_t(x0) * 4, rows.begin() + std::ptrdiff_t(x0 + w) * 4,
                      target + (std::size_t(y0 + y - targetTop) * targetWidth + x0) * 4);
        return true;
    };
}

void BM_BigTiffEncode(benchmark::State& state)
{
    const int width = int(state.range(0)), rows = 2048;
    const auto band = terrainRows(width, rows);
    Scratch dir;
    for (auto _ : state) {
        zelt::BigTiffWriter w;
        std::string error;
        if (!w.open((dir / "b.tif").string(), width, rows, error) || !w.addRows(band.data(), rows, error) ||
            !w.finish(error))
            state.SkipWithError(error.c_str());
    }
    state.counters["MP/s"] = benchmark::Counter(double(width) * rows / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BigTiffEncode)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_OrthoTiffPumpPerFrame(benchmark::State& state)
{
    Scratch dir;
    const auto tile = terrainRows(zelt::kOrthoTile, 1);
    auto render = [&](int c, int r, std::uint8_t* target, int targetWidth, int targetTop, std::string&, bool& done) {
        done = true;
        int x0, y0, w, h;
        if (!zelt::orthoTileRect(targetWidth, 1 << 30, c, r, x0, y0, w, h)) return true;
        for (int y = 0; y < h && y0 + y - targetTop < zelt::kOrthoTile; ++y)
            std::copy(tile.begin(), tile.begin() + std::ptrdiff_t(w) * 4,
                      target + (std::size_t(y0 + y - targetTop) * targetWidth + x0) * 4);
        return true;
    };
    std::uint64_t frames = 0;
    for (auto _ : state) {
        zelt::OrthoTiffExport job;
        zelt::OrthoTiffOptions options;
        options.path = (dir / "o.tif").string();
        options.worldFile = false;
        std::string error;
        if (!job.start({0, 0, 409.6, 409.6}, 0.05, options, error)) state.SkipWithError(error.c_str());
        while (job.running()) {
            job.pump(render, {}, true);
            ++frames;
        }
    }
    state.counters["frames"] = double(frames) / double(state.iterations());
    state.counters["s/frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OrthoTiffPumpPerFrame)->Unit(benchmark::kMillisecond)->Iterations(2);

// An 8,192 px wide BigTIFF export whose tiles only fill memory: the Cancel given 20 ms after its first band went to
// the writer, which waits for the writing it is in (Arg 0: the band's writing from its start, for comparison).
void BM_OrthoTiffCancelInABand(benchmark::State& state)
{
    Scratch dir;
    const bool cancelled = state.range(0) == 1;
    const int width = 8192;
    const auto rows = terrainRows(width, 1);
    const zelt::OrthoTileStep fill = rowFill(rows, 4096);
    for (auto _ : state) {
        zelt::OrthoTiffExport job;
        zelt::OrthoTiffOptions options;
        options.path = (dir / "c.tif").string();
        options.worldFile = false;
        std::string error;
        if (!job.start({0, 0, 409.6, 204.8}, 0.05, options, error)) state.SkipWithError(error.c_str());
        for (int k = 0; k < 5; ++k) job.pump(fill, {}, true);  // four tiles, then the band handed over
        const auto start = std::chrono::steady_clock::now();
        if (cancelled) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const auto asked = std::chrono::steady_clock::now();
            job.cancel();
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
        } else {
            while (job.status().find("2048 of") == std::string::npos && job.running())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            job.cancel();
        }
    }
}
BENCHMARK(BM_OrthoTiffCancelInABand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Arg 0: the writing from its start to the file in place; 1: the Cancel given as the writing begins.
void BM_OrthoPngWriting(benchmark::State& state)
{
    Scratch dir;
    const bool cancelled = state.range(0) == 1;
    const int side = 6000;
    const auto rows = terrainRows(side, 1);
    const zelt::OrthoTileStep fill = rowFill(rows, side);
    for (auto _ : state) {
        zelt::OrthoPngExport job;
        std::string error;
        if (!job.start(side, side, (dir / "o.png").string(), std::nullopt, error)) state.SkipWithError(error.c_str());
        while (job.running() && job.status() != "writing the PNG") job.pump(fill, {}, true);
        const auto start = std::chrono::steady_clock::now();
        if (cancelled) job.cancel();
        while (job.running()) {
            job.pump(fill, {}, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_OrthoPngWriting)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace
