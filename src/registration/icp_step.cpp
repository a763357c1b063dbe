/*
 * Moves a source-to-reference pose by one damped Gauss-Newton step on point-to-plane distances.
 * icpStep carries the source points through the current pose, pairs them with the nearest
 * reference points inside the gate, and adds each accepted pair's weighted equations to the sums
 * of its chunk. The merged 4 x 4 or 6 x 6 system goes through icpCholeskySolve, the solution is
 * bounded, and icpIncrement turns it into a rigid motion that is multiplied onto the pose. Nothing
 * is kept between calls, so iterating and stopping are left to the caller.
 */
#include "registration/icp_step.h"

#include <algorithm>
#include <cmath>

#include "registration/reg_threads.h"
#include "registration/rigid_pose.h"

namespace zelt {

namespace {

// Normal equations and counters of one chunk. The matrix is packed with a stride equal to the
// degrees of freedom, so a 4-dof step uses the first 16 entries of a and leaves the rest zero.
struct StepSums {
    double a[36] = {};
    double g[6] = {};
    double weighted = 0;
    std::uint64_t corr = 0, tight = 0, plane = 0;
};

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// Column-major product a * b: a point meets b first, then a.
Pose4 poseMultiply(const Pose4& a, const Pose4& b)
{
    Pose4 c{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[col * 4 + k];
            c[col * 4 + row] = s;
        }
    return c;
}

// For rigid poses only: the rotation is transposed rather than inverted, and the translation
// becomes -R^T t.
Pose4 poseInverse(const Pose4& a)
{
    Pose4 inv{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) inv[c * 4 + r] = a[r * 4 + c];
    for (int r = 0; r < 3; ++r) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += inv[k * 4 + r] * a[12 + k];
        inv[12 + r] = -s;
    }
    inv[15] = 1;
    return inv;
}

double poseAngle(const Pose4& a)
{
    // Rounding can push the cosine just past 1 near the identity, where acos would return NaN.
    const double c = std::clamp((a[0] + a[5] + a[10] - 1) / 2, -1.0, 1.0);
    return std::acos(c);
}

Pose4 icpIncrement(const std::array<double, 3>& w, const std::array<double, 3>& t, const std::array<double, 3>& c)
{
    const auto r = rotationFromVector(w);
    Pose4 m{};
    for (int row = 0; row < 3; ++row) {
        double rc = 0;
        for (int k = 0; k < 3; ++k) {
            m[k * 4 + row] = r[row * 3 + k];
            rc += r[row * 3 + k] * c[k];
        }
        // c - R c + t cancels the rotation's effect at the centre, so c itself moves by exactly t.
        m[12 + row] = c[row] - rc + t[row];
    }
    m[15] = 1;
    return m;
}

bool icpCholeskySolve(const double* a, const double* b, int n, double* x)
{
    // Room for n up to 6, as for y below. Only the lower triangle of a is read.
    double l[36] = {};
    for (int j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (int k = 0; k < j; ++k) d -= l[j * n + k] * l[j * n + k];
        if (d <= 1e-18) return false;
        l[j * n + j] = std::sqrt(d);
        for (int i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (int k = 0; k < j; ++k) s -= l[i * n + k] * l[j * n + k];
            l[i * n + j] = s / l[j * n + j];
        }
    }
    // Forward substitution solves L y = b; the backward pass then solves L^T x = y, reading L by
    // columns.
    double y[6];
    for (int i = 0; i < n; ++i) {
        double s = b[i];
        for (int k = 0; k < i; ++k) s -= l[i * n + k] * y[k];
        y[i] = s / l[i * n + i];
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = y[i];
        for (int k = i + 1; k < n; ++k) s -= l[k * n + i] * x[k];
        x[i] = s / l[i * n + i];
    }
    return true;
}

bool icpStep(const IcpStepInput& in, Pose4& pose, bool fourDof, double gate, double huber, double horizontalWeight,
             IcpStepStats& stats)
{
    // Cleared first, so a refused step reports zero movement.
    stats.translationStep = 0;
    stats.rotationStep = 0;
    const IcpParams& prm = *in.params;
    const std::vector<float>& src = *in.srcXyz;
    const std::vector<float>& srcN = *in.srcNormals;
    const std::vector<float>& refN = *in.refNormals;
    const std::vector<float>& ref = *in.refXyz;
    const std::size_t n = src.size() / 3;
    const int dof = fourDof ? 4 : 6;
    double R[9], t[3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) R[r * 3 + c] = pose[c * 4 + r];
        t[r] = pose[12 + r];
    }
    const int threads = std::max(1, in.threads);
    // Chunks write to separate entries, so the loop needs no locks.
    std::vector<StepSums> sums(std::size_t(threads) + 1);
    // A quarter of the gate, squared to compare with d2: a gate of 0.4 counts pairs closer than
    // 0.1.
    const double tight2 = (gate / 4) * (gate / 4);
    engineParallelForOn(
        n,
        [&](std::size_t first, std::size_t end, unsigned chunk) {
            StepSums& s = sums[chunk];
            for (std::size_t i = first; i < end; ++i) {
                const float* p = &src[3 * i];
                if (std::isnan(p[0])) continue;
                double q[3];
                for (int r = 0; r < 3; ++r) q[r] = R[r * 3] * p[0] + R[r * 3 + 1] * p[1] + R[r * 3 + 2] * p[2] + t[r];
                float d2 = 0;
                const std::uint32_t j = in.refHash->nearest(float(q[0]), float(q[1]), float(q[2]), gate, &d2);
                if (j == kNoVoxelPoint) continue;
                const float* ns = &srcN[3 * i];
                const float* nr = &refN[3 * j];
                double rn[3];
                for (int r = 0; r < 3; ++r) rn[r] = R[r * 3] * ns[0] + R[r * 3 + 1] * ns[1] + R[r * 3 + 2] * ns[2];
                double dot = rn[0] * nr[0] + rn[1] * nr[1] + rn[2] * nr[2];
                // Unoriented normals may face either way, so opposite directions count as
                // agreement.
                if (!in.oriented) dot = std::fabs(dot);
                if (dot < prm.normalAgreement) continue;
                const float* qr = &ref[3 * j];
                const double res = (q[0] - qr[0]) * nr[0] + (q[1] - qr[1]) * nr[1] + (q[2] - qr[2]) * nr[2];
                // Huber weight: full up to huber, then falling with the residual. With huber 0.02,
                // a residual of 0.1 weighs 0.2.
                double w = std::fabs(res) > huber ? huber / std::fabs(res) : 1.0;
                // Reference normals close to the z axis get their own weight and stay out of tight
                // and plane, so floors and ceilings cannot raise those two counters.
                if (std::fabs(nr[2]) > prm.horizontalNz) {
                    w *= horizontalWeight;
                } else {
                    if (d2 < tight2) ++s.tight;
                    if (std::fabs(res) < 0.05) ++s.plane;
                }
                // Lever arm from the turning centre. A small turn w about c0 changes the residual
                // by w . (a x n), so the cross product is the rotation part of the row. The
                // increment below must turn about the same c0.
                const double a[3] = {q[0] - in.c0[0], q[1] - in.c0[1], q[2] - in.c0[2]};
                const double cr[3] = {a[1] * nr[2] - a[2] * nr[1], a[2] * nr[0] - a[0] * nr[2],
                                      a[0] * nr[1] - a[1] * nr[0]};
                double J[6];
                if (fourDof) {
                    J[0] = cr[2];
                    J[1] = nr[0];
                    J[2] = nr[1];
                    J[3] = nr[2];
                } else {
                    J[0] = cr[0], J[1] = cr[1], J[2] = cr[2];
                    J[3] = nr[0], J[4] = nr[1], J[5] = nr[2];
                }
                for (int r = 0; r < dof; ++r) {
                    for (int c = 0; c < dof; ++c) s.a[r * dof + c] += w * J[r] * J[c];
                    // The minus sign makes the solution of A x = g the step that reduces the
                    // residuals.
                    s.g[r] -= w * res * J[r];
                }
                s.weighted += w * res * res;
                ++s.corr;
            }
        },
        threads);
    StepSums total;
    for (const auto& s : sums) {
        for (int k = 0; k < 36; ++k) total.a[k] += s.a[k];
        for (int k = 0; k < 6; ++k) total.g[k] += s.g[k];
        total.weighted += s.weighted;
        total.corr += s.corr;
        total.tight += s.tight;
        total.plane += s.plane;
    }
    // Filled before the checks below, so the counts are valid even when the step is refused.
    stats.corr = total.corr;
    stats.tight = total.tight;
    stats.plane = total.plane;
    if (total.corr == 0) {
        stats.rmse = 0;
        return false;
    }
    // Divided by the number of pairs, not the sum of weights, so down-weighted pairs lower the
    // figure.
    stats.rmse = std::sqrt(total.weighted / double(total.corr));
    if (total.corr < 30) return false;
    double trace = 0;
    for (int k = 0; k < dof; ++k) trace += total.a[k * dof + k];
    // Slight damping relative to the trace keeps the pivots positive when the geometry leaves a
    // direction free, such as sliding along a single plane.
    for (int k = 0; k < dof; ++k) total.a[k * dof + k] += 1e-9 * trace + 1e-12;
    const bool tiltPrior = !fourDof && prm.levelled && prm.sixDofFine;
    double thx = 0, thy = 0;
    if (tiltPrior) {
        double M[9];  // R * R0^T
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double s = 0;
                for (int k = 0; k < 3; ++k) s += R[r * 3 + k] * in.r0[c * 3 + k];
                M[r * 3 + c] = s;
            }
        // Half the antisymmetric part of M gives, for small angles, the tilt about x and y already
        // gathered since r0.
        thx = (M[7] - M[5]) / 2;
        thy = (M[2] - M[6]) / 2;
        // The prior scales with the mean of the two tilt diagonals, so its pull keeps the same
        // proportion to the data whatever the number of pairs. The gradient terms draw the total
        // tilt back to zero, not just this step.
        const double K = (total.a[0] + total.a[dof + 1]) * prm.tiltPrior / 2;
        total.a[0] += K;
        total.a[dof + 1] += K;
        total.g[0] -= K * thx;
        total.g[1] -= K * thy;
    }
    double x[6] = {};
    if (!icpCholeskySolve(total.a, total.g, dof, x)) return false;
    if (tiltPrior) {
        const double limit = prm.maxTiltDeg * kPi / 180;
        // Limits the total tilt, not the step. With a limit of 2 degrees, 1.5 gathered and a step
        // of 1 about the same axis, the factor is 2 / 2.5 = 0.8 and the step becomes 0.8 * 2.5 -
        // 1.5 = 0.5.
        const double len = std::hypot(thx + x[0], thy + x[1]);
        if (len > limit) {
            const double s = limit / len;
            x[0] = s * (thx + x[0]) - thx;
            x[1] = s * (thy + x[1]) - thy;
        }
    }
    std::array<double, 3> w{}, tau{};
    if (fourDof) {
        w = {0, 0, x[0]};
        tau = {x[1], x[2], x[3]};
    } else {
        w = {x[0], x[1], x[2]};
        tau = {x[3], x[4], x[5]};
    }
    const double tl = std::sqrt(tau[0] * tau[0] + tau[1] * tau[1] + tau[2] * tau[2]);
    const double wl = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    // Recorded before the caps below, so the reported step can be longer than the one applied. The
    // caps keep the direction: a 25 degree turn is scaled by 0.4 to 10.
    stats.translationStep = tl;
    stats.rotationStep = wl;
    if (tl > gate)
        for (auto& v : tau) v *= gate / tl;
    const double maxW = 10 * kPi / 180;
    if (wl > maxW)
        for (auto& v : w) v *= maxW / wl;
    // The increment goes on the left because it was solved in reference coordinates, after the
    // current pose.
    pose = poseMultiply(icpIncrement(w, tau, in.c0), pose);
    return true;
}

}  // namespace zelt
