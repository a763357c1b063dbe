// The resampler's empty-cell fill: rejected cells recovered, level holes filled flat as water, the rest seeded
// from their neighbours and relaxed (membrane, then thin plate), within the reach and the memory guard.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <unordered_map>

#include "model/resample_internal.h"

namespace zelt::resample {

namespace {

// Fills the grid cells that lie between the samples already in out and appends one new point for
// each cell it can fill. Known cells go into a sparse map first, then into a dense state grid with
// a slot index beside it. The stages run in a fixed order: rejected cells, water, reach limit,
// seeding, relaxation. Each stage turns holes into known cells or drops them, so the next one
// works on what is left and may use the earlier results as sources. A false return means the run
// was cancelled; a skipped fill still returns true.
struct Value {
    float h = 0, r = 0, g = 0, b = 0, a = 0;
};

// The state of a grid cell decides how its slot is read: for kKnown it indexes knownValues, for
// kHole it indexes holes. For the other two states the slot has no meaning.
enum : std::uint8_t { kUnknown = 0, kKnown = 1, kExterior = 2, kHole = 3 };

// The order matters during seeding with keepVerticalSteps, where the first of these neighbours
// that has a value supplies the height.
constexpr int kDirect[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// The conversion drops the fraction, so 254.9 becomes 254. Clamping first matters because
// converting an out-of-range float to an 8-bit integer is undefined.
std::uint8_t clampByte(float v) { return std::uint8_t(std::clamp(v, 0.0f, 255.0f)); }

}  // namespace

bool fillEmptyCells(Run& run, const std::vector<LimitSegment>& limits, const ResClip* clip,
                    const std::function<std::uint64_t()>& freeRamBytes, std::vector<ResPoint>& out)
{
    const ResParams& p = run.p;
    JobProgress* progress = run.progress;
    if (!p.interpolateEmpty) return true;
    // Two samples or fewer give nothing to fill between, unless limit lines inside a clip can
    // supply the known cells themselves.
    if (!(out.size() > 2 || (clip && p.fillToLimitLines && !limits.empty()))) return true;
    const float s = run.s;

    std::unordered_map<std::uint64_t, Value> known;
    std::int64_t minI = INT64_MAX, maxI = INT64_MIN, minJ = INT64_MAX, maxJ = INT64_MIN;
    auto grow = [&](std::int64_t i, std::int64_t j) {
        minI = std::min(minI, i), maxI = std::max(maxI, i), minJ = std::min(minJ, j), maxJ = std::max(maxJ, j);
    };
    for (const ResPoint& r : out) {
        // A top-edge sample shares the key space with the ordinary samples, so it is left out here
        // to keep it from replacing the height of its cell.
        if (r.isTopEdge) continue;
        // If several samples share a cell, the last one in out wins. The height is taken from the
        // current position, so any move made by an earlier fit is respected.
        known[cellKey(r.cellI, r.cellJ)] = {run.h(positionOf(r)), float(r.r), float(r.g), float(r.b), float(r.a)};
        grow(r.cellI, r.cellJ);
    }
    if (p.fillToLimitLines)
        for (const auto& seg : limits) {
            const glm::vec3 d = seg.b - seg.a;
            const float len = glm::length(d);
            // A segment of almost no length gets a zero direction instead of a division by nearly
            // zero; the loop below then takes its start point once and breaks.
            const glm::vec3 dir = len > 1e-6f ? d / len : glm::vec3(0.0f);
            // Half a cell per step keeps the walk from jumping over a cell it crosses along an
            // axis. The lower bound keeps the loop finite for a tiny spacing.
            const float step = std::max(s / 2, 1e-4f);
            for (float t = 0; t <= len + 1e-4f; t += step) {
                // The loop bound lets t pass len by a small tolerance, and the min pulls such a
                // sample back to the end of the segment.
                const glm::vec3 q = seg.a + dir * std::min(t, len);
                const glm::vec3 o = q - run.f.o;
                const auto i = std::int64_t(std::int32_t(std::int64_t(std::floor(glm::dot(o, run.f.u) / s))));
                const auto j = std::int64_t(std::int32_t(std::int64_t(std::floor(glm::dot(o, run.f.v) / s))));
                // An existing sample keeps its cell, because try_emplace doesn't overwrite. A cell
                // that is new gets the height of the line and plain white, and only then can the
                // bounds grow. These cells steer the fill but are not added to out.
                if (known.try_emplace(cellKey(i, j), Value{run.h(q), 255, 255, 255, 255}).second) grow(i, j);
                if (len <= 1e-6f) break;
            }
        }
    if (known.empty()) return true;

    // The span is max - min + 1, and a border of one cell on each side adds two more. With minI =
    // 0 and maxI = 9 the width is 12. The border holds no known cell, which the flood from outside
    // relies on.
    const std::int64_t width = maxI - minI + 3, height = maxJ - minJ + 3;
    const std::uint64_t free = freeRamBytes ? freeRamBytes() : 0;
    // The budget is one cell per 24 free bytes, so 2.4 GB allow 100 million cells. The upper cap
    // keeps cell numbers within the 32-bit slots. When the free memory is reported as 0 or can't
    // be asked for, the limit is 200 million cells.
    const double limit = free ? std::min(double(free) / 24.0, 2147483646.0) : 200000000.0;
    // Dividing the cap by the height tests the product without computing it in integers, so a huge
    // span can't overflow before it is refused. This has to pass before any dense array is
    // allocated.
    const bool fits = width > 0 && height > 0 && 2147483646 / height >= width && double(width) * double(height) <= limit;
    if (!fits) {
        if (progress) {
            const double cells = double(width) * double(height);
            char text[224];
            std::snprintf(text, sizeof text,
                          "Empty-cell interpolation skipped: the selection spans a %lldx%lld cell grid (~%.0f M cells, "
                          "~%.1f GB to walk; %.1f GB free). Use a coarser spacing, select a smaller area, or free memory.",
                          (long long)width, (long long)height, cells / 1e6, cells * 12 / 1e9, double(free) / 1e9);
            // The text is shared with whoever displays the progress, so it is replaced under its
            // mutex. It is formatted before the lock to keep the lock short.
            std::lock_guard lock(progress->textMutex);
            progress->text = text;
        }
        // A grid that is too large is not an error: out keeps its samples and the caller carries
        // on without filled cells.
        return true;
    }
    const std::size_t w = std::size_t(width), total = w * std::size_t(height);
    // Row by row, with the border shifted in: (minI - 1, minJ - 1) is index 0. The caller must
    // stay within the bordered range, which is what inside tests.
    auto at = [&](std::int64_t i, std::int64_t j) { return std::size_t(j - minJ + 1) * w + std::size_t(i - minI + 1); };
    auto inside = [&](std::int64_t i, std::int64_t j) { return i >= minI - 1 && i <= maxI + 1 && j >= minJ - 1 && j <= maxJ + 1; };
    std::vector<std::uint8_t> state(total, kUnknown);
    // One array serves two index spaces, so a change of state and the change of slot belong
    // together. makeKnown does both; keepHoles renumbers the cells that remain holes.
    std::vector<std::int32_t> slot(total, -1);
    std::vector<Value> knownValues;
    knownValues.reserve(known.size());
    for (const auto& [key, v] : known) {
        // The key holds i in its upper and j in its lower 32 bits. Going through int32 restores
        // the sign, so a lower half of 0xFFFFFFFF comes back as -1.
        const auto i = std::int64_t(std::int32_t(std::uint32_t(key >> 32))), j = std::int64_t(std::int32_t(std::uint32_t(key)));
        state[at(i, j)] = kKnown;
        slot[at(i, j)] = std::int32_t(knownValues.size());
        knownValues.push_back(v);
    }

    // With a clip test, the clip alone decides what is exterior, so gaps that are open to the side
    // can be filled too. Without one, a gap has to be enclosed by known cells, or the flood below
    // reaches it.
    if (clip && clip->insideCell) {
        for (std::int64_t j = minJ - 1; j <= maxJ + 1; ++j)
            for (std::int64_t i = minI - 1; i <= maxI + 1; ++i)
                if (state[at(i, j)] == kUnknown && !clip->insideCell(i, j)) state[at(i, j)] = kExterior;
    } else {
        std::vector<std::pair<std::int64_t, std::int64_t>> stack;
        auto seed = [&](std::int64_t i, std::int64_t j) {
            // Marking the cell when it is pushed, not when it is popped, means no cell enters the
            // stack twice. Known cells are never marked, so they stop the flood.
            if (state[at(i, j)] == kUnknown) state[at(i, j)] = kExterior, stack.push_back({i, j});
        };
        // The whole border ring is seeded; the corners come up twice and the state test ignores
        // the repeat. Since the flood moves in four directions, a wall of known cells that touch
        // only at their corners still closes off a hole.
        for (std::int64_t i = minI - 1; i <= maxI + 1; ++i) seed(i, minJ - 1), seed(i, maxJ + 1);
        for (std::int64_t j = minJ - 1; j <= maxJ + 1; ++j) seed(minI - 1, j), seed(maxI + 1, j);
        std::size_t pops = 0;
        while (!stack.empty()) {
            // Cancellation is polled once per 65536 cells so that the check costs little in a
            // large flood.
            if (++pops % 65536 == 0 && run.cancelled()) return false;
            const auto [i, j] = stack.back();
            stack.pop_back();
            for (const auto& d : kDirect)
                if (inside(i + d[0], j + d[1])) seed(i + d[0], j + d[1]);
        }
    }

    std::vector<std::pair<std::int64_t, std::int64_t>> holes;
    for (std::int64_t j = minJ; j <= maxJ; ++j) {
        for (std::int64_t i = minI; i <= maxI; ++i)
            if (state[at(i, j)] == kUnknown) {
                state[at(i, j)] = kHole;
                holes.push_back({i, j});
            }
        // The divisor is at least 1 because a grid with a single row has maxJ equal to minJ.
        run.report(0.95f + 0.02f * float(j - minJ) / float(std::max<std::int64_t>(1, maxJ - minJ)));
        if (run.cancelled()) return false;
    }
    // This overwrites the cell's hole index with an index into knownValues. The holes list itself
    // still contains the cell until keepHoles is run.
    auto makeKnown = [&](std::int64_t i, std::int64_t j, const Value& v) {
        state[at(i, j)] = kKnown;
        slot[at(i, j)] = std::int32_t(knownValues.size());
        knownValues.push_back(v);
    };
    auto emit = [&](std::int64_t i, std::int64_t j, const Value& v, bool interpolated, bool water) {
        ResPoint r;
        setPosition(r, run.centre(i, j) + run.f.n * v.h);
        r.r = clampByte(v.r), r.g = clampByte(v.g), r.b = clampByte(v.b), r.a = clampByte(v.a);
        r.cellI = i, r.cellJ = j;
        r.isInterpolated = interpolated, r.isWater = water;
        r.bandHeight = v.h;
        out.push_back(r);
    };
    // Filters the holes and gives the survivors new consecutive indices. The callback may call
    // makeKnown for a cell it drops, because the renumbering afterwards touches just the kept
    // cells. Arrays sized by holes, such as visited or distance, are invalid after this call and
    // must be built anew.
    auto keepHoles = [&](auto keepIf) {
        std::vector<std::pair<std::int64_t, std::int64_t>> kept;
        for (const auto& h : holes)
            if (keepIf(h)) kept.push_back(h);
        holes.swap(kept);
        for (std::size_t k = 0; k < holes.size(); ++k) slot[at(holes[k].first, holes[k].second)] = std::int32_t(k);
    };
    // Nothing is dropped here; the call gives each hole its first slot, which the stages below
    // look up.
    keepHoles([](const auto&) { return true; });

    if (p.recoverRejected) {
        std::vector<double> hs;
        // A hole that does have a cell with points was left without a sample earlier. It gets the
        // median height and mean colour of all its points, not just the accepted ones, and sits at
        // the cell centre. Since it rests on measured points, it is not flagged as interpolated.
        // Returning false removes it from the holes.
        keepHoles([&](const std::pair<std::int64_t, std::int64_t>& hole) {
            const std::int64_t c = run.find(hole.first, hole.second);
            if (c < 0) return true;
            const Cell& cell = run.cells[std::size_t(c)];
            hs.clear();
            double colour[4] = {0, 0, 0, 0};
            for (std::uint32_t k = cell.start; k < cell.start + cell.count; ++k) {
                const OctPoint& q = run.points[run.index[k]];
                hs.push_back(run.h(run.at(q)));
                colour[0] += q.r, colour[1] += q.g, colour[2] += q.b, colour[3] += q.a;
            }
            const double n = double(cell.count);
            const Value v{float(medianOf(hs)), float(colour[0] / n), float(colour[1] / n), float(colour[2] / n), float(colour[3] / n)};
            ResPoint r;
            setPosition(r, run.centre(hole.first, hole.second) + run.f.n * v.h);
            r.r = std::uint8_t(std::clamp(colour[0] / n, 0.0, 255.0)), r.g = std::uint8_t(std::clamp(colour[1] / n, 0.0, 255.0));
            r.b = std::uint8_t(std::clamp(colour[2] / n, 0.0, 255.0)), r.a = std::uint8_t(std::clamp(colour[3] / n, 0.0, 255.0));
            r.cellI = hole.first, r.cellJ = hole.second;
            r.bandHeight = v.h;
            out.push_back(r);
            // From here on the recovered cell counts as known, so it can be shore for water and a
            // source for the seeding.
            makeKnown(hole.first, hole.second, v);
            if (progress) ++progress->recoveredCells;
            return false;
        });
    }
    auto isKnown = [&](std::int64_t i, std::int64_t j) { return inside(i, j) && state[at(i, j)] == kKnown; };
    auto isHole = [&](std::int64_t i, std::int64_t j) { return inside(i, j) && state[at(i, j)] == kHole; };

    if (p.detectWater) {
        std::vector<char> visited(holes.size(), 0);
        std::vector<char> water(holes.size(), 0);
        for (std::size_t startHole = 0; startHole < holes.size(); ++startHole) {
            if (visited[startHole]) continue;
            // The list is both the result and the queue of the search. It is walked by index
            // because push_back may move its storage.
            std::vector<std::size_t> component{startHole};
            visited[startHole] = 1;
            for (std::size_t k = 0; k < component.size(); ++k) {
                const auto [i, j] = holes[component[k]];
                for (const auto& d : kDirect)
                    if (isHole(i + d[0], j + d[1])) {
                        const auto other = std::size_t(slot[at(i + d[0], j + d[1])]);
                        if (!visited[other]) visited[other] = 1, component.push_back(other);
                    }
            }
            // However small minWaterArea is set, fewer than four connected cells never count as
            // water.
            if (component.size() < std::size_t(std::max(4, p.minWaterArea))) continue;
            if (clip && clip->restrictWater) {
                bool within = true;
                // The comparisons are strict, so one cell on or beyond the clip's bounds is enough
                // to leave the whole component to the ordinary interpolation.
                for (std::size_t k : component)
                    within &= holes[k].first > clip->i0 && holes[k].first < clip->i1 && holes[k].second > clip->j0 &&
                              holes[k].second < clip->j1;
                if (!within) continue;
            }
            std::vector<std::size_t> shore;
            std::unordered_map<std::size_t, char> seen;
            for (std::size_t k : component)
                for (int di = -1; di <= 1; ++di)
                    for (int dj = -1; dj <= 1; ++dj) {
                        const std::int64_t i = holes[k].first + di, j = holes[k].second + dj;
                        // The shore includes diagonal neighbours. A shore cell can touch several
                        // holes, and the seen map lets it count once, so it doesn't weigh more in
                        // the median or the share below.
                        if ((di || dj) && isKnown(i, j) && seen.emplace(at(i, j), 1).second) shore.push_back(at(i, j));
                    }
            if (shore.size() < 8) continue;
            std::vector<double> heights;
            for (std::size_t c : shore) heights.push_back(knownValues[std::size_t(slot[c])].h);
            const double level = medianOf(heights);
            // The floor of 0.001 keeps a tolerance of zero from rejecting a shore over rounding
            // noise.
            const double tol = std::max(double(p.levelTolerance), 0.001);
            std::size_t within = 0;
            double colour[4] = {0, 0, 0, 0};
            for (std::size_t c : shore) {
                const Value& v = knownValues[std::size_t(slot[c])];
                if (std::fabs(v.h - level) > tol) continue;
                ++within;
                colour[0] += v.r, colour[1] += v.g, colour[2] += v.b, colour[3] += v.a;
            }
            // At least 80 percent of the shore must lie at the median level: with 10 shore cells,
            // 8 pass and 7 don't. The colour below averages just those level cells, so a bank or a
            // wall doesn't tint the water.
            if (double(within) < 0.8 * double(shore.size())) continue;
            const Value v{float(level), float(colour[0] / double(within)), float(colour[1] / double(within)),
                          float(colour[2] / double(within)), float(colour[3] / double(within))};
            for (std::size_t k : component) water[k] = 1;
            for (std::size_t k : component) {
                emit(holes[k].first, holes[k].second, v, true, true);
                if (progress) ++progress->waterPoints, ++progress->interpolatedPoints;
            }
            // The body becomes known at once, so a later component that touches it at a corner
            // counts it as shore. The holes list stays as it is until the loop ends, which keeps
            // the indices in visited and component valid.
            for (std::size_t k : component) makeKnown(holes[k].first, holes[k].second, v);
            if (progress) ++progress->waterBodies;
        }
        keepHoles([&](const auto& hole) { return state[at(hole.first, hole.second)] == kHole; });
    }

    // A breadth-first search measures each hole's distance in direct steps from the nearest known
    // cell, recovered cells and water included. A limit of zero or less leaves the reach open.
    if (p.maxFillDistance > 0) {
        std::vector<std::int32_t> distance(holes.size(), -1);
        std::vector<std::size_t> queue;
        for (std::size_t k = 0; k < holes.size(); ++k)
            for (const auto& d : kDirect)
                if (isKnown(holes[k].first + d[0], holes[k].second + d[1])) {
                    distance[k] = 1;
                    queue.push_back(k);
                    break;
                }
        for (std::size_t q = 0; q < queue.size(); ++q) {
            const std::size_t k = queue[q];
            // With a limit of 2, a hole at distance 2 is kept but not expanded, so its neighbours
            // at distance 3 keep -1 and are dropped.
            if (distance[k] + 1 > p.maxFillDistance) continue;
            for (const auto& d : kDirect) {
                const std::int64_t i = holes[k].first + d[0], j = holes[k].second + d[1];
                if (!isHole(i, j)) continue;
                const auto other = std::size_t(slot[at(i, j)]);
                if (distance[other] < 0) distance[other] = distance[k] + 1, queue.push_back(other);
            }
        }
        for (std::size_t k = 0; k < holes.size(); ++k)
            if (distance[k] < 0) state[at(holes[k].first, holes[k].second)] = kUnknown;
        keepHoles([&](const auto& hole) { return state[at(hole.first, hole.second)] == kHole; });
    }

    // Seeding, pass by pass, from known and already seeded cells.
    std::vector<Value> value(holes.size());
    std::vector<char> seeded(holes.size(), 0);
    // Reads a known cell or a hole that already has a value, and refuses everything else,
    // including positions off the grid. Callers can therefore pass neighbours two cells away
    // without a check of their own.
    auto valueAt = [&](std::int64_t i, std::int64_t j, Value& v) {
        if (!inside(i, j)) return false;
        const std::size_t c = at(i, j);
        if (state[c] == kKnown) return v = knownValues[std::size_t(slot[c])], true;
        if (state[c] == kHole && seeded[std::size_t(slot[c])]) return v = value[std::size_t(slot[c])], true;
        return false;
    };
    // A value set in this pass is visible to the holes visited later in the same pass, so one pass
    // can carry values far in scan order. Holes still unseeded after the last pass are not
    // emitted.
    for (int pass = 0; pass < 512; ++pass) {
        run.report(0.955f + 0.01f * float(pass) / 512.0f);
        if (run.cancelled()) return false;
        bool unseeded = false, any = false;
        for (std::size_t k = 0; k < holes.size(); ++k) {
            if (seeded[k]) continue;
            unseeded = true;
            const auto [i, j] = holes[k];
            Value nearest, v, sum{};
            bool hasNearest = false;
            for (const auto& d : kDirect)
                if (!hasNearest && valueAt(i + d[0], j + d[1], v)) nearest = v, hasNearest = true;
            int count = 0;
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj)
                    if ((di || dj) && valueAt(i + di, j + dj, v)) {
                        sum.h += v.h, sum.r += v.r, sum.g += v.g, sum.b += v.b, sum.a += v.a;
                        ++count;
                    }
            if (!count) continue;
            Value mean{sum.h / float(count), sum.r / float(count), sum.g / float(count), sum.b / float(count), sum.a / float(count)};
            // The mean of a low and a high side would start halfway up a step: heights 0 and 10
            // give 5. Copying one direct neighbour starts the hole on one of the two levels. The
            // colour remains the mean.
            if (p.keepVerticalSteps && hasNearest) mean.h = nearest.h;
            value[k] = mean;
            seeded[k] = 1;
            any = true;
        }
        // Stops when no hole was left to seed, or when the remaining ones have no neighbour with a
        // value and further passes couldn't change that.
        if (!unseeded || !any) break;
    }

    const float tol = p.stepTolerance > 0 ? p.stepTolerance : 2 * s;
    // Shape 1 relaxes as a membrane first and then uses that surface as the start for the thin
    // plate. Other shapes run the membrane alone.
    const int phases = p.fillShape == 1 ? 2 : 1;
    for (int phase = 0; phase < phases; ++phase) {
        const bool thinPlate = phase == 1;
        const float pFactor = (p.fillShape == 0 || phase == 1) ? 1.0f : 0.0f;
        // Each sweep updates the values in place, so later holes already use the new heights of
        // earlier ones. Known cells are never written and act as the fixed boundary.
        for (int sweep = 0; sweep < 2000; ++sweep) {
            run.report(0.965f + 0.015f * (float(sweep) + 2000.0f * pFactor) / 4000.0f);
            if (run.cancelled()) return false;
            float largest = 0;
            for (std::size_t k = 0; k < holes.size(); ++k) {
                if (!seeded[k]) continue;
                const auto [i, j] = holes[k];
                const float here = value[k].h;
                Value v;
                double sumH = 0, sumW = 0, weighted = 0;
                float cr = 0, cg = 0, cb = 0, ca = 0;
                int count = 0;
                for (int di = -1; di <= 1; ++di)
                    for (int dj = -1; dj <= 1; ++dj)
                        if ((di || dj) && valueAt(i + di, j + dj, v)) {
                            sumH += v.h;
                            const float diff = std::fabs(v.h - here);
                            // Neighbours within the tolerance count fully; beyond it the weight
                            // falls with the square of the difference. With tol = 1, a neighbour
                            // 10 higher gets 0.01, so a step barely pulls on the cell.
                            const double wgt = diff <= tol ? 1.0 : double(tol / diff) * double(tol / diff);
                            sumW += wgt;
                            weighted += wgt * v.h;
                            cr += v.r, cg += v.g, cb += v.b, ca += v.a;
                            ++count;
                        }
                if (!count) continue;
                double laplace = sumH / count;
                if (p.keepVerticalSteps && sumW > 1e-6) laplace = weighted / sumW;
                double next = laplace;
                if (thinPlate) {
                    double direct = 0, diagonal = 0, twoAway = 0;
                    bool all = true;
                    // The stencil needs all twelve neighbours. If one is missing, or lies across a
                    // step that should be kept, all turns false and the cell keeps its membrane
                    // value for this sweep.
                    auto take = [&](std::int64_t a, std::int64_t b, double& into) {
                        Value x;
                        if (!valueAt(a, b, x) || (p.keepVerticalSteps && std::fabs(x.h - here) > tol)) all = false;
                        else into += x.h;
                    };
                    for (const auto& d : kDirect) take(i + d[0], j + d[1], direct);
                    for (int di : {-1, 1})
                        for (int dj : {-1, 1}) take(i + di, j + dj, diagonal);
                    for (const auto& d : kDirect) take(i + 2 * d[0], j + 2 * d[1], twoAway);
                    // This is the 13-point stencil of the biharmonic equation solved for the
                    // centre. The weights add up to 20, so a flat surface at 5 stays put: (8 * 20
                    // - 2 * 20 - 20) / 20 = 5.
                    if (all) next = (8 * direct - 2 * diagonal - twoAway) / 20.0;
                }
                // Convergence is judged by height alone; the colours are smoothed along but don't
                // prolong the loop.
                largest = std::max(largest, std::fabs(float(next) - here));
                value[k] = {float(next), cr / float(count), cg / float(count), cb / float(count), ca / float(count)};
            }
            if (largest <= 1e-5f) break;
        }
    }
    // Points are emitted after the relaxation has ended, so out receives the final heights and not
    // the seeds.
    for (std::size_t k = 0; k < holes.size(); ++k) {
        if (!seeded[k]) continue;
        emit(holes[k].first, holes[k].second, value[k], true, false);
        if (progress) ++progress->interpolatedPoints;
    }
    return true;
}

}  // namespace zelt::resample
