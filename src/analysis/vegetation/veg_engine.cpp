/*
 * Gives each vegetation point a class by the height of its plant, with vegClassify walking the
 * area in blocks and vegHeightClasses working on one batch of points. A batch first gets a ground
 * grid, then a height above that ground for its vegetation points, then a grid of cell tops that
 * climb to the top of their plant. Points in a block's margin shape its ground and its climbs, but
 * only those in its own square are counted or changed. The change lists are filled after the last
 * block, so a cancelled or failed run leaves them empty.
 */
#include "analysis/vegetation/veg_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelt {

namespace {

// Marks a cell without a height. Test for it with std::isnan, as every ordered comparison with it
// is false.
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// Floors before clamping, so -0.2 becomes -1 and then 0, and a value on the far edge, 10.0 with n
// = 10, falls into cell 9. n must be at least 1.
int clampIndex(double v, int n) { return std::clamp(int(std::floor(v)), 0, n - 1); }

// The ground of one batch on a grid of groundCell: the mean of the Ground points per cell, carried out from
// them ring by ring, and past the carry the lowest point within 5 m.
struct VegGround {
    // minX, minY, columns and rows have to be set before build(), which sizes its arrays from
    // them. build() sets cell again from the settings, so the caller must have laid out columns
    // and rows with that same size.
    double minX = 0, minY = 0, cell = 1;
    int columns = 0, rows = 0;
    std::vector<float> height;

    void build(const OctPoint* points, const std::uint8_t* classes, std::size_t count, const VegSettings& s)
    {
        cell = std::max(double(s.groundCell), 0.1);
        const std::size_t n = std::size_t(columns) * std::size_t(rows);
        std::vector<double> sum(n, 0.0);
        std::vector<std::uint32_t> hits(n, 0);
        std::vector<float> lowest(n, std::numeric_limits<float>::infinity());
        for (std::size_t i = 0; i < count; ++i) {
            const OctPoint& p = points[i];
            if (std::isnan(p.x)) continue;
            const std::size_t c = cellOf(p.x, p.y);
            // Points of all classes count here, so the fallback below works in a batch that has no
            // Ground point.
            lowest[c] = std::min(lowest[c], p.z);
            if (classes[i] == s.groundClass) sum[c] += p.z, ++hits[c];
        }
        height.assign(n, kNone);
        // The ring in which a cell was reached: 0 for cells with Ground points of their own, -1
        // for cells not reached. A cell is labelled once and so keeps the height from the first
        // ring that gets to it.
        std::vector<std::int32_t> label(n, -1);
        std::vector<std::size_t> ring, next;
        for (std::size_t c = 0; c < n; ++c)
            if (hits[c]) height[c] = float(sum[c] / hits[c]), label[c] = 0, ring.push_back(c);
        // The carry in rings: 30 m with cells of 1 m gives 30 rounds, and a very short carry still
        // gives one. A ring steps to all eight neighbours, so along a diagonal the ground gets
        // about 1.4 times as far.
        const long rounds = std::max(1L, std::lround(double(s.carry) / cell));
        for (long r = 1; r <= rounds && !ring.empty(); ++r) {
            next.clear();
            for (std::size_t c : ring) {
                const int cx = int(c % std::size_t(columns)), cy = int(c / std::size_t(columns));
                for (int y = cy - 1; y <= cy + 1; ++y)
                    for (int x = cx - 1; x <= cx + 1; ++x) {
                        if (x < 0 || y < 0 || x >= columns || y >= rows) continue;
                        const std::size_t k = std::size_t(y) * std::size_t(columns) + std::size_t(x);
                        if (label[k] >= 0) continue;
                        // The height is copied, not averaged. Where two fronts meet in the same
                        // round, the cell that comes first in the ring wins.
                        label[k] = std::int32_t(r), height[k] = height[c], next.push_back(k);
                    }
            }
            ring.swap(next);
        }
        // Fallback: the lowest point in the square of +-5 m, as a minimum along the rows, then the columns.
        const int k = int(std::max(1L, std::lround(5.0 / cell)));
        std::vector<float> alongRows(n, std::numeric_limits<float>::infinity());
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                float m = std::numeric_limits<float>::infinity();
                for (int u = std::max(0, x - k); u <= std::min(columns - 1, x + k); ++u)
                    m = std::min(m, lowest[std::size_t(y) * std::size_t(columns) + std::size_t(u)]);
                alongRows[std::size_t(y) * std::size_t(columns) + std::size_t(x)] = m;
            }
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                const std::size_t c = std::size_t(y) * std::size_t(columns) + std::size_t(x);
                // Carried ground goes before the fallback. A cell with no point in its window
                // stays NaN, and at() leaves it out.
                if (!std::isnan(height[c])) continue;
                float m = std::numeric_limits<float>::infinity();
                for (int v = std::max(0, y - k); v <= std::min(rows - 1, y + k); ++v)
                    m = std::min(m, alongRows[std::size_t(v) * std::size_t(columns) + std::size_t(x)]);
                if (std::isfinite(m)) height[c] = m;
            }
    }

    std::size_t cellOf(double x, double y) const
    {
        return std::size_t(clampIndex((y - minY) / cell, rows)) * std::size_t(columns) +
               std::size_t(clampIndex((x - minX) / cell, columns));
    }

    // Bilinear between the four nearest cell centres, cells without a height left out; NaN when none is left.
    double at(double x, double y) const
    {
        // The half cell is taken off because a height stands for its cell's centre: 2.5 cells from
        // minX, u is 2 and fu is 0, so column 2 alone counts.
        const double u = (x - minX) / cell - 0.5, v = (y - minY) / cell - 0.5;
        const double fu0 = std::floor(u), fv0 = std::floor(v);
        const double fu = u - fu0, fv = v - fv0;
        double sum = 0, weights = 0;
        for (int b = 0; b < 2; ++b)
            for (int a = 0; a < 2; ++a) {
                // Near the rim both columns or both rows can clamp to one cell, which then gets
                // both weights, so the ground runs on level past the outermost centres.
                const int cx = std::clamp(int(fu0) + a, 0, columns - 1), cy = std::clamp(int(fv0) + b, 0, rows - 1);
                const float h = height[std::size_t(cy) * std::size_t(columns) + std::size_t(cx)];
                if (std::isnan(h)) continue;
                const double w = (a ? fu : 1 - fu) * (b ? fv : 1 - fv);
                sum += w * h, weights += w;
            }
        // Dividing by the weights that remain makes up for cells left out: two cells of weight
        // 0.25 each give their plain mean. The limit catches a point on the centre of an empty
        // cell, where the other weights are zero.
        return weights > 1e-9 ? sum / weights : std::numeric_limits<double>::quiet_NaN();
    }
};

// A vegetation point with ground under it: its cell on the top grid, its height above ground and
// its place in the batch. The last two fields are filled in after sorting, when the layers of the
// cell are known.
struct PlantSample {
    std::uint32_t cell;
    float h;
    std::uint32_t index;
    float layerTop = 0;
    std::uint8_t topLayer = 0;
};

}  // namespace

// newClasses starts as a copy and is written only in the last loop, so a point dropped on the way
// (deleted, no vegetation, no ground) keeps its class. classes must not point into newClasses,
// which is refilled from it.
void vegHeightClasses(const OctPoint* points, const std::uint8_t* classes, std::size_t count, const VegSettings& s,
                      std::vector<std::uint8_t>& newClasses, std::vector<std::uint8_t>* noGround)
{
    newClasses.assign(classes, classes + count);
    if (noGround) noGround->assign(count, 0);
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    bool anyVegetation = false;
    for (std::size_t i = 0; i < count; ++i) {
        const OctPoint& p = points[i];
        if (std::isnan(p.x)) continue;
        minX = std::min(minX, double(p.x)), maxX = std::max(maxX, double(p.x));
        minY = std::min(minY, double(p.y)), maxY = std::max(maxY, double(p.y));
        anyVegetation = anyVegetation || s.vegClass[classes[i]];
    }
    // This also ends an empty batch, whose bounds are still infinite and could not give a grid
    // size.
    if (!anyVegetation) return;

    VegGround ground;
    ground.minX = minX, ground.minY = minY;
    ground.cell = std::max(double(s.groundCell), 0.1);
    // The extra column holds the points at maxX: a width of 10.0 with cells of 1 needs columns 0
    // to 10.
    ground.columns = int(std::floor((maxX - minX) / ground.cell)) + 1;
    ground.rows = int(std::floor((maxY - minY) / ground.cell)) + 1;
    ground.build(points, classes, count, s);

    const double t = std::max(double(s.topCell), 0.05);
    const int tx = int(std::floor((maxX - minX) / t)) + 1, ty = int(std::floor((maxY - minY) / t)) + 1;
    std::vector<PlantSample> samples;
    for (std::size_t i = 0; i < count; ++i) {
        const OctPoint& p = points[i];
        if (std::isnan(p.x) || !s.vegClass[classes[i]]) continue;
        const double g = ground.at(p.x, p.y);
        if (std::isnan(g)) {
            if (noGround) (*noGround)[i] = 1;
            continue;
        }
        const std::uint32_t cell = std::uint32_t(clampIndex((p.y - minY) / t, ty)) * std::uint32_t(tx) +
                                   std::uint32_t(clampIndex((p.x - minX) / t, tx));
        samples.push_back({cell, float(double(p.z) - g), std::uint32_t(i)});
    }
    // Each cell becomes one run, highest point first, so the run's first sample is the cell's top
    // and a gap shows between two samples in a row.
    std::sort(samples.begin(), samples.end(), [](const PlantSample& a, const PlantSample& b) {
        return a.cell != b.cell ? a.cell < b.cell : a.h > b.h;
    });

    // The top surface, and the layers a vertical gap splits off below each cell's top.
    std::vector<float> top(std::size_t(tx) * std::size_t(ty), kNone);
    for (std::size_t a = 0; a < samples.size();) {
        std::size_t b = a;
        const float cellTop = samples[a].h;
        top[samples[a].cell] = cellTop;
        float layerTop = cellTop;
        bool inTop = true;
        for (; b < samples.size() && samples[b].cell == samples[a].cell; ++b) {
            // Heights 12, 11.5, 3 and 2.8 with a layerGap of 1: the drop from 11.5 to 3 ends the
            // top layer, and the last two points get a layerTop of 3.
            if (b > a && samples[b - 1].h - samples[b].h > s.layerGap) inTop = false, layerTop = samples[b].h;
            samples[b].topLayer = inTop ? 1 : 0;
            samples[b].layerTop = layerTop;
        }
        a = b;
    }

    // Each top cell climbs to the top it leads to; every cell of a climb's path keeps the top reached.
    std::vector<float> plantTop(top.size(), kNone);
    std::vector<std::uint32_t> path;
    static constexpr int kSteps[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (std::size_t start = 0; start < top.size(); ++start) {
        if (std::isnan(top[start]) || !std::isnan(plantTop[start])) continue;
        path.clear();
        std::size_t cur = start;
        float reached;
        for (;;) {
            // An earlier climb has settled this cell. The next step depends on the tops alone, so
            // going on would lead to the same height. This way a cell is walked through only once.
            if (!std::isnan(plantTop[cur])) {
                reached = plantTop[cur];
                break;
            }
            path.push_back(std::uint32_t(cur));
            const int cx = int(cur % std::size_t(tx)), cy = int(cur / std::size_t(tx));
            float best = top[cur];
            std::size_t next = cur;
            for (const auto& step : kSteps) {
                const int x = cx + step[0], y = cy + step[1];
                if (x < 0 || y < 0 || x >= tx || y >= ty) continue;
                const std::size_t k = std::size_t(y) * std::size_t(tx) + std::size_t(x);
                const float h = top[k];
                // Each step goes to a strictly higher cell, so a climb cannot run in circles.
                // climbRise keeps a bush apart from the tree beside it: from 1.5 with a rise of 1,
                // a neighbour at 2.3 can be taken, one at 9 is passed over.
                if (std::isnan(h) || !(h > best) || h > top[cur] + s.climbRise) continue;
                best = h, next = k;
            }
            if (next == cur) {
                reached = top[cur];
                break;
            }
            cur = next;
        }
        for (std::uint32_t c : path) plantTop[c] = reached;
    }

    // With medMax set below lowMax no plant is medium, and the limits stay in order.
    const float medMax = std::max(s.medMax, s.lowMax);
    for (const PlantSample& p : samples) {
        // A top-layer point at 2 m whose cell climbs to 14 becomes high. A point in a lower layer
        // does not climb and goes by the top of its own layer.
        const float plant = p.topLayer ? plantTop[p.cell] : p.layerTop;
        newClasses[p.index] = plant < s.lowMax ? 3 : plant < medMax ? 4 : 5;
    }
}

bool vegClassify(const double* min, const double* max, double blockSize, double margin, const VegReader& reader,
                 const VegBlockFilter& filter, const VegSettings& settings, VegResult& result,
                 veg::Progress* progress, std::string* error)
{
    result = VegResult{};
    const double a = std::max(blockSize, 10.0);
    // An area without width or depth still gets one block.
    const int nx = std::max(1, int(std::ceil((max[0] - min[0]) / a)));
    const int ny = std::max(1, int(std::ceil((max[1] - min[1]) / a)));
    struct Block {
        int column, row;
    };
    std::vector<Block> blocks;
    for (int i = 0; i < ny; ++i)
        for (int j = 0; j < nx; ++j) {
            const double lo[2] = {min[0] + j * a, min[1] + i * a}, hi[2] = {lo[0] + a, lo[1] + a};
            // The filter is asked about the bare square, without the margin, as only points in
            // that square can change.
            if (!filter || filter(lo, hi)) blocks.push_back({j, i});
        }
    if (progress) progress->total.store(std::int32_t(blocks.size())), progress->done.store(0);

    std::array<std::vector<std::uint64_t>, 3> changes;
    std::vector<OctPoint> points;
    std::vector<std::uint8_t> classes, newClasses, noGround;
    std::vector<std::uint64_t> ids;
    for (const Block& block : blocks) {
        // Looked at between blocks, so the block in hand is finished first. The counts then cover
        // the finished blocks.
        if (progress && progress->cancel.load()) {
            result.cancelled = true;
            return true;
        }
        const double x0 = min[0] + block.column * a, y0 = min[1] + block.row * a;
        const double lo[2] = {x0 - margin, y0 - margin}, hi[2] = {x0 + a + margin, y0 + a + margin};
        points.clear(), classes.clear(), ids.clear();
        if (!reader(lo, hi, &points, &classes, &ids, error)) return false;
        // The loop below uses one index for all three lists.
        if (points.size() != classes.size() || points.size() != ids.size()) {
            if (error) *error = "the cloud's classes could not be read";
            return false;
        }
        if (progress) progress->pointsRead.fetch_add(points.size());
        vegHeightClasses(points.data(), classes.data(), points.size(), settings, newClasses, &noGround);
        // Squares are half open, so a point on the edge between two blocks counts in the later one
        // only. The last column and row include their far edge, or points on it would belong to no
        // block.
        const bool lastColumn = block.column == nx - 1, lastRow = block.row == ny - 1;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const std::uint8_t old = classes[i];
            if (!settings.vegClass[old]) continue;
            const double x = points[i].x, y = points[i].y;
            // The negated form also drops deleted points, since a NaN fails every comparison.
            if (!(x >= x0 && y >= y0)) continue;
            if (lastColumn ? !(x <= x0 + a) : !(x < x0 + a)) continue;
            if (lastRow ? !(y <= y0 + a) : !(y < y0 + a)) continue;
            ++result.total;
            if (noGround[i]) ++result.noGround;
            const std::uint8_t now = newClasses[i];
            // A point without ground may keep a vegetation class other than 3, 4 and 5. It is then
            // in total but in none of these three counts.
            if (now == 3) ++result.low;
            else if (now == 4) ++result.medium;
            else if (now == 5) ++result.high;
            // Id and old class share one word with the id on top, so a plain sort orders by id and
            // takes the class along: id 5 of class 3 is 5 * 256 + 3 = 1283.
            if (now == old) ++result.unchanged;
            else if (now >= 3 && now <= 5) changes[std::size_t(now - 3)].push_back(ids[i] << 8 | old);
        }
        if (progress) progress->done.fetch_add(1);
    }
    for (std::size_t k = 0; k < 3; ++k) {
        std::sort(changes[k].begin(), changes[k].end());
        result.ids[k].reserve(changes[k].size());
        result.oldClasses[k].reserve(changes[k].size());
        for (std::uint64_t v : changes[k]) {
            result.ids[k].push_back(v >> 8);
            result.oldClasses[k].push_back(std::uint8_t(v & 0xff));
        }
    }
    return true;
}

}  // namespace zelt
