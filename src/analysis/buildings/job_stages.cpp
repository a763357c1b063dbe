// The stages of a building run: the class-6 points onto the footprint grid in 256 m blocks, the grid cleaned
// and traced into blocks, the blocks into footprints (through the roof stage when roofs are asked for, the
// class-6 points read again tile by tile), the ground round each footprint, and the 3D models.
#include "analysis/box_sources.h"
#include "analysis/buildings/ground_heights.h"
#include "analysis/buildings/grid_occupancy.h"
#include "analysis/buildings/job_record.h"
#include "analysis/buildings/mesh_building.h"
#include "analysis/buildings/roof_stage.h"
#include "analysis/buildings/trace_blocks.h"
#include "cloud/loaded_octree.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace zelt::buildings {

namespace {

constexpr double kBlock = 256;      // the read boxes of stages 0 and 2
constexpr double kRoofCell = 16;    // the index of the blocks that a point of stage 2 may belong to
constexpr double kRoofMargin = 0.5;  // a block's points are read this far round its box

struct Source {
    hgrid::BoxReader read;
    hgrid::BoxHasPoints mayHold;
    double min[2] = {0, 0}, max[2] = {0, 0};
};

// The point source of one class: the cloud's files, or the loaded points (false when none has the class).
bool sourceFor(const BuildingJob& job, int cls, Source& source)
{
    hgrid::ClassFilter filter{};
    filter[std::size_t(cls)] = true;
    if (job.fromDisk) {
        hgrid::diskSource(job.diskReader, filter, &source.read, &source.mayHold, source.min, source.max);
        return true;
    }
    return hgrid::memorySource(job.cloud, filter, {}, &source.read, &source.mayHold, source.min, source.max);
}

std::int64_t blockOf(double v) { return std::int64_t(std::floor(v / kBlock)); }

std::uint64_t cellKey(std::int64_t x, std::int64_t y)
{
    return std::uint64_t(std::uint32_t(std::int32_t(x))) << 32 | std::uint32_t(std::int32_t(y));
}

// Reads one box: false with the reader's sentence, or a plain one when it gave none.
bool readBox(BuildingJob& job, const Source& source, const double* lo, const double* hi, std::vector<OctPoint>& points)
{
    std::string why;
    if (source.read(lo, hi, &points, &why)) {
        job.pointsRead.fetch_add(points.size());
        return true;
    }
    job.error = why.empty() ? "the cloud could not be read" : why;
    return false;
}

bool cancelled(BuildingJob& job)
{
    if (!job.cancel.load()) return false;
    job.error = "cancelled";
    return true;
}

bool fail(BuildingJob& job, const char* text)
{
    job.error = text;
    return false;
}

// Stage 0: every class-6 point marks its cell of the grid; `lowest` gets the lowest of them.
bool markBuildingPoints(BuildingJob& job, OccupancyGrid& grid, double& lowest)
{
    job.stage = 0;
    Source source;
    if (!sourceFor(job, 6, source)) return fail(job, "the cloud has no building points (class 6)");
    const std::int64_t bx0 = blockOf(source.min[0]), bx1 = blockOf(source.max[0]);
    const std::int64_t by0 = blockOf(source.min[1]), by1 = blockOf(source.max[1]);
    const double blocks = double(bx1 - bx0 + 1) * double(by1 - by0 + 1);
    job.total = std::int32_t(std::min(blocks, double(INT_MAX)));
    const double cell = job.params.bldCell;
    std::vector<OctPoint> points;
    for (std::int64_t by = by0; by <= by1; ++by)
        for (std::int64_t bx = bx0; bx <= bx1; ++bx) {
            if (cancelled(job)) return false;
            const double lo[2] = {kBlock * double(bx), kBlock * double(by)};
            const double hi[2] = {kBlock * double(bx + 1), kBlock * double(by + 1)};
            if (source.mayHold(lo, hi)) {
                if (!readBox(job, source, lo, hi, points)) return false;
                for (const OctPoint& p : points) {
                    if (!(p.x >= lo[0] && p.x < hi[0] && p.y >= lo[1] && p.y < hi[1])) continue;
                    grid.set(std::int32_t(std::floor(double(p.x) / cell)), std::int32_t(std::floor(double(p.y) / cell)));
                    if (p.z < lowest) lowest = p.z;
                }
            }
            job.doneCount.fetch_add(1);
        }
    job.stats.cellsMarked = grid.count();
    if (job.stats.cellsMarked == 0) return fail(job, "the cloud has no building points (class 6)");
    return true;
}

// Stage 2 with the roofs: each block's class-6 points, read again tile by tile, handed to the roof stage once
// the last tile round the block is read.
bool readRoofs(BuildingJob& job, const std::vector<BuildingBlock>& blocks)
{
    job.stage = 2;
    Source source;
    if (!sourceFor(job, 6, source)) return fail(job, "the building points could not be read again");

    struct Box {
        double minX, minY, maxX, maxY;
    };
    std::vector<Box> boxes(blocks.size());
    std::vector<std::int32_t> waiting(blocks.size(), 0);
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> tileBlocks, cellBlocks;
    for (std::size_t j = 0; j < blocks.size(); ++j) {
        const BuildingBlock& b = blocks[j];
        boxes[j] = {b.minX - kRoofMargin, b.minY - kRoofMargin, b.maxX + kRoofMargin, b.maxY + kRoofMargin};
        const Box& w = boxes[j];
        for (std::int64_t tx = blockOf(w.minX); tx <= blockOf(w.maxX); ++tx)
            for (std::int64_t ty = blockOf(w.minY); ty <= blockOf(w.maxY); ++ty) {
                tileBlocks[cellKey(tx, ty)].push_back(j);
                ++waiting[j];
            }
        const auto cellOf = [](double v) { return std::int64_t(std::floor(v / kRoofCell)); };
        for (std::int64_t cx = cellOf(w.minX); cx <= cellOf(w.maxX); ++cx)
            for (std::int64_t cy = cellOf(w.minY); cy <= cellOf(w.maxY); ++cy) cellBlocks[cellKey(cx, cy)].push_back(j);
    }
    std::vector<std::array<std::int64_t, 2>> tiles;
    for (const auto& [key, list] : tileBlocks)
        tiles.push_back({std::int64_t(std::int32_t(std::uint32_t(key >> 32))), std::int64_t(std::int32_t(std::uint32_t(key)))});
    std::sort(tiles.begin(), tiles.end(), [](const auto& a, const auto& b) { return a[1] != b[1] ? a[1] < b[1] : a[0] < b[0]; });
    job.total = std::int32_t(std::min<std::size_t>(tiles.size(), INT_MAX));
    job.doneCount = 0;

    std::vector<std::vector<PointXYZ>> blockPoints(blocks.size());
    std::vector<OctPoint> points;
    for (const auto& [tx, ty] : tiles) {
        if (cancelled(job)) return false;
        const double lo[2] = {kBlock * double(tx), kBlock * double(ty)};
        const double hi[2] = {kBlock * double(tx + 1), kBlock * double(ty + 1)};
        if (source.mayHold(lo, hi)) {
            if (!readBox(job, source, lo, hi, points)) return false;
            for (const OctPoint& p : points) {
                const double x = p.x, y = p.y;
                if (!(x >= lo[0] && x < hi[0] && y >= lo[1] && y < hi[1])) continue;
                const auto it = cellBlocks.find(
                    cellKey(std::int64_t(std::floor(x / kRoofCell)), std::int64_t(std::floor(y / kRoofCell))));
                if (it == cellBlocks.end()) continue;
                for (const std::size_t j : it->second) {
                    const Box& w = boxes[j];
                    if (x >= w.minX && x < w.maxX && y >= w.minY && y < w.maxY) blockPoints[j].push_back({p.x, p.y, p.z});
                }
            }
        }
        std::vector<std::size_t> complete;
        for (const std::size_t j : tileBlocks[cellKey(tx, ty)])
            if (--waiting[j] == 0) complete.push_back(j);
        std::sort(complete.begin(), complete.end());
        for (const std::size_t j : complete) {
            analyseBlockRoof(blocks[j], blockPoints[j], job.params, job.stats, job.footprints, job.roofLines,
                             job.params.bld3D ? &job.roofModels : nullptr);
            std::vector<PointXYZ>().swap(blockPoints[j]);
        }
        job.doneCount.fetch_add(1);
    }
    return true;
}

// Stage 3: the ground round each footprint, from the class-2 points. Without any ground the footprints stand
// at `fallbackZ`, the run's lowest building point: a height of this cloud's own points.
bool groundStage(BuildingJob& job, double fallbackZ)
{
    job.stage = 3;
    Source source;
    if (!sourceFor(job, 2, source)) {
        job.stats.withoutGround = job.stats.footprints;
        for (Footprint& f : job.footprints) f.groundZ = fallbackZ;
        return true;
    }
    const GroundReader reader = [&job, &source](Point2 lo, Point2 hi, std::vector<PointXYZ>& out, std::string& error) {
        out.clear();
        const double a[2] = {lo[0], lo[1]}, b[2] = {hi[0], hi[1]};
        if (!source.mayHold(a, b)) return true;
        std::vector<OctPoint> points;
        std::string why;
        if (!source.read(a, b, &points, &why)) {
            error = why.empty() ? "the cloud could not be read" : why;
            return false;
        }
        job.pointsRead.fetch_add(points.size());
        out.reserve(points.size());
        for (const OctPoint& p : points) out.push_back({p.x, p.y, p.z});
        return true;
    };
    std::string error;
    if (groundHeights(job.footprints, reader, job.params, job.stats, [&job] { return job.cancel.load(); }, error,
                      fallbackZ))
        return true;
    job.error = job.cancel.load() ? "cancelled" : error;
    return false;
}

// Stage 4: a closed mesh of every roof model.
bool meshStage(BuildingJob& job)
{
    job.stage = 4;
    for (const RoofModel& model : job.roofModels) {
        if (cancelled(job)) return false;
        if (model.footprint < 0 || std::size_t(model.footprint) >= job.footprints.size()) continue;
        BuildingMesh mesh;
        if (buildingToMesh(model, job.footprints[std::size_t(model.footprint)].groundZ, mesh)) {
            job.meshFaces += mesh.faces.size();
            job.meshes.push_back(std::move(mesh));
        } else {
            ++job.meshesNotClosed;
        }
    }
    std::vector<RoofModel>().swap(job.roofModels);
    return true;
}

bool runStages(BuildingJob& job)
{
    std::vector<BuildingBlock> blocks;
    double lowest = std::numeric_limits<double>::infinity();
    {
        OccupancyGrid grid;
        if (!markBuildingPoints(job, grid, lowest)) return false;
        job.stage = 1;
        cleanOccupancy(grid, job.params);
        blocks = traceBlocks(grid, 0, 0, job.params, job.stats);
    }
    if (cancelled(job)) return false;
    if (blocks.empty()) return fail(job, "no building as big as the smallest building setting was found");

    const BuildingParams& p = job.params;
    if (!p.bldRoofSplit && !p.bldRoofLines && !p.bld3D) {
        for (const BuildingBlock& b : blocks) outlineBlock(b, job.params, job.stats, job.footprints);
    } else if (!readRoofs(job, blocks)) {
        return false;
    }
    if (job.footprints.empty()) return fail(job, "no building as big as the smallest building setting was found");
    if (!groundStage(job, std::isfinite(lowest) ? lowest : 0)) return false;
    if (p.bld3D && !meshStage(job)) return false;
    return true;
}

}  // namespace

void runBuildingStages(BuildingJob& job)
{
    job.ok = runStages(job);
}

}  // namespace zelt::buildings
