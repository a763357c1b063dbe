#pragma once
// PTS (a list of points, optionally after a count line) and PTX (scan blocks: a grid with a header and a 4x4
// placement) text clouds, and their conversion into a LAS file. Both are told apart by the file extension.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "cloud/formats/converter.h"

namespace zelt {
class LineReader;
}

namespace pts {

using Pt = zelt::ConvPoint;

// How a file's intensity column maps to 8 bits, decided once from the column's whole range.
enum class IntensityScale { unit, signed12, byte, unsigned12, unsigned16 };
IntensityScale intensityScaleFor(double lowest, double highest);
std::uint16_t intensityTo8bit(double v, IntensityScale scale);

struct ScanInfo {
    bool ptx = false;
    std::uint64_t blocks = 0;
    std::uint64_t expectedPoints = 0;  // PTX: sum of columns x rows; PTS: the count line, or an estimate
    bool hasIntensity = false;         // PTX: some grid line carries an intensity (its range is below)
    double intensityMin = 0, intensityMax = 0;
    std::string notice;
};

bool isPtx(const std::filesystem::path& path);
std::filesystem::path lasPathBeside(const std::filesystem::path& source);
std::filesystem::path cachedCloudPath(const std::filesystem::path& source);
std::uint64_t countPoints(const std::filesystem::path& path);

// The next content line (one with a visible character). Lines over the length limit count as content that
// holds no numbers. False at the end of the file.
bool nextContentLine(zelt::LineReader& in, std::string_view& line, bool& tooLong);
// Up to 8 numbers separated by white space, left to right until the first text that is not a number.
int parseNumbers(std::string_view line, double out[8]);
// A point line of k numbers as a point; false for k < 3.
bool rowToPoint(const double* v, int k, IntensityScale scale, Pt& out);

bool scanFile(const std::filesystem::path& path, ScanInfo& info, std::string* text);

// The intensity range of a PTS file's point lines (a full pass); false when no line carries one.
bool ptsIntensityRange(const std::filesystem::path& path, double& lowest, double& highest);

// Hands every point to the sink (which returns false to stop, text set). progress receives the lines done.
// unreadable counts the point lines that give no point other than PTX misses; firstUnreadable is its line.
using PointSink = std::function<bool(const Pt&, std::uint64_t lineNumber)>;
bool readPoints(const std::filesystem::path& path, bool ptx, IntensityScale scale, const PointSink& sink,
                const std::function<void(std::uint64_t)>& progress, std::uint64_t& unreadable,
                std::uint64_t& firstUnreadable, std::string* text, const zelt::CancelFlag* cancel = nullptr);

// The converter; phase texts "Reading PTS points" and "Reading PTX scans".
bool convertToLas(const std::filesystem::path& source, std::filesystem::path& lasOut, std::string* text,
                  const zelt::ProgressFn& progress, const zelt::CancelFlag* cancel = nullptr);

}  // namespace pts
