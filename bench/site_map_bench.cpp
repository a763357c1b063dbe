// The site map's cost on generated sites of 47, 200 and 400 stations (about two and a half links a station):
// the picture the Registration window makes every frame its card is open, and the SVG the report writes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "registration/site_map.h"

namespace {

zelt::SiteMapInput site(int stations)
{
    zelt::SiteMapInput in;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> jitter(-3, 3);
    const int columns = 20;
    for (int i = 0; i < stations; ++i) {
        zelt::SiteStation s;
        char name[32];
        std::snprintf(name, sizeof name, "scan_%03d", i);
        s.name = name;
        s.at = {10.0 * (i % columns) + jitter(rng), 10.0 * (i / columns) + jitter(rng)};
        if (i % 25 == 7) {
            s.mark = zelt::StationMark::suspect;
            s.reason = "the pairs pin it to 2.2 cm / 0.03 deg only, 64 m from the fixed cloud";
        }
        in.stations.push_back(s);
        if (i % columns) in.links.push_back({std::size_t(i - 1), std::size_t(i), 0.001 * (i % 9)});
        if (i >= columns) in.links.push_back({std::size_t(i - columns), std::size_t(i), 0.002 * (i % 5)});
        if (i % 2 && i >= columns + 1) in.links.push_back({std::size_t(i - columns - 1), std::size_t(i), 0.003});
    }
    return in;
}

void BM_SiteMapPicture(benchmark::State& state)
{
    const zelt::SiteMapInput in = site(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(zelt::siteMapPicture(in, 640, 480, zelt::svgTextSize));
    state.counters["links"] = double(in.links.size());
}
BENCHMARK(BM_SiteMapPicture)->Arg(47)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_SiteMapSvg(benchmark::State& state)
{
    const zelt::SiteMapInput in = site(int(state.range(0)));
    for (auto _ : state) {
        const zelt::SiteMapPicture pic = zelt::siteMapPicture(in, 900, 700, zelt::svgTextSize);
        benchmark::DoNotOptimize(zelt::siteMapSvg(in, pic));
    }
}
BENCHMARK(BM_SiteMapSvg)->Arg(47)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace
