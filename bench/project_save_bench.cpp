// The project save of a 20 M-point cloud (ZELT_SAVE_BENCH_POINTS sets the count) in MB/s: a fresh pack from
// the cloud's octree folder, an in-place save with the cloud unchanged (the document only), an in-place save
// with a few points deleted (a new journal), and the zstd command line (-3 -T0) over the same octree files
// for comparison.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cloud/octree/octree_format.h"
#include "cloud/octree/octree_source.h"
#include "cloud/pack/pack_reader.h"
#include "platform/child_process.h"
#include "project/pack_save.h"

namespace {

namespace fs = std::filesystem;
using namespace zelt;

struct Project {
    fs::path dir, octree;
    std::uint64_t points = 0, octreeBytes = 0;
    ~Project()
    {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// An octree folder of scan-like points (a rolling surface in lines, grey colours with noise) in nodes of
// 10,000 points, with classes.
Project& project()
{
    static Project p;
    static const bool made = [] {
        const char* n = std::getenv("ZELT_SAVE_BENCH_POINTS");
        p.points = n ? std::strtoull(n, nullptr, 10) : 20000000ull;
        p.dir = fs::temp_directory_path() / ("zelt_save_bench_" + std::to_string(std::random_device{}()));
        p.octree = p.dir / "scan.las.octree";
        fs::create_directories(p.octree);
        std::mt19937 rng(7);
        {
            std::ofstream out(p.octree / "points.bin", std::ios::binary);
            std::vector<OctPoint> chunk(1 << 20);
            for (std::uint64_t done = 0; done < p.points;) {
                const std::uint64_t count = std::min<std::uint64_t>(chunk.size(), p.points - done);
                for (std::uint64_t i = 0; i < count; ++i) {
                    const std::uint64_t k = done + i;
                    OctPoint& q = chunk[i];
                    q.x = float(k % 5000) * 0.004f;
                    q.y = float(k / 5000 % 5000) * 0.004f;
                    q.z = float((k % 5000) * (k / 5000 % 97)) * 1e-5f + float(rng() % 64) * 1e-4f;
                    const std::uint8_t grey = std::uint8_t(90 + rng() % 24);
                    q.r = grey;
                    q.g = std::uint8_t(grey + 5);
                    q.b = std::uint8_t(grey - 10);
                    q.a = 255;
                }
                out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(count * sizeof(OctPoint)));
                done += count;
            }
        }
        std::string classes(p.points, '\1');
        for (std::uint64_t i = 0; i < p.points; ++i)
            if (i / 5000 % 4 == 0) classes[i] = 2;
        writeBytes(p.octree / "class.bin", classes);
        std::string hierarchy;
        for (std::uint64_t first = 0; first < p.points; first += 10000) {
            OctNode node{};
            node.id = first / 10000;
            node.byteOffset = first * 16;
            node.count = std::uint32_t(std::min<std::uint64_t>(10000, p.points - first));
            hierarchy.append(reinterpret_cast<const char*>(&node), sizeof node);
        }
        writeBytes(p.octree / "hierarchy.bin", hierarchy);
        OctreeMetadata meta;
        meta.pointCount = p.points;
        writeBytes(p.octree / "metadata.json", formatOctreeMetadata(meta));
        for (const auto& entry : fs::directory_iterator(p.octree)) p.octreeBytes += entry.file_size();
        return true;
    }();
    (void)made;
    return p;
}

PackSaveRequest requestFor(const fs::path& target, const std::shared_ptr<OctreeSource>& source)
{
    PackSaveRequest r;
    r.path = target.string();
    r.document = "{\"version\": 3}";
    r.workFolder = r.path + ".work~";
    PackSaveCloud c;
    c.name = "/data/scan.las";
    c.source = source;
    r.clouds.push_back(std::move(c));
    return r;
}

bool save(const PackSaveRequest& r, benchmark::State& state)
{
    PackSaveResult result;
    PackSaveProgress progress;
    if (packSaveWorker(r, result, progress)) return true;
    state.SkipWithError(result.error.c_str());
    return false;
}

void BM_SaveFresh(benchmark::State& state)
{
    Project& p = project();
    const fs::path target = p.dir / "fresh.zelta";
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove(target, ec);
        state.ResumeTiming();
        if (!save(requestFor(target, OctreeSource::forFolder(p.octree.string())), state)) break;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * p.octreeBytes));
    std::error_code ec;
    state.counters["ratio"] = double(fs::file_size(target, ec)) / double(p.octreeBytes);
}

// The cloud already in the pack: the in-place save writes the document and the table of contents only.
void BM_SaveInPlaceUnchanged(benchmark::State& state)
{
    Project& p = project();
    const fs::path target = p.dir / "inplace.zelta";
    if (!save(requestFor(target, OctreeSource::forFolder(p.octree.string())), state)) return;
    std::uint64_t grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto pack = pack::PackFile::open(target.string());
        PackSaveRequest r = requestFor(target, OctreeSource::forPack(pack, pack->toc.clouds.at(0)));
        r.fresh = false;
        r.oldPack = pack;
        r.clouds[0].unchanged = true;
        const auto before = fs::file_size(target);
        state.ResumeTiming();
        if (!save(r, state)) break;
        grown = fs::file_size(target) - before;
    }
    state.counters["bytes_added"] = double(grown);
}

// A thousand points deleted in a cloud of the pack: a new journal beside the stored points.
void BM_SaveInPlaceJournal(benchmark::State& state)
{
    Project& p = project();
    const fs::path target = p.dir / "journal.zelta";
    if (!save(requestFor(target, OctreeSource::forFolder(p.octree.string())), state)) return;
    std::uint64_t grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto pack = pack::PackFile::open(target.string());
        PackSaveRequest r = requestFor(target, OctreeSource::forPack(pack, pack->toc.clouds.at(0)));
        r.fresh = false;
        r.oldPack = pack;
        for (std::uint64_t i = 0; i < 1000; ++i) r.clouds[0].deleted.push_back(i * (p.points / 1000));
        const auto before = fs::file_size(target);
        state.ResumeTiming();
        if (!save(r, state)) break;
        grown = fs::file_size(target) - before;
    }
    state.counters["bytes_added"] = double(grown);
}

// The command line compressor over the same octree files, as the yardstick of the fresh save.
void BM_ZstdCommandLine(benchmark::State& state)
{
    Project& p = project();
    if (platform::findExecutable("zstd").empty()) {
        state.SkipWithError("zstd is not on PATH");
        return;
    }
    const fs::path out = p.dir / "zstd";
    fs::create_directories(out);
    platform::ChildRun run;
    run.argv = {"zstd", "-q", "-3", "-T0", "-f"};
    for (const char* name : {"metadata.json", "hierarchy.bin", "points.bin", "class.bin"})
        run.argv.push_back((p.octree / name).string());
    run.argv.insert(run.argv.end(), {"--output-dir-flat", out.string()});
    for (auto _ : state) {
        platform::ChildResult result;
        std::string error;
        if (!platform::runProcess(run, result, error) || !result.succeeded()) {
            state.SkipWithError((error + result.errors).c_str());
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * p.octreeBytes));
    std::uint64_t packed = 0;
    for (const auto& entry : fs::directory_iterator(out)) packed += entry.file_size();
    state.counters["ratio"] = double(packed) / double(p.octreeBytes);
}

}  // namespace

BENCHMARK(BM_SaveFresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZstdCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SaveInPlaceUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SaveInPlaceJournal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
