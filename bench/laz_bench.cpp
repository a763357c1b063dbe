// LAZ decoding throughput in points per second, on one thread and on all cores, over files of about four
// million points (so that there are many more chunks than cores) put together by repeating the single chunk
// of a sample file (a new chunk table and header count are written). Needs the shared sample files: ZELT_FIXTURES, or ../shared/fixtures from the working
// folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <filesystem>
#include <fstream>

#include "../tests/cloud/laz/laz_test_files.h"
#include "cloud/laz/laz_reader.h"
#include "core/parallel.h"

namespace {

namespace fs = std::filesystem;
using namespace zelt::laz;

fs::path fixtures()
{
    if (const char* env = std::getenv("ZELT_FIXTURES")) return env;
    return fs::path("..") / "shared" / "fixtures";
}

// Writes (once) a LAZ of at least four million points made of copies of the sample's chunk.
const LazSource* bigFile(const char* sample)
{
    static std::map<std::string, LazSource> made;
    auto it = made.find(sample);
    if (it != made.end()) return &it->second;
    const auto laz = test::fileBytes(fixtures() / "las" / sample);
    if (laz.empty()) return nullptr;
    test::Repeated r;
    r.copies = std::size_t(4000000 / test::parseHeader(laz).pointCount + 1);
    const auto built = test::repeatChunk(laz, r);
    const fs::path path = fs::temp_directory_path() / (std::string("zelt-bench-") + sample);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(built.bytes.data()), std::streamsize(built.bytes.size()));
    return &(made[sample] = test::sourceOf(path, built.bytes));
}

void decode(benchmark::State& state, const char* sample, bool allCores)
{
    const LazSource* s = bigFile(sample);
    if (!s) {
        state.SkipWithError("the shared sample files are not present (set ZELT_FIXTURES)");
        return;
    }
    const unsigned threads = allCores ? unsigned(zelt::hardwareThreads()) : 1u;
    std::vector<std::uint8_t> batch(65536 * std::size_t(s->recordLength));
    std::uint64_t points = 0;
    for (auto _ : state) {
        std::string error;
        auto reader = LazReader::open(*s, error, threads);
        std::uint64_t n;
        while ((n = reader->read(65536, batch.data(), error)) > 0) points += n;
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
    state.counters["points/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}

// plane.laz: point format 3 (point, GPS time, colour) in the point-wise layout.
BENCHMARK_CAPTURE(decode, pointwise_1_thread, "plane.laz", false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decode, pointwise_all_cores, "plane.laz", true)->Unit(benchmark::kMillisecond)->UseRealTime();
// 1_4_w_evlr.laz: point format 6 in the layered layout.
BENCHMARK_CAPTURE(decode, layered_1_thread, "1_4_w_evlr.laz", false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decode, layered_all_cores, "1_4_w_evlr.laz", true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
