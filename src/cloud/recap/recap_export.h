#pragma once
// The built-in ReCap writer's drivers: one cloud becomes one RCS scan. writeRcs takes the points in memory;
// writeRcsStreamed reads them twice from a source and holds one group of leaves at a time, the points sorted
// into spill files by their X cell in between. Both give the same scan for the same points in the same order.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "cloud/recap/recap_rcs_writer.h"
#include "core/progress.h"

namespace zelt::recap {

inline constexpr std::uint64_t kMaxScanPoints = 4294967294ull;
// The streamed export's spill folder, inside the project's Support folder.
inline constexpr const char* kSpillFolderName = ".zelta_rcs_tmp";

// `unit`: of the points' coordinates, for the wording of a refusal.
bool writeRcs(const std::filesystem::path& out, std::span<const WPt> points, std::int32_t spacing, RcsInfo* info,
              std::string* err, const ProgressFn& progress, LengthUnit unit = LengthUnit::unstated);

// The source delivers the same points in the same order on each call, in batches of any size.
using PointSink = std::function<void(const WPt* points, std::uint64_t n)>;
using PointSource = std::function<bool(const PointSink& sink, std::string* err)>;

bool writeRcsStreamed(const std::filesystem::path& out, const PointSource& source, std::int32_t spacing,
                      RcsInfo* info, std::string* err, const ProgressFn& progress,
                      const std::filesystem::path& tempDir, std::uint64_t groupBudget, std::uint64_t expectedCount,
                      LengthUnit unit = LengthUnit::unstated);

// Encodes the leaves [firstLeaf, endLeaf) on worker threads and appends them to the file in order.
bool writeLeaves(RcsFile& file, RTree& tree, std::size_t firstLeaf, std::size_t endLeaf, std::span<const WPt> points,
                 std::span<const std::uint32_t> order, const RFrame& frame, std::int32_t spacing,
                 const std::function<void(std::uint64_t)>& leafDone, std::string* err);

// The spill file of one X slab.
std::filesystem::path spillSlabPath(const std::filesystem::path& tempDir, std::uint64_t slab);

}  // namespace zelt::recap
