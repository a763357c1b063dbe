/*
 * Aligns clouds by moving one free cloud at a time against its neighbours, with point-to-plane
 * steps. refineMultiview measures the fit, repeats refining passes until the steps are small or
 * the rounds are used up, and measures again. Within a pass the clouds are taken in index order
 * and a new pose is stored at once, so later clouds already fit against the moved ones. Poses are
 * the only state that changes in the clouds; points, normals and hashes stay in each cloud's own
 * frame.
 */
#include "registration/refine_multiview.h"

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

#include "registration/reg_threads.h"

namespace zelt {
namespace {

using Matrix4 = Eigen::Matrix4d;

// The 16 numbers are column-major, Eigen's default, so the translation sits in elements 12 to 14.
Matrix4 asMatrix(const std::array<double, 16>& m) { return Eigen::Map<const Matrix4>(m.data()); }

std::array<double, 16> asArray(const Matrix4& m)
{
    std::array<double, 16> out{};
    Eigen::Map<Matrix4>(out.data()) = m;
    return out;
}

bool hasPoints(const MwCloud& c) { return c.points.size() >= 3; }

// False for a cloud without normals and for points beyond the end of a shorter normal list.
bool hasNormal(const MwCloud& c, std::size_t i) { return c.normals.size() >= 3 * i + 3; }

// The neighbours of cloud b worth searching, at the current poses.
std::vector<MwNeighbour> neighboursOf(const std::vector<MwCloud>& clouds, std::size_t b)
{
    std::vector<MwNeighbour> list;
    const Matrix4 poseB = asMatrix(clouds[b].pose);
    for (const std::int32_t c : clouds[b].neighbours) {
        if (c < 0 || std::size_t(c) >= clouds.size() || std::size_t(c) == b || !hasPoints(clouds[std::size_t(c)]))
            continue;
        const Matrix4 poseC = asMatrix(clouds[std::size_t(c)].pose);
        MwNeighbour n;
        n.index = c;
        // Takes points of b straight into the frame of c. The hash of c is searched in that frame,
        // so it stays valid however the poses move.
        n.pose = asArray(poseC.inverse() * poseB);
        n.neighbourPose = clouds[std::size_t(c)].pose;
        list.push_back(n);
    }
    return list;
}

// The sums of one chunk of a cloud's points.
struct ChunkSums {
    // Normal matrix and right-hand side of the weighted fit; the squared sum beside them is
    // unweighted, so the reported RMSE does not depend on the Huber setting.
    Eigen::Matrix<double, 6, 6> a = Eigen::Matrix<double, 6, 6>::Zero();
    Eigen::Matrix<double, 6, 1> g = Eigen::Matrix<double, 6, 1>::Zero();
    double squaredSum = 0;
    std::uint64_t count = 0;
};

// Fits cloud b once: accumulates its correspondences and, in a refine pass of a free cloud, moves it.
void passOverCloud(std::vector<MwCloud>& clouds, std::size_t b, const MwParams& params, MwPassMode mode,
                   MwReport& report, double& squaredSum, std::uint64_t& count, double& largestStep)
{
    MwCloud& cloud = clouds[b];
    const std::vector<MwNeighbour> list = neighboursOf(clouds, b);
    // A fixed cloud is still matched and measured in a refine pass, but not moved.
    const bool solving = mode == MwPassMode::refine && !cloud.fixed;
    const Matrix4 poseB = asMatrix(cloud.pose);
    const Eigen::Matrix3d rotB = poseB.topLeftCorner<3, 3>();
    std::vector<Matrix4> relative, poseC;
    std::vector<Eigen::Matrix3d> rotC;
    for (const MwNeighbour& n : list) {
        relative.push_back(asMatrix(n.pose));
        poseC.push_back(asMatrix(n.neighbourPose));
        rotC.push_back(poseC.back().topLeftCorner<3, 3>());
    }
    const double gate2 = params.gate * params.gate;
    // A limit of -1 or less switches the test off, as the dot product of two unit normals cannot
    // fall below -1.
    const bool normalTest = params.minNormalDot > -1;
    const std::size_t n = cloud.points.size() / 3;
    // Each chunk adds to its own entry, so the threads need no lock. The chunk index must stay
    // below 16.
    std::array<ChunkSums, 16> chunks{};
    engineParallelFor(n, [&](std::size_t first, std::size_t end, unsigned chunk) {
        ChunkSums& sums = chunks[chunk];
        for (std::size_t i = first; i < end; ++i) {
            const float* pf = &cloud.points[3 * i];
            // A NaN in x marks a point to be skipped; y and z are not tested.
            if (std::isnan(pf[0])) continue;
            const Eigen::Vector3d p(pf[0], pf[1], pf[2]);
            // The bound is shared by all neighbours, so the closest accepted point among them
            // wins; at equal distance the earlier neighbour keeps it.
            double best = gate2;
            int bestList = -1;
            std::uint32_t bestPoint = kNoVoxelPoint;
            for (std::size_t k = 0; k < list.size(); ++k) {
                const Eigen::Vector3d local = (relative[k] * p.homogeneous()).head<3>();
                float d2 = 0;
                const MwCloud& other = clouds[std::size_t(list[k].index)];
                // A neighbour offers only its nearest point. If that one fails the normal test,
                // the neighbour gives no pair for this point; the second nearest is not tried.
                const std::uint32_t q =
                    other.hash.nearest(float(local.x()), float(local.y()), float(local.z()), params.gate, &d2);
                if (q == kNoVoxelPoint || !(double(d2) < best)) continue;
                if (normalTest && hasNormal(cloud, i) && hasNormal(other, q)) {
                    const Eigen::Vector3d nb(cloud.normals[3 * i], cloud.normals[3 * i + 1], cloud.normals[3 * i + 2]);
                    const Eigen::Vector3d nc(other.normals[3 * q], other.normals[3 * q + 1], other.normals[3 * q + 2]);
                    double s = (rotC[k] * nc).dot(rotB * nb);
                    // Unless both clouds have oriented normals, a normal may point either way, so
                    // -0.98 counts as 0.98.
                    if (!(cloud.normalsOriented && other.normalsOriented)) s = std::abs(s);
                    if (s < params.minNormalDot) continue;
                }
                best = double(d2);
                bestList = int(k);
                bestPoint = q;
            }
            if (bestList < 0) continue;
            const MwCloud& other = clouds[std::size_t(list[std::size_t(bestList)].index)];
            // The plane is the neighbour's; a neighbour point without a normal borrows this point's.
            Eigen::Vector3d normal;
            if (hasNormal(other, bestPoint))
                normal = rotC[std::size_t(bestList)] * Eigen::Vector3d(other.normals[3 * bestPoint],
                                                                       other.normals[3 * bestPoint + 1],
                                                                       other.normals[3 * bestPoint + 2]);
            else if (hasNormal(cloud, i))
                normal = rotB * Eigen::Vector3d(cloud.normals[3 * i], cloud.normals[3 * i + 1], cloud.normals[3 * i + 2]);
            else
                continue;
            const float* qf = &other.points[3 * bestPoint];
            const Eigen::Vector3d pw = (poseB * p.homogeneous()).head<3>();
            const Eigen::Vector3d qw =
                (poseC[std::size_t(bestList)] * Eigen::Vector4d(qf[0], qf[1], qf[2], 1)).head<3>();
            const double r = (pw - qw).dot(normal);
            // Huber weight: 1 up to the limit, then falling with the residual. A limit of 0.01 and
            // a residual of 0.04 give 0.25; a limit of 0 or less turns it off.
            const double w = params.huber > 0 && std::abs(r) > params.huber ? params.huber / std::abs(r) : 1.0;
            sums.squaredSum += r * r;
            sums.count += 1;
            if (!solving) continue;
            Eigen::Matrix<double, 6, 1> j;
            // The turn is about the origin of the common frame, which fits the motion being
            // multiplied from the left of the pose below.
            j.head<3>() = pw.cross(normal);
            j.tail<3>() = normal;
            if (params.levelled) j[0] = j[1] = 0;
            sums.a.noalias() += w * j * j.transpose();
            sums.g -= w * r * j;
        }
    });
    ChunkSums total;
    for (const ChunkSums& c : chunks) {
        total.a += c.a;
        total.g += c.g;
        total.squaredSum += c.squaredSum;
        total.count += c.count;
    }
    squaredSum += total.squaredSum;
    count += total.count;
    // These figures belong to the pose before this pass moved the cloud, which is why
    // refineMultiview ends with an evaluating pass.
    report.cloudRmse[b] = total.count ? std::sqrt(total.squaredSum / double(total.count)) : 0;
    report.cloudPairs[b] = total.count;
    // With fewer than 30 pairs the cloud is measured but stays where it is.
    if (!solving || total.count < 30) return;
    // Keeps the system solvable when the pairs leave a direction open, such as sliding along a
    // single plane; scaled by the trace so that it stays tiny beside the data.
    const double damping = 1e-9 * total.a.trace() + 1e-12;
    for (int d = 0; d < 6; ++d) total.a(d, d) += damping;
    if (params.levelled) {
        // The two tilt rows are empty in a levelled fit; a 1 on the diagonal and a 0 on the right
        // make their solution 0.
        total.a(0, 0) = total.a(1, 1) = 1;
        total.g[0] = total.g[1] = 0;
    }
    std::array<double, 36> a{};
    std::array<double, 6> g{}, x{};
    for (int r = 0; r < 6; ++r) {
        g[std::size_t(r)] = total.g[r];
        for (int c = 0; c < 6; ++c) a[std::size_t(6 * r + c)] = total.a(r, c);
    }
    // A failed solve leaves this cloud's pose alone and does not end the pass.
    if (!solveSpd6(a, g, x)) return;
    if (params.levelled) x[0] = x[1] = 0;
    // Turns in radians and shifts in coordinate units are compared as plain numbers, so stopStep
    // limits both.
    for (const double v : x) largestStep = std::max(largestStep, std::abs(v));
    cloud.pose = asArray(asMatrix(motionFromVector(x)) * poseB);
}

}  // namespace

// Cholesky solution of a x = b, with a row-major; only its lower triangle is read. On false, x is
// left untouched.
bool solveSpd6(const std::array<double, 36>& a, const std::array<double, 6>& b, std::array<double, 6>& x)
{
    std::array<double, 36> l{};
    for (int j = 0; j < 6; ++j) {
        double d = a[std::size_t(6 * j + j)];
        for (int k = 0; k < j; ++k) d -= l[std::size_t(6 * j + k)] * l[std::size_t(6 * j + k)];
        // Written as a negation so that a NaN pivot is rejected as well as a zero or negative one.
        if (!(d > 1e-18)) return false;
        const double root = std::sqrt(d);
        l[std::size_t(6 * j + j)] = root;
        for (int i = j + 1; i < 6; ++i) {
            double s = a[std::size_t(6 * i + j)];
            for (int k = 0; k < j; ++k) s -= l[std::size_t(6 * i + k)] * l[std::size_t(6 * j + k)];
            l[std::size_t(6 * i + j)] = s / root;
        }
    }
    // First L y = b from the top down, then L^T x = y from the bottom up; the second loop reads
    // column i of l as row i of its transpose.
    std::array<double, 6> y{};
    for (int i = 0; i < 6; ++i) {
        double s = b[std::size_t(i)];
        for (int k = 0; k < i; ++k) s -= l[std::size_t(6 * i + k)] * y[std::size_t(k)];
        y[std::size_t(i)] = s / l[std::size_t(6 * i + i)];
    }
    for (int i = 5; i >= 0; --i) {
        double s = y[std::size_t(i)];
        for (int k = i + 1; k < 6; ++k) s -= l[std::size_t(6 * k + i)] * x[std::size_t(k)];
        x[std::size_t(i)] = s / l[std::size_t(6 * i + i)];
    }
    return true;
}

// Takes the turn vector in x[0..2], with its length as the angle in radians, and the shift in
// x[3..5]. The turn is applied first, then the shift.
std::array<double, 16> motionFromVector(const std::array<double, 6>& x)
{
    const Eigen::Vector3d w(x[0], x[1], x[2]);
    const double theta = w.norm();
    Eigen::Matrix3d k;
    k << 0, -w.z(), w.y(), w.z(), 0, -w.x(), -w.y(), w.x(), 0;
    Eigen::Matrix3d r = Eigen::Matrix3d::Identity();
    // Near zero the general formula would divide by theta, so the first-order form I + K is used.
    if (theta < 1e-12)
        r += k;
    else
        r += std::sin(theta) / theta * k + (1 - std::cos(theta)) / (theta * theta) * k * k;
    Matrix4 m = Matrix4::Identity();
    m.topLeftCorner<3, 3>() = r;
    m.topRightCorner<3, 1>() = Eigen::Vector3d(x[3], x[4], x[5]);
    return asArray(m);
}

void refinePass(std::vector<MwCloud>& clouds, const MwParams& params, MwPassMode mode, MwReport& report,
                double& squaredSum, std::uint64_t& count, double& largestStep)
{
    squaredSum = 0;
    count = 0;
    largestStep = 0;
    // The lists only grow. Clouds without neighbours are skipped below and keep the values they
    // had, 0 after the first sizing.
    if (report.cloudRmse.size() < clouds.size()) report.cloudRmse.resize(clouds.size(), 0);
    if (report.cloudPairs.size() < clouds.size()) report.cloudPairs.resize(clouds.size(), 0);
    for (std::size_t b = 0; b < clouds.size(); ++b)
        if (!clouds[b].neighbours.empty())
            passOverCloud(clouds, b, params, mode, report, squaredSum, count, largestStep);
}

bool refineMultiview(std::vector<MwCloud>& clouds, const MwParams& params, const std::atomic<std::uint8_t>* cancel,
                     std::atomic<float>* progress, MwReport* reportOut)
{
    MwReport report;
    // Every return goes through here, so the caller's report is filled on failure too.
    const auto finish = [&](bool ok) {
        if (reportOut) *reportOut = report;
        return ok;
    };
    if (clouds.size() < 2) {
        report.error = "fewer than two clouds";
        return finish(false);
    }
    // A free cloud has to list a neighbour itself; being listed by another one does not move it.
    if (std::none_of(clouds.begin(), clouds.end(), [](const MwCloud& c) { return !c.fixed && !c.neighbours.empty(); })) {
        report.error = "no free cloud with a neighbour";
        return finish(false);
    }
    double squaredSum = 0, step = 0;
    std::uint64_t count = 0;
    refinePass(clouds, params, MwPassMode::evaluate, report, squaredSum, count, step);
    report.rmseBefore = count ? std::sqrt(squaredSum / double(count)) : 0;
    report.pairsBefore = count;
    const std::int32_t rounds = std::max(params.rounds, 1);
    for (std::int32_t j = 0;;) {
        // Checked only between passes, so a cancelled run leaves the clouds at the poses of the
        // last finished pass.
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            report.error = "cancelled";
            return finish(false);
        }
        refinePass(clouds, params, MwPassMode::refine, report, squaredSum, count, step);
        report.roundsRun = ++j;
        if (progress) progress->store(float(j) / float(rounds), std::memory_order_relaxed);
        // Stops when the largest component of any step in this pass is below the limit. If no
        // cloud moved, step is 0, which ends the loop for any positive limit.
        if (step < params.stopStep || j >= rounds) break;
    }
    refinePass(clouds, params, MwPassMode::evaluate, report, squaredSum, count, step);
    report.rmseAfter = count ? std::sqrt(squaredSum / double(count)) : 0;
    report.pairsAfter = count;
    return finish(true);
}

}  // namespace zelt
