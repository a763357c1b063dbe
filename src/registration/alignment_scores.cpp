/*
 * Scores a candidate pose between two scans by moving a strided sample of one cloud and comparing
 * it with what the other scanner measured. Overlap and opposed faces share one sampling loop,
 * which looks up the nearest reference point in the k-d tree on several threads; the tallies are
 * kept per chunk and added up afterwards. The free-space score instead runs on the calling thread
 * and compares ranges with a sphere of azimuth and elevation bins around the origin of the target
 * frame.
 */
#include "registration/alignment_scores.h"

#include <algorithm>
#include <cmath>

#include "cloud/features/kd_tree.h"
#include "registration/knn_normals.h"
#include "registration/nearest_within.h"
#include "registration/reg_threads.h"

namespace zelt {

namespace {

void transformPoint(const RigidPose& pose, const float* p, double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = pose.r[i * 3] * p[0] + pose.r[i * 3 + 1] * p[1] + pose.r[i * 3 + 2] * p[2] + pose.t[i];
}

// Calls landed(chunk, index, d2) for each of about maxSamples evenly strided moving points that the pose moves
// within maxDistance of a reference point (`index` that point, d2 the squared distance), each chunk's calls on
// one thread; returns how many points were sampled.
template <class Landed>
std::size_t forEachLanded(const KdTree& reference, const std::vector<float>& moving, const RigidPose& pose,
                          double maxDistance, std::int64_t maxSamples, const Landed& landed)
{
    const std::size_t n = moving.size() / 3;
    // The division rounds down, so the sample can exceed maxSamples: 2500 points with maxSamples
    // 1000 give stride 2 and m = 1250. A maxSamples of zero or less counts as 1.
    const std::size_t stride = std::max<std::size_t>(1, n / std::size_t(std::max<std::int64_t>(1, maxSamples)));
    const std::size_t m = (n + stride - 1) / stride;
    const float limit = float(maxDistance * maxDistance);
    // Different chunks call landed at the same time, so a callback must write to a slot picked by
    // its chunk number and leave any total for after the loop.
    regParallelFor(m, [&](std::size_t first, std::size_t end, unsigned chunk) {
        int index = 0;
        float d2 = 0;
        for (std::size_t s = first; s < end; ++s) {
            double moved[3];
            transformPoint(pose, &moving[3 * s * stride], moved);
            const float query[3] = {float(moved[0]), float(moved[1]), float(moved[2])};
            if (nearestWithin(reference, query, limit, index, d2)) landed(chunk, index, d2);
        }
    });
    return m;
}

}  // namespace

OverlapScore overlapScore(const KdTree& reference, const std::vector<float>& moving, const RigidPose& pose,
                          double maxDistance, std::int64_t maxSamples)
{
    OverlapScore score;
    // Less than one whole point returns the zero score, which also guarantees m >= 1 for the
    // division below.
    if (moving.size() < 3) return score;
    std::vector<std::int64_t> counts(kRegLoopChunks, 0);
    std::vector<double> sums(kRegLoopChunks, 0.0);
    const std::size_t m = forEachLanded(reference, moving, pose, maxDistance, maxSamples,
                                        [&](unsigned chunk, int, float d2) {
                                            ++counts[chunk];
                                            sums[chunk] += d2;
                                        });
    std::int64_t inliers = 0;
    double sum = 0;
    for (unsigned c = 0; c < kRegLoopChunks; ++c) inliers += counts[c], sum += sums[c];
    score.inliers = std::int32_t(inliers);
    score.rmse = inliers > 0 ? std::sqrt(sum / double(inliers)) : 0.0;
    score.fraction = double(inliers) / double(m);
    score.samples = std::int32_t(m);
    return score;
}

double opposedFaceShare(const KdTree& referenceTree, const std::vector<float>& reference,
                        const std::vector<float>& moving, const RigidPose& pose,
                        const std::array<double, 3>& referenceScanner, const std::array<double, 3>& movingScanner,
                        double maxDistance, std::int64_t maxSamples, int neighbours)
{
    // A scanner standing in a doorway is within the thickness of the wall around it and sees that wall's faces
    // edge-on, from no plain side: such points count as landed, not as opposed.
    constexpr double kOffThePlane = 0.5;
    std::vector<std::int64_t> landed(kRegLoopChunks, 0), opposed(kRegLoopChunks, 0);
    forEachLanded(referenceTree, moving, pose, maxDistance, maxSamples, [&](unsigned chunk, int index, float) {
        const float* q = &reference[3 * std::size_t(index)];
        double normal[3];
        // A point without a usable normal leaves both counts alone, so it does not lower the
        // share.
        if (!planeNormalNear(referenceTree, reference, q, neighbours, normal)) return;
        ++landed[chunk];
        // These are signed distances to the plane, so the normal has to be of unit length and
        // movingScanner already in the reference frame. Which way the normal points does not
        // matter, since flipping it changes both signs. Distances of 2.0 and -1.5 count as
        // opposed; 2.0 and -0.3 count as landed alone.
        double sideOfReference = 0, sideOfMoving = 0;
        for (int a = 0; a < 3; ++a) {
            sideOfReference += (referenceScanner[a] - q[a]) * normal[a];
            sideOfMoving += (movingScanner[a] - q[a]) * normal[a];
        }
        if (std::fabs(sideOfReference) < kOffThePlane || std::fabs(sideOfMoving) < kOffThePlane) return;
        if ((sideOfReference < 0) != (sideOfMoving < 0)) ++opposed[chunk];
    });
    std::int64_t landedAll = 0, opposedAll = 0;
    for (unsigned c = 0; c < kRegLoopChunks; ++c) landedAll += landed[c], opposedAll += opposed[c];
    return landedAll > 0 ? double(opposedAll) / double(landedAll) : 0.0;
}

float rangeSphereRange(const RangeSphere& sphere, float x, float y, float z)
{
    const double d = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    const int a = sphere.azimuthBins, e = sphere.elevationBins;
    // The negated comparison also turns away a NaN distance.
    if (!(d >= 1e-6) || a <= 0 || e <= 0 || sphere.ranges.size() < std::size_t(a) * e) return 1e30f;
    double azimuth = std::atan2(double(y), double(x));
    if (azimuth < 0) azimuth += 2 * M_PI;
    // An azimuth of 90.5 degrees with 360 bins falls in bin 90. The min keeps an angle that rounds
    // up to a full turn inside the last bin.
    const int g = std::min(a - 1, int(a / (2 * M_PI) * azimuth));
    const int l = std::clamp(int((std::asin(std::clamp(z / d, -1.0, 1.0)) + M_PI / 2) * (e / M_PI)), 0, e - 1);
    float best = 1e30f;
    // Azimuth wraps round, so bin 0 also looks at bin a - 1, while elevation stops at the poles.
    // The ranges are stored with all elevations of one azimuth together.
    for (int dg = -1; dg <= 1; ++dg) {
        const int bin = (g + dg + a) % a;
        for (int el = std::max(0, l - 1); el <= std::min(e - 1, l + 1); ++el)
            best = std::min(best, sphere.ranges[std::size_t(bin) * e + el]);
    }
    return best;
}

double rangeSphereViolation(const RangeSphere& sphere, const std::vector<float>& xyz, const RigidPose& pose,
                            double margin, std::int64_t maxSamples)
{
    const std::size_t n = xyz.size() / 3;
    if (!sphere.centred || n == 0) return 0;
    const std::size_t step = std::max<std::size_t>(1, n / std::size_t(std::max<std::int64_t>(1, maxSamples)));
    std::size_t tested = 0, violations = 0;
    for (std::size_t i = 0; i < n; i += step) {
        double moved[3];
        transformPoint(pose, &xyz[3 * i], moved);
        const float p[3] = {float(moved[0]), float(moved[1]), float(moved[2])};
        const double r = std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
        // Samples closer than 0.25 to the scanner, and below those in directions where nothing was
        // seen, are not tested and so do not dilute the share.
        if (!(r >= 0.25)) continue;
        const float seen = rangeSphereRange(sphere, p[0], p[1], p[2]);
        if (seen > 1e29f) continue;
        ++tested;
        // The range compared is the nearest of the neighbouring bins, so a point beside a depth
        // edge is judged against the closer surface. With seen = 5.0 and margin 0.3, a point at
        // 4.6 violates and one at 4.8 does not.
        if (r < seen - margin) ++violations;
    }
    return tested > 0 ? double(violations) / double(tested) : 0.0;
}

}  // namespace zelt
