#pragma once
// Small generated octree-like cloud files for the pack tests: records of the real widths with the smooth,
// repetitive content of real clouds (so that they compress), plus noise where a test needs raw chunks.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cloud/octree/octree_source.h"
#include "cloud/pack/pack_reader.h"
#include "cloud/pack/pack_writer.h"
#include "support/test_files.h"

namespace zelt::test {

inline std::string octreeLikeBytes(std::string_view name, std::size_t size, unsigned seed = 1)
{
    std::string s(size, '\0');
    std::mt19937 rng(seed);
    if (name == "points.bin") {  // float x, y, z and RGBA, along a gentle surface
        for (std::size_t i = 0; i + 16 <= size; i += 16) {
            float xyz[3] = {float(i % 4096) * 0.01f, float(i / 4096) * 0.01f, float((i >> 6) % 97) * 0.002f};
            std::uint32_t rgba = 0xff000000u | std::uint32_t(rng() % 8) << 16 | 0x8080u;
            std::memcpy(&s[i], xyz, 12);
            std::memcpy(&s[i + 12], &rgba, 4);
        }
    } else if (name == "hierarchy.bin") {  // 40-byte nodes with growing ranges
        for (std::size_t i = 0; i + 40 <= size; i += 40) {
            std::uint64_t first = i / 40 * 1000;
            std::memcpy(&s[i], &first, 8);
            s[i + 8] = char(i / 40 % 8);
            s[i + 12] = char(rng() % 3);
        }
    } else if (name == "class.bin") {
        for (std::size_t i = 0; i < size; ++i) s[i] = char((i / 700) % 3 == 0 ? 2 : 1 + rng() % 2);
    } else if (name == "noise") {
        for (auto& c : s) c = char(rng());
        return s;
    } else {
        for (std::size_t i = 0; i < size; ++i) s[i] = char((i * 7 + (i >> 5) + seed) & 0x3f);
    }
    // Whatever does not fill a whole record keeps some bytes that differ.
    for (std::size_t i = size - size % 16; i < size; ++i) s[i] = char(rng());
    return s;
}

inline void writeBytes(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// One file of each kind of a folder cloud (station and time texts are pack-only), sizes chosen around the
// chunk boundaries of each width.
inline std::vector<std::pair<std::string, std::string>> sampleCloudFiles(unsigned seed = 1)
{
    return {
        {"metadata.json", R"({"magic":"ZELTOCT1","cloudMin":[0,0,0],"cloudMax":[40,40,2]})"},
        {"hierarchy.bin", octreeLikeBytes("hierarchy.bin", 262120 * 2 + 40 * 3, seed)},
        {"points.bin", octreeLikeBytes("points.bin", 262144 * 3 + 40, seed)},
        {"class.bin", octreeLikeBytes("class.bin", 262144 * 2 + 7, seed)},
        {"normals.bin", octreeLikeBytes("normals.bin", 262144 - 1, seed)},
        {"grid.bin", octreeLikeBytes("grid.bin", 4 * 1000 + 3, seed)},
        {"grid.txt", "ZELTGRID1\nrows 10\ncols 100\n"},
        {"names.txt", "A\nB\n"},
        {"crops.txt", ""},
        {"edits.bin", octreeLikeBytes("edits.bin", 70000, seed)},
    };
}

// Writes the files into a cloud entry the way the save does: chunked by name, small others inline.
inline bool putCloudFiles(pack::PackWriter& w, pack::CloudEntry& entry,
                          const std::vector<std::pair<std::string, std::string>>& files, std::string* error)
{
    for (const auto& [name, bytes] : files) {
        pack::BlobRef ref;
        const pack::FileCoding coding = pack::codingForFile(name);
        if (!w.putBytes(bytes.data(), bytes.size(), !coding.chunked, ref, error, coding)) return false;
        entry.setFile(name, std::move(ref));
    }
    return true;
}

}  // namespace zelt::test
