#pragma once
// The core of the RCS writer: the cubic frame around the points, the cell keys, the octree over the cells, and
// the scan file itself (placeholder, then hierarchy, property block and header once the pages are in). The file
// is written under a temporary name and only renamed over the target when it is complete.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/length_text.h"
#include "platform/file.h"

namespace zelt::recap {

// One input point: world coordinates in millimetres, colour, intensity and class.
struct WPt {
    std::int64_t x = 0, y = 0, z = 0;
    std::uint8_t r = 0, g = 0, b = 0;
    std::uint8_t intensity = 0;
    std::uint8_t klass = 0;
};

struct RFrame {
    std::int64_t min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
    std::int64_t center[3] = {0, 0, 0};
    std::int64_t halfSizeMm = 0;
    double halfSize = 0;
    std::int32_t minDepth = 4;
    std::int32_t depth = 7;
    std::uint64_t cellsPerAxis = 0;
    double cellSize = 0;
};

struct RNode {
    std::int32_t level = 0;
    std::uint64_t ix = 0, iy = 0, iz = 0;
    std::uint64_t first = 0, end = 0;
    std::uint64_t code = 0;
    std::int32_t child[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t leafIndex = -1;
    std::uint64_t pointCount = 0;
    std::uint8_t average[4] = {128, 128, 128, 0};
    bool isLeaf() const;
};

struct RTree {
    std::vector<RNode> nodes;
    std::vector<std::uint32_t> leaves;
    std::vector<std::vector<std::uint32_t>> levels;
    std::uint64_t nodeCount = 0;
};

// A node holds at most this many points unless it lies on the frame's depth.
inline constexpr std::uint64_t kLeafPointLimit = 520000;

struct RcsInfo {
    std::string guid;  // underscore form
    double center[3] = {0, 0, 0};
    double minRel[3] = {0, 0, 0}, maxRel[3] = {0, 0, 0};
    std::uint64_t pointCount = 0;
    bool hasIntensity = false;
};

// The open output; destroyed before it is finished, it removes its temporary file.
struct RcsFile {
    RcsFile() = default;
    ~RcsFile();
    RcsFile(const RcsFile&) = delete;
    RcsFile& operator=(const RcsFile&) = delete;

    // Buffered sequential write; a failure leaves the file failed for good.
    void append(const void* data, std::size_t size);
    bool failed() const { return writeFailed; }
    // Writes what is pending; false once any write failed.
    bool flush();

    std::filesystem::path target, temp;
    platform::File file;
    std::uint64_t nodeTableOffset = 0, nodeTableLength = 0, hierarchyOffset = 0, hierarchyLength = 0,
                  payloadOffset = 0;
    std::vector<unsigned char> nodeTable;
    std::uint64_t payloadLength = 0, totalPoints = 0;
    bool hasIntensity = false;

    std::vector<unsigned char> pending;
    bool writeFailed = false;
    std::string writeError;
};

// Refuses a cloud wider than a scan's deepest grid holds, wording the limit in the coordinates' `unit`.
bool checkFrameExtent(const std::int64_t min[3], const std::int64_t max[3], RFrame& frame, std::string* err,
                      LengthUnit unit = LengthUnit::unstated);
std::uint64_t cellKey(const RFrame& frame, const WPt& p);
// The per-axis cell of a coordinate in millimetres, as cellKey computes it.
std::uint64_t cellIndex(const RFrame& frame, std::int64_t v, int axis);
bool buildRTree(const std::vector<std::uint64_t>& cellStart, const RFrame& frame, RTree& tree, std::string* err);
bool openRcsFile(const std::filesystem::path& out, const RTree& tree, RcsFile& file, std::string* err);
bool writeRcsPages(RcsFile& file, RTree& tree, const RFrame& frame, RcsInfo* info, std::string* err);

// The cube of a node relative to the frame centre, in metres.
void nodeCube(const RNode& node, double halfSize, double minimum[3], double& size);

// A new identifier: the version-4 UUID text in underscore and dash form.
void guidText(std::string& underscore, std::string& dash);
// Replaces the clock-and-random-device seed of guidText (tests pin identifiers with it); empty restores it.
void setGuidSeedSource(std::function<std::uint64_t()> source);

std::vector<unsigned char> propertyBlock(bool hasIntensity);

}  // namespace zelt::recap

namespace zelt {
// The text of a double printed with "%.17g".
std::string formatDouble17(double v);
}
