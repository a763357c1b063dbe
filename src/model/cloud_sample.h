#pragma once
// An immutable snapshot of the shown cloud points inside a box, in double precision, on a uniform hash grid, for
// the tools that fit geometry to the cloud: the nearest point within a radius, the first point along a ray and
// every point within a radius. Made once on the UI thread and shared read-only behind a shared pointer.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/ext/vector_int3_sized.hpp>
#include <glm/vec3.hpp>

#include "core/length_text.h"

namespace zelt::gen {

// The grid cells that queries may still look at (each step of a ray's march counts the rows of cells it walks
// through too). A query that would pass it looks no further, finds nothing and marks the budget spent; a search
// that would take far longer than anyone waits is thus refused rather than run.
struct CellBudget {
    double left = 0;
    bool spent = false;
    // Takes the cells when they fit; otherwise marks the budget spent.
    bool take(double cells);
};

class CloudSample {
public:
    CloudSample() = default;

    // Copies the points and indexes them; the cell size is at least 1 mm.
    void build(const std::vector<glm::dvec3>& points, double cellSize);

    // The nearest point closer than radius (a point at exactly the radius is not found). Of equally near points
    // the first met wins: inner shells first, then by x, y, z offset, then by index.
    bool nearest(const glm::dvec3& p, double radius, glm::dvec3& out, CellBudget* budget = nullptr) const;
    // The smallest ray parameter s in (tMin, tMax) of a point no farther than radius from the ray.
    bool rayHit(const glm::dvec3& origin, const glm::dvec3& direction, double tMin, double tMax, double radius,
                double& outT, CellBudget* budget = nullptr) const;
    // Appends every point within radius (bounds included); out is not cleared.
    void gather(const glm::dvec3& p, double radius, std::vector<glm::dvec3>& out) const;

    glm::dvec3 lo{0.0}, hi{0.0};
    std::vector<glm::dvec3> points;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells;
    double cellSize = 0.25;

    // The grid cell of a position and the key it is filed under (21 bits an axis, negative cells wrapped). Far
    // and non-finite positions saturate at +-kFarCell.
    glm::i64vec3 cellOf(const glm::dvec3& p) const;
    static std::uint64_t cellKey(const glm::i64vec3& c);
    // ceil(radius / cellSize) for any two doubles: 0 when it is not a positive number, at most kFarCell.
    static std::int64_t cellReach(double radius, double cellSize);
    // Cells this far out are all beyond any sample; a cell plus a reach stays well inside 64 bits.
    static constexpr std::int64_t kFarCell = std::int64_t(1) << 40;

private:
    const std::vector<std::uint32_t>* cell(const glm::i64vec3& c) const;
};

// Hands out a sample of the shown cloud points in a box (minimum corner first); never null.
using CloudSampler = std::function<std::shared_ptr<const CloudSample>(const glm::dvec3&, const glm::dvec3&)>;

// What the sample of a box would be, told from the shown clouds' counts and bounds before a point is copied: the
// box its points would lie in and the cell size it would be indexed at. Empty when no shown cloud reaches the box.
struct CloudSampleOutline {
    glm::dvec3 lo{0.0}, hi{0.0};
    double cellSize = 0.25;
    bool empty = true;
};
using CloudOutliner = std::function<CloudSampleOutline(const glm::dvec3&, const glm::dvec3&)>;

// Where the tools that fit to the cloud get its points: the sample, and its outline so that a search past its
// budget can be refused before the sample is made. Either may be empty.
struct CloudSource {
    CloudSampler sample;
    CloudOutliner outline;
    LengthText lengths;  // the unit of the clouds' coordinates, as the texts name it
};

// A sample as the clouds' owner hands it to another thread: one made before, or the positions in the box it is
// to be indexed from (CloudSample::build with cellSize), so that the indexing runs where the request came from.
struct CloudSampleInput {
    std::shared_ptr<const CloudSample> kept;
    std::vector<glm::dvec3> positions;
    double cellSize = 0.25;
    glm::dvec3 lo{0.0}, hi{0.0};  // the box the positions were taken from
    std::uint64_t hash = 0;       // the clouds' state they were taken in
};

// The cells that the first step of a rayHit of that radius from p takes from its budget on a sample of that box
// and cell size (the cube of cells about p's cell cut to the box's cells, and its rows); 0 for an empty outline.
double firstRayStepCells(const CloudSampleOutline& box, const glm::dvec3& p, double radius);

}  // namespace zelt::gen
