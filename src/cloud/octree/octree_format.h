#pragma once
// The octree folder on disk: the point, normal and node records of "points.bin", "normals.bin" and
// "hierarchy.bin" (little-endian, no header) and the text of "metadata.json".
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

// One point of "points.bin": position relative to the cloud origin, colour, intensity as alpha.
struct OctPoint {
    float x = 0, y = 0, z = 0;
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};
static_assert(sizeof(OctPoint) == 16);

// One record of "normals.bin": components x 127; valid 0 means the point has no normal.
struct OctNormal {
    std::int8_t nx = 0, ny = 0, nz = 0;
    std::uint8_t valid = 0;
};
static_assert(sizeof(OctNormal) == 4);

// The records of "points.bin", "class.bin" and "normals.bin" held in memory, whole and in file order; normals
// empty without "normals.bin".
struct OctreePointFiles {
    std::vector<OctPoint> points;
    std::vector<std::uint8_t> classes;
    std::vector<OctNormal> normals;
};

// One record of "hierarchy.bin". The root is id 1; the child in octant o of node n is n x 8 + o.
struct OctNode {
    std::uint64_t id = 0;
    std::uint64_t byteOffset = 0;       // of the first point in "points.bin"; a multiple of 16
    std::uint32_t count = 0;            // points the node itself holds
    std::uint8_t childMask = 0;         // bit o: the child in octant o exists
    std::uint8_t level = 0;
    std::uint16_t reserved = 0;
    float min[3] = {0, 0, 0};           // cube minimum, local frame
    float size = 0;                     // cube edge

    std::uint64_t firstPoint() const { return byteOffset / 16; }
    bool isLeaf() const { return childMask == 0; }
};
static_assert(sizeof(OctNode) == 40);

inline constexpr const char* kOctreeMagic = "ZELTOCT1";
inline constexpr int kOctreeVersion = 2;
inline constexpr std::uint64_t kPointStride = 16;
inline constexpr std::uint64_t kNodeRecordSize = 40;

// Octant of a point in a cube: bit 0 upper x, bit 1 upper y, bit 2 upper z; upper means at or above the centre.
inline int octantOf(float x, float y, float z, const float centre[3])
{
    return (x >= centre[0] ? 1 : 0) | (y >= centre[1] ? 2 : 0) | (z >= centre[2] ? 4 : 0);
}

// What "metadata.json" describes.
struct OctreeMetadata {
    std::uint64_t sourcePointCount = 0;
    std::uint64_t pointCount = 0;
    std::uint64_t nodeCount = 0;
    int maxLevel = 0;
    int gridResolution = 128;
    bool hasColor = false;
    double cloudMin[3] = {0, 0, 0};
    double cloudMax[3] = {0, 0, 0};
    double cubeSize = 1.0;
    std::string coordinateSystem;  // the source's WKT; empty when it states none (and the key is left out)
    // The unit of the coordinates of a source that states it without a system ("lengthUnit": [name, metres],
    // written only then); an empty name: none.
    std::string lengthUnit;
    double metresPerUnit = 0;
    // Why the source's coordinate system records were not read as they stand ("coordinateNote", written only
    // then, last): a cached octree says it again at every open.
    std::string coordinateNote;
};

// The text of "metadata.json": one key a line in the fixed order, CR LF line ends, doubles with six decimals;
// "coordinateSystem" (or "lengthUnit") comes after "classFile" and only when the source states a system (or a unit
// alone), and "coordinateNote" last when a record could not be read.
std::string formatOctreeMetadata(const OctreeMetadata& m);

// Reads every key that formatOctreeMetadata writes; false with a sentence when a key is missing, unreadable
// or the magic is not "ZELTOCT1". For tools and checks; loading reads only the origin and grid resolution.
bool parseOctreeMetadata(const std::string& text, OctreeMetadata& out, std::string& error);

}  // namespace zelt
