// Pack write and read throughput for an octree-like cloud (1 GB by default; ZELT_PACK_BENCH_MB sets the size),
// with the zstd command line (-3 -T0) over the same files measured beside it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cloud/octree/octree_reader.h"
#include "cloud/pack/pack_reader.h"
#include "cloud/pack/pack_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace zelt;

struct Payload {
    fs::path dir;
    std::vector<std::pair<std::string, std::uint64_t>> files;  // name, size
    std::uint64_t total = 0;
    ~Payload()
    {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

// Points along scan lines of a gently rolling surface with colour noise, nodes, classes and normals, in the
// proportions of a real octree (16 + 1 + 4 bytes per point, a node per ~2000 points).
void writeOctreeLike(const fs::path& p, const std::string& name, std::uint64_t size)
{
    std::ofstream out(p / name, std::ios::binary);
    std::mt19937 rng(11);
    std::string buf(1 << 22, '\0');
    for (std::uint64_t done = 0; done < size;) {
        const std::uint64_t n = std::min<std::uint64_t>(buf.size(), size - done);
        for (std::uint64_t i = 0; i < n;) {
            const std::uint64_t rec = (done + i);
            if (name == "points.bin" && i + 16 <= n) {
                const std::uint64_t k = rec / 16;
                float xyz[3] = {float(k % 5000) * 0.004f, float(k / 5000 % 5000) * 0.004f,
                                float((k % 5000) * (k / 5000 % 97)) * 1e-5f + float(rng() % 64) * 1e-4f};
                std::uint32_t grey = 90 + rng() % 24;
                std::uint32_t rgba = 0xff000000u | grey << 16 | (grey + 5) << 8 | (grey - 10);
                std::memcpy(&buf[i], xyz, 12);
                std::memcpy(&buf[i + 12], &rgba, 4);
                i += 16;
            } else if (name == "normals.bin" && i + 4 <= n) {
                std::uint32_t v = 0x7f00u | (rng() % 16) | (rng() % 8) << 16;
                std::memcpy(&buf[i], &v, 4);
                i += 4;
            } else if (name == "class.bin") {
                buf[i++] = char(rec / 5000 % 4 == 0 ? 2 : (rng() % 20 == 0 ? 5 : 1));
            } else {
                buf[i++] = char(rec * 7 % 251 + (rng() % 4));
            }
        }
        out.write(buf.data(), static_cast<std::streamsize>(n));
        done += n;
    }
}

// Made on first use and removed when the program ends.
Payload& payload()
{
    static Payload pl;
    static const bool made = [] {
        const char* mb = std::getenv("ZELT_PACK_BENCH_MB");
        const std::uint64_t total = (mb ? std::strtoull(mb, nullptr, 10) : 1024) << 20;
        pl.dir = fs::temp_directory_path() / ("zelt_pack_bench_" + std::to_string(std::random_device{}()));
        fs::create_directories(pl.dir);
        const std::uint64_t points = total / 21;  // per point: 16 + 4 + 1 bytes
        pl.files = {{"points.bin", points * 16}, {"normals.bin", points * 4}, {"class.bin", points},
                    {"hierarchy.bin", points / 2000 * 40}};
        for (auto& [name, size] : pl.files) {
            writeOctreeLike(pl.dir, name, size);
            pl.total += size;
        }
        return true;
    }();
    (void)made;
    return pl;
}

void BM_PackWrite(benchmark::State& state)
{
    Payload& pl = payload();
    const std::string path = (pl.dir / "bench.zelta").string();
    for (auto _ : state) {
        pack::PackWriter w;
        std::atomic<std::uint64_t> progress{0};
        w.progress = &progress;
        pack::Toc toc;
        pack::CloudEntry e;
        e.name = "bench";
        std::string error;
        bool ok = w.create(path, &error);
        for (auto& [name, size] : pl.files) {
            pack::BlobRef ref;
            ok = ok && w.putFile((pl.dir / name).string(), 0, size, ref, &error, pack::codingForFile(name));
            e.setFile(name, ref);
        }
        toc.clouds.push_back(e);
        ok = ok && w.commit(toc, &error);
        if (!ok) state.SkipWithError(error.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pl.total));
    state.counters["ratio"] = double(fs::file_size(path)) / double(pl.total);
}

void BM_PackReadRanges(benchmark::State& state)
{
    Payload& pl = payload();
    const std::string path = (pl.dir / "bench.zelta").string();
    auto pf = pack::PackFile::open(path);
    if (!pf) {
        state.SkipWithError("run BM_PackWrite first");
        return;
    }
    auto source = OctreeSource::forPack(pf, pf->toc.clouds.at(0));
    const std::uint64_t piece = std::uint64_t(state.range(0));
    std::string buf(piece, '\0');
    for (auto _ : state) {
        OctreeReader reader(source);
        for (OctreeFileKind k : {octree_file::points, octree_file::normals, octree_file::classes}) {
            const std::uint64_t n = source->size(k);
            for (std::uint64_t at = 0; at < n; at += piece) {
                const std::uint64_t len = std::min(piece, n - at);
                if (!reader.read(k, at, buf.data(), len)) state.SkipWithError("read failed");
            }
        }
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (pl.total - pl.files[3].second)));
}

// Every stored file of the cloud decoded whole, as opening a saved cloud in full does.
void BM_PackReadWhole(benchmark::State& state)
{
    Payload& pl = payload();
    auto pf = pack::PackFile::open((pl.dir / "bench.zelta").string());
    if (!pf) {
        state.SkipWithError("run BM_PackWrite first");
        return;
    }
    std::string bytes, error;
    for (auto _ : state) {
        for (const pack::FileEntry& f : pf->toc.clouds.at(0).files)
            if (!pf->readBlob(f.ref, bytes, &error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pl.total));
}

// The zstd command line decoding what BM_ZstdCli wrote, for comparison with BM_PackReadWhole.
void BM_ZstdCliDecode(benchmark::State& state)
{
    Payload& pl = payload();
    std::string cmd = "zstd -d -q -c";
    for (auto& [name, size] : pl.files) cmd += " '" + (pl.dir / (name + ".zst")).string() + "'";
    cmd += " > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("zstd -d failed (run BM_ZstdCli first)");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pl.total));
}

// The zstd command line over the same files, for comparison with BM_PackWrite.
void BM_ZstdCli(benchmark::State& state)
{
    Payload& pl = payload();
    std::string cmd = "zstd -3 -T0 -q -f";
    for (auto& [name, size] : pl.files) cmd += " '" + (pl.dir / name).string() + "'";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("zstd failed (is the zstd command installed?)");
    }
    std::uint64_t packed = 0;
    for (auto& [name, size] : pl.files) {
        std::error_code ec;
        packed += fs::file_size(pl.dir / (name + ".zst"), ec);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pl.total));
    state.counters["ratio"] = double(packed) / double(pl.total);
}

}  // namespace

BENCHMARK(BM_ZstdCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PackWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZstdCliDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PackReadWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PackReadRanges)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
