#pragma once
// The texts of the "Build octree?" question: what is built from a cloud file, where, how big it will be and
// whether its drive has room.
#include <cstdint>
#include <string>

namespace zelt {

enum class BuildSourceKind { recap, decoded, las };

// ReCap (.rcp, .rcs), the kinds decoded into a LAS copy first (E57, PLY, PTS, PTX, text), or LAS and LAZ.
BuildSourceKind buildSourceKindOf(const std::string& path);
// The expected disk use: the LAS copy (26 bytes a point) when one is made, the octree (17 bytes a point and
// half a percent), and 64 KiB.
double buildEstimateBytes(BuildSourceKind kind, std::uint64_t points);
// "%.1f GB" from 2^30 bytes on, else "%.0f MB".
std::string buildSizeText(double bytes);

struct BuildOctreeText {
    std::string intro;
    std::string size;  // empty without a point count
    std::string note;  // the temporary files and the untouched source, or the missing estimate
    std::string space; // empty when the free space is unknown or there is no estimate
    int spaceLevel = 0;  // 0 room enough, 1 tight once the temporary files count, 2 the octree will not fit
};
BuildOctreeText buildOctreeText(const std::string& source, std::uint64_t points, double bytes, double freeBytes);

}  // namespace zelt
