#include "analysis/whole_cloud_io.h"

#include "cloud/edit_journal.h"
#include "cloud/octree/node_read.h"
#include "cloud/octree/octree_source.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_inverse.hpp>

namespace zelt::water {

namespace {

// The box in the octree's own frame that holds every point whose posed plan position lies in [min, max] at any
// height of the cloud: the hull of the eight corners mapped back.
struct LocalBox {
    float lo[3], hi[3];
};

LocalBox localBox(const glm::dmat4& inverse, const double* min, const double* max, double zLow, double zHigh)
{
    LocalBox b{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    for (int k = 0; k < 8; ++k) {
        const glm::dvec4 corner(k & 1 ? max[0] : min[0], k & 2 ? max[1] : min[1], k & 4 ? zHigh : zLow, 1.0);
        const glm::dvec4 local = inverse * corner;
        for (int a = 0; a < 3; ++a) {
            b.lo[a] = std::min(b.lo[a], float(local[a]));
            b.hi[a] = std::max(b.hi[a], float(local[a]));
        }
    }
    return b;
}

bool meets(const OctNode& n, const LocalBox& b)
{
    for (int a = 0; a < 3; ++a)
        if (!(n.min[a] <= b.hi[a] && b.lo[a] <= n.min[a] + n.size)) return false;
    return true;
}

// Whether every point the node can hold lands inside the plan box once posed: its cube's corners do.
bool insidePlan(const OctNode& n, const glm::dmat4& pose, const double* min, const double* max)
{
    for (int k = 0; k < 8; ++k) {
        const glm::dvec4 corner(double(n.min[0]) + (k & 1 ? n.size : 0), double(n.min[1]) + (k & 2 ? n.size : 0),
                                double(n.min[2]) + (k & 4 ? n.size : 0), 1.0);
        const glm::dvec4 p = pose * corner;
        if (!(min[0] <= p.x && p.x <= max[0] && min[1] <= p.y && p.y <= max[1])) return false;
    }
    return true;
}

}  // namespace

WholeIO octreeIO(std::shared_ptr<const std::vector<OctNode>> nodes, std::shared_ptr<OctreeSource> source,
                 int gridResolution, std::shared_ptr<const EditJournal> journal, const glm::dmat4& pose,
                 const double* shift)
{
    WholeIO io;
    if (shift)
        for (int a = 0; a < 3; ++a) io.shift[a] = shift[a];
    if (!nodes || nodes->empty() || !source) return io;

    // The root cube mapped through the pose gives the plan bounds and the z range.
    const OctNode* root = &nodes->front();
    for (const OctNode& n : *nodes)
        if (n.level < root->level) root = &n;
    double zLow = 1e300, zHigh = -1e300;
    io.boundsMin[0] = io.boundsMin[1] = 1e300;
    io.boundsMax[0] = io.boundsMax[1] = -1e300;
    for (int k = 0; k < 8; ++k) {
        const glm::dvec4 corner(double(root->min[0]) + (k & 1 ? root->size : 0), double(root->min[1]) + (k & 2 ? root->size : 0),
                                double(root->min[2]) + (k & 4 ? root->size : 0), 1.0);
        const glm::dvec4 p = pose * corner;
        io.boundsMin[0] = std::min(io.boundsMin[0], p.x), io.boundsMin[1] = std::min(io.boundsMin[1], p.y);
        io.boundsMax[0] = std::max(io.boundsMax[0], p.x), io.boundsMax[1] = std::max(io.boundsMax[1], p.y);
        zLow = std::min(zLow, p.z), zHigh = std::max(zHigh, p.z);
    }

    // Coverage grid of 8 m cells, marked by the nodes of at most 30 m.
    const double cell = 8.0;
    const int columns = int(std::ceil((io.boundsMax[0] - io.boundsMin[0]) / cell)) + 1;
    const int rows = int(std::ceil((io.boundsMax[1] - io.boundsMin[1]) / cell)) + 1;
    if (double(columns) * double(rows) < kMaxCoverCells) {
        auto cover = std::make_shared<Params::Cover>();
        cover->originX = io.boundsMin[0], cover->originY = io.boundsMin[1];
        cover->cellSize = cell;
        cover->columns = columns, cover->rows = rows;
        cover->cells.assign(std::size_t(columns) * std::size_t(rows), 0);
        for (const OctNode& n : *nodes) {
            if (n.count == 0 || n.size > 30.0f) continue;
            const double half = n.size / 2.0;
            const glm::dvec4 c = pose * glm::dvec4(n.min[0] + half, n.min[1] + half, n.min[2], 1.0);
            auto index = [&](double v, double origin, int count) {
                return std::clamp(int(std::floor((v - origin) / cell)), 0, count - 1);
            };
            const int x0 = index(c.x - half, cover->originX, columns), x1 = index(c.x + half, cover->originX, columns);
            const int y0 = index(c.y - half, cover->originY, rows), y1 = index(c.y + half, cover->originY, rows);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) cover->cells[std::size_t(y) * std::size_t(columns) + std::size_t(x)] = 1;
        }
        io.cover = std::move(cover);
    }

    const glm::dmat4 inverse = glm::inverse(pose);
    io.countPoints = [nodes, inverse, zLow, zHigh](const double* min, const double* max) -> std::uint64_t {
        const LocalBox box = localBox(inverse, min, max, zLow, zHigh);
        std::uint64_t sum = 0;
        for (const OctNode& n : *nodes)
            if (n.count > 0 && meets(n, box)) sum += n.count;
        return sum;
    };
    io.readPointsWithIds = [nodes, inverse, zLow, zHigh, source, journal, gridResolution, pose](
                               const double* min, const double* max, std::vector<OctPoint>* out,
                               std::vector<std::uint8_t>* classes, std::vector<std::uint64_t>* ids,
                               std::string* error) -> bool {
        out->clear();
        if (classes) classes->clear();
        if (ids) ids->clear();
        const LocalBox box = localBox(inverse, min, max, zLow, zHigh);
        std::vector<const OctNode*> hit;
        std::uint64_t sum = 0, inside = 0;
        for (const OctNode& n : *nodes)
            if (n.count > 0 && meets(n, box)) {
                hit.push_back(&n), sum += n.count;
                if (insidePlan(n, pose, min, max)) inside += n.count;
            }
        // The count is an upper bound (deleted points and those of nodes the box cuts are not returned): it is
        // reserved whole only when the nodes wholly inside the box, which return all their points but the
        // deleted ones, make up two thirds of it; else only a start, grown as the batches come. So the lists
        // never hold much more than they return, and a whole-cloud read never copies them to grow.
        const std::size_t start = std::size_t(3 * inside >= 2 * sum ? sum : std::min<std::uint64_t>(sum, kInitialReadReserve));
        out->reserve(start);
        if (classes) classes->reserve(start);
        if (ids) ids->reserve(start);
        bool keepClasses = classes != nullptr;
        for (std::size_t first = 0; first < hit.size();) {
            std::vector<const OctNode*> batch{hit[first]};
            std::uint64_t held = hit[first]->count;
            std::size_t next = first + 1;
            while (next < hit.size() && held + hit[next]->count <= 4000000) {
                held += hit[next]->count;
                batch.push_back(hit[next++]);
            }
            first = next;
            LoadedOctree chunk;
            std::string why;
            if (!loadNodeChunk(source, batch, gridResolution, &chunk, &why, journal.get())) {
                if (error) *error = why.empty() ? "the cloud's points could not be read from disk" : why;
                return false;
            }
            if (keepClasses && chunk.classes.size() != chunk.points.size()) keepClasses = false;
            // Grown by what this batch may add, a quarter at least: no doubling far past what the read returns.
            const std::size_t need = out->size() + chunk.points.size();
            if (need > out->capacity()) {
                const std::size_t grown = std::max(need, out->size() + out->size() / 4);
                out->reserve(grown);
                if (keepClasses) classes->reserve(grown);
                if (ids) ids->reserve(grown);
            }
            for (const LoadedNode& node : chunk.loadedNodes) {
                for (std::uint32_t k = 0; k < node.count; ++k) {
                    const std::size_t at = std::size_t(node.first) + k;
                    if (at >= chunk.points.size()) break;
                    const OctPoint& p = chunk.points[at];
                    if (std::isnan(p.x)) continue;
                    const glm::dvec4 q = pose * glm::dvec4(p.x, p.y, p.z, 1.0);
                    if (!(min[0] <= q.x && q.x <= max[0] && min[1] <= q.y && q.y <= max[1])) continue;
                    OctPoint o = p;
                    o.x = float(q.x), o.y = float(q.y), o.z = float(q.z);
                    out->push_back(o);
                    if (keepClasses) classes->push_back(chunk.classes[at]);
                    if (ids) ids->push_back(node.fileFirst + k);
                }
            }
        }
        if (classes && !classes->empty() && classes->size() != out->size()) classes->clear();
        return true;
    };
    ReadPointsWithIdsFn withIds = io.readPointsWithIds;
    io.readPoints = [withIds](const double* min, const double* max, std::vector<OctPoint>* out,
                              std::vector<std::uint8_t>* classes, std::string* error) {
        return withIds(min, max, out, classes, nullptr, error);
    };
    return io;
}

}  // namespace zelt::water
