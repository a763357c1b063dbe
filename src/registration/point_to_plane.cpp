/*
 * Aligns a moving point set to a reference surface by repeated linearised least squares on the
 * distances to the planes through the nearest reference points. Each round matches a sample of the
 * points under the current pose, gathers 6 x 6 normal equations in one slot per parallel chunk,
 * sums the slots, and solves for a small step that is composed onto the pose. The median residual
 * then sets the gate of the next round, so the rounds must run in order.
 */
#include "registration/point_to_plane.h"

#include <algorithm>
#include <cmath>

#include "cloud/features/kd_tree.h"
#include "registration/nearest_within.h"
#include "registration/reg_threads.h"

namespace zelt {

namespace {

// One chunk's share of the normal equations, so the parallel loop needs no locks. Only the upper
// triangle of ata is filled; the residuals are kept singly because a median cannot be had from
// sums.
struct Slot {
    double ata[36] = {};
    double atb[6] = {};
    double sum = 0;
    std::int32_t count = 0;
    std::vector<float> residuals;
};

}  // namespace

bool solveLinear(double* a, double* b, double* x, int n)
{
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[r * n + c]) > std::fabs(a[pivot * n + c])) pivot = r;
        // On false x is still untouched, but a and b are already partly reduced.
        if (std::fabs(a[pivot * n + c]) < 1e-14) return false;
        if (pivot != c) {
            for (int k = 0; k < n; ++k) std::swap(a[pivot * n + k], a[c * n + k]);
            std::swap(b[pivot], b[c]);
        }
        for (int r = c + 1; r < n; ++r) {
            const double factor = a[r * n + c] / a[c * n + c];
            if (factor == 0) continue;
            for (int k = c; k < n; ++k) a[r * n + k] -= factor * a[c * n + k];
            b[r] -= factor * b[c];
        }
    }
    // Runs upward, as row r needs every x[k] with k > r.
    for (int r = n - 1; r >= 0; --r) {
        double value = b[r];
        for (int k = r + 1; k < n; ++k) value -= a[r * n + k] * x[k];
        x[r] = value / a[r * n + r];
    }
    return true;
}

std::int32_t icpPointToPlane(const PointToPlaneInput& in, RigidPose& pose, PointToPlaneOutput& out)
{
    const std::vector<float>& moving = *in.moving;
    const std::vector<float>& refPoints = *in.referencePoints;
    const std::vector<float>& refNormals = *in.referenceNormals;
    const std::size_t h = moving.size() / 3;
    if (h < 10 || refPoints.empty()) return 0;
    // 50,000 points with maxSamples 20,000 give s = 2 and m = 25,000: the sample may exceed
    // maxSamples, but stays below about twice it.
    const std::size_t s = std::max<std::size_t>(1, h / std::size_t(std::max<std::int64_t>(1, in.maxSamples)));
    const std::size_t m = (h + s - 1) / s;
    double gate = in.initialGate;
    std::int32_t updates = 0;
    const unsigned slotCount = kRegLoopChunks;
    std::vector<Slot> slots(slotCount);
    while (in.maxIterations >= 1 && !(in.cancel && in.cancel->load(std::memory_order_relaxed))) {
        const float gate2 = float(gate * gate);
        const double huber = 0.33 * gate;
        const std::size_t offset = s < 2 ? 0 : std::size_t(std::uint32_t(std::uint64_t(updates) * 2654435761u)) % s;
        for (Slot& slot : slots) slot = Slot{};
        regParallelFor(m, [&](std::size_t first, std::size_t end, unsigned chunk) {
            Slot& slot = slots[chunk];
            int index = 0;
            float d2 = 0;
            for (std::size_t a = first; a < end; ++a) {
                // The offset changes with the updates, so later rounds can sample other points. As
                // a * s < h and offset < s, one subtraction of h brings i back into range.
                std::size_t i = a * s + offset;
                if (i >= h) i -= h;
                const float* p = &moving[3 * i];
                float moved[3];
                for (int k = 0; k < 3; ++k)
                    moved[k] = float(pose.r[k * 3] * p[0] + pose.r[k * 3 + 1] * p[1] + pose.r[k * 3 + 2] * p[2] + pose.t[k]);
                if (!nearestWithin(*in.referenceTree, moved, gate2, index, d2)) continue;
                const float* q = &refPoints[3 * std::size_t(index)];
                const float* n = &refNormals[3 * std::size_t(index)];
                double r = 0;
                for (int k = 0; k < 3; ++k) r += double(n[k]) * double(moved[k] - q[k]);
                // With a gate of 0.5 the Huber limit is 0.165, so a residual of 0.33 gets weight
                // 0.5.
                const double w = huber > 0 && std::fabs(r) > huber ? huber / std::fabs(r) : 1.0;
                // Derivative of r by a small turn about the reference origin (moved x n), then by
                // a shift (n).
                const double j[6] = {double(moved[1]) * n[2] - double(moved[2]) * n[1],
                                     double(moved[2]) * n[0] - double(moved[0]) * n[2],
                                     double(moved[0]) * n[1] - double(moved[1]) * n[0], n[0], n[1], n[2]};
                for (int row = 0; row < 6; ++row) {
                    for (int col = row; col < 6; ++col) slot.ata[row * 6 + col] += w * j[row] * j[col];
                    slot.atb[row] -= w * r * j[row];
                }
                slot.sum += r * r;
                ++slot.count;
                slot.residuals.push_back(float(std::fabs(r)));
            }
        });
        double a[36] = {}, b[6] = {}, sum = 0;
        std::int32_t count = 0;
        for (const Slot& slot : slots) {
            for (int k = 0; k < 36; ++k) a[k] += slot.ata[k];
            for (int k = 0; k < 6; ++k) b[k] += slot.atb[k];
            sum += slot.sum;
            count += slot.count;
        }
        // These figures describe the pose before this round's step, not after it.
        out.count = count;
        out.fraction = m > 0 ? double(count) / double(m) : 0;
        if (count == 0) {
            out.rmse = 0;
            break;
        }
        out.rmse = std::sqrt(sum / count);
        if (count < 20) break;
        double trace = 0;
        for (int row = 0; row < 6; ++row) {
            for (int col = 0; col < row; ++col) a[row * 6 + col] = a[col * 6 + row];
            trace += a[row * 6 + row];
        }
        // A lone flat surface leaves sliding along it undetermined; this slight damping keeps the
        // matrix solvable and the step there near zero.
        const double lambda = trace * 1e-9 + 1e-12;
        for (int row = 0; row < 6; ++row) a[row * 6 + row] += lambda;
        double x[6];
        if (!solveLinear(a, b, x, 6)) break;
        const auto dr = rotationFromVector({x[0], x[1], x[2]});
        RigidPose delta;
        delta.r = dr;
        delta.t = {x[3], x[4], x[5]};
        pose = composePoses(delta, pose);
        std::vector<float> residuals;
        for (const Slot& slot : slots) residuals.insert(residuals.end(), slot.residuals.begin(), slot.residuals.end());
        if (residuals.size() > 32) {
            const auto middle = residuals.begin() + residuals.size() / 2;
            std::nth_element(residuals.begin(), middle, residuals.end());
            // Halfway from the old gate to 2.5 medians: gate 0.5 and median 0.02 give 0.275. It
            // may widen again, but never beyond initialGate.
            gate = std::min(in.initialGate, 0.5 * std::max(in.smallestGate, 2.5 * double(*middle)) + 0.5 * gate);
        }
        ++updates;
        if (std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) < 1e-7 && std::sqrt(x[3] * x[3] + x[4] * x[4] + x[5] * x[5]) < 1e-8)
            break;
        if (updates >= in.maxIterations) break;
    }
    out.lastGate = gate;
    return updates;
}

}  // namespace zelt
