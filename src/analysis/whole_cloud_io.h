#pragma once
// A cloud read straight from its octree files, with its unsaved point edits and its pose applied, so the
// terrain tools see every point of the file and not only the loaded ones: points and classes (and file
// indices) in a plan box, the stored count of the nodes that meet a box, the plan extent and a coarse coverage
// grid. The callables own shared references to what they read and stay valid after the cloud is replaced.
#include "analysis/water_params.h"
#include "cloud/octree/octree_format.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

namespace zelt {

struct EditJournal;
class OctreeSource;

namespace water {

// Plan boxes are two arrays of which only x and y (the first two) are read; every height is inside.
using ReadPointsFn = std::function<bool(const double* min, const double* max, std::vector<OctPoint>* out,
                                        std::vector<std::uint8_t>* classes, std::string* error)>;
using ReadPointsWithIdsFn =
    std::function<bool(const double* min, const double* max, std::vector<OctPoint>* out,
                       std::vector<std::uint8_t>* classes, std::vector<std::uint64_t>* ids, std::string* error)>;
using CountPointsFn = std::function<std::uint64_t(const double* min, const double* max)>;

struct WholeIO {
    ReadPointsFn readPoints;
    ReadPointsWithIdsFn readPointsWithIds;
    CountPointsFn countPoints;
    double boundsMin[2] = {0, 0};
    double boundsMax[2] = {0, 0};
    std::shared_ptr<const Params::Cover> cover;  // null when it would be too large
    double shift[3] = {0, 0, 0};
    bool usable() const { return static_cast<bool>(readPointsWithIds); }
};

// Never fails: an empty node list or no source gives an empty WholeIO (with the shift). The pose maps the
// stored coordinates (relative to the octree's origin) into the frame the consumer works in.
WholeIO octreeIO(std::shared_ptr<const std::vector<OctNode>> nodes, std::shared_ptr<OctreeSource> source,
                 int gridResolution, std::shared_ptr<const EditJournal> journal, const glm::dmat4& pose,
                 const double* shift);

// Points a disk read holds in memory at first: the list grows past it as needed, so an upper-bound count of a
// dense piece never reserves gigabytes up front.
inline constexpr std::uint64_t kInitialReadReserve = 4000000;
// A cover grid of this many 8 m cells or more is not made.
inline constexpr double kMaxCoverCells = 64000000.0;

}  // namespace water
}  // namespace zelt
