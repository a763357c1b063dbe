// Reading and writing JSON documents of the sizes the links exchange (manifests with many numbers).
#include "core/json_value.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

std::string makeDocument(int vertices)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> coord(-5.0e5, 5.0e5);
    std::string text = "{\"name\":" + jsonQuote("survey \xC3\xA9 mesh") + ",\"vertices\":[";
    for (int i = 0; i < vertices; ++i) {
        if (i) text += ',';
        text += '[' + jsonNumberExact(coord(rng)) + ',' + jsonNumberExact(coord(rng)) + ',' +
                jsonNumberExact(coord(rng)) + ']';
    }
    return text + "]}";
}

void BM_JsonParse(benchmark::State& state)
{
    const std::string text = makeDocument(int(state.range(0)));
    for (auto _ : state) {
        JsonValue v;
        benchmark::DoNotOptimize(JsonValue::parse(text, v));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_JsonParse)->Arg(1000)->Arg(100000);

void BM_JsonWrite(benchmark::State& state)
{
    JsonValue v;
    JsonValue::parse(makeDocument(int(state.range(0))), v);
    for (auto _ : state) benchmark::DoNotOptimize(jsonWrite(v));
}
BENCHMARK(BM_JsonWrite)->Arg(1000)->Arg(100000);

}  // namespace
