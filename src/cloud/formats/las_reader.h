#pragma once
// Streams the points of a LAS file (1.0 to 1.4, point formats 0 to 10) or of a LAZ file in batches: position,
// colour, intensity and class of each point. LAZ point data goes through the decoder of laz_reader.h.
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/formats/las_header.h"
#include "platform/file.h"

namespace zelt {

namespace laz {
class LazReader;
}

struct LasPoint {
    double x = 0, y = 0, z = 0;       // source coordinates: stored integer x scale + offset
    std::uint16_t red = 0, green = 0, blue = 0;
    std::uint16_t intensity = 0;
    std::uint8_t cls = 0;             // the whole classification byte of the record
    std::uint8_t hasColor = 0;        // the colour fields are filled
};

// The range of points' stored values, gathered without decoding the points: all a bounds pass needs.
struct LasExtents {
    std::int32_t min[3] = {INT32_MAX, INT32_MAX, INT32_MAX};  // the stored integer coordinates
    std::int32_t max[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    std::uint32_t intensityMin = 65535, intensityMax = 0;
    std::uint32_t colorMax = 0;  // the largest colour channel; 0 without colour fields
};

// True where the smallest and largest coordinates follow from the stored integers': each scale a normal number
// and each offset finite, so that scale and offset keep (or, for a negative scale, turn round) their order.
bool lasExtentsGiveBounds(const LasHeader& header);
// The smallest and largest coordinates of points within `extents`, exactly as their decoding gives them.
void lasBoundsOf(const LasHeader& header, const LasExtents& extents, double min[3], double max[3]);

class LasReader {
public:
    LasReader();
    ~LasReader();
    LasReader(const LasReader&) = delete;
    LasReader& operator=(const LasReader&) = delete;

    // Opens the file and parses its header; false with a sentence naming the file when it cannot be read as
    // LAS or LAZ (a missing file, a short or foreign header, impossible header values, a LAZ without its
    // "laszip encoded" record or one the decoder refuses). `error` may be null.
    bool open(const std::string& path, std::string* error);

    // Empties `batch` and reads up to `maximum` further points into it; returns how many (0 at the end or
    // after a failure). When the data ends before the header's count, warning() says so from then on.
    std::uint64_t read(std::vector<LasPoint>& batch, std::uint64_t maximum);
    // As read(), decoding only each point's position (its other fields zero): for a pass that only places points.
    std::uint64_t readPositions(std::vector<LasPoint>& batch, std::uint64_t maximum);
    // As read(), widening `extents` by the points' stored values instead of decoding them.
    std::uint64_t readExtents(LasExtents& extents, std::uint64_t maximum);

    // Back to the first point (a LAZ file is opened again).
    void rewind();
    // To the point of that index, so that several readers can share out an uncompressed file; false for a
    // LAZ file, which decodes only in order.
    bool seek(std::uint64_t pointIndex);
    void closeLaz();

    // The header, read directly by the users.
    LasHeader header;
    int rgbOffset = -1;
    int classOffset = 15;
    const std::string& path() const { return path_; }
    std::uint64_t pointsRead() const { return pointsRead_; }
    std::uint64_t fileSize() const { return fileSize_; }

    // Empty while everything promised was read; else one sentence such as "... the file ended after N of M
    // points", with the decoder's reason for a LAZ file.
    const std::string& warning() const { return warning_; }

    // Bytes of records read from an uncompressed file per read call at most; batches above it are read in
    // several blocks (a header may claim records of 65,535 bytes).
    static constexpr std::uint64_t kMaxReadBytes = 64ull << 20;

private:
    bool openLaz(std::string* error);
    void noteShortRead(const std::string& reason);
    // The records as points [base, base + count) of `batch`, every field written (past the positions, zero).
    void decode(const std::uint8_t* records, std::uint64_t count, bool positionsOnly, std::size_t base,
                std::vector<LasPoint>& batch) const;
    // read() or readPositions(): `batch` holds exactly the points read.
    std::uint64_t readInto(std::vector<LasPoint>& batch, std::uint64_t maximum, bool positionsOnly);
    void widen(const std::uint8_t* records, std::uint64_t count, LasExtents& extents) const;
    // Up to `maximum` further records, a block at a time through `take(records, count)`.
    std::uint64_t readRecords(std::uint64_t maximum,
                              const std::function<void(const std::uint8_t*, std::uint64_t)>& take);

    platform::File file_;
    std::string path_;
    std::uint64_t fileSize_ = 0;
    std::uint64_t pointsRead_ = 0;
    bool usable_ = false;
    bool ended_ = false;
    std::vector<std::uint8_t> laszipVlr_;
    std::unique_ptr<laz::LazReader> laz_;
    std::vector<std::uint8_t> raw_;
    std::string warning_;
};

// The point count the header of a LAS or LAZ file gives; 0 when the header cannot be read.
std::uint64_t lasPointCount(const std::filesystem::path& path);

}  // namespace zelt
