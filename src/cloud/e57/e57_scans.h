#pragma once
// E57 scans: the scan list of a file (which scans are usable, poses, times, grids), point prototypes, and the
// decoder of a CompressedVector section that hands each record to a sink.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cloud/e57/e57_container.h"

namespace e57 {

struct ScanInfo {
    std::string name;
    std::uint64_t pointCount = 0;
    bool hasColour = false, hasIntensity = false, spherical = false;
    bool usable = false;
    std::string problem;
    double rotation[4] = {1, 0, 0, 0};  // w, x, y, z
    double translation[3] = {0, 0, 0};
    std::int32_t gridRows = 0, gridColumns = 0, firstRow = 0, firstColumn = 0;
    bool hasRowColumn = false;
    double acquisitionStart = 0, acquisitionEnd = 0;
    bool hasTime = false, atomicClock = false;
};

struct FileInfo {
    std::vector<ScanInfo> scans;
    double creationTime = 0;
    std::uint64_t totalPoints = 0;
    bool hasColour = false, hasIntensity = false;
    std::string problems;
    std::string libraryVersion;
    std::string coordinateMetadata;  // the root's system text (WKT, "EPSG:n" or a name); empty when none
};

enum Role : int {
    kOther = 0, kX, kY, kZ, kRange, kAzimuth, kElevation, kRed, kGreen, kBlue, kIntensity,
    kCartesianInvalid, kSphericalInvalid, kRow, kColumn
};

struct ProtoField {
    int role = kOther;
    bool isFloat = false;
    int bits = 0;
    double minimum = 0, maximum = 0;
    bool hasBounds = false;
    double scale = 1, offset = 0;
    bool isScaled = false;
};

struct Limits {
    bool intensityValid = false;
    double intensityMin = 0, intensityMax = 0;
    bool colourValid = false;
    double colourMin[3] = {0, 0, 0}, colourMax[3] = {0, 0, 0};
};

struct Pt {
    double x = 0, y = 0, z = 0;
    std::uint16_t red = 0, green = 0, blue = 0;
    std::uint16_t intensity = 0;
    bool valid = true;
    std::int32_t row = -1, column = -1;
};

int fieldRole(std::string_view name);
bool readPrototypeField(const XmlNode& prototype, std::vector<ProtoField>& fields, std::string* error);
std::string scanName(const XmlNode& scan, std::size_t index);
void readPose(const XmlNode& scan, ScanInfo& info);
void readAcquisitionTime(const XmlNode& scan, ScanInfo& info);
Limits readLimits(const XmlNode& scan);
void applyPose(const double rotation[4], const double translation[3], double& x, double& y, double& z);

bool readScanList(const std::filesystem::path& path, FileInfo& info, std::string* error);
// The scan list of an already opened file; with a reader, each scan's section header is checked too.
bool listScans(const XmlNode& root, FileInfo& info, std::string* error, Reader* reader = nullptr);
std::uint64_t countPoints(const std::filesystem::path& path);

using PointSink = std::function<void(const Pt&)>;
using RecordProgress = std::function<bool(std::uint64_t recordsDone)>;
// Decodes one section. Refuses a record count that the file cannot hold and bit widths over 64.
bool readCompressedVector(Reader& reader, std::uint64_t sectionPhysical, const std::vector<ProtoField>& fields,
                          std::uint64_t recordCount, const Limits& limits, const PointSink& sink,
                          const RecordProgress& progress, std::string* error, bool* defaultIntensityRange);
// The same, handing the records over in batches (in file order); progress is called after each batch.
using BatchSink = std::function<void(const Pt* points, std::size_t count)>;
bool readCompressedVectorBatches(Reader& reader, std::uint64_t sectionPhysical, const std::vector<ProtoField>& fields,
                                 std::uint64_t recordCount, const Limits& limits, const BatchSink& sink,
                                 const RecordProgress& progress, std::string* error, bool* defaultIntensityRange);

}  // namespace e57
