/*
 * Moves scans rigidly until the surfaces they share meet, by Gauss-Newton rounds on point-to-plane
 * pairs. refineBundleV3 turns the scans that have a station into range images, one after the
 * other, frees their points and hands over to refineV3Solve, which works on the images alone. The
 * solver runs from the coarsest level down to level 0; a round pairs samples at the current poses,
 * builds one joint normal system and steps all free poses together. The association input points
 * at the images, poses and samples, so a change to them reaches the next association. The
 * statistics before and after both come from level 0 with the same gate, which makes them
 * comparable.
 */
#include "registration/refine_bundle_v3.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "cloud/features/eigen_sym3.h"
#include "registration/refine_bundle_v2.h"

namespace zelt::sr {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A missing progress object or a missing cancel flag means the run cannot be cancelled.
bool cancelled(const Progress* progress)
{
    return progress && progress->cancel && progress->cancel->load() != 0;
}

void setFraction(Progress* progress, double value)
{
    if (progress && progress->fraction) progress->fraction->store(float(value));
}

double residual(const Correspondence& c)
{
    return (c.pointA[0] - c.pointB[0]) * c.normal[0] + (c.pointA[1] - c.pointB[1]) * c.normal[1] +
           (c.pointA[2] - c.pointB[2]) * c.normal[2];
}

Eigen::Vector3d vec(const std::array<double, 3>& v) { return {v[0], v[1], v[2]}; }

// glm indexes by column and then row, so m[3] holds the translation.
Eigen::Vector3d transformPoint(const glm::dmat4& m, const std::array<double, 3>& p)
{
    return {m[0][0] * p[0] + m[1][0] * p[1] + m[2][0] * p[2] + m[3][0],
            m[0][1] * p[0] + m[1][1] * p[1] + m[2][1] * p[2] + m[3][1],
            m[0][2] * p[0] + m[1][2] * p[1] + m[2][2] * p[2] + m[3][2]};
}

// The shift block sums w n n^T over a scan's pairs, so a small eigenvalue marks a direction that
// hardly any matched plane faces. A scan matched on a level floor alone has a single large
// eigenvalue, the vertical one, and both horizontal directions are reported as free.
std::string freeDirections(const Eigen::Matrix3d& block)
{
    double m[9], values[3], vectors[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[3 * r + c] = block(r, c);
    eigenSym3(m, values, vectors);
    const double largest = std::max({values[0], values[1], values[2]});
    if (!(largest > 0)) return "no match: not moved";
    std::string text;
    for (int j = 0; j < 3; ++j) {
        if (!(values[j] < 0.002 * largest)) continue;
        // The eigenvectors stand in the columns of the row-major 3 x 3 array, hence the stride of
        // 3.
        const Eigen::Vector3d e = Eigen::Vector3d(vectors[j], vectors[3 + j], vectors[6 + j]).normalized();
        char part[64];
        // Above 0.8 the axis lies within about 37 degrees of the z axis. Other axes get an azimuth
        // counted from +y towards +x and folded to half a turn, because an axis has no sign: (-1,
        // 0, 0) gives -90 + 360 = 270, folded to 90, the same as (1, 0, 0).
        if (std::abs(e.z()) > 0.8)
            std::snprintf(part, sizeof part, "vertical");
        else
            std::snprintf(part, sizeof part, "horizontal, azimuth %.0f deg",
                          std::fmod(std::atan2(e.x(), e.y()) * 180 / kPi + 360, 180));
        text += (text.empty() ? "" : "; ") + std::string(part);
    }
    return text;
}

}  // namespace

// The residuals enter unweighted. A negative scanB marks a pair with the reference, which goes
// into separate sums; a pair of two scans counts for both, so the scanCount entries add up to
// twice the number of such pairs.
ResidualStats residualStats(const std::vector<Correspondence>& pairs, std::size_t scanCount)
{
    ResidualStats s;
    s.scanRms.assign(scanCount, 0);
    s.scanCount.assign(scanCount, 0);
    s.referenceScanRms.assign(scanCount, 0);
    s.referenceScanCount.assign(scanCount, 0);
    double sum = 0, referenceSum = 0;
    std::uint64_t count = 0, referenceCount = 0;
    for (const Correspondence& c : pairs) {
        const double r2 = residual(c) * residual(c);
        if (c.scanB < 0) {
            referenceSum += r2;
            ++referenceCount;
            s.referenceScanRms[std::size_t(c.scanA)] += r2;
            ++s.referenceScanCount[std::size_t(c.scanA)];
            continue;
        }
        sum += r2;
        ++count;
        for (const std::int32_t k : {c.scanA, c.scanB}) {
            s.scanRms[std::size_t(k)] += r2;
            ++s.scanCount[std::size_t(k)];
        }
    }
    // Turns the sums into RMS values in place. A scan without pairs gets 0, so a 0 has to be read
    // together with its count.
    const auto finish = [](std::vector<double>& rms, const std::vector<std::uint64_t>& n) {
        for (std::size_t k = 0; k < rms.size(); ++k) rms[k] = n[k] ? std::sqrt(rms[k] / double(n[k])) : 0;
    };
    finish(s.scanRms, s.scanCount);
    finish(s.referenceScanRms, s.referenceScanCount);
    s.rms = count ? std::sqrt(sum / double(count)) : 0;
    s.referenceRms = referenceCount ? std::sqrt(referenceSum / double(referenceCount)) : 0;
    return s;
}

// The smaller index comes first in the key, so pairs found from 1 to 3 and from 3 to 1 are counted
// together under (1, 3). Pairs with the reference are left out.
std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t> countPairs(const std::vector<Correspondence>& pairs)
{
    std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t> counts;
    for (const Correspondence& c : pairs)
        if (c.scanB >= 0) ++counts[{std::min(c.scanA, c.scanB), std::max(c.scanA, c.scanB)}];
    return counts;
}

// Consumes its input: the points and grid cells of each scan with a station are gone afterwards,
// also when the run is cancelled later. On false, the reason is in result.message.
bool refineBundleV3(std::vector<ScanIn>& scans, const Params& params, Progress* progress, Result& result,
                    const RefIn* reference)
{
    const auto start = std::chrono::steady_clock::now();
    result = Result{};
    result.scans.assign(scans.size(), ScanOut{});
    if (scans.size() < 2) {
        result.message = "fewer than two scans";
        return false;
    }
    if (progress) {
        progress->stage.store(1);
        progress->total.store(std::int32_t(scans.size()));
    }
    const std::int32_t levels = std::clamp(params.levels, 1, 5);
    std::vector<ScanImage> images(scans.size());
    std::vector<ScanFlags> flags(scans.size());
    for (std::size_t i = 0; i < scans.size(); ++i) {
        if (cancelled(progress)) {
            result.message = "cancelled";
            return false;
        }
        if (progress) progress->current.store(std::int32_t(i));
        ScanOut& out = result.scans[i];
        out.id = scans[i].id;
        out.totalPoints = scans[i].points.size() / 3;
        flags[i].fixed = scans[i].fixed;
        flags[i].hasStation = scans[i].hasStation;
        flags[i].connections = scans[i].connections;
        // A scan without a station gets no image and keeps its points; its entry stays, so indices
        // agree across scans, images, flags and results.
        if (!scans[i].hasStation) continue;
        flags[i].centroid = buildRangeImage(scans[i], params, levels, images[i], out);
        // Swapping with an empty vector gives the memory back, which clear() need not do. It has
        // to follow buildRangeImage, which reads the points, and the count taken for totalPoints.
        std::vector<float>().swap(scans[i].points);
        std::vector<std::uint32_t>().swap(scans[i].gridCells);
        // The images take the first 0.4 of the progress range and the solve the remaining 0.6.
        setFraction(progress, double(i + 1) * 0.4 / double(scans.size()));
    }
    return refineV3Solve(images, flags, params, progress, result, reference, start);
}

// Needs flags and result.scans to be as long as images, since one index serves all three. The
// start time is used only for the reported duration.
bool refineV3Solve(std::vector<ScanImage>& images, const std::vector<ScanFlags>& flags, const Params& params,
                   Progress* progress, Result& result, const RefIn* reference,
                   std::chrono::steady_clock::time_point start)
{
    const std::size_t n = images.size();
    const std::int32_t levels = std::clamp(params.levels, 1, 5);
    // Resets the corrections to the identity, so a failed or cancelled run does not hand out
    // half-finished motions.
    const auto fail = [&](const char* message) {
        result.message = message;
        for (ScanOut& out : result.scans) out.correction = glm::dmat4(1.0);
        return false;
    };
    // Notes of the range images (a grid binned from directions) stay after the solve's own.
    std::vector<std::string> imageNotes(n);
    for (std::size_t s = 0; s < n && s < result.scans.size(); ++s) imageNotes[s] = result.scans[s].note;
    std::vector<RefLevel> referenceLevels;
    if (reference && reference->points.size() >= 3000 &&
        !prepareReferenceLevels(reference->points, images, params, levels, progress, referenceLevels,
                                result.referencePoints))
        return fail("cancelled");
    // A levelled scan has four unknowns, the turn about z and three shifts; otherwise there are
    // three turns and three shifts. The turns come first, so index `rotations` is the first shift.
    const int k = params.levelled ? 4 : 6, rotations = k - 3;
    // Position of a scan's first unknown in the joint system, or -1 if it does not move. With
    // levelled scans 0 (fixed), 1 and 2 (free and usable) the offsets are -1, 0 and 4, and there
    // are 8 unknowns.
    std::vector<int> offset(n, -1);
    int unknowns = 0;
    for (std::size_t s = 0; s < n; ++s)
        if (!flags[s].fixed && images[s].usable) {
            offset[s] = unknowns;
            unknowns += k;
        }
    if (unknowns == 0) return fail("no scan can move (every one fixed, or without a scanner position)");
    // It is enough that one of the two scans lists the other. The ordered key merges mutual
    // entries, and indices out of range, links to itself and unusable images drop out.
    std::set<std::pair<std::int32_t, std::int32_t>> pairs;
    for (std::size_t s = 0; s < n; ++s)
        for (const std::int32_t t : flags[s].connections)
            if (t >= 0 && std::size_t(t) < n && std::size_t(t) != s && images[s].usable && images[std::size_t(t)].usable)
                pairs.insert({std::min(std::int32_t(s), t), std::max(std::int32_t(s), t)});
    if (pairs.empty() && referenceLevels.empty()) return fail("no two connected scans with a scanner position");
    std::vector<std::vector<std::int32_t>> neighbours(n), samples(n);
    for (const auto& [a, b] : pairs) {
        neighbours[std::size_t(a)].push_back(b);
        neighbours[std::size_t(b)].push_back(a);
    }
    std::vector<glm::dmat4> poses(n, glm::dmat4(1.0));
    // Sum of the steps applied so far per unknown; the prior below pulls it back towards zero.
    std::vector<std::vector<double>> accumulated(n, std::vector<double>(std::size_t(k), 0));
    AssociationInput in;
    in.images = &images;
    in.poses = &poses;
    in.neighbours = &neighbours;
    in.samples = &samples;
    in.cosAgreement = std::cos(params.normalAgreementDeg * kPi / 180);
    in.reference = &referenceLevels;
    in.params = &params;
    // The gate shrinks by a factor of 3 per finer level but not below the floor. With 3 levels, a
    // coarsest gate of 0.9 and a floor of 0.15, levels 2, 1 and 0 get 0.9, 0.3 and 0.15.
    const auto gateAt = [&](std::int32_t l) {
        return std::max(params.coarsestGate / std::pow(3.0, levels - 1 - l), params.gateFloor);
    };
    const auto sampleAll = [&](std::int32_t l) {
        for (std::size_t s = 0; s < n; ++s)
            samples[s] = images[s].usable ? selectSamples(images[s], std::int32_t(s), l, params) : std::vector<std::int32_t>{};
    };
    std::vector<Correspondence> list;
    sampleAll(0);
    in.level = 0;
    in.gate = gateAt(0);
    associateScans(in, list);
    {
        const ResidualStats st = residualStats(list, n);
        result.rmsBefore = st.rms;
        result.referenceRmsBefore = st.referenceRms;
        for (std::size_t s = 0; s < n; ++s) {
            result.scans[s].rmsBefore = st.scanRms[s];
            result.scans[s].referenceRmsBefore = st.referenceScanRms[s];
        }
        // This total includes pairs with the reference, whereas rmsBefore covers pairs between
        // scans only.
        result.correspondencesBefore = list.size();
        const auto counts = countPairs(list);
        // A connection without any pair is still listed, with 0; its last field is filled in after
        // the solve.
        for (const auto& p : pairs) {
            const auto found = counts.find(p);
            result.connections.push_back({p.first, p.second, found == counts.end() ? 0 : found->second, 0});
        }
    }
    const std::int32_t rounds = std::max(1, params.roundsPerLevel);
    if (progress) {
        progress->stage.store(2);
        progress->total.store(levels * rounds);
    }
    std::int32_t roundCount = 0;
    std::vector<double> h, v;
    for (std::int32_t l = levels - 1; l >= 0; --l) {
        const double g = gateAt(l), scale = g / 2;
        sampleAll(l);
        in.level = l;
        in.gate = g;
        for (std::int32_t round = 0; round < rounds; ++round) {
            if (cancelled(progress)) return fail("cancelled");
            ++roundCount;
            if (progress) progress->current.store(roundCount);
            associateScans(in, list);
            // Ends this level only; the next finer one still gets its try with its own samples.
            if (list.empty()) break;
            // Turns are taken about the station at its current pose, so a turn leaves the station
            // in place and only the shift unknowns move it.
            std::vector<Eigen::Vector3d> centre(n);
            for (std::size_t s = 0; s < n; ++s) centre[s] = transformPoint(poses[s], images[s].station);
            h.assign(std::size_t(unknowns) * std::size_t(unknowns), 0);
            v.assign(std::size_t(unknowns), 0);
            for (const Correspondence& c : list) {
                const double r = residual(c);
                // Robust weight that fades with the residual: 1 at r = 0, 0.25 at r = scale and
                // 0.04 at r = 2 * scale, which is the gate.
                const double w = std::pow(scale * scale / (r * r + scale * scale), 2) * c.weight;
                const Eigen::Vector3d nn = vec(c.normal);
                Eigen::Matrix<double, 6, 1> ja, jb;
                // A small turn w moves q by w x q, which changes the residual by w . (q x n); a
                // shift changes it by its part along n. The sign is -1 for scan B, whose point is
                // subtracted.
                const auto rowOf = [&](const Eigen::Vector3d& q, double sign, Eigen::Matrix<double, 6, 1>& j) {
                    const Eigen::Vector3d rot = q.cross(nn);
                    if (params.levelled)
                        j << sign * rot.z(), sign * nn.x(), sign * nn.y(), sign * nn.z(), 0, 0;
                    else
                        j << sign * rot, sign * nn;
                };
                // Fixed scans and the reference have offset -1: they add no unknowns but still
                // pull on the other side. For a reference pair jb stays unset, and ob = -1 keeps
                // it from being read.
                const int oa = offset[std::size_t(c.scanA)];
                const int ob = c.scanB >= 0 ? offset[std::size_t(c.scanB)] : -1;
                rowOf(vec(c.pointA) - centre[std::size_t(c.scanA)], 1, ja);
                if (c.scanB >= 0) rowOf(vec(c.pointB) - centre[std::size_t(c.scanB)], -1, jb);
                // Fills the blocks AA, AB, BA and BB. The mixed ones tie the two scans together,
                // so that a correction spreads over the whole network in one solve.
                for (const auto& [ox, jx] : {std::pair{oa, &ja}, std::pair{ob, &jb}}) {
                    if (ox < 0) continue;
                    for (int x = 0; x < k; ++x) {
                        v[std::size_t(ox + x)] += w * r * (*jx)[x];
                        for (const auto& [oy, jy] : {std::pair{oa, &ja}, std::pair{ob, &jb}}) {
                            if (oy < 0) continue;
                            for (int y = 0; y < k; ++y)
                                h[std::size_t(ox + x) * std::size_t(unknowns) + std::size_t(oy + y)] +=
                                    w * (*jx)[x] * (*jy)[y];
                        }
                    }
                }
            }
            // Must run before the prior and the damping are added, since these would give the free
            // directions a false stiffness. Later rounds overwrite the note, so the last round's
            // remains.
            for (std::size_t s = 0; s < n; ++s) {
                if (offset[s] < 0) continue;
                Eigen::Matrix3d block;
                for (int x = 0; x < 3; ++x)
                    for (int y = 0; y < 3; ++y)
                        block(x, y) = h[std::size_t(offset[s] + rotations + x) * std::size_t(unknowns) +
                                        std::size_t(offset[s] + rotations + y)];
                result.scans[s].note = freeDirections(block);
            }
            // Turns and shifts have different units, so each kind gets its own mean diagonal as
            // the scale for prior and damping. The lower bound keeps both positive.
            double meanRot = 0, meanTrans = 0;
            const int scansWithUnknowns = unknowns / k;
            for (int u = 0; u < unknowns; ++u)
                (u % k < rotations ? meanRot : meanTrans) += h[std::size_t(u) * std::size_t(unknowns + 1)];
            meanRot = std::max(1e-12, meanRot / (scansWithUnknowns * rotations));
            meanTrans = std::max(1e-12, meanTrans / (scansWithUnknowns * 3));
            // Adds a weak spring towards zero total motion. The gradient term uses the accumulated
            // steps, so the spring acts on the whole correction and not just on the next step.
            for (std::size_t s = 0; s < n; ++s) {
                if (offset[s] < 0) continue;
                for (int x = 0; x < k; ++x) {
                    const double m = x < rotations ? meanRot : meanTrans;
                    const std::size_t u = std::size_t(offset[s] + x);
                    h[u * std::size_t(unknowns + 1)] += params.priorWeight * m;
                    v[u] += params.priorWeight * m * accumulated[s][std::size_t(x)];
                }
            }
            std::vector<double> x;
            bool solved = false;
            // Damping rises tenfold only while the factorisation fails, from 1e-4 to 10, at most
            // six tries. The factor 1.0001 lets the last try run in spite of rounding in the
            // repeated multiplication.
            for (double lambda = 1e-4; !solved && lambda <= 10 * 1.0001; lambda *= 10) {
                // The solver overwrites both the matrix and the right-hand side, so each try
                // starts from fresh copies.
                std::vector<double> a = h;
                for (int u = 0; u < unknowns; ++u) {
                    const double m = u % k < rotations ? meanRot : meanTrans;
                    a[std::size_t(u) * std::size_t(unknowns + 1)] =
                        (1 + lambda) * h[std::size_t(u) * std::size_t(unknowns + 1)] + 1e-9 * m;
                }
                x.assign(std::size_t(unknowns), 0);
                for (int u = 0; u < unknowns; ++u) x[std::size_t(u)] = -v[std::size_t(u)];
                solved = pr::choleskySolve(a, unknowns, x);
            }
            if (!solved) return fail("the fit could not be solved");
            double largestT = 0, largestTurn = 0;
            for (std::size_t s = 0; s < n; ++s) {
                if (offset[s] < 0) continue;
                const double* p = &x[std::size_t(offset[s])];
                const Eigen::Vector3d w = params.levelled ? Eigen::Vector3d(0, 0, p[0]) : Eigen::Vector3d(p[0], p[1], p[2]);
                largestTurn = std::max(largestTurn, w.norm());
                largestT = std::max(largestT, Eigen::Vector3d(p[rotations], p[rotations + 1], p[rotations + 2]).norm());
            }
            // One factor shortens the steps of all scans alike, which keeps the proportions of the
            // joint solution. With a cap of 0.5 and a largest shift of 2, each shift and turn is
            // scaled by at most 0.25.
            double f = 1;
            if (largestT > params.stepCapMetres) f = std::min(f, params.stepCapMetres / largestT);
            const double turnCap = params.stepCapDegrees * kPi / 180;
            if (largestTurn > turnCap) f = std::min(f, turnCap / largestTurn);
            for (std::size_t s = 0; s < n; ++s) {
                if (offset[s] < 0) continue;
                const double* p = &x[std::size_t(offset[s])];
                const Eigen::Vector3d w = params.levelled ? Eigen::Vector3d(0, 0, p[0]) : Eigen::Vector3d(p[0], p[1], p[2]);
                const Eigen::Vector3d t(p[rotations], p[rotations + 1], p[rotations + 2]);
                const Eigen::Matrix3d rot = pr::axisAngleMatrix(f * w);
                // Written out, p goes to rot * (p - centre) + centre + f * t: the turn is about
                // the station, then comes the shift.
                const Eigen::Vector3d shift = centre[s] - rot * centre[s] + f * t;
                glm::dmat4 m(1.0);
                for (int r = 0; r < 3; ++r) {
                    for (int c = 0; c < 3; ++c) m[c][r] = rot(r, c);
                    m[3][r] = shift[r];
                }
                // The step is expressed in the common frame, so it multiplies from the left.
                poses[s] = m * poses[s];
                for (int u = 0; u < k; ++u) accumulated[s][std::size_t(u)] += f * p[u];
            }
            setFraction(progress, double(roundCount) * 0.6 / double(rounds * levels) + 0.4);
            // Leaves the current level once the largest applied shift and turn are both
            // negligible; finer levels still run.
            if (f * largestT < 5e-5 && f * largestTurn < 1e-6) break;
        }
    }
    // The last list was paired before the last step, so samples and pairs are taken anew at the
    // final poses.
    sampleAll(0);
    in.level = 0;
    in.gate = gateAt(0);
    associateScans(in, list);
    const ResidualStats st = residualStats(list, n);
    result.rmsAfter = st.rms;
    result.referenceRmsAfter = st.referenceRms;
    result.correspondencesAfter = list.size();
    result.rounds = roundCount;
    const auto counts = countPairs(list);
    // The connections were stored with the smaller index first, which matches the keys of
    // countPairs.
    for (Connection& c : result.connections) {
        const auto found = counts.find({c.first, c.second});
        c.pairsAfter = found == counts.end() ? 0 : found->second;
    }
    for (std::size_t s = 0; s < n; ++s) {
        ScanOut& out = result.scans[s];
        out.rmsAfter = st.scanRms[s];
        out.referenceRmsAfter = st.referenceScanRms[s];
        out.residuals = st.scanCount[s];
        out.referenceResiduals = st.referenceScanCount[s];
        // Only pairs with other scans count here, so a scan held by the reference alone is flagged
        // too. The free directions found earlier follow behind.
        if (offset[s] >= 0 && out.residuals < std::uint64_t(std::max(1, params.fewCorrespondences))) {
            const std::string previous = out.note;
            out.note = "few correspondences (" + std::to_string(out.residuals) + ")";
            if (!previous.empty()) out.note += "; " + previous;
        }
        if (offset[s] < 0 && !flags[s].fixed) {
            if (!flags[s].hasStation)
                out.note = "no scanner position: not refined";
            else if (out.keptPoints < 1000)
                out.note = "too few points past the near drop: not refined";
            else
                out.note = "too few clean normals: not refined";
        }
        if (!imageNotes[s].empty()) out.note += (out.note.empty() ? "" : "; ") + imageNotes[s];
        out.correction = poses[s];
        const Eigen::Vector3d centroid = vec(flags[s].centroid);
        // Measured at the centroid because the translation column alone depends on how far the
        // scan lies from the origin.
        out.moved = (transformPoint(poses[s], flags[s].centroid) - centroid).norm();
        // The trace of a rotation is 1 + 2 cos(angle). Rounding can push the cosine just past 1,
        // where acos would give NaN, hence the clamp.
        out.turned = std::acos(std::clamp((poses[s][0][0] + poses[s][1][1] + poses[s][2][2] - 1) / 2, -1.0, 1.0)) *
                     180 / kPi;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    setFraction(progress, 1);
    return true;
}

}  // namespace zelt::sr
