#pragma once
// The ReCap export's jobs, each a record and a function of it run on the job's thread (tests run them on
// their own): the built-in writer from points in memory, the built-in writer streaming the whole cloud from
// disk, and the LAS for Autodesk's indexer followed by the indexer itself. Each one ends by discarding the
// set-aside previous project when the new one is written, or restoring it when not.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/clouds/recap/decap.h"
#include "cloud/formats/las_export.h"
#include "cloud/recap/recap_rcs_writer.h"
#include "cloud/recap/recap_stash.h"

namespace zelt {

// Every point of the cloud that is not deleted (NaN), in millimetres of its file coordinates (origin less
// shift, plus the point), with its colour, the fourth colour byte as intensity and its class (1 without
// classes). False with "no visible points to export" when none is left.
bool recapPointsOfCloud(const LoadedOctree& cloud, const double shift[3], std::vector<recap::WPt>& out, std::string* error);

// The streamed writer's sort batch: a third of the free memory at 48 bytes a point, 1 to 400 million.
std::uint64_t recapBatchPoints(std::uint64_t freeRamBytes);
// About 41 bytes of disk a point while the streamed writer runs (spill files, then the scan).
inline constexpr std::uint64_t kRecapDiskBytesPerPoint = 41;
std::string recapRoomRefusal(std::uint64_t totalPoints, std::uint64_t needBytes, std::uint64_t freeBytes);
// "N file(s), X.X GB|MB in total." of the replace question.
std::string recapReplaceSizeText(std::uint64_t files, std::uint64_t bytes);
std::string recapWrittenText(const std::string& target);

using RecapStatusFn = std::function<void(const std::string&)>;

struct RecapBuiltinJob {
    std::shared_ptr<const std::vector<recap::WPt>> points;
    std::string target;
    std::int32_t step = 1;
    recap::ReplaceStash stash;
    LengthUnit unit = LengthUnit::unstated;  // of the points' coordinates
};
bool exportRecapBuiltin(RecapBuiltinJob& job, std::string& text);

struct RecapStreamedJob {
    StreamedCloudJob cloud;
    std::string target;
    std::int32_t step = 1;
    recap::ReplaceStash stash;
    std::uint64_t total = 0, batch = 1000000;
};
// status gets the writer's phase and percentage, at most every 250 ms; cancel stops the reading of the cloud.
bool exportRecapBuiltinStreamed(RecapStreamedJob& job, const RecapStatusFn& status, const std::atomic<bool>* cancel,
                                std::string& text);

struct RecapDecapJob {
    StreamedCloudJob cloud;
    DecapRun run;
};
bool exportRecapDecap(RecapIndexer& indexer, RecapDecapJob& job, const std::atomic<bool>* cancel, std::string& text);

}  // namespace zelt
