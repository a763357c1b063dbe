#pragma once
// Conversion of a text cloud into a LAS file under given decoder settings, and the point-names files
// (".ascii.names" and the octree folder's "names.txt") with their reader.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/formats/ascii_layout.h"
#include "core/progress.h"

namespace ascii {

struct PointName {
    double x = 0, y = 0, z = 0;
    std::string name;
};

// A value under a scale code as 8 bits (rounded, clamped to 0..255); Auto and unknown codes keep the value.
std::uint8_t scaleTo8(double value, int scale);

std::filesystem::path cachedCloudPath(const std::filesystem::path& source);

// On success lasOut is the LAS inside the octree folder and info (when given) receives the information line
// (kept names, unreadable lines; possibly empty). On failure info receives the reason. Decoding runs on all
// cores; progress has the phase "Decoding ASCII points". A set cancel flag ends it with "cancelled" and no new
// file.
bool convertToLas(const std::filesystem::path& source, const DecoderSettings& settings,
                  std::filesystem::path& lasOut, std::string* info, const zelt::ProgressFn& progress,
                  const zelt::CancelFlag* cancel = nullptr);

bool readPointNames(const std::filesystem::path& source, std::vector<PointName>& names);
bool readNamesFile(const std::filesystem::path& path, std::vector<PointName>& names);
bool parsePointNames(std::string_view text, std::vector<PointName>& names);

}  // namespace ascii
