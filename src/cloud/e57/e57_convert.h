#pragma once
// E57 files converted into one LAS file (every usable scan placed by its pose), with the scanner positions in
// ".station.txt" and the acquisition times in ".time.txt" beside it.
#include <filesystem>
#include <string>

#include "cloud/e57/e57_scans.h"
#include "core/progress.h"

namespace e57 {

std::filesystem::path lasPathBeside(const std::filesystem::path& source);
std::filesystem::path cachedCloudPath(const std::filesystem::path& source);

// UTC text ("%Y-%m-%dT%H:%M:%SZ") of GPS seconds, with the leap seconds between the GPS and UTC time scales
// taken off; empty for 0 or less.
std::string gpsTimeText(double gpsSeconds);

void writeStationSidecar(const std::filesystem::path& lasPath, const FileInfo& info);
void writeTimeSidecar(const std::filesystem::path& lasPath, const FileInfo& info);
// Writes the ".prj" of the file's coordinateMetadata beside the converted LAS (removes a stale one when the file
// states none); returns a sentence naming the source when its text is no system PROJ reads, else "".
std::string writeCoordinateSidecar(const std::filesystem::path& lasPath, const FileInfo& info,
                                   const std::filesystem::path& source);
bool lasHasIntensity(const std::filesystem::path& lasPath);

// On success lasOut is the LAS inside the octree folder and text (when given) a warning or empty.
bool convertToLas(const std::filesystem::path& source, std::filesystem::path& lasOut, std::string* text,
                  const zelt::ProgressFn& progress, const zelt::CancelFlag* cancel = nullptr);

}  // namespace e57
