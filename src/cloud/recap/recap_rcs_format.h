#pragma once
// The fixed layout of an RCS scan file, shared by its reader and its writer: sizes and offsets of the header,
// the leaf and node records, the section types and the point record's bit fields.
#include <cstddef>
#include <cstdint>

namespace zelt::recap {

inline constexpr std::size_t kRcsHeaderSize = 98605;  // written header; every byte not set is zero
inline constexpr std::size_t kRcsHeaderRead = 512;    // the reader looks only at this much
inline constexpr std::uint32_t kRcsVersion = 3;
inline constexpr char kRcsMagic[5] = {'A', 'D', 'O', 'C', 'T'};
inline constexpr std::size_t kLeafRecordSize = 368;
inline constexpr std::size_t kNodeRecordSize = 72;
inline constexpr std::size_t kHierarchyCounts = 128;  // 32 level sizes of u32
inline constexpr std::size_t kPropertyBlockSize = 398;
inline constexpr std::size_t kPointRecordSize = 16;
inline constexpr std::size_t kPointRecordSizeWide = 20;  // the other layout variant
inline constexpr std::uint32_t kMaxSections = 8;
inline constexpr std::uint32_t kPageLevels = 13;

// Header offsets.
namespace hdr {
inline constexpr std::size_t version = 8, translation = 16, rotation = 40, scale = 64, centre = 88, cubeMin = 112,
                             cubeMax = 136, pointsMin = 160, pointsMax = 184, pointCount = 216, hasColour = 224,
                             hasIntensity = 226, identifier = 227, sectionCount = 297, sectionTable = 309;
}
// Leaf record offsets.
namespace leaf {
inline constexpr std::size_t cubeMin = 0, cubeMax = 24, pointsMin = 48, pointsMax = 72, deepestLevel = 96,
                             pointCount = 100, pageLength = 104, innerCounts = 108, levelPoints = 240;
}

enum class Section : std::uint64_t { property = 0, hierarchy = 1, nodeTable = 3, sphericalA = 6, sphericalB = 7,
                                     payload = 11 };

// A quantised offset in millimetres per axis takes 18 bits of the record's first word.
inline constexpr std::uint32_t kQuantMax = 262143;
inline constexpr int kClassShift = 54;

}  // namespace zelt::recap
