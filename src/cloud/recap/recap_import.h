#pragma once
// ReCap import: a project file (".rcp") whose scans lie in its Support folder, or one scan (".rcs"), becomes
// one converted LAS inside its octree folder, every scan placed by its own header.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/progress.h"

namespace zelt::recap {

// The scans of a project: the path itself for an ".rcs" (any case), else the ".rcs" files directly inside the
// Support folder in path order. An empty list sets err to the "no .rcs scans found" sentence.
std::vector<std::filesystem::path> findScans(const std::filesystem::path& project, std::string* err);

// The converter of the format table: text holds the notice about skipped scans on success, the reason on failure.
bool convertToLas(const std::filesystem::path& project, std::filesystem::path& lasOut, std::string* text,
                  const ProgressFn& progress);

// The declared points of every scan whose header is accepted (no pages are read); 0 when nothing can be read.
std::uint64_t countPoints(const std::filesystem::path& project);

// The converted LAS beside the project (its octree folder holds it once converted).
std::filesystem::path convertedLasPath(const std::filesystem::path& project);
// The folder beside the project named after its stem followed by " Support".
std::filesystem::path supportFolder(const std::filesystem::path& project);
// Where the converted LAS is or will be.
std::filesystem::path cachedCloudPath(const std::filesystem::path& project);

}  // namespace zelt::recap
