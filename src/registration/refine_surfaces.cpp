/*
 * Measures the flat and irregular surfaces of each cloud and turns surfaces that meet between
 * clouds into weighted point-to-plane samples. measureCloudSurfaces works in the cloud's own
 * frame, going from normals through confidence and flat groups to planes sharpened by refitPlane,
 * and searches the ungrouped points for irregular surfaces. matchSurfaces then takes those results
 * at the current poses, moves them with planeInPose and compares planes through overlapSamples. It
 * leaves the measured surfaces and the poses unchanged, so it can be called again whenever the
 * poses have moved.
 */
#include "registration/refine_surfaces.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

#include "cloud/features/array_normals.h"
#include "cloud/features/complex_surfaces.h"
#include "cloud/features/eigen_sym3.h"
#include "cloud/features/neighbour_measures.h"
#include "cloud/features/normal_groups.h"
#include "cloud/features/plane_fit.h"
#include "registration/voxel_hash.h"

namespace zelt::pr {
namespace {

constexpr std::uint64_t kPlanePixelBudget = 4194304;

Eigen::Vector3d vec(const Vec3& v) { return {v[0], v[1], v[2]}; }
Vec3 arr(const Eigen::Vector3d& v) { return {v.x(), v.y(), v.z()}; }
Eigen::Vector3d pointAt(const std::vector<float>& xyz, std::size_t i)
{
    return {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
}

// A null pointer means that the work cannot be cancelled.
bool raised(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// The least-squares plane of the listed points: centroid and the eigenvector of the smallest eigenvalue.
void leastSquaresPlane(const std::vector<float>& points, const std::vector<std::uint32_t>& list,
                       Eigen::Vector3d& centroid, Eigen::Vector3d& normal)
{
    // The list must not be empty, as the sums are divided by its size; refitPlane makes sure of at
    // least 50 points. The normal's sign is arbitrary and is settled by the caller.
    centroid.setZero();
    for (const std::uint32_t i : list) centroid += pointAt(points, i);
    centroid /= double(list.size());
    // The products are left undivided by the count, since that scales the eigenvalues alone and
    // only the eigenvector is used.
    double c[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const std::uint32_t i : list) {
        const Eigen::Vector3d d = pointAt(points, i) - centroid;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) c[3 * r + k] += d[r] * d[k];
    }
    double values[3], vectors[9];
    eigenSym3(c, values, vectors);
    const int s = smallestEigenIndex(values);
    normal = Eigen::Vector3d(vectors[s], vectors[3 + s], vectors[6 + s]);
}

// Thins the points that belong to an irregular surface into two lists: complexPoints, about one a
// voxel, which matchSurfaces uses as queries, and the denser complexSamples, which it searches for
// the nearest neighbour. labels runs parallel to the candidates.
void complexLists(const std::vector<float>& candPoints, const std::vector<float>& candNormals,
                  const std::vector<std::uint8_t>& labels, const Params& params, CloudSurfaces& out)
{
    const double size = params.complexVoxel;
    std::vector<std::uint32_t> inSurface, firstInVoxel;
    std::vector<std::uint64_t> seen;
    for (std::uint32_t i = 0; i < labels.size(); ++i) {
        if (labels[i] == kGroupNone || labels[i] == kGroupUnused) continue;
        inSurface.push_back(i);
        const Eigen::Vector3d p = pointAt(candPoints, i);
        const auto key = voxelKey(float(p.x()), float(p.y()), float(p.z()), 1.0 / size);
        // A point without a voxel key still counts for the sample list, but not for the voxel
        // list. The key and the index are pushed together so that position k means the same point
        // in both.
        if (!key) continue;
        seen.push_back(*key);
        firstInVoxel.push_back(i);
    }
    // The first point met in each voxel: keep an entry only where its key was not met before.
    std::vector<std::uint32_t> firsts;
    {
        std::vector<std::size_t> order(seen.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        // The stable sort leaves equal keys in the order they were met, so the first of each run
        // is the first point of its voxel. The flags are then read back in the original order.
        // Keys 7, 3, 7 sort to positions 1, 0, 2; positions 1 and 0 are kept, and points 0 and 1
        // come out in that order.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return seen[a] < seen[b]; });
        std::vector<bool> keep(seen.size(), false);
        for (std::size_t k = 0; k < order.size(); ++k)
            if (k == 0 || seen[order[k]] != seen[order[k - 1]]) keep[order[k]] = true;
        for (std::size_t k = 0; k < seen.size(); ++k)
            if (keep[k]) firsts.push_back(firstInVoxel[k]);
    }
    // The step that brings a list down to its cap, rounded up so that the cap holds: 2500 entries
    // with a cap of 1000 give a step of 3 and 834 entries. A cap below the floor is raised to it,
    // and the step is at least 1 even for an empty list, so the loops below advance.
    const auto stride = [](std::size_t count, std::int32_t cap, std::int32_t floor) {
        const std::size_t c = std::size_t(std::max(cap, floor));
        return std::max<std::size_t>(1, (count + c - 1) / c);
    };
    const std::size_t k = stride(firsts.size(), params.complexPointsCap, 100);
    for (std::size_t n = 0; n < firsts.size(); n += k) {
        out.complexPoints.push_back(arr(pointAt(candPoints, firsts[n])));
        out.complexPointNormals.push_back(arr(pointAt(candNormals, firsts[n])));
    }
    const std::size_t m = stride(inSurface.size(), params.complexSamplesCap, 1000);
    for (std::size_t n = 0; n < inSurface.size(); n += m) {
        out.complexSamples.push_back(arr(pointAt(candPoints, inSurface[n])));
        out.complexSampleNormals.push_back(arr(pointAt(candNormals, inSurface[n])));
    }
}

}  // namespace

// Moves a fitted plane onto the densest layer of its members, in two passes of a histogram along
// the normal followed by a least-squares fit. On false the plane is left as it was, because it is
// written only after the last test.
bool refitPlane(const std::vector<float>& points, const std::vector<std::uint32_t>& members, const Params& params,
                SurfacePlane& plane)
{
    if (members.size() < 50) return false;
    const Eigen::Vector3d fitted = vec(plane.normal);
    Eigen::Vector3d normal = fitted;
    double d = normal.dot(vec(plane.corner));
    const double band = params.refitBand, bin = 0.005;
    std::vector<std::uint32_t> inliers;
    for (int pass = 0; pass < 2; ++pass) {
        // The histogram reaches at least twice the inlier band to each side, so a layer that lies
        // off the first fit can still be found.
        const double h = std::max(2.0 * band, double(params.imageBand));
        const std::size_t bins = std::size_t(std::ceil(2 * h / bin));
        std::vector<std::uint32_t> counts(std::max<std::size_t>(bins, 1), 0);
        for (const std::uint32_t i : members) {
            const double s = normal.dot(pointAt(points, i)) - d;
            if (s < -h || s >= h) continue;
            // Rounding just below the upper edge could give an index one too high, hence the min.
            // With h = 0.05, a distance of 0.012 falls in bin floor(0.062 / 0.005) = 12.
            counts[std::min(bins - 1, std::size_t(std::floor((s + h) / bin)))] += 1;
        }
        const std::size_t best = std::size_t(std::max_element(counts.begin(), counts.end()) - counts.begin());
        // The centre of the fullest bin, as an offset from the current plane: bin 12 with h = 0.05
        // gives 12.5 x 0.005 - 0.05 = 0.0125. Among equally full bins the lowest wins.
        const double o = (double(best) + 0.5) * bin - h;
        inliers.clear();
        for (const std::uint32_t i : members)
            if (std::abs(normal.dot(pointAt(points, i)) - d - o) <= band) inliers.push_back(i);
        // Both limits are tested in each pass and against the full member count, so a plane that
        // holds only a small part of its group is refused.
        if (inliers.size() < 50 || double(inliers.size()) < double(params.refitMinShare) * double(members.size()))
            return false;
        Eigen::Vector3d centroid, n;
        leastSquaresPlane(points, inliers, centroid, n);
        // An eigenvector may point either way; it is compared with the incoming normal, not the
        // last pass's, so the plane keeps the side it faced.
        if (n.dot(fitted) < 0) n = -n;
        normal = n;
        d = normal.dot(centroid);
    }
    double sum = 0;
    for (const std::uint32_t i : inliers) sum += std::pow(normal.dot(pointAt(points, i)) - d, 2);
    const double rms = std::sqrt(sum / double(inliers.size()));
    if (rms > params.maxPlaneRms) return false;
    Eigen::Vector3d u = vec(plane.u);
    // The old u is no longer at right angles to the new normal, so its part along the normal is
    // removed before v is rebuilt from the two.
    u = (u - u.dot(normal) * normal).normalized();
    const Eigen::Vector3d corner = vec(plane.corner);
    plane.normal = arr(normal);
    plane.u = arr(u);
    plane.v = arr(normal.cross(u));
    // Only the distance along the normal changes, so the outline stays in place across the plane.
    // If d is 2.00 and the corner lies at 1.98, it moves 0.02 along the normal.
    plane.corner = arr(corner + (d - normal.dot(corner)) * normal);
    plane.rms = rms;
    return true;
}

// Returns false only when cancel was found raised. A cloud with too few points, or a step that
// fails, returns true with whatever surfaces were found so far, often none, and the error text is
// not passed on. A run that reaches the end empties the cloud's points and normals, so a second
// call on that cloud would clear the result.
bool measureCloudSurfaces(CloudIn& cloud, const Params& params, CloudSurfaces& out, const std::atomic<bool>* cancel)
{
    out = CloudSurfaces{};
    const std::size_t n = cloud.points.size() / 3;
    if (n < 100) return true;
    Eigen::Vector3d centroid = Eigen::Vector3d::Zero();
    for (std::size_t i = 0; i < n; ++i) centroid += pointAt(cloud.points, i);
    // Taken over all the points, before confidence or range limits leave any out.
    out.centroid = arr(centroid / double(n));
    const Eigen::Vector3d scanner = vec(cloud.scanner);
    std::vector<float> normals;
    std::string error;
    // Normals that came with the cloud are used only when there is one for each point; otherwise
    // they are estimated from 12 neighbours.
    if (cloud.normals.size() == 3 * n) {
        normals = cloud.normals;
        for (std::size_t i = 0; i < n; ++i) {
            Eigen::Vector3d m = pointAt(normals, i);
            // Normals close to zero are not normalised, as that would blow up noise into a
            // direction. With a known scanner, each is turned to its side of the surface.
            if (m.norm() > 1e-6) m.normalize();
            if (cloud.hasScanner && (scanner - pointAt(cloud.points, i)).dot(m) < 0) m = -m;
            for (int k = 0; k < 3; ++k) normals[3 * i + std::size_t(k)] = float(m[k]);
        }
    } else if (!estimateArrayNormals(cloud.points, 12, cloud.hasScanner, cloud.scanner.data(), normals, nullptr,
                                     &error)) {
        return !raised(cancel);
    }
    if (raised(cancel)) return false;
    std::vector<float> density, agreement;
    if (!measureDensityConfidence(cloud.points, params.confidenceNeighbours, density, nullptr, &error))
        return !raised(cancel);
    if (raised(cancel)) return false;
    if (!measureNormalConfidence(cloud.points, normals, params.normalNeighbours, agreement, nullptr, &error))
        return !raised(cancel);
    if (raised(cancel)) return false;
    const bool rangeLimits = cloud.hasScanner && (params.nearDistance > 0 || params.farDistance > 0);
    std::vector<std::uint32_t> trusted;
    for (std::size_t i = 0; i < n; ++i) {
        // A product, so a point has to do well in both measures: 0.9 for density and 0.5 for
        // agreement give 0.45.
        double confidence = double(density[i]) * double(agreement[i]);
        if (rangeLimits) {
            const double range = (pointAt(cloud.points, i) - scanner).norm();
            // A limit of 0 or less is switched off, and each limit works without the other.
            if ((params.nearDistance > 0 && range < params.nearDistance) ||
                (params.farDistance > 0 && range > params.farDistance))
                confidence = 0;
        }
        // The small slack lets a point through whose product falls just short of the limit by
        // float rounding.
        if (confidence + 1e-6 >= params.minConfidence) trusted.push_back(std::uint32_t(i));
    }
    if (trusted.size() < 100) return true;
    // Entry k of these compact arrays is point trusted[k] of the cloud. The group labels below
    // follow the compact order.
    std::vector<float> trustedPoints, trustedNormals;
    for (const std::uint32_t i : trusted)
        for (int k = 0; k < 3; ++k) {
            trustedPoints.push_back(cloud.points[3 * i + std::size_t(k)]);
            trustedNormals.push_back(normals[3 * i + std::size_t(k)]);
        }
    std::vector<std::uint8_t> groupLabels;
    std::vector<FlatGroup> groups;
    // A share of the trusted points, but never under 50: with 10000 trusted points, 2 percent
    // means 200, while 0.2 percent would mean 20 and is raised to 50.
    const auto smallest = std::max<std::uint64_t>(
        50, std::uint64_t(std::llround(params.smallestGroupPercent / 100.0 * double(trusted.size()))));
    if (!growNormalGroups(trustedPoints, trustedNormals, params.angleTolerance, params.planeDistance, smallest, 250,
                          groupLabels, groups, nullptr, &error, nullptr) ||
        groups.empty())
        return true;
    // Spreads the labels back over the whole cloud, because the plane fit is given all of its
    // points; those that were not trusted stay marked as unused.
    std::vector<std::uint8_t> labels(n, kGroupUnused);
    for (std::size_t k = 0; k < trusted.size(); ++k) labels[trusted[k]] = groupLabels[k];
    std::vector<FittedPlane> fitted;
    if (!fitPlaneGroups(cloud.points, labels, groups, params.fitShare, params.quadMargin, params.imageBand,
                        params.occupancyCell, kPlanePixelBudget, fitted, nullptr, &error))
        return true;
    for (const FittedPlane& f : fitted) {
        const int group = std::clamp(f.groupIndex, 0, int(groups.size()) - 1);
        std::vector<std::uint32_t> members;
        for (const std::uint32_t i : trusted)
            if (labels[i] == group) members.push_back(i);
        SurfacePlane plane;
        plane.normal = {f.normal[0], f.normal[1], f.normal[2]};
        plane.corner = {f.origin[0], f.origin[1], f.origin[2]};
        plane.u = {f.axisU[0], f.axisU[1], f.axisU[2]};
        plane.v = {f.axisV[0], f.axisV[1], f.axisV[2]};
        // A plane that fails the refit is dropped and the others go on. The refit changes the
        // normal, axes, corner and rms; the extents and the occupancy below still come from the
        // first fit.
        if (!refitPlane(cloud.points, members, params, plane)) continue;
        plane.extentU = f.sizeU;
        plane.extentV = f.sizeV;
        // overlapSamples divides by the cell size, so a missing pixel size is replaced by 0.1.
        plane.cell = f.pixel > 0 ? f.pixel : 0.1;
        plane.width = f.pixelsU;
        plane.height = f.pixelsV;
        plane.occupancy.assign(std::size_t(f.pixelsU) * std::size_t(f.pixelsV), 0);
        // The image has four bytes a pixel and a cell counts as filled when the fourth is not 0;
        // pixel 5 is decided by byte 23. The second condition stops the loop if the image is
        // shorter than the grid.
        for (std::size_t p = 0; p < plane.occupancy.size() && 4 * p + 3 < f.image.size(); ++p)
            if (f.image[4 * p + 3] != 0) {
                plane.occupancy[p] = 1;
                ++plane.filled;
            }
        // Without a filled cell a plane could never yield a sample.
        if (plane.filled > 0) out.planes.push_back(std::move(plane));
    }
    if (params.useComplex) {
        std::vector<float> candPoints, candNormals;
        for (std::size_t k = 0; k < trusted.size(); ++k) {
            // Only trusted points outside every flat group are searched, so a point on a flat
            // group does not count again as part of an irregular surface.
            if (groupLabels[k] != kGroupNone) continue;
            for (int c = 0; c < 3; ++c) {
                candPoints.push_back(trustedPoints[3 * k + std::size_t(c)]);
                candNormals.push_back(trustedNormals[3 * k + std::size_t(c)]);
            }
        }
        std::vector<std::uint8_t> complexLabels;
        std::vector<ComplexSurface> surfaces;
        if (candPoints.size() / 3 >= 10 &&
            findComplexSurfaces(candPoints, candNormals, params.complexVoxel,
                                std::uint64_t(std::max(params.complexSmallest, 10)), params.complexSpread, 250,
                                complexLabels, surfaces, nullptr, &error)) {
            out.complexSurfaces = std::int32_t(surfaces.size());
            complexLists(candPoints, candNormals, complexLabels, params, out);
        }
    }
    // Swapping with an empty vector frees the memory at once. matchSurfaces needs only the
    // measured surfaces, not the points.
    std::vector<float>().swap(cloud.points);
    std::vector<float>().swap(cloud.normals);
    return true;
}

// Directions are rotated and only the corner is translated as well. Extents and cell size carry
// over unchanged, which holds for a rigid pose. Occupancy, filled count and rms are not copied, so
// anything that needs the occupancy must read it from the measured plane.
SurfacePlane planeInPose(const SurfacePlane& plane, const Eigen::Matrix4d& pose)
{
    const Eigen::Matrix3d r = pose.topLeftCorner<3, 3>();
    SurfacePlane out;
    out.normal = arr(r * vec(plane.normal));
    out.u = arr(r * vec(plane.u));
    out.v = arr(r * vec(plane.v));
    out.corner = arr(r * vec(plane.corner) + pose.topRightCorner<3, 1>());
    out.extentU = plane.extentU;
    out.extentV = plane.extentV;
    out.cell = plane.cell;
    out.width = plane.width;
    out.height = plane.height;
    return out;
}

// Adds samples at a's filled cells that land on filled cells of b, each tied to b's plane, and
// returns the shared area, or 0 when there is none. a and b are in the current poses, while
// measuredA and measuredB supply the occupancy that planeInPose leaves out. The distance between
// the planes is not tested here; matchSurfaces does that.
double overlapSamples(const SurfacePlane& a, const SurfacePlane& measuredA, const SurfacePlane& b,
                      const SurfacePlane& measuredB, std::int32_t i, std::int32_t j, std::vector<Sample>& samples)
{
    const Eigen::Vector3d ca = vec(a.corner), ua = vec(a.u), va = vec(a.v);
    const Eigen::Vector3d cb = vec(b.corner), ub = vec(b.u), vb = vec(b.v), nb = vec(b.normal);
    // The box around a's four corners, in b's axes, rules out planes that lie apart before any
    // cell is visited.
    double sMin = 1e300, sMax = -1e300, tMin = 1e300, tMax = -1e300;
    for (const Eigen::Vector3d& q : {ca, Eigen::Vector3d(ca + a.extentU * ua), Eigen::Vector3d(ca + a.extentV * va),
                                     Eigen::Vector3d(ca + a.extentU * ua + a.extentV * va)}) {
        const double s = (q - cb).dot(ub), t = (q - cb).dot(vb);
        sMin = std::min(sMin, s), sMax = std::max(sMax, s), tMin = std::min(tMin, t), tMax = std::max(tMax, t);
    }
    if (sMax < 0 || sMin > b.extentU || tMax < 0 || tMin > b.extentV) return 0;
    // The stride keeps the number of tested cells near 4096: a 640 x 400 plane gives sqrt(256000 /
    // 4096) = 7.9, so k = 8 and 80 x 50 = 4000 cells are tested.
    const int k = std::max(1, int(std::ceil(std::sqrt(double(a.width) * double(a.height) / 4096))));
    std::vector<Eigen::Vector3d> kept;
    for (int row = 0; row < a.height; row += k)
        for (int col = 0; col < a.width; col += k) {
            if (measuredA.occupancy[std::size_t(row) * std::size_t(a.width) + std::size_t(col)] != 1) continue;
            const Eigen::Vector3d p = ca + (col + 0.5) * a.cell * ua + (row + 0.5) * a.cell * va;
            const double x = (p - cb).dot(ub) / b.cell, y = (p - cb).dot(vb) / b.cell;
            // Tested before the conversion to whole cells, together with the upper bounds below,
            // so that the occupancy is read only inside b.
            if (x < 0 || y < 0) continue;
            const auto cx = std::int64_t(std::floor(x)), cy = std::int64_t(std::floor(y));
            if (cx >= b.width || cy >= b.height) continue;
            if (measuredB.occupancy[std::size_t(cy) * std::size_t(b.width) + std::size_t(cx)] == 1) kept.push_back(p);
        }
    if (kept.empty()) return 0;
    // Each tested cell stands for a block of k x k cells: 500 hits with k = 2 and a cell of 0.05
    // make 500 x 0.1 x 0.1 = 5.
    const double area = double(kept.size()) * std::pow(k * a.cell, 2);
    const std::size_t count = std::min<std::size_t>(kept.size(), 64);
    for (std::size_t m = 0; m < count; ++m) {
        Sample s;
        s.cloudA = i;
        s.cloudB = j;
        // Picks at most 64 points spread evenly over the hits: from 200, sample 1 is hit 3 and
        // sample 63 is hit 196.
        s.point = arr(kept[m * kept.size() / count]);
        s.normal = arr(nb);
        s.offset = nb.dot(cb);
        // The weights of one call add up to the shared area, so a large overlap pulls harder than
        // a small one although both are capped at 64 samples.
        s.weight = area / double(count);
        samples.push_back(s);
    }
    return area;
}

// Rebuilds the samples and the counts from nothing at the current poses and returns the number of
// matched plane pairs. Matches between irregular surfaces are not part of that number; they go
// into complexCounts and complexTotal of the state.
std::int32_t matchSurfaces(MatchState& state, std::vector<Sample>& samples, std::vector<std::int32_t>& matchCounts)
{
    const std::vector<CloudSurfaces>& clouds = *state.surfaces;
    const Params& params = state.params;
    samples.clear();
    matchCounts.assign(std::size_t(state.clouds), 0);
    state.complexCounts.assign(std::size_t(state.clouds), 0);
    state.complexTotal = 0;
    // Every plane is moved once here rather than once for each pair its cloud takes part in.
    std::vector<std::vector<SurfacePlane>> posed(std::size_t(state.clouds));
    for (std::size_t c = 0; c < posed.size(); ++c)
        for (const SurfacePlane& p : clouds[c].planes) posed[c].push_back(planeInPose(p, state.poses[c]));
    std::int32_t matches = 0;
    std::vector<Sample> candidate;
    for (const auto& [i, j] : state.pairs) {
        const bool facing = state.hasScanner[std::size_t(i)] && state.hasScanner[std::size_t(j)];
        for (std::size_t ia = 0; ia < posed[std::size_t(i)].size(); ++ia)
            for (std::size_t jb = 0; jb < posed[std::size_t(j)].size(); ++jb) {
                const SurfacePlane& a = posed[std::size_t(i)][ia];
                const SurfacePlane& b = posed[std::size_t(j)][jb];
                const double c = vec(a.normal).dot(vec(b.normal));
                // When both clouds have a scanner the sign counts, so planes facing opposite ways,
                // such as the two sides of a wall, do not match; a cosine of -0.99 passes only
                // without that knowledge.
                if (state.cosMatchAngle > (facing ? c : std::abs(c))) continue;
                const Eigen::Vector3d centreA = vec(a.corner) + vec(a.u) * a.extentU / 2 + vec(a.v) * a.extentV / 2;
                const Eigen::Vector3d centreB = vec(b.corner) + vec(b.u) * b.extentU / 2 + vec(b.v) * b.extentV / 2;
                const double ea = std::abs((centreA - vec(b.corner)).dot(vec(b.normal)));
                const double eb = std::abs((centreB - vec(a.corner)).dot(vec(a.normal)));
                // One centre close to the other plane is enough. A small plane tilted slightly
                // against a large one may lie on it while the large one's far centre is well off
                // the small one's plane.
                if (ea > params.matchDistance && eb > params.matchDistance) continue;
                candidate.clear();
                const SurfacePlane& measuredA = clouds[std::size_t(i)].planes[ia];
                const SurfacePlane& measuredB = clouds[std::size_t(j)].planes[jb];
                const double ab = overlapSamples(a, measuredA, b, measuredB, i, j, candidate);
                // Measured both ways, so each cloud supplies points against the other's plane; the
                // second call adds to the same candidate list.
                const double ba = overlapSamples(b, measuredB, a, measuredA, j, i, candidate);
                if (params.minOverlap > std::max(ab, ba)) continue;
                std::size_t near = 0;
                for (const Sample& s : candidate)
                    if (std::abs(vec(s.normal).dot(vec(s.point)) - s.offset) <= params.matchDistance) ++near;
                // At least half of the candidates must be within the match distance: of 100, 50
                // are enough and 49 are not. The far ones are then left out even in a match that
                // is accepted.
                if (2 * near < candidate.size()) continue;
                for (const Sample& s : candidate)
                    if (std::abs(vec(s.normal).dot(vec(s.point)) - s.offset) <= params.matchDistance)
                        samples.push_back(s);
                ++matches;
                ++matchCounts[std::size_t(i)];
                ++matchCounts[std::size_t(j)];
            }
    }
    // The complex counts were set to zero above, so they are valid on this way out too.
    if (!params.useComplex) return matches;
    std::vector<std::vector<Vec3>> points(clouds.size()), pointNormals(clouds.size());
    std::vector<std::vector<float>> targets(clouds.size());
    std::vector<std::vector<Vec3>> targetPoints(clouds.size()), targetNormals(clouds.size());
    std::vector<VoxelHash> hashes(clouds.size());
    const double cell = std::max(double(params.matchDistance), 0.02);
    for (std::size_t c = 0; c < clouds.size(); ++c) {
        const Eigen::Matrix3d r = state.poses[c].topLeftCorner<3, 3>();
        const Eigen::Vector3d t = state.poses[c].topRightCorner<3, 1>();
        for (std::size_t k = 0; k < clouds[c].complexPoints.size(); ++k) {
            points[c].push_back(arr(r * vec(clouds[c].complexPoints[k]) + t));
            pointNormals[c].push_back(arr(r * vec(clouds[c].complexPointNormals[k])));
        }
        for (std::size_t k = 0; k < clouds[c].complexSamples.size(); ++k) {
            const Eigen::Vector3d p = r * vec(clouds[c].complexSamples[k]) + t;
            targetPoints[c].push_back(arr(p));
            targetNormals[c].push_back(arr(r * vec(clouds[c].complexSampleNormals[k])));
            // The hash is built on these floats, and the index it returns is used in targetPoints
            // and targetNormals, so the three lists must be filled in the same order.
            targets[c].insert(targets[c].end(), {float(p.x()), float(p.y()), float(p.z())});
        }
        // The hash holds posed coordinates and is therefore built again in each call. The floor of
        // 0.02 on the cell size keeps a tiny match distance from making the cells tiny as well.
        hashes[c].build(targets[c], cell);
    }
    const double cosComplex = std::cos(double(params.complexAngle) * M_PI / 180);
    // The area of one voxel face times a factor, since the queries are thinned to about one a
    // voxel; this puts the weight in the same unit as the plane samples. A voxel of 0.05 and a
    // factor of 2 give 0.005.
    const double weight = double(params.complexWeight) * double(params.complexVoxel) * double(params.complexVoxel);
    for (const auto& [i, j] : state.pairs) {
        const bool facing = state.hasScanner[std::size_t(i)] && state.hasScanner[std::size_t(j)];
        // Runs each pair in both directions, so that the points of either cloud are tied to the
        // surface of the other.
        for (const auto& [from, to] : {std::pair{i, j}, std::pair{j, i}}) {
            const auto src = std::size_t(from), dst = std::size_t(to);
            if (points[src].empty() || targetPoints[dst].empty()) continue;
            for (std::size_t k = 0; k < points[src].size(); ++k) {
                const Eigen::Vector3d p = vec(points[src][k]), m = vec(pointNormals[src][k]);
                const std::uint32_t q =
                    hashes[dst].nearest(float(p.x()), float(p.y()), float(p.z()), params.matchDistance);
                if (q == kNoVoxelPoint) continue;
                const Eigen::Vector3d s = vec(targetPoints[dst][q]), kn = vec(targetNormals[dst][q]);
                if (cosComplex > (facing ? kn.dot(m) : std::abs(kn.dot(m)))) continue;
                if (std::abs((p - s).dot(kn)) > params.matchDistance) continue;
                // The sample ties the point to the tangent plane at its nearest neighbour, not to
                // the neighbour itself, which leaves it free to slide along the surface.
                samples.push_back({from, to, arr(p), arr(kn), kn.dot(s), weight});
                // Both clouds of the pair are credited, but the total grows by one, so the counts
                // of all the clouds add up to twice the total.
                ++state.complexCounts[src];
                ++state.complexCounts[dst];
                ++state.complexTotal;
            }
        }
    }
    return matches;
}

}  // namespace zelt::pr
