/*
 * Packs a journal of pending deletions and class changes into a byte string, unpacks it again, and
 * overlays it on loaded points and class counts. Decoding checks list order and array lengths
 * before it hands a journal over, and the overlay methods rely on this: they binary-search the
 * index lists and use the position found as an index into the parallel class arrays. A journal
 * built in memory must keep the same rules before it is applied.
 */
#include "cloud/edit_journal.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zelt {
namespace {

// Reads seven bits a byte, lowest group first; a clear top bit ends the number. It fails when the
// input runs out, or when a tenth byte still asks for more, which keeps the shift below 64.
bool readVarint(const std::string& in, std::size_t& pos, std::uint64_t& value)
{
    value = 0;
    unsigned shift = 0;
    while (pos < in.size()) {
        const auto byte = static_cast<std::uint8_t>(in[pos++]);
        value |= std::uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
        shift += 7;
        if (shift >= 64) return false;
    }
    return false;
}

bool strictlyAscending(const std::vector<std::uint64_t>& v)
{
    return std::adjacent_find(v.begin(), v.end(), [](std::uint64_t a, std::uint64_t b) { return b <= a; }) ==
           v.end();
}

}  // namespace

void writeVarint(std::string& out, std::uint64_t value)
{
    // 300 becomes 0xAC 0x02: the low seven bits (44) with the continue bit set, then 2.
    while (value >= 128) {
        out.push_back(static_cast<char>((value & 127) | 128));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

void writeDeltaVarints(std::string& out, const std::vector<std::uint64_t>& values)
{
    writeVarint(out, values.size());
    std::uint64_t previous = 0;
    for (std::uint64_t v : values) {
        // The list 5, 7, 300 is stored as 3, 5, 2, 293: the count, then the gaps. In ascending
        // lists close indices give small gaps, which take few bytes.
        writeVarint(out, v - previous);
        previous = v;
    }
}

bool readDeltaVarints(const std::string& in, std::size_t& pos, std::vector<std::uint64_t>& values)
{
    values.clear();
    std::uint64_t n = 0;
    // Every entry takes at least one byte, so a count above the input size is refused before
    // reserve() could ask for a huge block.
    if (!readVarint(in, pos, n) || n > in.size()) return false;
    values.reserve(n);
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        std::uint64_t delta = 0;
        if (!readVarint(in, pos, delta)) return false;
        value += delta;
        values.push_back(value);
    }
    return true;
}

bool readByteArray(const std::string& in, std::size_t& pos, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    std::uint64_t n = 0;
    if (!readVarint(in, pos, n) || n > in.size() - pos) return false;
    bytes.assign(in.begin() + static_cast<std::ptrdiff_t>(pos), in.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
    return true;
}

std::string EditJournal::encode(const EditJournal& j)
{
    std::string out = "ZEJ1";
    auto bytes = [&out](const std::vector<std::uint8_t>& b) {
        writeVarint(out, b.size());
        out.append(reinterpret_cast<const char*>(b.data()), b.size());
    };
    writeDeltaVarints(out, j.deleted);
    bytes(j.deletedClasses);
    writeDeltaVarints(out, j.reclassified);
    bytes(j.oldClasses);
    bytes(j.newClasses);
    return out;
}

bool EditJournal::decode(const std::string& in, EditJournal& out)
{
    out = EditJournal{};
    EditJournal j;
    if (in.size() < 4 || in.compare(0, 4, "ZEJ1") != 0) return false;
    std::size_t pos = 4;
    // Same order as encode() writes; the bytes carry no field names, and pos runs on from part to
    // part.
    if (!readDeltaVarints(in, pos, j.deleted) || !readByteArray(in, pos, j.deletedClasses) ||
        !readDeltaVarints(in, pos, j.reclassified) || !readByteArray(in, pos, j.oldClasses) ||
        !readByteArray(in, pos, j.newClasses))
        return false;
    if (j.deletedClasses.size() != j.deleted.size() || j.oldClasses.size() != j.reclassified.size() ||
        j.newClasses.size() != j.reclassified.size())
        return false;
    // A zero delta after the first entry (a duplicate) or a wrap-around would break the binary searches and
    // count one deletion twice.
    if (!strictlyAscending(j.deleted) || !strictlyAscending(j.reclassified)) return false;
    out = std::move(j);
    return true;
}

void EditJournal::applyToRange(std::uint64_t f, OctPoint* points, std::uint8_t* classes, std::uint64_t n) const
{
    const std::uint64_t end = f + n;
    if (classes) {
        auto it = std::lower_bound(reclassified.begin(), reclassified.end(), f);
        for (; it != reclassified.end() && *it < end; ++it)
            classes[*it - f] = newClasses[static_cast<std::size_t>(it - reclassified.begin())];
    }
    if (points) {
        // NaN keeps the slot in place, so later points in the run still match their file indices.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        auto it = std::lower_bound(deleted.begin(), deleted.end(), f);
        for (; it != deleted.end() && *it < end; ++it) {
            OctPoint& p = points[*it - f];
            p.x = p.y = p.z = nan;
        }
    }
}

void EditJournal::adjustCounts(std::vector<std::uint64_t>& counts) const
{
    if (counts.size() != 256) return;
    for (std::size_t j = 0; j < reclassified.size(); ++j) {
        if (counts[oldClasses[j]] > 0) --counts[oldClasses[j]];
        ++counts[newClasses[j]];
    }
    for (std::size_t j = 0; j < deleted.size(); ++j) {
        std::uint8_t cls = deletedClasses[j];
        // A point can be in both lists. One moved from class 2 to 6 and also deleted was counted
        // into 6 by the loop above, so it must leave 6 here, whatever class is stored with the
        // deletion.
        auto it = std::lower_bound(reclassified.begin(), reclassified.end(), deleted[j]);
        if (it != reclassified.end() && *it == deleted[j])
            cls = newClasses[static_cast<std::size_t>(it - reclassified.begin())];
        if (counts[cls] > 0) --counts[cls];
    }
}

}  // namespace zelt

#include "cloud/octree/octree_source.h"

namespace zelt {

std::shared_ptr<const EditJournal> loadEditJournal(const OctreeSource& source)
{
    if (!source.exists(octree_file::edits)) return nullptr;
    std::string bytes;
    if (!source.readAll(octree_file::edits, bytes)) return nullptr;
    auto journal = std::make_shared<EditJournal>();
    if (!EditJournal::decode(bytes, *journal) || journal->empty()) return nullptr;
    return journal;
}

}  // namespace zelt
