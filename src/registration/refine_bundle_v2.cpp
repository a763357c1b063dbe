/*
 * Refines the poses of a bundle of overlapping clouds by shrinking the distances between surfaces
 * matched across them. refineBundleV2 measures the surfaces of each cloud once, then in each round
 * matches them under the current poses, builds one joint set of normal equations for the free
 * clouds, solves it with choleskySolve and applies a capped step. MatchState carries the poses
 * from round to round, so a match must follow a pose change before its samples are used. A last
 * match after the loop supplies the reported figures.
 */
#include "registration/refine_bundle_v2.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>

#include "cloud/features/eigen_sym3.h"

namespace zelt::pr {
namespace {

Eigen::Vector3d vec(const Vec3& v) { return {v[0], v[1], v[2]}; }

// Signed distance of the sample's point from its plane, measured along the normal.
double residualOf(const Sample& s) { return vec(s.normal).dot(vec(s.point)) - s.offset; }

// Progress and its members may be null, meaning nobody listens. Relaxed order is enough because
// the flag is used on its own and guards no other data.
bool cancelled(const Progress* progress)
{
    return progress && progress->cancel && progress->cancel->load(std::memory_order_relaxed);
}

void setFraction(Progress* progress, double value)
{
    if (progress && progress->fraction) progress->fraction->store(float(value), std::memory_order_relaxed);
}

}  // namespace

// Plain RMS without the weights of the fit. A sample counts once in the total but once for each of
// its two clouds, so the per-cloud counts can add up to twice the number of samples. Residuals
// 0.03 and 0.04 give about 0.035; no samples give 0.
double sampleRms(std::int32_t cloudCount, const std::vector<Sample>& samples, std::vector<double>& perCloudRms,
                 std::vector<std::uint64_t>& perCloudCount)
{
    perCloudRms.assign(std::size_t(std::max(cloudCount, 0)), 0);
    perCloudCount.assign(std::size_t(std::max(cloudCount, 0)), 0);
    double sum = 0;
    for (const Sample& s : samples) {
        const double r2 = std::pow(residualOf(s), 2);
        sum += r2;
        for (const std::int32_t c : {s.cloudA, s.cloudB}) {
            if (c < 0 || c >= cloudCount) continue;
            perCloudRms[std::size_t(c)] += r2;
            perCloudCount[std::size_t(c)] += 1;
        }
    }
    for (std::size_t c = 0; c < perCloudRms.size(); ++c)
        perCloudRms[c] = perCloudCount[c] ? std::sqrt(perCloudRms[c] / double(perCloudCount[c])) : 0;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// Solves a * x = b in place for a symmetric positive definite row-major matrix. It reads the
// diagonal and lower triangle, overwrites them with the factor, and leaves x in b. For a = {4, 2,
// 2, 3} and b = {2, 1} the factor is 2, 1, sqrt(2) and x is {0.5, 0}.
bool choleskySolve(std::vector<double>& a, int n, std::vector<double>& b)
{
    const auto at = [&](int r, int c) -> double& { return a[std::size_t(r) * std::size_t(n) + std::size_t(c)]; };
    for (int i = 0; i < n; ++i) {
        double pivot = at(i, i);
        for (int k = 0; k < i; ++k) pivot -= at(i, k) * at(i, k);
        // Written as a negation so that a NaN pivot fails as well as a zero or negative one. The
        // matrix is already partly overwritten by then, so a retry needs a fresh copy.
        if (!(pivot > 0)) return false;
        at(i, i) = std::sqrt(pivot);
        for (int j = i + 1; j < n; ++j) {
            double s = at(j, i);
            for (int k = 0; k < i; ++k) s -= at(i, k) * at(j, k);
            at(j, i) = s / at(i, i);
        }
    }
    for (int i = 0; i < n; ++i) {
        double s = b[std::size_t(i)];
        for (int k = 0; k < i; ++k) s -= at(i, k) * b[std::size_t(k)];
        b[std::size_t(i)] = s / at(i, i);
    }
    // Back substitution uses the transposed factor, hence the swapped indices at(k, i).
    for (int i = n - 1; i >= 0; --i) {
        double s = b[std::size_t(i)];
        for (int k = i + 1; k < n; ++k) s -= at(k, i) * b[std::size_t(k)];
        b[std::size_t(i)] = s / at(i, i);
    }
    return true;
}

Eigen::Matrix3d axisAngleMatrix(const Eigen::Vector3d& w)
{
    const double angle = w.norm();
    // A zero vector has no axis, and dividing by its length would fill the matrix with NaN.
    if (angle < 1e-15) return Eigen::Matrix3d::Identity();
    return Eigen::AngleAxisd(angle, w / angle).toRotationMatrix();
}

// Names the directions in which the samples hardly hold a cloud. Each eigenvalue of the shift
// block is the summed weight of the normals along its eigenvector, so a small one means the cloud
// can slide that way. An empty text means all three directions are held.
std::string freeDirectionsText(const Eigen::Matrix3d& shiftBlock)
{
    double m[9], values[3], vectors[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[3 * r + c] = shiftBlock(r, c);
    eigenSym3(m, values, vectors);
    const double largest = std::max({values[0], values[1], values[2]});
    if (!(largest > 0)) return "no match: not moved";
    std::string text;
    for (int j = 0; j < 3; ++j) {
        if (!(values[j] < 0.2 || values[j] < 1e-5 * largest)) continue;
        // Eigenvectors are the columns of the row-major result.
        const Eigen::Vector3d e(vectors[j], vectors[3 + j], vectors[6 + j]);
        char part[64];
        if (std::abs(e.z()) > 0.8)
            std::snprintf(part, sizeof part, "vertical");
        else
            std::snprintf(part, sizeof part, "horizontal, azimuth %.0f deg",
                          std::fmod(std::atan2(e.x(), e.y()) * 180 / M_PI + 360, 180));
        text += (text.empty() ? "" : "; ") + std::string(part);
    }
    return text;
}

bool refineBundleV2(std::vector<CloudIn>& clouds, const Params& params, Progress* progress, Result* resultOut)
{
    const auto start = std::chrono::steady_clock::now();
    Result result;
    const std::int32_t count = std::int32_t(clouds.size());
    result.clouds.assign(clouds.size(), CloudOut{});
    // Common exit for success and failure, so the message, the time and the partial results reach
    // the caller either way. It moves result away, so nothing may use result afterwards.
    const auto finish = [&](bool ok, const char* message) {
        result.message = message;
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (ok) setFraction(progress, 1);
        if (resultOut) *resultOut = std::move(result);
        return ok;
    };
    if (count < 2) return finish(false, "fewer than two clouds");
    if (progress) {
        progress->stage.store(1);
        progress->total.store(count);
    }
    std::vector<CloudSurfaces> surfaces(clouds.size());
    for (std::int32_t c = 0; c < count; ++c) {
        if (cancelled(progress)) return finish(false, "cancelled");
        if (progress) progress->current.store(c);
        CloudOut& out = result.clouds[std::size_t(c)];
        out.id = clouds[std::size_t(c)].id;
        if (!measureCloudSurfaces(clouds[std::size_t(c)], params, surfaces[std::size_t(c)],
                                  progress ? progress->cancel : nullptr))
            return finish(false, "cancelled");
        const CloudSurfaces& s = surfaces[std::size_t(c)];
        out.planes = std::int32_t(s.planes.size());
        out.complexSurfaces = s.complexSurfaces;
        out.complexPoints = s.complexPoints.size();
        // Measuring fills the first 0.7 of the progress bar and the rounds the rest. The third of
        // four clouds brings it to 0.525.
        if (!s.planes.empty()) setFraction(progress, double(c + 1) * 0.7 / count);
    }
    // Unknowns: 4 (yaw, shift) levelled or 6 (rotation vector, shift) a free cloud, in cloud order.
    const int per = params.levelled ? 4 : 6;
    // Start of each cloud's unknowns in the joint system, or -1 for a fixed cloud. Levelled clouds
    // that are free, fixed, free get 0, -1, 4 and n = 8.
    std::vector<int> block(clouds.size(), -1);
    int n = 0;
    for (std::size_t c = 0; c < clouds.size(); ++c)
        if (!clouds[c].fixed) {
            block[c] = n;
            n += per;
        }
    // Past this point at least one cloud is free, which the divisions by the number of free clouds
    // below rely on.
    if (n == 0) return finish(false, "every cloud of the bundle is fixed");
    MatchState state;
    state.clouds = count;
    state.surfaces = &surfaces;
    state.params = params;
    state.cosMatchAngle = std::cos(double(params.matchAngle) * M_PI / 180);
    std::set<std::pair<std::int32_t, std::int32_t>> pairs;
    for (std::int32_t i = 0; i < count; ++i) {
        state.hasScanner.push_back(clouds[std::size_t(i)].hasScanner);
        // Storing the smaller index first in a set turns a link named by both clouds, or named
        // twice, into one pair. Links to itself or out of range are ignored.
        for (const std::int32_t j : clouds[std::size_t(i)].neighbours)
            if (j >= 0 && j < count && j != i) pairs.insert({std::min(i, j), std::max(i, j)});
    }
    state.pairs.assign(pairs.begin(), pairs.end());
    if (std::none_of(surfaces.begin(), surfaces.end(),
                     [](const CloudSurfaces& s) { return !s.planes.empty() || !s.complexPoints.empty(); }))
        return finish(false, "no plane or complex surface was detected on any cloud -- check Geometric features' settings");
    state.poses.assign(clouds.size(), Eigen::Matrix4d::Identity());
    std::vector<Eigen::Vector3d> centre(clouds.size());
    // Each cloud turns about its scanner, or its centroid if it has none. Turning about a far
    // origin would mix large shifts into each small rotation and make the system harder to solve.
    for (std::size_t c = 0; c < clouds.size(); ++c)
        centre[c] = clouds[c].hasScanner ? vec(clouds[c].scanner) : vec(surfaces[c].centroid);
    const std::int32_t rounds = std::max(params.rounds, 1);
    if (progress) {
        progress->stage.store(2);
        progress->total.store(rounds);
    }
    std::vector<Sample> samples;
    std::vector<std::int32_t> matchCounts;
    std::vector<double> perCloudRms;
    std::vector<std::uint64_t> perCloudCount;
    std::vector<double> h, g;
    for (std::int32_t r = 0;; ++r) {
        if (cancelled(progress)) return finish(false, "cancelled");
        if (progress) progress->current.store(r + 1);
        matchSurfaces(state, samples, matchCounts);
        if (r == 0) {
            result.rmsBefore = sampleRms(count, samples, perCloudRms, perCloudCount);
            for (std::size_t c = 0; c < clouds.size(); ++c) result.clouds[c].rmsBefore = perCloudRms[c];
            result.samplesBefore = samples.size();
        }
        // Losing the matches in a later round is no failure: the poses reached so far are kept and
        // reported.
        if (samples.empty()) {
            if (r == 0)
                return finish(false, "no plane of one cloud matched a plane of a connected cloud -- the bundle may be "
                                     "too far off, or Match distance / angle too tight");
            break;
        }
        h.assign(std::size_t(n) * std::size_t(n), 0);
        g.assign(std::size_t(n), 0);
        std::vector<Eigen::Vector3d> posedCentre(clouds.size());
        for (std::size_t c = 0; c < clouds.size(); ++c)
            posedCentre[c] = (state.poses[c] * centre[c].homogeneous()).head<3>();
        for (const Sample& s : samples) {
            const Eigen::Vector3d nn = vec(s.normal), p = vec(s.point);
            const double res = nn.dot(p) - s.offset;
            // Beyond robustDistance the weight falls with the residual, so outliers pull with
            // bounded force: at four times the distance a sample keeps a quarter of its weight. A
            // zero residual divides to infinity, which min brings back to 1.
            const double w = s.weight * std::min(1.0, params.robustDistance / std::abs(res));
            const auto a = std::size_t(s.cloudA), b = std::size_t(s.cloudB);
            Eigen::Matrix<double, 6, 1> ja = Eigen::Matrix<double, 6, 1>::Zero(), jb = ja;
            // In levelled mode a nearly horizontal surface acts on height alone. Its slight tilt
            // would otherwise let floors and ceilings push clouds sideways or turn them.
            if (params.levelled && std::abs(nn.z()) >= 0.9063) {
                const double sign = nn.z() > 0 ? 1 : -1;
                ja.head<4>() << 0, 0, 0, sign;
                jb.head<4>() << 0, 0, 0, -sign;
            } else if (params.levelled) {
                ja.head<4>() << (p - posedCentre[a]).cross(nn).z(), nn.x(), nn.y(), nn.z();
                jb.head<4>() << -(p - posedCentre[b]).cross(nn).z(), -nn.x(), -nn.y(), -nn.z();
            } else {
                // Turning by a small vector t about the centre c changes the residual by t . ((p -
                // c) x n), and shifting by v changes it by n . v. The second cloud gets opposite
                // signs because its motion carries the plane instead of the point.
                ja << (p - posedCentre[a]).cross(nn), nn;
                jb << -(p - posedCentre[b]).cross(nn), -nn;
            }
            for (const auto& [k, jk] : {std::pair{a, ja}, std::pair{b, jb}}) {
                // A fixed cloud adds no rows or columns, but the residual still pulls its partner
                // towards it.
                if (block[k] < 0) continue;
                const int rowK = block[k];
                for (int x = 0; x < per; ++x) {
                    g[std::size_t(rowK + x)] += w * res * jk[x];
                    for (const auto& [m, jm] : {std::pair{a, ja}, std::pair{b, jb}}) {
                        if (block[m] < 0) continue;
                        for (int y = 0; y < per; ++y)
                            h[std::size_t(rowK + x) * std::size_t(n) + std::size_t(block[m] + y)] += w * jk[x] * jm[y];
                    }
                }
            }
        }
        const int rotations = per - 3;
        for (std::size_t c = 0; c < clouds.size(); ++c) {
            if (block[c] < 0) continue;
            Eigen::Matrix3d shift;
            for (int x = 0; x < 3; ++x)
                for (int y = 0; y < 3; ++y)
                    shift(x, y) = h[std::size_t(block[c] + rotations + x) * std::size_t(n) +
                                    std::size_t(block[c] + rotations + y)];
            // Reads h before damping, which is added to a copy, so weak directions show as they
            // are. Each round overwrites the text, and the last solved round is the one reported.
            result.clouds[c].freeDirections = freeDirectionsText(shift);
        }
        double meanRot = 0, meanShift = 0;
        for (int k = 0; k < n; ++k) (k % per < rotations ? meanRot : meanShift) += h[std::size_t(k) * std::size_t(n + 1)];
        // Turns and shifts have different units, so each kind is averaged on its own. The floor
        // keeps the damping above zero when no sample touches that kind.
        meanRot = std::max(meanRot / (n / per * rotations), 1e-12);
        meanShift = std::max(meanShift / (n / per * 3), 1e-12);
        std::vector<double> x;
        bool solved = false;
        // Tries damping from 0.0001 up to 10 in tenfold steps, six at most, and stops at the first
        // that factorises; the 1.0001 absorbs rounding in the repeated product. The small added
        // mean gives a cloud without samples a positive diagonal, and since its gradient is zero
        // it stays where it is.
        for (double lambda = 1e-4; lambda <= 10 * 1.0001; lambda *= 10) {
            std::vector<double> a = h;
            for (int k = 0; k < n; ++k)
                a[std::size_t(k) * std::size_t(n + 1)] = (1 + lambda) * h[std::size_t(k) * std::size_t(n + 1)] +
                                                         1e-6 * (k % per < rotations ? meanRot : meanShift);
            x.resize(std::size_t(n));
            for (int k = 0; k < n; ++k) x[std::size_t(k)] = -g[std::size_t(k)];
            if ((solved = choleskySolve(a, n, x))) break;
        }
        if (!solved) return finish(false, "the fit could not be solved (the planes do not constrain the bundle)");
        double stepMax = 0, turnMax = 0;
        std::vector<Eigen::Vector3d> turn(clouds.size()), shiftBy(clouds.size());
        for (std::size_t c = 0; c < clouds.size(); ++c) {
            if (block[c] < 0) continue;
            const double* v = &x[std::size_t(block[c])];
            turn[c] = params.levelled ? Eigen::Vector3d(0, 0, v[0]) : Eigen::Vector3d(v[0], v[1], v[2]);
            shiftBy[c] = Eigen::Vector3d(v[rotations], v[rotations + 1], v[rotations + 2]);
            stepMax = std::max(stepMax, shiftBy[c].norm());
            turnMax = std::max(turnMax, turn[c].norm());
        }
        // One scale serves all clouds, because shortening a single cloud's step would break the
        // joint solution. With a cap of 0.5 and a largest shift of 2, every step is cut to a
        // quarter; if the turn cap is tighter, it decides.
        double scale = 1;
        if (stepMax > params.stepCapMetres) scale = std::min(scale, params.stepCapMetres / stepMax);
        const double turnCap = params.stepCapDegrees * M_PI / 180;
        if (turnMax > turnCap) scale = std::min(scale, turnCap / turnMax);
        for (std::size_t c = 0; c < clouds.size(); ++c) {
            if (block[c] < 0) continue;
            const Eigen::Matrix3d rot = axisAngleMatrix(scale * turn[c]);
            Eigen::Matrix4d d = Eigen::Matrix4d::Identity();
            d.topLeftCorner<3, 3>() = rot;
            // Turns about the posed centre and then shifts. The centre must be the one used for
            // the derivatives, and the step multiplies from the left because it is expressed in
            // the already posed frame.
            d.topRightCorner<3, 1>() = posedCentre[c] - rot * posedCentre[c] + scale * shiftBy[c];
            state.poses[c] = d * state.poses[c];
        }
        setFraction(progress, double(r + 1) * 0.3 / rounds + 0.7);
        result.rounds = r + 1;
        // Stops once the applied step is tiny in both shift and turn; 1.7e-6 radians is about
        // 0.0001 degrees.
        if (scale * stepMax < 1e-5 && scale * turnMax < 1.7e-6) break;
        if (r + 1 >= rounds) break;
    }
    // The samples from the loop predate the last step, so matching again makes the final figures,
    // including the complex counts read from state, fit the final poses.
    result.matches = matchSurfaces(state, samples, matchCounts);
    result.rmsAfter = sampleRms(count, samples, perCloudRms, perCloudCount);
    result.samplesAfter = samples.size();
    result.complexSamples = state.complexTotal;
    for (std::size_t c = 0; c < clouds.size(); ++c) {
        CloudOut& out = result.clouds[c];
        out.matches = matchCounts[c];
        out.samples = perCloudCount[c];
        out.rmsAfter = perCloudRms[c];
        out.complexSamples = state.complexCounts[c];
        const Eigen::Matrix4d& correction = state.poses[c];
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row) out.correction[col][row] = correction(row, col);
        const Eigen::Vector3d centroid = vec(surfaces[c].centroid);
        // Measured at the cloud's centroid, since the matrix's own shift column also holds the
        // effect of turning about a distant origin.
        out.moved = ((correction * centroid.homogeneous()).head<3>() - centroid).norm();
        const Eigen::Matrix3d rot = correction.topLeftCorner<3, 3>();
        // The trace of a rotation is 1 + 2 cos(angle). Rounding can push the cosine just past 1,
        // where acos would return NaN, hence the clamp.
        out.turned = std::acos(std::clamp((rot.trace() - 1) / 2, -1.0, 1.0)) * 180 / M_PI;
    }
    return finish(true, "");
}

}  // namespace zelt::pr
