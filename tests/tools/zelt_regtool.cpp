// Side-by-side driver for the registration engines: registers one cloud onto another and prints the engine's
// log, then the pose.
//
//   zelt_regtool pair <reference.las|laz> <moving.las|laz> [--threads N] [--max-points N] [--voxel M]
//                     [--iterations N] [--coarse-only] [--fine-only] [--no-gravity] [--no-free-space]
//
// pair runs the pairwise pipeline with the registration job's parameters: each cloud strided down to at most
// --max-points points (400000), the coarse voxel automatic unless --voxel gives one, --iterations ICP iterations
// per level (40). Coordinates are taken as the files store them. --threads pins the engines' thread count, so a
// run repeats exactly on any machine. After the log it prints "pose:" and the 4 x 4 matrix (moving cloud ->
// reference cloud, one row a line), then "result: ..." with the evaluation's figures. The exit status is 0 when
// the pipeline ran to its end, 1 when it stopped early, 2 for bad arguments or unreadable files.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cloud/las_reader.h"
#include "registration/pipeline_records.h"
#include "registration/reg_threads.h"
#include "registration/register_pair.h"

namespace {

using namespace zelt;

int usage()
{
    std::fprintf(stderr,
                 "usage: zelt_regtool pair <reference.las|laz> <moving.las|laz> [--threads N] [--max-points N]\n"
                 "                         [--voxel M] [--iterations N] [--coarse-only] [--fine-only]\n"
                 "                         [--no-gravity] [--no-free-space]\n");
    return 2;
}

template <typename T>
bool number(const char* text, T& out)
{
    const char* end = text + std::strlen(text);
    const auto r = std::from_chars(text, end, out);
    return r.ec == std::errc() && r.ptr == end;
}

// Every point of the file as floats, then every k-th point so that at most maxPoints remain.
bool readCloud(const std::string& path, std::int64_t maxPoints, std::vector<float>& xyz)
{
    LasReader reader;
    std::string error;
    if (!reader.open(path, &error)) {
        std::fprintf(stderr, "zelt_regtool: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::vector<float> all;
    std::vector<LasPoint> batch;
    while (reader.read(batch, 1 << 20) > 0)
        for (const LasPoint& p : batch) all.insert(all.end(), {float(p.x), float(p.y), float(p.z)});
    const std::size_t n = all.size() / 3, cap = std::size_t(std::max<std::int64_t>(1, maxPoints));
    const std::size_t stride = (n + cap - 1) / cap;
    xyz.clear();
    for (std::size_t i = 0; i < n; i += std::max<std::size_t>(1, stride))
        xyz.insert(xyz.end(), all.begin() + std::ptrdiff_t(3 * i), all.begin() + std::ptrdiff_t(3 * i + 3));
    return true;
}

int pair(int argc, char** argv)
{
    if (argc < 4) return usage();
    RegParams reg;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (option == "--threads") {
            int threads = 0;
            if (!number(value, threads) || threads < 1) return usage();
            pinHardwareThreads(threads);
            ++i;
        } else if (option == "--max-points") {
            if (!number(value, reg.maxPoints) || reg.maxPoints < 1) return usage();
            ++i;
        } else if (option == "--voxel") {
            if (!number(value, reg.coarseVoxel)) return usage();
            ++i;
        } else if (option == "--iterations") {
            if (!number(value, reg.iterations)) return usage();
            ++i;
        } else if (option == "--coarse-only") {
            reg.doFine = false;
        } else if (option == "--fine-only") {
            reg.doCoarse = false;
        } else if (option == "--no-gravity") {
            reg.useGravity = false;
        } else if (option == "--no-free-space") {
            reg.freeSpaceCheck = false;
        } else {
            return usage();
        }
    }
    std::vector<float> reference, moving;
    if (!readCloud(argv[2], reg.maxPoints, reference) || !readCloud(argv[3], reg.maxPoints, moving)) return 2;
    const PipelineResult r = registerPair(reference, moving, pipelineParamsFrom(reg, nullptr),
                                          [](const std::string& line) { std::printf("%s\n", line.c_str()); });
    std::printf("pose:\n");
    for (int row = 0; row < 3; ++row)
        std::printf("%.6f %.6f %.6f %.6f\n", r.pose.r[row * 3], r.pose.r[row * 3 + 1], r.pose.r[row * 3 + 2],
                    r.pose.t[row]);
    std::printf("0 0 0 1\n");
    std::printf("result: ok %d, confident %d, overlap %.4f, rmse %.5f m, free space %.4f, margin %.3f\n", int(r.ok),
                int(r.confident), r.evalOverlap, r.evalRmse, r.evalFreeSpace, r.margin);
    return r.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "pair") == 0) return pair(argc, argv);
    return usage();
}
