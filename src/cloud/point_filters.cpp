/*
 * Hides points by saving each one in a list and then overwriting its coordinates with NaN, and
 * stores the normals that one of the two filters tests. A NaN x is the shared mark: both filters
 * pass over such points, so a point never enters two lists. Estimated normals go in through
 * storeEstimatedNormals as signed bytes, and hideHorizontalPoints works on those bytes. The arrays
 * are matched by point index, so a filter hides nothing when its normals or confidence bytes
 * differ in number from the points.
 */
#include "cloud/point_filters.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/parallel.h"

namespace zelt {

bool restoreFilteredPoints(LoadedOctree& cloud)
{
    bool any = false;
    for (auto* list : {&cloud.confidenceHidden, &cloud.flatHidden}) {
        for (const HiddenPoint& h : *list) {
            if (h.index >= cloud.points.size()) continue;
            OctPoint& p = cloud.points[std::size_t(h.index)];
            p.x = h.point.x;
            p.y = h.point.y;
            p.z = h.point.z;
            any = true;
        }
        list->clear();
    }
    return any;
}

std::uint64_t hideHorizontalPoints(LoadedOctree& cloud)
{
    const std::uint64_t n = cloud.points.size();
    if (!cloud.hideFlat || n == 0 || cloud.normals.size() != n) return 0;
    const double c = std::cos(std::clamp(double(cloud.flatAngle), 0.0, 90.0) * 3.14159265358979323846 / 180.0);
    const std::uint64_t threads = parallelWorkerCount(n);
    std::vector<std::vector<std::uint32_t>> found(std::max<std::uint64_t>(threads, 1));
    OctPoint* points = cloud.points.data();
    const OctNormal* normals = cloud.normals.data();
    parallelFor(n, threads, [&](std::uint64_t chunk, std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t i = begin; i < end; ++i) {
            const OctNormal& nm = normals[i];
            if (!nm.valid || std::isnan(points[i].x)) continue;
            const int l2 = nm.nx * nm.nx + nm.ny * nm.ny + nm.nz * nm.nz;
            // The test is |nz| / length >= cos(angle) without the division, and the sign is
            // dropped so that normals facing down count too. For (0, 60, 110) the length is 125.3:
            // at 30 degrees 125.3 x 0.866 = 108.5 lies under 110 and the point is hidden, at 20
            // degrees 117.7 does not. A zero vector would pass as 0 <= 0, hence l2 >= 1.
            if (l2 >= 1 && std::sqrt(double(l2)) * c <= std::abs(int(nm.nz))) found[chunk].push_back(std::uint32_t(i));
        }
    });
    // Each chunk's points go to the list at the chunk's offset, so the list keeps the order of the points.
    std::vector<std::size_t> offsets(found.size() + 1, cloud.flatHidden.size());
    // With 5 entries already in the list and chunks that found 2, 0 and 3 points the offsets are
    // 5, 7, 7, 10, so the chunks fill separate ranges without a lock.
    for (std::size_t k = 0; k < found.size(); ++k) offsets[k + 1] = offsets[k] + found[k].size();
    const std::size_t total = offsets.back() - offsets.front();
    cloud.flatHidden.resize(offsets.back());
    HiddenPoint* hidden = cloud.flatHidden.data();
    const std::uint8_t* classes = cloud.classes.size() == n ? cloud.classes.data() : nullptr;
    parallelForEach(found.size(), [&](std::uint64_t k) {
        HiddenPoint* out = hidden + offsets[k];
        for (std::uint32_t i : found[k]) {
            OctPoint& p = points[i];
            *out++ = HiddenPoint{i, p, classes ? classes[i] : std::uint8_t(0)};
            p.x = p.y = p.z = std::nanf("");
        }
    });
    return total;
}

std::uint64_t hideLowConfidencePoints(LoadedOctree& cloud)
{
    const std::vector<std::uint8_t>& global = cloud.analysis[kGlobalConfidenceLayer];
    const std::size_t n = cloud.points.size();
    if (!(cloud.confidenceThreshold > 0) || n == 0 || global.size() != n) return 0;
    // The small subtraction keeps rounding from hiding a byte that equals the limit: a threshold
    // of 0.5 gives 124.999, so 124 is hidden and 125 stays.
    const float cutoff = std::clamp(cloud.confidenceThreshold, 0.0f, 1.0f) * 250.0f - 0.001f;
    const bool classes = cloud.classes.size() == n;
    for (std::size_t i = 0; i < n; ++i) {
        OctPoint& p = cloud.points[i];
        if (!(float(global[i]) < cutoff) || std::isnan(p.x)) continue;
        cloud.confidenceHidden.push_back(HiddenPoint{i, p, classes ? cloud.classes[i] : std::uint8_t(0)});
        p.x = p.y = p.z = std::nanf("");
    }
    return cloud.confidenceHidden.size();
}

double cloudSampleSpacing(const LoadedOctree& cloud)
{
    std::vector<float> spacings;
    for (const LoadedNode& node : cloud.loadedNodes)
        if (node.spacing > 0) spacings.push_back(node.spacing);
    if (spacings.empty()) return 0.05;
    // For an even count this is the upper of the two middle values: 0.1, 0.2, 0.3, 0.4 gives 0.3.
    const auto mid = spacings.begin() + std::ptrdiff_t(spacings.size() / 2);
    std::nth_element(spacings.begin(), mid, spacings.end());
    return std::clamp(double(*mid), 0.002, 2.0);
}

double normalSearchRadius(const LoadedOctree& cloud, double asked)
{
    const double r = asked > 0 ? asked : 3 * cloudSampleSpacing(cloud);
    return std::max(r, 0.01);
}

std::vector<float> pointTriples(const LoadedOctree& cloud)
{
    const std::size_t n = cloud.points.size();
    std::vector<float> xyz(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        xyz[3 * i] = cloud.points[i].x;
        xyz[3 * i + 1] = cloud.points[i].y;
        xyz[3 * i + 2] = cloud.points[i].z;
    }
    return xyz;
}

void storeEstimatedNormals(LoadedOctree& cloud, const std::vector<float>& estimated,
                           const std::optional<std::array<double, 3>>& viewpoint)
{
    const std::size_t n = cloud.points.size();
    cloud.normals.assign(n, OctNormal{});
    for (std::size_t i = 0; i < n && 3 * i + 2 < estimated.size(); ++i) {
        const OctPoint& p = cloud.points[i];
        if (std::isnan(p.x)) continue;
        double v[3] = {estimated[3 * i], estimated[3 * i + 1], estimated[3 * i + 2]};
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Written as a negated comparison so that a NaN length is skipped too.
        if (!(length >= 1e-9)) continue;
        for (double& c : v) c /= length;
        bool flip = v[2] < 0;
        if (viewpoint) {
            const double toView[3] = {(*viewpoint)[0] - p.x, (*viewpoint)[1] - p.y, (*viewpoint)[2] - p.z};
            // A negative dot product means the normal points away from the viewpoint. This
            // replaces the upward rule: for a normal (0, 0, 1) and a viewpoint 2 below the point
            // it is -2, and the normal turns to (0, 0, -1).
            flip = toView[0] * v[0] + toView[1] * v[1] + toView[2] * v[2] < 0;
        }
        if (flip)
            for (double& c : v) c = -c;
        auto q = [](double c) { return std::int8_t(std::clamp<long>(std::lround(c * 127.0), -127, 127)); };
        cloud.normals[i] = OctNormal{q(v[0]), q(v[1]), q(v[2]), 1};
    }
}

}  // namespace zelt
