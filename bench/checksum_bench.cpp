#include "core/checksum.h"

#include <benchmark/benchmark.h>

#include <vector>

static void BM_Crc32(benchmark::State& state)
{
    std::vector<unsigned char> data(std::size_t(state.range(0)), 0x5A);
    for (auto _ : state)
        benchmark::DoNotOptimize(zelt::crc32(data.data(), data.size()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(1 << 20);
