/*
 * Builds an octree over points sorted by cell key and writes it as an RCS scan. checkFrameExtent
 * fixes the cube and its grid, cellKey numbers the cells, and buildRTree turns the cell start
 * table into nodes, leaves and levels. openRcsFile then reserves the front of a temporary file
 * with zeros, so that point pages can be streamed behind it. writeRcsPages comes last: it needs
 * the leaf averages, leaf records and payload length filled in, writes the reserved parts and
 * moves the file into place.
 */
#include "cloud/recap/recap_rcs_writer.h"
#include "core/refusal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <numbers>
#include <random>

#include "cloud/formats/las_writer.h"
#include "cloud/pack/pack_bytes.h"
#include "cloud/recap/recap_rcs_format.h"

namespace zelt::recap {
namespace {

namespace fs = std::filesystem;
using pack::storeU32;
using pack::storeU64;

constexpr std::size_t kStreamBuffer = 4u << 20;
constexpr std::size_t kZeroChunk = 1u << 20;

void storeF64(unsigned char* p, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    storeU64(p, bits);
}
void storeF32(unsigned char* p, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    storeU32(p, bits);
}
// Negative values keep their two's complement bits, so -1 is stored as FFFFFFFF.
void storeI32(unsigned char* p, std::int32_t v) { storeU32(p, static_cast<std::uint32_t>(v)); }

// Plain division would round negative sums towards zero; this rounds down on both sides, so a sum
// of -3 gives -2 and a sum of 3 gives 1.
std::int64_t floorDiv2(std::int64_t a, std::int64_t b)  // floor((a + b) / 2)
{
    const std::int64_t s = a + b;
    return s >= 0 ? s / 2 : -((-s + 1) / 2);
}

std::mutex& seedMutex()
{
    static std::mutex m;
    return m;
}
// Callers must hold seedMutex while they read, call or replace the function.
std::function<std::uint64_t()>& seedSource()
{
    static std::function<std::uint64_t()> source;
    return source;
}

// Fills 64 bits from two 32-bit random draws and mixes in the clock, so the seed still varies
// where random_device is deterministic.
std::uint64_t clockSeed()
{
    std::random_device rd;
    const std::uint64_t a = rd(), b = rd();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch()).count();
    return static_cast<std::uint64_t>(ns) ^ ((a << 32) + (b & 0xFFFFFFFFu));
}

void cubeMinMax(const RNode& n, double halfSize, double lo[3], double hi[3])
{
    double size;
    nodeCube(n, halfSize, lo, size);
    for (int a = 0; a < 3; ++a) hi[a] = lo[a] + size;
}

}  // namespace

// A negative child index means no child, which is what buildNode returns for an empty cube.
bool RNode::isLeaf() const
{
    for (std::int32_t c : child)
        if (c >= 0) return false;
    return true;
}

// A temp name that is still set marks an unfinished file, which is closed and deleted here.
// writeRcsPages clears the name once the file is in place.
RcsFile::~RcsFile()
{
    if (!temp.empty()) {
        file.close();
        std::error_code ec;
        fs::remove(temp, ec);
    }
}

// Returns nothing: after a failed write further data is dropped, and the failure shows in the
// result of the next flush.
void RcsFile::append(const void* data, std::size_t size)
{
    if (writeFailed) return;
    const auto* p = static_cast<const unsigned char*>(data);
    pending.insert(pending.end(), p, p + size);
    if (pending.size() >= kStreamBuffer) flush();
}

bool RcsFile::flush()
{
    // The buffer is emptied even when the write fails, so it can't keep growing. writeFailed is
    // never reset here, so one failure spoils the whole file.
    if (!writeFailed && !pending.empty() && !file.write(pending.data(), pending.size(), writeError)) writeFailed = true;
    pending.clear();
    return !writeFailed;
}

// Coordinates are in metres relative to the frame's centre. With halfSize 256, a node at level 2
// with ix 3 is 128 wide and starts at 3 * 128 - 256 = 128 on x.
void nodeCube(const RNode& node, double halfSize, double minimum[3], double& size)
{
    size = 2 * halfSize / double(std::uint64_t(1) << node.level);
    minimum[0] = double(node.ix) * size - halfSize;
    minimum[1] = double(node.iy) * size - halfSize;
    minimum[2] = double(node.iz) * size - halfSize;
}

// Takes bounds in millimetres and derives a cube around their centre. For a largest reach of
// 100000 mm, 144070 / 256 rounds up to 563 steps, so halfSizeMm is 144128. The cube is 288.256 m
// wide, minDepth stays 4, depth becomes 7, and each of the 128 cells per axis is 2.252 m wide.
bool checkFrameExtent(const std::int64_t min[3], const std::int64_t max[3], RFrame& frame, std::string* err, LengthUnit unit)
{
    std::int64_t d = 0;
    for (int a = 0; a < 3; ++a) {
        frame.min[a] = min[a];
        frame.max[a] = max[a];
        frame.center[a] = floorDiv2(min[a], max[a]);
        // Both sides are measured because the rounded-down centre can lie one millimetre nearer to
        // the minimum.
        d = std::max({d, frame.center[a] - min[a], max[a] - frame.center[a]});
    }
    const double cells = std::ceil(double(d) * 1.4407 / 256.0);
    frame.halfSizeMm = std::max<std::int64_t>(256, static_cast<std::int64_t>(cells) * 256);
    frame.halfSize = double(frame.halfSizeMm) / 1000.0;
    // minDepth is the first level, from 4 on, whose cubes are no wider than 262.143 m, the largest
    // offset that 18 bits of millimetres can hold.
    int level = 4;
    while (2 * frame.halfSize / double(std::uint64_t(1) << level) > 262.143) ++level;
    frame.minDepth = level;
    frame.depth = std::max(level, 7);
    // At depth 8 the cube can be at most 256 * 262.143 = 67108.6 m wide, padding included.
    if (frame.depth > 8)
        return refuse(err, isFeet(unit) ? "the cloud is too large for a ReCap scan (over ~8.5 mi across)"
                                        : "the cloud is too large for a ReCap scan (over ~45 km across)");
    frame.cellsPerAxis = std::uint64_t(1) << frame.depth;
    frame.cellSize = 2 * frame.halfSize / double(frame.cellsPerAxis);
    return true;
}

// Positions outside the cube are clamped to the first or last cell, so rounding at the border
// can't give an index out of range. In a 288.256 m cube of 128 cells, a point 10 m past the centre
// falls in cell floor(154.128 / 2.252) = 68.
std::uint64_t cellIndex(const RFrame& frame, std::int64_t v, int axis)
{
    const double c = std::floor((double(v - frame.center[axis]) / 1000.0 + frame.halfSize) / frame.cellSize);
    if (!(c > 0)) return 0;
    const double top = double(frame.cellsPerAxis - 1);
    return c > top ? frame.cellsPerAxis - 1 : static_cast<std::uint64_t>(c);
}

// Interleaves the bits of the three indices from the top level down, with x as the lowest bit of
// each group of three. At depth 2, cell (1, 2, 0) gives 2 * 8 + 1 = 17. The cells below any node
// therefore have consecutive keys, which buildNode depends on.
std::uint64_t cellKey(const RFrame& frame, const WPt& p)
{
    const std::uint64_t cx = cellIndex(frame, p.x, 0), cy = cellIndex(frame, p.y, 1), cz = cellIndex(frame, p.z, 2);
    std::uint64_t key = 0;
    for (int n = frame.depth - 1; n >= 0; --n)
        key = key * 8 + ((cz >> n) & 1) * 4 + ((cy >> n) & 1) * 2 + ((cx >> n) & 1);
    return key;
}

namespace {

// Adds the node for one cube and, recursively, its children, and returns its index or -1 when the
// cube is empty. cellStart gives the first point of each cell and needs one entry more than there
// are cells, as the end of a range is read from the next cell.
std::int32_t buildNode(const std::vector<std::uint64_t>& cellStart, const RFrame& frame, RTree& tree, int level,
                       std::uint64_t ix, std::uint64_t iy, std::uint64_t iz, std::uint64_t code)
{
    // A node covers span consecutive cells: at depth 7 a level 5 node spans 64, so code 10 covers
    // cells 640 to 703.
    const std::uint64_t span = std::uint64_t(1) << (3 * (frame.depth - level));
    const std::uint64_t first = cellStart[code * span], end = cellStart[(code + 1) * span];
    if (first == end) return -1;
    const auto index = static_cast<std::int32_t>(tree.nodes.size());
    RNode n;
    n.level = level;
    n.ix = ix;
    n.iy = iy;
    n.iz = iz;
    n.first = first;
    n.end = end;
    n.code = code;
    tree.nodes.push_back(n);
    // Above minDepth a cube is split however few points it has, because its offsets would not fit
    // the point record. Below that only crowded cubes are split, and none past depth, where
    // cellStart has no finer cells, so a leaf there may exceed the limit.
    if ((level < frame.minDepth || end - first > kLeafPointLimit) && level < frame.depth)
        for (int i = 0; i < 8; ++i) {
            const std::int32_t c = buildNode(cellStart, frame, tree, level + 1, 2 * ix + (i & 1),
                                             2 * iy + ((i >> 1) & 1), 2 * iz + ((i >> 2) & 1), 8 * code + i);
            // The node is looked up again by index after the call, as the recursion may have moved
            // the vector's storage.
            tree.nodes[index].child[i] = c;
        }
    return index;
}

}  // namespace

// With no points the tree stays empty, with no root, leaves or levels, and the call still
// succeeds.
bool buildRTree(const std::vector<std::uint64_t>& cellStart, const RFrame& frame, RTree& tree, std::string* err)
{
    tree = RTree{};
    tree.nodes.reserve(4096);
    buildNode(cellStart, frame, tree, 0, 0, 0, 0, 0);
    for (std::uint32_t i = 0; i < tree.nodes.size(); ++i)
        if (tree.nodes[i].isLeaf()) tree.leaves.push_back(i);
    // Leaves are ordered by their minimum corner, x first, then y and z, which differs from key
    // order. leafIndex records the position in this order.
    std::stable_sort(tree.leaves.begin(), tree.leaves.end(), [&](std::uint32_t a, std::uint32_t b) {
        double ma[3], mb[3], s;
        nodeCube(tree.nodes[a], frame.halfSize, ma, s);
        nodeCube(tree.nodes[b], frame.halfSize, mb, s);
        return std::lexicographical_compare(ma, ma + 3, mb, mb + 3);
    });
    for (std::uint32_t i = 0; i < tree.leaves.size(); ++i) tree.nodes[tree.leaves[i]].leafIndex = std::int32_t(i);
    // The root is node 0 because buildNode adds a node before its children.
    if (!tree.nodes.empty()) tree.levels.push_back({0});
    while (!tree.levels.empty()) {
        std::vector<std::uint32_t> next;
        // Children are gathered in the order of their parents, so siblings stay together in the
        // next level. The child positions in the hierarchy records depend on this.
        for (std::uint32_t n : tree.levels.back())
            for (std::int32_t c : tree.nodes[n].child)
                if (c >= 0) next.push_back(std::uint32_t(c));
        if (next.empty()) break;
        tree.levels.push_back(std::move(next));
    }
    // The hierarchy section has room for 32 level sizes of four bytes.
    if (tree.levels.size() > 32) return refuse(err, "internal: octree too deep");
    for (const auto& l : tree.levels) tree.nodeCount += l.size();
    return true;
}

// Lays out the sections from the finished tree, whose leaf and node counts must not change
// afterwards. With 2 leaves and 3 nodes, the node table takes 8 + 736 = 744 bytes from 98605, the
// hierarchy 344 from 99349, and the pages start at 99693.
bool openRcsFile(const fs::path& out, const RTree& tree, RcsFile& file, std::string* err)
{
    const std::uint64_t leaves = tree.leaves.size();
    file.nodeTableOffset = kRcsHeaderSize;
    file.nodeTableLength = 8 + kLeafRecordSize * leaves;
    file.hierarchyOffset = kRcsHeaderSize + 8 + kLeafRecordSize * leaves;
    file.hierarchyLength = kHierarchyCounts + kNodeRecordSize * tree.nodeCount;
    file.payloadOffset = file.hierarchyOffset + file.hierarchyLength;
    file.nodeTable.assign(kLeafRecordSize * leaves, 0);
    // append flushes at 4 MiB, so the extra room lets a block of up to 1 MiB go in without
    // reallocation.
    file.pending.reserve(kStreamBuffer + kZeroChunk);
    file.target = out;
    const fs::path temp = uniqueTempPath(out);
    std::string why;
    if (!file.file.open(temp, platform::FileMode::CreateNew, why)) return refuse(err, "cannot write " + out.string());
    // Set only after the open succeeds, so the destructor can't delete a file that this call did
    // not create.
    file.temp = temp;
    const std::vector<unsigned char> zeros(kZeroChunk, 0);
    for (std::uint64_t left = file.payloadOffset; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kZeroChunk));
        file.append(zeros.data(), n);
        left -= n;
    }
    return true;
}

bool writeRcsPages(RcsFile& file, RTree& tree, const RFrame& frame, RcsInfo* info, std::string* err)
{
    if (file.payloadLength > 0xFFFFFFFFFFFFull) return refuse(err, "internal: page section overflow");
    // Goes from the deepest level up, so the children's totals are ready when their parent needs
    // them.
    for (auto level = tree.levels.rbegin(); level != tree.levels.rend(); ++level)
        for (std::uint32_t n : *level) {
            RNode& node = tree.nodes[n];
            if (node.isLeaf()) continue;
            std::uint64_t count = 0, sums[4] = {0, 0, 0, 0};
            for (std::int32_t c : node.child)
                if (c >= 0) {
                    const RNode& ch = tree.nodes[c];
                    count += ch.pointCount;
                    // Averages are weighted by points: 30 points at 100 and 10 at 200 give 5000 /
                    // 40 = 125.
                    for (int k = 0; k < 4; ++k) sums[k] += ch.pointCount * ch.average[k];
                }
            node.pointCount = count;
            for (int k = 0; k < 4; ++k) node.average[k] = std::uint8_t(sums[k] / std::max<std::uint64_t>(count, 1));
        }

    std::vector<unsigned char> hier(file.hierarchyLength, 0);
    for (std::size_t i = 0; i < tree.levels.size(); ++i)
        storeU32(hier.data() + 4 * i, std::uint32_t(tree.levels[i].size()));
    unsigned char* rec = hier.data() + kHierarchyCounts;
    for (const auto& level : tree.levels) {
        // Counts the children of earlier nodes in this level, which is the position of a node's
        // first child in the next level. Two inner nodes with 3 and 5 children store 0 and 3.
        std::int32_t childrenBefore = 0;
        for (std::uint32_t n : level) {
            const RNode& node = tree.nodes[n];
            std::memcpy(rec, node.average, 4);
            double lo[3], hi[3];
            cubeMinMax(node, frame.halfSize, lo, hi);
            for (int a = 0; a < 3; ++a) {
                storeF64(rec + 8 + 8 * a, lo[a]);
                storeF64(rec + 32 + 8 * a, hi[a]);
            }
            if (node.isLeaf()) {
                storeU32(rec + 4, 0);
                storeI32(rec + 60, node.leafIndex);
                storeI32(rec + 64, -1);
            } else {
                std::uint32_t mask = 0;
                std::int32_t children = 0;
                for (int i = 0; i < 8; ++i)
                    if (node.child[i] >= 0) mask |= 1u << i, ++children;
                // The child mask sits in bits 16 to 23: children 0 and 3 give 9 << 16. A leaf
                // stores zero here and its leafIndex at offset 60, where an inner node has -1.
                storeU32(rec + 4, mask << 16);
                storeI32(rec + 60, -1);
                storeI32(rec + 64, childrenBefore);
                childrenBefore += children;
            }
            rec += kNodeRecordSize;
        }
    }
    // Must follow the last page, because the section table places this block directly after the
    // payload.
    const std::vector<unsigned char> props = propertyBlock(file.hasIntensity);
    file.append(props.data(), props.size());

    std::string underscore, dash;
    guidText(underscore, dash);
    std::vector<unsigned char> h(kRcsHeaderSize, 0);
    std::memcpy(h.data(), kRcsMagic, sizeof kRcsMagic);
    storeU32(h.data() + hdr::version, kRcsVersion);
    storeU32(h.data() + 12, 2);
    double minRel[3], maxRel[3];
    for (int a = 0; a < 3; ++a) {
        // Bounds are stored relative to the centre, like the cube and the points; the translation
        // carries the centre, and readers add it back.
        minRel[a] = double(frame.min[a] - frame.center[a]) / 1000.0;
        maxRel[a] = double(frame.max[a] - frame.center[a]) / 1000.0;
        storeF64(h.data() + hdr::translation + 8 * a, double(frame.center[a]) / 1000.0);
        storeF64(h.data() + hdr::rotation + 8 * a, 0.0);
        storeF64(h.data() + hdr::scale + 8 * a, 1.0);
        storeF64(h.data() + hdr::centre + 8 * a, double(frame.center[a]) / 1000.0);
        storeF64(h.data() + hdr::cubeMin + 8 * a, -frame.halfSize);
        storeF64(h.data() + hdr::cubeMax + 8 * a, frame.halfSize);
        storeF64(h.data() + hdr::pointsMin + 8 * a, minRel[a]);
        storeF64(h.data() + hdr::pointsMax + 8 * a, maxRel[a]);
    }
    storeU32(h.data() + 208, 11);
    storeU32(h.data() + 212, 1);
    storeU64(h.data() + hdr::pointCount, file.totalPoints);
    h[hdr::hasColour] = 1;
    h[225] = 1;
    h[hdr::hasIntensity] = file.hasIntensity ? 1 : 0;
    const std::string id = "{" + underscore + "}";
    // The braces and 36 characters take bytes 227 to 264, clear of the section count at 297.
    std::memcpy(h.data() + hdr::identifier, id.data(), id.size());
    storeU32(h.data() + hdr::sectionCount, 4);
    storeU32(h.data() + 301, 2);
    const std::uint64_t sections[4][3] = {
        {file.nodeTableOffset, file.nodeTableLength, std::uint64_t(Section::nodeTable)},
        {file.hierarchyOffset, file.hierarchyLength, std::uint64_t(Section::hierarchy)},
        {file.payloadOffset, file.payloadLength, std::uint64_t(Section::payload)},
        {file.payloadOffset + file.payloadLength, kPropertyBlockSize, std::uint64_t(Section::property)},
    };
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) storeU64(h.data() + hdr::sectionTable + 24 * i + 8 * k, sections[i][k]);

    unsigned char count[8];
    storeU64(count, tree.leaves.size());
    std::string why;
    // The buffered pages go out first, then the zeros reserved at the front are overwritten at
    // fixed offsets. The file is closed before it is moved, and a failure at any step leaves the
    // temporary file to the destructor.
    if (!file.flush() || !file.file.writeAt(0, h.data(), h.size(), why) ||
        !file.file.writeAt(kRcsHeaderSize, count, 8, why) ||
        !file.file.writeAt(kRcsHeaderSize + 8, file.nodeTable.data(), file.nodeTable.size(), why) ||
        !file.file.writeAt(file.hierarchyOffset, hier.data(), hier.size(), why) || !file.file.close(why))
        return refuse(err, "write failed (disk full?)");
    if (!replaceFile(file.temp, file.target)) return refuse(err, "could not move the ReCap scan into place");
    // From here on the destructor has nothing to delete.
    file.temp.clear();
    // info may be null, and it is filled only once the scan is in place.
    if (info) {
        info->guid = underscore;
        for (int a = 0; a < 3; ++a) {
            info->center[a] = double(frame.center[a]) / 1000.0;
            info->minRel[a] = minRel[a];
            info->maxRel[a] = maxRel[a];
        }
        info->pointCount = file.totalPoints;
        info->hasIntensity = file.hasIntensity;
    }
    return true;
}

// An empty function brings back clockSeed. A source returning a fixed value makes the identifiers
// repeatable.
void setGuidSeedSource(std::function<std::uint64_t()> source)
{
    std::lock_guard lock(seedMutex());
    seedSource() = std::move(source);
}

// Gives the same random identifier in two spellings, with underscores and with dashes. The seed
// source runs while the mutex is held, so it must not call guidText or setGuidSeedSource itself.
void guidText(std::string& underscore, std::string& dash)
{
    std::uint64_t seed;
    {
        std::lock_guard lock(seedMutex());
        seed = seedSource() ? seedSource()() : clockSeed();
    }
    std::mt19937_64 mt(seed);
    const std::uint64_t e = mt(), f = mt();
    char text[40];
    // The masks set the version 4 and variant bits of a UUID: low bits ABCD of e become 4BCD, and
    // the fourth group starts with 8, 9, a or b.
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", unsigned(e >> 32), unsigned((e >> 16) & 0xFFFF),
                  unsigned((e & 0x0FFF) | 0x4000), unsigned(((f >> 48) & 0x3FFF) | 0x8000),
                  static_cast<unsigned long long>(f & 0xFFFFFFFFFFFFull));
    dash = text;
    underscore = dash;
    std::replace(underscore.begin(), underscore.end(), '-', '_');
}

// Each entry is an id, a value size and the value, packed without padding. The entries end at byte
// 143, and the rest of the fixed-size block stays zero.
std::vector<unsigned char> propertyBlock(bool hasIntensity)
{
    std::vector<unsigned char> b(kPropertyBlockSize, 0);
    std::size_t at = 0;
    // Moves at past the id and size, so it must run before the value is stored; the comma
    // expressions below guarantee that order.
    const auto head = [&](std::uint32_t id, std::uint32_t size) {
        storeU32(b.data() + at, id);
        storeU32(b.data() + at + 4, size);
        at += 8;
    };
    const auto byte = [&](std::uint32_t id, unsigned char v) { head(id, 1), b[at++] = v; };
    const auto f32 = [&](std::uint32_t id, float v) { head(id, 4), storeF32(b.data() + at, v), at += 4; };
    const auto u32 = [&](std::uint32_t id, std::uint32_t v) { head(id, 4), storeU32(b.data() + at, v), at += 4; };
    const auto f64 = [&](std::uint32_t id, double v) { head(id, 8), storeF64(b.data() + at, v), at += 8; };
    // The leading count must match the number of entries written below, 11 at present.
    storeU32(b.data(), 11);
    at = 4;
    byte(100, 1);
    f32(101, hasIntensity ? 255.0f : 0.0f);
    f32(102, 0.0f);
    u32(201, 0);
    u32(202, 0);
    f64(203, std::numbers::pi);
    f64(204, -std::numbers::pi);
    f64(205, std::numbers::pi / 2);
    f64(206, -std::numbers::pi / 2);
    byte(301, 1);
    byte(302, 0);
    return b;
}

}  // namespace zelt::recap

namespace zelt {
// Seventeen significant digits are enough to read the same double back, at the price of longer
// text: 0.1 becomes 0.10000000000000001.
std::string formatDouble17(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}
}  // namespace zelt
