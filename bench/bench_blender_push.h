#pragma once
// A Blender push of n unit cubes as the link's folder holds it: the manifest text, with its buffer file written
// beside it into the folder. Push `seq` places every cube one higher than push seq - 1, so a second push of the
// same keys updates every object.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace zelt::bench {

inline std::string cubePush(int n, const std::filesystem::path& folder, int seq = 1)
{
    std::string buffer;
    const auto add = [&](const void* data, std::size_t bytes) {
        const std::size_t at = buffer.size();
        buffer.append(static_cast<const char*>(data), bytes);
        return at;
    };
    float verts[24];
    for (int k = 0; k < 8; ++k) {
        verts[k * 3] = float(k & 1);
        verts[k * 3 + 1] = float((k >> 1) & 1);
        verts[k * 3 + 2] = float((k >> 2) & 1);
    }
    const std::int32_t sizes[6] = {4, 4, 4, 4, 4, 4};
    const std::int32_t corners[24] = {0, 2, 3, 1, 4, 5, 7, 6, 0, 1, 5, 4, 2, 6, 7, 3, 0, 4, 6, 2, 1, 3, 7, 5};
    const std::size_t v = add(verts, sizeof verts), fs = add(sizes, sizeof sizes), fl = add(corners, sizeof corners);
    std::string objects;
    for (int i = 0; i < n; ++i) {
        if (i) objects += ',';
        objects += "{\"key\":\"b" + std::to_string(i) + "\",\"name\":\"Cube." + std::to_string(i) + "\",\"loc\":[" +
                   std::to_string((i % 1000) * 3) + "," + std::to_string((i / 1000) * 3) + "," + std::to_string(seq - 1) + "],\"rot\":[0,0,0.5]," +
                   "\"v\":[" + std::to_string(v) + ",8],\"fs\":[" + std::to_string(fs) + ",6],\"fl\":[" +
                   std::to_string(fl) + ",24],\"e\":[0,0]}";
    }
    const std::string bin = "to_zelta_peer00000001_" + std::to_string(n) + "_" + std::to_string(seq) + ".bin";
    std::ofstream(folder / bin, std::ios::binary) << buffer;
    return "{\"format\":\"zelta-link\",\"version\":1,\"from\":\"blender\",\"session\":\"peer00000001\",\"seq\":" +
           std::to_string(seq) + ","
           "\"origin\":[0,0,0],\"bin\":\"" +
           bin + "\",\"objects\":[" + objects + "]}";
}

}  // namespace zelt::bench
