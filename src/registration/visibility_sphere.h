#pragma once
// Per direction around a scanner, the nearest range at which the scan saw a point. A pose that puts another
// cloud's points well in front of those ranges puts walls into space the scanner looked through.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelt {

struct FreeSpaceResult {
    double share = -1;  // violations / tested; -1 when nothing could be tested
    std::int32_t tested = 0;
    std::int32_t violations = 0;
};

struct VisibilitySphere {
    std::int32_t azimuthBins = 0;
    std::int32_t elevationBins = 0;
    double binDegrees = 0;
    std::array<double, 3> origin{0, 0, 0};
    std::vector<float> ranges;  // bin (a, e) at a * elevationBins + e; 1e30 where nothing was seen
    // Per bin of a uniform sphere: a beam stopped nearer the scanner than any bin's range is taken (on the
    // scanner's mount, or a branch or wall beside it), so the scanner saw nothing beyond it there.
    std::vector<std::uint8_t> blocked;
    std::uint64_t seenBins = 0;
    bool reliable = false;  // at least 2000 seen bins
    // The farthest the scanner looked through empty space in any direction: the largest seen range, and no less
    // than a blocked bin's. A point at least this far from the scanner lies in front of nothing it saw.
    double farthestSeen = 1e30;
    bool gridBased = false;  // bins follow a scan grid; directions are located through `lookup`
    std::vector<std::int32_t> lookup;  // per lookup cell the nearest bin in it, or -1
    std::int32_t lookupColumns = 0;
    std::int32_t lookupRows = 0;
    std::int32_t lookupRowOffset = 0;  // elevation row of the first stored lookup row

    // Uniform bins of max(binDegrees, 0.05) degrees over about `cap` sampled points (stride in bytes).
    void build(const float* first, std::size_t count, std::size_t strideBytes, const std::array<double, 3>& origin,
               double binDegrees, std::size_t cap);
    void buildFromXyz(const std::vector<float>& xyz, const std::array<double, 3>& origin, double binDegrees, std::size_t cap);
    // Bins of the scan grid's rows and columns (decimated by 1..8); `cells` holds each point's row * columns +
    // column or 0xFFFFFFFF. Returns `reliable`; false also when the grid is too small or no spacing was found.
    bool buildFromGrid(const float* first, std::size_t count, std::size_t strideBytes, const std::uint32_t* cells,
                       int columns, int rows, const std::array<double, 3>& origin, int decimation);
    // The bin of a direction; false below a range of 1e-6.
    bool binOf(double dx, double dy, double dz, double& range, int& azimuthBin, int& elevationBin) const;
    // binOf for a uniform sphere; through the lookup grid for a grid-based one.
    bool locate(double dx, double dy, double dz, double& range, int& azimuthBin, int& elevationBin) const;
    // Smallest range of the 3 x 3 bins around the direction (azimuth wraps), 1e30 when none was seen.
    float rangeAround(double dx, double dy, double dz) const;
    // How far the scanner looked through empty space around the direction: rangeAround, ended near the scanner
    // where a beam of the 3 x 3 bins was blocked there. Without it, a bin whose beams all stopped at the mount
    // or a branch beside the scanner reads as unseen, and a neighbour's farther range (ground seen a row higher
    // at a grazing angle) stands for it: points in the blocked direction then break free space nobody saw.
    float freeRangeAround(double dx, double dy, double dz) const;
    // Whether any of the 3 x 3 bins was seen; nearest range, whether one lies within tolerance of `range`, and
    // how many were seen.
    bool probe(double dx, double dy, double dz, double range, double tolerance, float& nearest, bool& match,
               int& seen) const;

private:
    template <typename Visit>
    bool forNeighbours(double dx, double dy, double dz, Visit&& visit) const;
};

// Share of sampled cloud points that `pose` (4 x 4, column-major) puts clearly in front of what the sphere's
// scanner saw: R < S - (S * relativeMargin + margin), S its freeRangeAround.
FreeSpaceResult freeSpaceViolation(const VisibilitySphere& sphere, const std::vector<float>& xyz,
                                   const std::array<double, 16>& pose, double margin, double relativeMargin,
                                   std::size_t cap);

// freeSpaceViolation's share alone. The points at or beyond the sphere's farthestSeen cannot break its free space
// (with margins of 0 or more), so their directions are looked up only where their number decides the share: when
// another point breaks it, or none nearer was tested. Scans far apart on a wide site then cost a pass of distances.
double freeSpaceShare(const VisibilitySphere& sphere, const std::vector<float>& xyz, const std::array<double, 16>& pose,
                      double margin, double relativeMargin, std::size_t cap);

// The spacing of a scan's directions as seen from its scanner at `origin`, in degrees of azimuth and of
// elevation as a sphere's bins are laid: the median, over a sample of its points, of the distance to the nearest
// other point's direction (pointSpacing). Bins finer than this leave a point's 3 x 3 bins without a sample on one
// side. 0 when fewer than 100 points lie beyond a sphere's nearest range, or the origin is not a number.
double scanAngularStepDegrees(const std::vector<float>& xyz, const std::array<double, 3>& origin);

}  // namespace zelt
