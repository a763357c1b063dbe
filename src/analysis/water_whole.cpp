/*
 * Searches a cloud for water by spreading outward over a lattice of overlapping square pieces,
 * starting with the one centred on the sample. A queue orders the pieces still to search, and a
 * map keeps the seeds each was given and the water it found. A piece with water merges its shore
 * into the caller's segments, then offers its water cells in the overlaps to its eight neighbours
 * as seeds. The first successful search fixes the level and colour figures that later ones reuse,
 * so the sample's piece must come first.
 */
#include "analysis/water_whole.h"

#include "analysis/water_detect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <utility>

namespace zelt::water {

namespace {

std::string format(const char* f, auto... args)
{
    // Longer text is cut to 255 characters, still terminated.
    char text[256];
    std::snprintf(text, sizeof text, f, args...);
    return text;
}

// One square of the lattice, kept for the whole run so that neighbours can compare new seeds with
// the water it already has.
struct WaterPiece {
    std::int32_t column = 0, row = 0;
    double box[4] = {0, 0, 0, 0};  // min x, min y, max x, max y
    std::vector<Seed> seeds;
    std::int32_t searches = 0;
    // True while its key is in the queue; this keeps a piece from being queued twice.
    bool queued = false;
    std::vector<bool> water;  // the last search's water cells, row by row
    std::int32_t columns = 0, rows = 0;
    double gridOrigin[2] = {0, 0};
    double gridCell = 1.0;

    // False before the first successful search and outside the grid. The range test runs on
    // doubles before the casts, so far-off or NaN positions never become an index. With origin 100
    // and cell 2, x = 105 falls in column 2.
    bool inRecordedWater(double x, double y) const
    {
        if (water.empty()) return false;
        const double fc = std::floor((x - gridOrigin[0]) / gridCell), fr = std::floor((y - gridOrigin[1]) / gridCell);
        if (!(fc >= 0 && fr >= 0 && fc < columns && fr < rows)) return false;
        return water[std::size_t(fr) * std::size_t(columns) + std::size_t(fc)];
    }
};

using PieceKey = std::pair<std::int32_t, std::int32_t>;

bool readFailed(std::string* error, const std::string& why)
{
    return failWith(error, why.empty() ? "the cloud could not be read" : why);
}

// The points of a box, at most about `limit` of them: a box that holds more than half as much again is read in
// strips of columns that each hold about the limit, each strip thinned evenly to its share, so a dense part of
// the cloud never fills memory beyond twice the limit.
bool readBounded(const WholeIO& io, const double box[4], std::uint64_t counted, std::uint64_t limit,
                 std::vector<OctPoint>& points, std::vector<std::uint8_t>& classes, std::string* error)
{
    const double lo[2] = {box[0], box[1]}, hi[2] = {box[2], box[3]};
    // A limit of 0 means no thinning, and also keeps the divisions below from dividing by zero.
    // With a limit of 4 M, a box of 6 M is still read in one go.
    if (limit == 0 || double(counted) <= kPieceSplitFactor * double(limit)) {
        std::string why;
        if (!io.readPoints(lo, hi, &points, &classes, &why)) return readFailed(error, why);
        return true;
    }
    // Both round up: 10 M points at a limit of 4 M give 3 strips and a stride of 3, so about 3.3 M
    // points are held per strip and 3.3 M are kept in all.
    const int strips = int(std::min<std::uint64_t>((counted + limit - 1) / limit, 4096));
    const std::uint64_t stride = (counted + limit - 1) / limit;
    points.clear();
    classes.clear();
    bool withClasses = true;
    std::vector<OctPoint> part;
    std::vector<std::uint8_t> partClasses;
    for (int s = 0; s < strips; ++s) {
        const double x0 = box[0] + (box[2] - box[0]) * s / strips;
        // The last strip ends on the box's own edge, so rounding cannot leave out its border
        // points.
        const double x1 = s + 1 == strips ? box[2] : box[0] + (box[2] - box[0]) * (s + 1) / strips;
        const double plo[2] = {x0, box[1]}, phi[2] = {x1, box[3]};
        std::string why;
        if (!io.readPoints(plo, phi, &part, &partClasses, &why)) return readFailed(error, why);
        // An empty strip passes this test (0 equals 0). One strip with points but no classes drops
        // the classes of the whole box, since the list must match the points one to one.
        const bool partHasClasses = partClasses.size() == part.size();
        withClasses = withClasses && partHasClasses;
        std::uint64_t kept = 0;
        for (std::size_t i = 0; i < part.size(); ++i) {
            // A point on the line two strips share belongs to the strip on its right.
            if (s + 1 < strips && part[i].x >= x1) continue;
            // Counted after the border test and afresh in each strip: a stride of 3 keeps the
            // points numbered 0, 3, 6 and so on.
            if (kept++ % stride != 0) continue;
            points.push_back(part[i]);
            if (withClasses) classes.push_back(partClasses[i]);
        }
    }
    if (!withClasses) classes.clear();
    return true;
}

}  // namespace

// The segments are changed in place after each successful search, so a cancelled or stopped run
// keeps the shore merged so far and still returns true if any piece had water.
bool detectWaterWhole(const std::vector<OctPoint>& sample, Params params, std::uint64_t pointsPerPiece, int maxPieces,
                      const WholeIO& io, std::vector<WaterSegment>& segments, WholeProgress* progress,
                      WholeRunStats& stats, std::string* error)
{
    stats = WholeRunStats{};
    if (!io.readPoints || !io.countPoints) return failWith(error, "no way to read the cloud");
    double cx = 0, cy = 0;
    std::size_t valid = 0;
    // Points with a NaN x are left out of the centre and of the minimum of 10.
    for (const OctPoint& s : sample)
        if (!std::isnan(s.x)) cx += s.x, cy += s.y, ++valid;
    if (valid < 10) return failWith(error, "select at least 10 points of the water first");
    cx /= double(valid), cy /= double(valid);
    auto say = [progress](std::string text) {
        if (progress) progress->setText(std::move(text));
    };
    auto cancelAsked = [progress] { return progress && progress->cancel.load(); };

    std::vector<OctPoint> points;
    std::vector<std::uint8_t> classes;
    // Without a cell size, 2.5 times the mean spacing in a 40 m square is used: 6400 points on
    // 1600 square metres lie 0.5 m apart and give 1.25 m. An empty square counts as one point and
    // ends at the 10 m cap.
    if (!(params.cell > 0)) {
        say("Measuring the point spacing round the sample...");
        const double lo[2] = {cx - 20, cy - 20}, hi[2] = {cx + 20, cy + 20};
        std::string why;
        if (!io.readPoints(lo, hi, &points, &classes, &why)) return readFailed(error, why);
        std::uint64_t n = 0;
        for (const OctPoint& p : points) n += std::isnan(p.x) ? 0 : 1;
        params.cell = float(std::clamp(2.5 * std::sqrt(1600.0 / double(std::max<std::uint64_t>(n, 1))), 0.2, 10.0));
    }
    stats.cell = params.cell;

    // The side: one piece's grid under the engine's cell limit, and the square round the sample holding at most
    // the points a piece should.
    const double largest = std::min(std::sqrt(double(params.maxCells)) * 0.9 * double(params.cell), 4000.0);
    {
        // The density comes from a 600 m square: 3.6 M points make 10 per square metre, so 4 M
        // points per piece allow a side of about 632 m, if the largest side permits it.
        const double lo[2] = {cx - 300, cy - 300}, hi[2] = {cx + 300, cy + 300};
        const double density = double(io.countPoints(lo, hi)) / 360000.0;
        double side = density > 0 ? std::min(std::sqrt(double(pointsPerPiece) / density), largest) : largest;
        side = std::max(side, 60.0);
        // The cloud may be denser near the sample than the 600 m average, so the side shrinks
        // until the count fits. The last step can take it below 60 m, but not below 51 m.
        for (int round = 0; round < 20 && side > 60; ++round) {
            const double slo[2] = {cx - side / 2, cy - side / 2}, shi[2] = {cx + side / 2, cy + side / 2};
            if (io.countPoints(slo, shi) <= pointsPerPiece) break;
            side *= 0.85;
        }
        stats.side = side;
    }
    // Neighbours overlap by 15 percent of the side, which is where seeds pass between them: a side
    // of 200 m gives steps of 170 m and overlaps of 30 m.
    const double side = stats.side, step = 0.85 * side;

    // A map, because the reference to the current piece must stay valid while its neighbours are
    // inserted.
    std::map<PieceKey, WaterPiece> pieces;
    std::deque<PieceKey> queue;
    auto pieceAt = [&](std::int32_t i, std::int32_t j) {
        WaterPiece p;
        p.column = i, p.row = j;
        p.box[0] = i * step + (cx - side / 2), p.box[1] = j * step + (cy - side / 2);
        p.box[2] = p.box[0] + side, p.box[3] = p.box[1] + side;
        return p;
    };
    {
        WaterPiece first = pieceAt(0, 0);
        first.queued = true;
        pieces.emplace(PieceKey{0, 0}, std::move(first));
        queue.push_back({0, 0});
    }

    std::uint64_t piecesRead = 0;
    bool anySuccess = false;
    const std::array<std::array<int, 2>, 8> around{{{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
    // The queue is never empty here: it starts with one piece, and the check at the bottom leaves
    // the loop when none is left.
    for (;;) {
        if (cancelAsked()) {
            stats.cancelled = true;
            break;
        }
        // A negative limit means none. Repeat searches count towards it too.
        if (maxPieces >= 0 && piecesRead >= std::uint64_t(maxPieces)) {
            stats.stopped = true;
            break;
        }
        const PieceKey key = queue.front();
        queue.pop_front();
        WaterPiece& piece = pieces.at(key);
        piece.queued = false;
        if (progress) progress->waiting.store(std::int32_t(queue.size()));

        const double lo[2] = {piece.box[0], piece.box[1]}, hi[2] = {piece.box[2], piece.box[3]};
        const std::uint64_t counted = io.countPoints(lo, hi);
        ++piecesRead;
        const LengthText lengths = progress ? progress->lengths : LengthText{};
        say(lengths.format("Reading piece %d (%.0f m square, about %.1f M points)...", int(piecesRead), side,
                           double(counted) / 1e6));
        if (!readBounded(io, piece.box, counted, pointsPerPiece, points, classes, error)) {
            stats.piecesRead = piecesRead;
            return false;
        }
        if (progress) progress->pointsRead.fetch_add(points.size());
        // Asked again because the read may have taken long; the points just read are then dropped
        // unsearched.
        if (cancelAsked()) {
            stats.cancelled = true;
            break;
        }
        say(format("Looking for the water in piece %d (%.1f M points)...", int(piecesRead), double(points.size()) / 1e6));

        // Copied afresh each time, so the box and seeds stay with this piece while the figures
        // fixed by the first success carry over.
        Params pp = params;
        pp.hasBox = true;
        pp.boxMinX = piece.box[0], pp.boxMinY = piece.box[1], pp.boxMaxX = piece.box[2], pp.boxMaxY = piece.box[3];
        pp.keepGrids = true;
        pp.seeds = piece.seeds;
        pp.cover = io.cover;
        Result result;
        std::string why;
        const bool found = detect(sample, points.data(), points.size(), pp, &result, &why,
                                  classes.size() == points.size() ? classes.data() : nullptr);
        ++piece.searches;
        if (piece.searches > 1) ++stats.piecesAgain;
        if (progress) progress->piecesDone.store(std::int32_t(piecesRead));
        if (!found) {
            // Neighbours are queued only after a success, so this can only be the sample's own
            // piece, and there is nowhere to go on from. A later failure just counts as dry, and
            // any water the piece recorded before stays.
            if (!anySuccess) {
                stats.piecesRead = piecesRead;
                return failWith(error, why);
            }
            ++stats.piecesDry;
        } else {
            // From here on every piece is searched with the level, tolerance and colours found
            // around the sample, rather than with its own.
            if (!anySuccess) {
                params.statsGiven = true;
                params.givenLevel = result.level;
                params.givenTol = result.heightTol;
                params.colourMedian = result.colourMedian;
                params.colourSpread = result.colourSpread;
                stats.level = result.level;
                stats.tolerance = result.heightTol;
                stats.sampleUsed = result.samplePoints;
            }
            anySuccess = true;
            stats.underTreesCells += result.underTreesCells;
            stats.interpolated += result.lowConfRuns;
            stats.straightUnderVeg += result.vegRuns;
            stats.levelLow = std::min(stats.levelLow, result.levelMin);
            stats.levelHigh = std::max(stats.levelHigh, result.levelMax);

            // The piece's box is shifted to world coordinates to match the segments. The merge is
            // worked out against the old list first and applied afterwards.
            ShoreMerge merge;
            const std::array<double, 3> origin{io.shift[0], io.shift[1], io.shift[2]};
            mergeShoreLines(segmentEnds(segments), result, origin, {piece.box[0] + io.shift[0], piece.box[1] + io.shift[1]},
                            {piece.box[2] + io.shift[0], piece.box[3] + io.shift[1]}, merge);
            applyShoreMerge(segments, merge);

            piece.columns = result.gridCols, piece.rows = result.gridRows;
            piece.gridOrigin[0] = result.gridOriginX, piece.gridOrigin[1] = result.gridOriginY;
            piece.gridCell = result.cell;
            piece.water.assign(result.cellKinds.size(), false);
            for (std::size_t c = 0; c < result.cellKinds.size(); ++c) piece.water[c] = (result.cellKinds[c] & 4) != 0;

            const double cell = result.cell;
            for (const auto& [di, dj] : around) {
                const PieceKey nk{key.first + di, key.second + dj};
                WaterPiece probe = pieceAt(nk.first, nk.second);
                // Pieces that only touch the cloud's bounds are skipped; this keeps the lattice
                // finite.
                if (!(probe.box[0] < io.boundsMax[0] && io.boundsMin[0] < probe.box[2] && probe.box[1] < io.boundsMax[1] &&
                      io.boundsMin[1] < probe.box[3]))
                    continue;
                std::vector<Seed> seeds;
                // Every second row and column, so about a quarter of the water cells are offered.
                for (int r = 0; r < result.gridRows; r += 2)
                    for (int c = 0; c < result.gridCols; c += 2) {
                        const std::size_t at = std::size_t(r) * std::size_t(result.gridCols) + std::size_t(c);
                        if (at >= result.cellKinds.size() || !(result.cellKinds[at] & 4)) continue;
                        const double x = (c + 0.5) * cell + result.gridOriginX, y = (r + 0.5) * cell + result.gridOriginY;
                        // Seeds keep two cells away from the neighbour's edge. With a side of 200
                        // m, a cell of 1 m and the sample at 0, the right neighbour starts at 70
                        // and takes seeds from 72 on.
                        const double m = 2 * cell;
                        if (!(x >= probe.box[0] + m && x <= probe.box[2] - m && y >= probe.box[1] + m && y <= probe.box[3] - m))
                            continue;
                        float level = at < result.levelGrid.size() ? result.levelGrid[at] : float(result.level);
                        if (std::isnan(level)) level = float(result.level);
                        seeds.push_back({float(x), float(y), level});
                    }
                if (seeds.empty()) continue;
                auto found = pieces.find(nk);
                if (found == pieces.end()) {
                    probe.seeds = std::move(seeds);
                    probe.queued = true;
                    pieces.emplace(nk, std::move(probe));
                    queue.push_back(nk);
                    continue;
                }
                WaterPiece& n = found->second;
                // Still waiting, so the seeds simply join those it will be searched with.
                if (n.queued) {
                    n.seeds.insert(n.seeds.end(), seeds.begin(), seeds.end());
                    continue;
                }
                std::size_t outside = 0;
                for (const Seed& s : seeds) outside += n.inRecordedWater(s.x, s.y) ? 0 : 1;
                // Searched already: it goes back only if enough seeds lie outside its recorded
                // water, at least 20 or a fiftieth of them. Of 3000 seeds 60 must be new, of 500
                // it takes 20. The cap of three searches stops two pieces from requeuing each
                // other endlessly.
                if (outside < std::max<std::size_t>(20, seeds.size() / 50) || n.searches >= 3) continue;
                n.seeds.insert(n.seeds.end(), seeds.begin(), seeds.end());
                // Older seeds are kept for the next search, so the list grows; past 400000 every
                // second one is dropped.
                if (n.seeds.size() > 400000) {
                    std::vector<Seed> thinned;
                    thinned.reserve(n.seeds.size() / 2 + 1);
                    for (std::size_t k = 0; k < n.seeds.size(); k += 2) thinned.push_back(n.seeds[k]);
                    n.seeds.swap(thinned);
                }
                n.queued = true;
                queue.push_back(nk);
            }
        }
        if (queue.empty()) break;
    }
    stats.piecesRead = piecesRead;
    return anySuccess;
}

}  // namespace zelt::water
