#pragma once
// The LAS 1.2 writers of the synthetic generators (point format 2, scale 0.001, no variable-length records).
// They share the project's LAS header and coordinate rules (cloud/las_writer.h) and differ in the record they
// take, the generating-software text and, for the scan job, offsets, intensity and 8-bit colours. Each writes
// under a temporary name and renames it over the target once the whole file is on disk; a file a LAS 1.2 file
// cannot hold (more than 2^32 - 1 points, a coordinate beyond the 32-bit range of its offset) is refused.
#include <cstdint>
#include <string>
#include <vector>

#include "synth/lesson_points.h"

namespace zelt {

struct TestPoint {
    double x = 0, y = 0, z = 0;
    std::uint16_t r = 0, g = 0, b = 0;
};

struct DamPoint {
    double x = 0, y = 0, z = 0;
    std::uint16_t r = 0, g = 0, b = 0;
    std::uint8_t cls = 0;
};

struct ScanPoint {
    double x = 0, y = 0, z = 0;
    std::uint16_t intensity = 0;
    std::uint8_t r = 0, g = 0, b = 0;
    std::uint8_t cls = 0;
};

bool writeSyntheticLas(const std::string& path, const std::vector<TestPoint>& pts, std::string* error = nullptr);
bool writeLessonLas(const std::string& path, const std::vector<Pt>& pts, std::string* error = nullptr);
bool writeDamLas(const std::string& path, const std::vector<DamPoint>& pts, std::string* error = nullptr);
bool writeScanLas(const std::string& path, const std::vector<ScanPoint>& pts, std::string* error = nullptr);

// The refusal texts (empty when the count fits).
std::string lasCountProblem(std::uint64_t count);

}  // namespace zelt
