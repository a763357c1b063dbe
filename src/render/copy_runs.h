#pragma once
// Runs of consecutive points sent from a cloud's memory to its GPU copy, and their split into copy commands.
// Every builder merges a point or run into the last run when the gap is at most `gap` points (the gap is copied
// too) and fails rather than hold more than `maxRuns` runs.
#include <cstdint>
#include <span>
#include <vector>

#include <vulkan/vulkan.h>

namespace zelt {

inline constexpr std::uint32_t kRunGap = 256;
inline constexpr std::size_t kMaxRuns = 65536;
inline constexpr std::size_t kMaxCopyRegions = 2048;

struct CopyRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint64_t end() const { return std::uint64_t(first) + count; }
    bool operator==(const CopyRun&) const = default;
};

struct CopyBatch {
    std::vector<VkBufferCopy> regions;  // source offsets in the staging area, destinations in the vertex buffer
    std::uint64_t bytes = 0;            // staging bytes the batch fills
};

// False when the indices are not ascending or too many runs would be needed.
bool runsFromSortedIndices(std::span<const std::uint32_t> indices, std::uint32_t gap, std::size_t maxRuns,
                           std::vector<CopyRun>& out);
bool appendIndexRun(std::vector<CopyRun>& runs, std::uint32_t index, std::uint32_t gap, std::size_t maxRuns);
bool mergeRuns(std::vector<CopyRun>& runs, const std::vector<CopyRun>& add, std::uint32_t gap, std::size_t maxRuns);
std::vector<CopyBatch> splitRunsIntoBatches(const std::vector<CopyRun>& runs, std::uint64_t bytesPerPoint,
                                            std::uint64_t bytesPerBatch, std::size_t maxRegions);
std::uint64_t runsPointCount(const std::vector<CopyRun>& runs);

}  // namespace zelt
