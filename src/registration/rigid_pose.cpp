/*
 * Pose arithmetic for the registration, with rotations as nine doubles row by row, plus
 * point-cloud moves and a small eigen-solver. The functions share no state and write only their
 * result or the caller's buffers. Inverting and comparing take the transpose of a rotation for its
 * inverse, so they hold only while r stays orthonormal, and nothing here re-normalises it after
 * long chains of composition. composePoses(invertPose(a), b) gives the pose that leads from b's
 * result back into a's source frame.
 */
#include "registration/rigid_pose.h"

#include <algorithm>
#include <cmath>

#include "registration/reg_threads.h"

namespace zelt {

// From q = R p + t follows p = Rᵀ q - Rᵀ t. A quarter turn about z with t = (1, 0, 0) inverts to
// the opposite turn with t = (0, 1, 0).
RigidPose invertPose(const RigidPose& pose)
{
    RigidPose inverse;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) inverse.r[i * 3 + j] = pose.r[j * 3 + i];
    // Reads the transposed rotation just written, so it must follow the loop above.
    for (int i = 0; i < 3; ++i)
        inverse.t[i] = -(inverse.r[i * 3] * pose.t[0] + inverse.r[i * 3 + 1] * pose.t[1] + inverse.r[i * 3 + 2] * pose.t[2]);
    return inverse;
}

RigidPose composePoses(const RigidPose& a, const RigidPose& b)
{
    RigidPose out;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out.r[i * 3 + j] = a.r[i * 3] * b.r[j] + a.r[i * 3 + 1] * b.r[3 + j] + a.r[i * 3 + 2] * b.r[6 + j];
        out.t[i] = a.r[i * 3] * b.t[0] + a.r[i * 3 + 1] * b.t[1] + a.r[i * 3 + 2] * b.t[2] + a.t[i];
    }
    return out;
}

bool posesClose(const RigidPose& a, const RigidPose& b, double maxAngle, double maxDistance)
{
    // The sum of elementwise products is the trace of Aᵀ B, the relative rotation, without forming
    // the product. A trace of 1 gives c = 0, a difference of 90 degrees.
    double trace = 0;
    for (int i = 0; i < 9; ++i) trace += a.r[i] * b.r[i];
    // Rounding can push the cosine just past 1, where acos returns NaN and the comparison below
    // would call two equal poses far apart.
    const double c = std::clamp((trace - 1) / 2, -1.0, 1.0);
    const double dx = a.t[0] - b.t[0], dy = a.t[1] - b.t[1], dz = a.t[2] - b.t[2];
    return std::acos(c) < maxAngle && std::sqrt(dx * dx + dy * dy + dz * dz) < maxDistance;
}

double poseAngleDegrees(const RigidPose& pose)
{
    const double c = std::clamp((pose.r[0] + pose.r[4] + pose.r[8] - 1) / 2, -1.0, 1.0);
    return std::acos(c) * 57.29577951308232;
}

double poseShift(const RigidPose& pose)
{
    return std::sqrt(pose.t[0] * pose.t[0] + pose.t[1] * pose.t[1] + pose.t[2] * pose.t[2]);
}

RigidPose rotationPose(const std::array<double, 9>& rotation)
{
    RigidPose pose;
    pose.r = rotation;
    return pose;
}

void transformXyz(const std::vector<float>& xyz, const RigidPose& pose, std::vector<float>& out)
{
    // Zeroes the output before the input is read, so out must not be the same vector as xyz.
    out.assign(xyz.size(), 0.0f);
    const auto& r = pose.r;
    regParallelFor(xyz.size() / 3, [&](std::size_t first, std::size_t end, unsigned) {
        // Each index writes only its own three floats, so the ranges need no locking.
        for (std::size_t i = first; i < end; ++i) {
            const double x = xyz[3 * i], y = xyz[3 * i + 1], z = xyz[3 * i + 2];
            out[3 * i] = float(r[0] * x + r[1] * y + r[2] * z + pose.t[0]);
            out[3 * i + 1] = float(r[3] * x + r[4] * y + r[5] * z + pose.t[1]);
            out[3 * i + 2] = float(r[6] * x + r[7] * y + r[8] * z + pose.t[2]);
        }
    });
}

void strideSample(const std::vector<float>& xyz, std::size_t k, std::vector<float>& out)
{
    out.clear();
    // A step of 0 would never end the loop. With 10 points and k = 4, points 0, 4 and 8 are kept.
    k = std::max<std::size_t>(1, k);
    for (std::size_t i = 0; i < xyz.size() / 3; i += k) out.insert(out.end(), xyz.begin() + 3 * i, xyz.begin() + 3 * i + 3);
}

std::array<double, 9> rotationFromVector(const std::array<double, 3>& w)
{
    const std::array<double, 9> cross{0, -w[2], w[1], w[2], 0, -w[0], -w[1], w[0], 0};
    std::array<double, 9> r{1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double theta = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    // Both factors below divide by theta, so tiny vectors, zero included, take I + K instead, K
    // being the cross-product matrix.
    if (theta < 1e-12) {
        for (int i = 0; i < 9; ++i) r[i] += cross[i];
        return r;
    }
    // The result is I + a K + b K², with K² summed entry by entry in the loop.
    const double a = std::sin(theta) / theta, b = (1 - std::cos(theta)) / (theta * theta);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double square = 0;
            for (int k = 0; k < 3; ++k) square += cross[i * 3 + k] * cross[k * 3 + j];
            r[i * 3 + j] += a * cross[i * 3 + j] + b * square;
        }
    return r;
}

// Each rotation zeroes one off-diagonal pair and may refill others, hence the repeated sweeps.
// They end once the squared upper triangle sums below 1e-30, an absolute limit that does not scale
// with the matrix, or after 60 sweeps.
void jacobiEigenSym(double* a, double* v, double* values, int n)
{
    for (int i = 0; i < n * n; ++i) v[i] = (i / n == i % n) ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0;
        for (int j = 0; j < n; ++j)
            for (int k = j + 1; k < n; ++k) off += a[j * n + k] * a[j * n + k];
        if (off < 1e-30) break;
        for (int j = 0; j < n; ++j) {
            for (int k = j + 1; k < n; ++k) {
                const double ajk = a[j * n + k];
                // Skipping a vanished entry avoids the division by zero in theta.
                if (std::fabs(ajk) < 1e-300) continue;
                const double theta = (a[k * n + k] - a[j * n + j]) / (2 * ajk);
                // Equal diagonal entries give theta = 0 and must still count as positive, since a
                // zero sign would mean no rotation at all.
                const double sign = theta >= 0 ? 1.0 : -1.0;
                // The smaller root of t² + 2 theta t - 1 = 0 keeps the turn within 45 degrees. For
                // rows (2, 1) and (1, 2), theta = 0 and t = 1, and the diagonal becomes 1 and 3.
                const double t = sign / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1);
                const double s = t * c;
                for (int l = 0; l < n; ++l) {
                    const double alj = a[l * n + j], alk = a[l * n + k];
                    a[l * n + j] = c * alj - s * alk;
                    a[l * n + k] = c * alk + s * alj;
                }
                // The row update works on the columns already rotated above, completing Jᵀ A J.
                // The vectors take the column rotation alone.
                for (int m = 0; m < n; ++m) {
                    const double ajm = a[j * n + m], akm = a[k * n + m];
                    a[j * n + m] = c * ajm - s * akm;
                    a[k * n + m] = c * akm + s * ajm;
                    const double vmj = v[m * n + j], vmk = v[m * n + k];
                    v[m * n + j] = c * vmj - s * vmk;
                    v[m * n + k] = c * vmk + s * vmj;
                }
            }
        }
    }
    for (int i = 0; i < n; ++i) values[i] = a[i * n + i];
}

}  // namespace zelt
