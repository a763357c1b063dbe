/*
 * Metadata is parsed first, and the binary files are then loaded whole, so the checks can compare
 * file sizes with the counts the metadata claims. The node records are walked once in stored
 * order, with one running byte offset for the point runs and one running index for the next child.
 * Together these show that runs and children follow each other without gaps. Totals are compared
 * after the walk. Unreadable metadata, an empty hierarchy or more than 20 violations end the
 * checks early.
 */
#pragma once
// Reads a built octree folder back and checks every rule of the folder format; tests assert that the list
// of violations is empty.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cloud/octree/octree_format.h"
#include "cloud/las_reader_testfile.h"

namespace zelt::test::octfiles {

struct OctreeFolder {
    OctreeMetadata meta;
    std::vector<OctPoint> points;
    std::vector<std::uint8_t> classes;
    std::vector<std::uint8_t> normals;
    std::vector<OctNode> nodes;
    bool hasNormals = false;
};

// The division drops a partial record at the end: 100 bytes of 40-byte records give 2. That is why
// the size checks look at the file itself and not at the vector.
template <class T>
std::vector<T> readRecords(const std::filesystem::path& p)
{
    const auto bytes = readFile(p);
    std::vector<T> out(bytes.size() / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

inline bool readOctreeFolder(const std::filesystem::path& dir, OctreeFolder& f, std::string& error)
{
    const auto text = readFile(dir / "metadata.json");
    if (!parseOctreeMetadata(std::string(text.begin(), text.end()), f.meta, error)) return false;
    f.points = readRecords<OctPoint>(dir / "points.bin");
    f.classes = readFile(dir / "class.bin");
    f.nodes = readRecords<OctNode>(dir / "hierarchy.bin");
    // Normals are optional, so their absence is recorded and not treated as a failure.
    f.hasNormals = std::filesystem::exists(dir / "normals.bin");
    if (f.hasNormals) f.normals = readFile(dir / "normals.bin");
    return true;
}

// Every violation of the format's invariants, one sentence each.
inline std::vector<std::string> octreeViolations(const std::filesystem::path& dir)
{
    std::vector<std::string> bad;
    OctreeFolder f;
    std::string error;
    if (!readOctreeFolder(dir, f, error)) return {error};
    const auto& m = f.meta;
    auto size = [&](const char* name) { return std::filesystem::file_size(dir / name); };
    if (size("points.bin") != m.pointCount * 16) bad.push_back("points.bin size");
    if (size("class.bin") != m.pointCount) bad.push_back("class.bin size");
    if (size("hierarchy.bin") != m.nodeCount * 40) bad.push_back("hierarchy.bin size");
    if (f.hasNormals && size("normals.bin") != m.pointCount * 4) bad.push_back("normals.bin size");
    if (std::filesystem::exists(dir / "tmp")) bad.push_back("tmp folder left behind");
    // The root is read by index next, so an empty hierarchy has to stop here.
    if (f.nodes.empty()) return bad.push_back("no nodes"), bad;
    const OctNode& root = f.nodes[0];
    if (root.id != 1 || root.level != 0 || root.min[0] != 0 || root.min[1] != 0 || root.min[2] != 0)
        bad.push_back("root record");
    if (std::fabs(root.size - m.cubeSize) > 1e-5 * std::max(1.0, m.cubeSize)) bad.push_back("root edge vs cubeSize");
    // Points that all coincide have extent 0, and the edge is then based on 1.0, which keeps the
    // cube from having zero size.
    const double ext = std::max({m.cloudMax[0] - m.cloudMin[0], m.cloudMax[1] - m.cloudMin[1],
                                 m.cloudMax[2] - m.cloudMin[2]});
    if (std::fabs(m.cubeSize - (ext > 0 ? ext : 1.0) * 1.0000001) > 1e-6 * std::max(1.0, ext))
        bad.push_back("cubeSize is not the largest extent x 1.0000001");

    std::uint64_t expectedOffset = 0, sum = 0;
    int deepest = 0;
    std::vector<std::size_t> queue;  // indices expected next, breadth first
    std::size_t next = 1;            // index of the next record that must be a child
    const std::uint64_t R = static_cast<std::uint64_t>(m.gridResolution);
    for (std::size_t i = 0; i < f.nodes.size(); ++i) {
        const OctNode& n = f.nodes[i];
        const std::string at = "node " + std::to_string(i) + " (id " + std::to_string(n.id) + "): ";
        if (n.byteOffset != expectedOffset) bad.push_back(at + "run does not follow the previous one");
        // Widened to 64 bits before multiplying so that long runs cannot wrap. Counts of 400, 0
        // and 250 give offsets 0, 6400 and 6400, and the next run starts at 10400.
        expectedOffset += std::uint64_t(n.count) * 16;
        sum += n.count;
        deepest = std::max<int>(deepest, n.level);
        if (n.reserved != 0) bad.push_back(at + "reserved bytes");
        // children in octant order right where breadth-first order puts them
        for (int o = 0; o < 8; ++o) {
            if (!(n.childMask & (1 << o))) continue;
            if (next >= f.nodes.size()) {
                bad.push_back(at + "child missing");
                continue;
            }
            // In breadth-first order a node's children are the first records no earlier node has
            // claimed, so one advancing index is enough. With a root mask of binary 101, records 1
            // and 2 are octants 0 and 2, and record 1's own children start at 3.
            const OctNode& c = f.nodes[next++];
            // Each level appends one octal digit to the id: the root 1 has children 8 to 15, and
            // octant 3 of node 8 is 67.
            if (c.id != n.id * 8 + std::uint64_t(o) || c.level != n.level + 1) bad.push_back(at + "child order or id");
            if (c.size != n.size * 0.5f) bad.push_back(at + "child edge");
            // Bit a of the octant picks the upper half on axis a, so octant 5 is upper in x and z
            // and lower in y. The comparison is exact, with no tolerance for rounding.
            for (int a = 0; a < 3; ++a)
                if (c.min[a] != n.min[a] + ((o >> a) & 1 ? n.size * 0.5f : 0.0f)) bad.push_back(at + "child corner");
        }
        if (n.count == 0 && n.childMask == 0) bad.push_back(at + "empty leaf");
        // Guards the indexing below; a run that fails this skips only its point checks.
        if (n.byteOffset / 16 + n.count > f.points.size()) {
            bad.push_back(at + "run past the points");
            continue;
        }
        std::set<std::uint64_t> cells;
        for (std::uint64_t k = n.byteOffset / 16; k < n.byteOffset / 16 + n.count; ++k) {
            const OctPoint& p = f.points[k];
            const float v[3] = {p.x, p.y, p.z};
            // The negated form also reports NaN coordinates, and the break limits each point to
            // one report.
            for (int a = 0; a < 3; ++a)
                if (!(v[a] >= n.min[a] && v[a] <= n.min[a] + n.size)) {
                    bad.push_back(at + "point " + std::to_string(k) + " outside the cube");
                    break;
                }
            // Only inner nodes are held to one point per cell; a leaf may have several.
            if (n.childMask != 0) {
                const float scale = float(R) / n.size;
                std::uint64_t cell = 0;
                // Cell indices are packed as base-R digits. With R 8, edge 40 and offsets 12, 0
                // and 39, the digits 2, 0 and 7 give 135. The clamp puts a point on the upper face
                // into the last cell.
                for (int a = 0; a < 3; ++a)
                    cell = cell * R + std::uint64_t(std::clamp(int((v[a] - n.min[a]) * scale), 0, int(R) - 1));
                if (!cells.insert(cell).second) bad.push_back(at + "two points in one sampling cell");
            }
            if (bad.size() > 20) return bad;
        }
    }
    // The index starts at 1 for the root, so it equals the record count only if every other record
    // was claimed.
    if (next != f.nodes.size()) bad.push_back("records that are nobody's child");
    if (sum != m.pointCount) bad.push_back("node counts do not add up to pointCount");
    if (deepest != m.maxLevel) bad.push_back("maxLevel");
    if (f.nodes.size() != m.nodeCount) bad.push_back("nodeCount");
    return bad;
}

}  // namespace zelt::test::octfiles
