#pragma once
// A generated terrain as an ASCII PLY file for the window tests: 20 x 20 m of ground every 0.2 m rising
// `riseAlongX` metres from west to east, coloured one grey-green, and optionally a bird 6 m over its middle.
#include <filesystem>
#include <fstream>

namespace zelt::test {

inline bool writeTerrainPly(const std::filesystem::path& path, double riseAlongX, bool withBird)
{
    std::ofstream out(path);
    const int side = 100;
    out << "ply\nformat ascii 1.0\nelement vertex " << side * side + (withBird ? 1 : 0)
        << "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\nproperty uchar green\n"
           "property uchar blue\nend_header\n";
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) out << i * 0.2 << ' ' << j * 0.2 << ' ' << riseAlongX * i / (side - 1) << " 120 140 90\n";
    if (withBird) out << "10.1 10.1 " << riseAlongX / 2 + 6 << " 250 20 20\n";
    return bool(out);
}

}  // namespace zelt::test
