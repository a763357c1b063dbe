#pragma once
// Water detection over a whole cloud read from disk: the cloud is read piece by piece round the sample, each
// piece searched on its own, its shore merged into one growing list of segments, and the water handed on to the
// neighbouring pieces as seeds until no piece adds water, the user cancels or the piece limit is reached.
// Coordinates of the sample, the pieces and the seeds are in the loaded cloud's frame; the segments are world
// coordinates (the reader's shift added).
#include "analysis/water_merge.h"
#include "analysis/water_params.h"
#include "analysis/whole_cloud_io.h"
#include "cloud/octree/octree_format.h"
#include "core/length_text.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zelt::water {

// The live record of a run, shared with the UI thread: counters, the current step and the cancel request.
struct WholeProgress {
    std::atomic<bool> cancel{false};
    std::atomic<std::int32_t> piecesDone{0};
    std::atomic<std::int32_t> waiting{0};
    std::atomic<std::uint64_t> pointsRead{0};
    std::mutex mutex;
    std::string text;  // under the mutex
    LengthText lengths;  // the unit the step texts name, set before the run

    void setText(std::string step)
    {
        std::lock_guard lock(mutex);
        text = std::move(step);
    }
    std::string currentText()
    {
        std::lock_guard lock(mutex);
        return text;
    }
};

struct WholeRunStats {
    std::uint64_t piecesRead = 0, piecesAgain = 0, piecesDry = 0;
    std::uint64_t underTreesCells = 0, interpolated = 0, straightUnderVeg = 0;
    double cell = 0, level = 0, tolerance = 0, side = 0;
    double levelLow = 1e30, levelHigh = -1e30;
    std::uint64_t sampleUsed = 0;
    bool cancelled = false, stopped = false;
};

// Pieces bigger than this many times the points a piece should hold are cut in four before they are read.
inline constexpr double kPieceSplitFactor = 1.5;

// True when at least one piece found water; false with one sentence in *error (none for a cancel before any
// piece found water). `segments` holds the shore drawn before and comes back merged.
bool detectWaterWhole(const std::vector<OctPoint>& sample, Params params, std::uint64_t pointsPerPiece, int maxPieces,
                      const WholeIO& io, std::vector<WaterSegment>& segments, WholeProgress* progress,
                      WholeRunStats& stats, std::string* error);

}  // namespace zelt::water
