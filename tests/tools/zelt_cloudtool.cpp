// Test driver for the cloud store: builds an octree folder from a LAS or LAZ file, prints an octree's
// metadata and node statistics, and dumps the points of a LAS, LAZ or octree as CSV.
//
//   zelt_cloudtool build <cloud.las|laz> [<folder.octree>] [--max-per-node N] [--grid R] [--max-level L]
//                        [--budget BYTES] [--keep-points]
//   zelt_cloudtool info <folder.octree>
//   zelt_cloudtool dump <cloud.las|laz|folder.octree>
//
// dump writes "x,y,z,r,g,b,class" lines: world coordinates with six decimals; a LAS gives its colour fields
// and classification byte as stored, an octree its 8-bit colours and class bytes.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cloud/formats/las_reader.h"
#include "cloud/loaded_octree.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_format.h"
#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_paths.h"
#include "cloud/octree/octree_source.h"
#include "platform/utf8_path.h"

namespace {

using namespace zelt;

int usage()
{
    std::fprintf(stderr,
                 "usage: zelt_cloudtool build <cloud.las|laz> [<folder.octree>] [--max-per-node N] [--grid R]\n"
                 "                            [--max-level L] [--budget BYTES] [--keep-points]\n"
                 "       zelt_cloudtool info <folder.octree>\n"
                 "       zelt_cloudtool dump <cloud.las|laz|folder.octree>\n");
    return 2;
}

bool number(const char* text, std::uint64_t& out)
{
    const char* end = text + std::strlen(text);
    auto r = std::from_chars(text, end, out);
    return r.ec == std::errc() && r.ptr == end;
}

void put(std::string& line, double v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    line.append(buf, r.ptr);
}

void putInt(std::string& line, unsigned v) { line += std::to_string(v); }

int build(int argc, char** argv)
{
    if (argc < 3) return usage();
    const std::string input = argv[2];
    std::string output;
    OctreeBuildOptions opt;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        std::uint64_t v = 0;
        if (a == "--keep-points") {
            opt.keepWrittenPoints = true;
        } else if (a.rfind("--", 0) == 0) {
            if (i + 1 >= argc || !number(argv[i + 1], v)) return usage();
            ++i;
            if (a == "--max-per-node") opt.maxPointsPerNode = v;
            else if (a == "--grid") opt.gridResolution = static_cast<std::int32_t>(v);
            else if (a == "--max-level") opt.maxLevel = static_cast<std::int32_t>(v);
            else if (a == "--budget") opt.memoryBudget = v;
            else return usage();
        } else if (output.empty()) {
            output = a;
        } else {
            return usage();
        }
    }
    if (output.empty()) output = utf8Of(octreePathFor(pathFromUtf8(input)));
    OctreeBuildStats stats;
    std::string error;
    int lastPercent = -1;
    const bool ok = buildOctree(input, output, &opt, &stats, &error, [&](float f, std::string_view text) {
        const int percent = static_cast<int>(f * 100);
        if (percent / 10 != lastPercent / 10) {
            std::fprintf(stderr, "[cloud] %3d %% %.*s\n", percent, static_cast<int>(text.size()), text.data());
            lastPercent = percent;
        }
    });
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!stats.warning.empty()) std::fprintf(stderr, "[cloud] %s\n", stats.warning.c_str());
    std::printf("folder %s\nsourcePointCount %llu\npointCount %llu\nnodeCount %llu\nmaxLevel %d\nbudget %llu\nspilled %s\n",
                output.c_str(), static_cast<unsigned long long>(stats.sourcePointCount),
                static_cast<unsigned long long>(stats.pointCount), static_cast<unsigned long long>(stats.nodeCount),
                stats.maxLevel, static_cast<unsigned long long>(stats.memoryBudget), stats.spilled ? "yes" : "no");
    std::printf("splitScratchBytes %llu\n", static_cast<unsigned long long>(stats.splitScratchBytes));
    return 0;
}

int info(int argc, char** argv)
{
    if (argc != 3) return usage();
    const auto source = OctreeSource::forFolder(argv[2]);
    std::string text;
    if (!source->readAll(octree_file::metadata, text)) {
        std::fprintf(stderr, "the octree has no metadata.json: %s\n", argv[2]);
        return 1;
    }
    OctreeMetadata meta;
    std::string error;
    if (!parseOctreeMetadata(text, meta, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
        return 1;
    }
    std::printf("%s", text.c_str());
    std::string bytes;
    if (!source->readAll(octree_file::hierarchy, bytes) || bytes.size() % 40 != 0) {
        std::fprintf(stderr, "cannot read hierarchy.bin in %s\n", argv[2]);
        return 1;
    }
    std::vector<OctNode> nodes(bytes.size() / 40);
    std::memcpy(nodes.data(), bytes.data(), bytes.size());
    struct Level {
        std::uint64_t nodes = 0, leaves = 0, points = 0, largest = 0;
    };
    std::map<int, Level> levels;
    for (const OctNode& n : nodes) {
        Level& l = levels[n.level];
        ++l.nodes;
        l.leaves += n.childMask == 0;
        l.points += n.count;
        l.largest = std::max<std::uint64_t>(l.largest, n.count);
    }
    std::printf("level nodes leaves points largest\n");
    for (const auto& [level, l] : levels)
        std::printf("%d %llu %llu %llu %llu\n", level, static_cast<unsigned long long>(l.nodes),
                    static_cast<unsigned long long>(l.leaves), static_cast<unsigned long long>(l.points),
                    static_cast<unsigned long long>(l.largest));
    std::printf("normals %s\n", source->exists(octree_file::normals) ? "yes" : "no");
    return 0;
}

int dump(int argc, char** argv)
{
    if (argc != 3) return usage();
    const std::string path = argv[2];
    std::string line = "x,y,z,r,g,b,class\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::error_code ec;
    if (std::filesystem::is_directory(pathFromUtf8(path), ec)) {
        LoadedOctree cloud;
        std::string error;
        if (!loadOctreeAt(path, 63, kMaxLoadPoints, &cloud, &error, {}, nullptr, nullptr)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        for (std::size_t i = 0; i < cloud.points.size(); ++i) {
            const OctPoint& p = cloud.points[i];
            line.clear();
            put(line, cloud.cloudMin[0] + double(p.x)), line += ',';
            put(line, cloud.cloudMin[1] + double(p.y)), line += ',';
            put(line, cloud.cloudMin[2] + double(p.z)), line += ',';
            putInt(line, p.r), line += ',', putInt(line, p.g), line += ',', putInt(line, p.b), line += ',';
            putInt(line, cloud.classes.empty() ? 0u : cloud.classes[i]), line += '\n';
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
        return 0;
    }
    LasReader reader;
    std::string error;
    if (!reader.open(path, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<LasPoint> batch;
    while (reader.read(batch, 65536) > 0) {
        for (const LasPoint& p : batch) {
            line.clear();
            put(line, p.x), line += ',', put(line, p.y), line += ',', put(line, p.z), line += ',';
            putInt(line, p.red), line += ',', putInt(line, p.green), line += ',', putInt(line, p.blue), line += ',';
            putInt(line, p.cls), line += '\n';
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
    }
    if (!reader.warning().empty()) {
        std::fprintf(stderr, "%s\n", reader.warning().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return usage();
    const std::string command = argv[1];
    if (command == "build") return build(argc, argv);
    if (command == "info") return info(argc, argv);
    if (command == "dump") return dump(argc, argv);
    return usage();
}
