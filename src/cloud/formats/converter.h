#pragma once
// What every cloud converter shares: where a converted LAS lives (inside the octree folder that will be built
// from it), when an earlier conversion is reused, the sidecars that travel with it, progress with phase texts,
// cancellation, and the texts of the shared failures.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "cloud/formats/las_writer.h"
#include "core/progress.h"

namespace zelt {

// The converted LAS beside a source: its folder / (its name without the last extension) + suffix.
std::filesystem::path convertedLasBeside(const std::filesystem::path& source, std::string_view suffix);

// The LAS path inside its octree folder: the LAS path with its last extension replaced by ".octree" (mapped to
// the registered work folder when there is one), joined with the LAS file's own name.
std::filesystem::path lasInOctreeFolder(const std::filesystem::path& lasPath);

// Moves a LAS left beside its source by an earlier version into its octree folder, with its station list,
// normals and point names. False when there is nothing to move, something is already there, or the move fails.
bool moveLasIntoOctreeFolder(const std::filesystem::path& lasPath);

// Where the converted LAS of a source is or will be, given the LAS path beside it: inside the octree folder when
// it exists there, else beside the source when it exists there, else inside the octree folder.
std::filesystem::path cachedCloudPathFor(const std::filesystem::path& lasBeside);

// The reuse rule: the target exists and is not older than the source. When the source's time cannot be read
// any existing target counts; when the target's time cannot be read it does not.
bool convertedLasIsCurrent(const std::filesystem::path& target, const std::filesystem::path& source);

// Steps every conversion takes before reading: move an older conversion into place, work out the target inside
// the octree folder and create its folder (a failure there shows when the temporary file is created), and test
// whether the target can be reused.
struct ConversionTarget {
    std::filesystem::path target;
    bool reusable = false;
};
ConversionTarget prepareConversion(const std::filesystem::path& source, const std::filesystem::path& lasBeside);

// The sidecars that travel with a converted LAS.
std::filesystem::path stationListPath(const std::filesystem::path& lasPath);  // + ".station.txt"
std::filesystem::path pointNamesPath(const std::filesystem::path& lasPath);   // extension -> ".names"

// Shared failure texts.
inline constexpr const char* kNoPointsRead = "no points read";
inline constexpr const char* kTooLargeForLas = "cloud too large for LAS 1.2";
inline constexpr const char* kWriteFailed = "write failed (disk full?)";
inline constexpr const char* kRenameFailed = "could not move the converted LAS into place";
inline constexpr const char* kCancelled = "cancelled";

// The sentence for a refused or failed commit of a converter's sink (noPoints gives noPointsText); a write
// failure carries the sink's system reason, a cloud too wide names the reach in the coordinates' `unit`.
std::string commitFailureText(const LasFileSink& sink, LasFileSink::Commit result,
                              const char* noPointsText = kNoPointsRead, LengthUnit unit = LengthUnit::unstated);

// The frame every converter's convertToLas shares: where its answer goes (the LAS path and the text that holds
// the notice on success or the reason on failure), its prepared target, and its endings.
class Conversion {
public:
    Conversion(std::filesystem::path& lasOut, std::string* text) : lasOut_(lasOut), text_(text) {}

    // prepareConversion for the source and the LAS path its converter names beside it.
    void prepare(const std::filesystem::path& source, const std::filesystem::path& lasBeside);
    const std::filesystem::path& target() const { return target_.target; }
    bool reusable() const { return target_.reusable; }
    // For a converter whose earlier result lacks something it now makes.
    void refuseReuse() { target_.reusable = false; }
    // The unit the source states for its coordinates (the refusals' wording).
    void setUnit(LengthUnit unit) { unit_ = unit; }
    LengthUnit unit() const { return unit_; }

    // Opens the sink on the target; a failure ends the conversion with cannotWrite.
    bool openSink(LasFileSink& sink, const char* cannotWrite);
    // Commits the sink; a refused commit ends the conversion with its sentence.
    bool commit(LasFileSink& sink, const char* noPointsText = kNoPointsRead);

    // The endings: false with the reason; true with lasOut set to the target and the notice (when there is one).
    bool fail(const std::string& reason);
    bool succeed(const std::string& notice);

private:
    std::filesystem::path& lasOut_;
    std::string* text_;
    ConversionTarget target_;
    LengthUnit unit_ = LengthUnit::unstated;
};

// The sentence for a point too far from the first one; where is "line 12" or "vertex 40" or "byte 1234". The
// reach is named in the coordinates' `unit` ("2,147 km", in feet "406 mi").
std::string overflowText(std::string_view where, LengthUnit unit = LengthUnit::unstated);

// The point a converter hands to its LAS sink: coordinates, 8-bit colour and intensity (0..255 in 16 bits) and
// whether the point has a colour.
struct ConvPoint {
    double x = 0, y = 0, z = 0;
    std::uint16_t red = 0, green = 0, blue = 0, intensity = 0;
    bool hasColour = false;
};

// The sink's point for a ConvPoint: class 0 and 8-bit values widened by 257.
LasPointIn lasPointOf(const ConvPoint& p);

// Writes a ConvPoint as a record with class 0 and 8-bit values widened by 257. Returns false when the conversion
// must stop: the text then says why, naming the point (unit and number, for example "line" 12) when it is out of
// range.
bool addConvPoint(LasFileSink& sink, const ConvPoint& p, const char* unit, std::uint64_t number, std::string& text);

// A notice for points dropped for a non-finite coordinate ("" when none).
std::string skippedPointsNotice(std::uint64_t skipped);

// Joins two notices with "; ".
std::string joinNotices(const std::string& a, const std::string& b);

// Progress for a converter: clamps the fraction to 0..1 and passes the phase text.
class ConvertProgress {
public:
    ConvertProgress(const ProgressFn& fn, std::string_view phase) : fn_(fn), phase_(phase) {}
    void operator()(double fraction) const;

private:
    const ProgressFn& fn_;
    std::string_view phase_;
};

}  // namespace zelt
