/*
 * Samples a dam surface by surface into one point list, adds the optional defects, writes the list
 * as LAS and then, if asked, writes the exact surface samples as CSV. The surface samples go
 * through the add lambda, which stores a noisy point and its noise-free truth row together; the
 * extra defect points bypass it and have no truth row. One seeded generator feeds every random
 * value, so changing the order or number of draws changes everything sampled afterwards.
 */
#include "synth/dam.h"

#include "synth/synth_las.h"
#include "synth/synth_output.h"
#include "synth/synth_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace zelt {
namespace {

struct TruthRow {
    const char* kind;
    double x, y, z, nx, ny, nz;
};

// Slack for the grid loops: adding the spacing repeatedly can drift just past the end value, which
// would drop the last row or column.
constexpr double kEps = 1e-9;

}  // namespace

std::uint16_t colour16(double f) { return static_cast<std::uint16_t>(std::round(std::clamp(f, 0.0, 1.0) * 65535.0)); }

// A dot counts as an extension only after the last separator: "out/dam.las" gives
// "out/dam_truth.csv", but "v1.2/dam" gives "v1.2/dam_truth.csv".
std::string damTruthPath(const std::string& lasPath)
{
    const auto dot = lasPath.rfind('.');
    const auto sep = lasPath.find_last_of("/\\");
    std::string base = lasPath;
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) base = lasPath.substr(0, dot);
    return base + "_truth.csv";
}

// Counts grid rows times columns, with the same spacing clamp as writeDam. At 1 m that is 61 * (25
// + 7 + 31 + 17) + 2 * 11 * 53 = 6046.
double damSampleEstimate(double spacing)
{
    const double s = std::clamp(spacing, 0.005, 2.0);
    const double nx = std::floor(60 / s) + 1;
    const double face = std::floor(24 / s) + 1, crest = std::floor(6 / s) + 1, down = std::floor(30 / s) + 1;
    const double apron = std::floor(16 / s) + 1, abut = (std::floor(10 / s) + 1) * (std::floor(52 / s) + 1);
    return nx * (face + crest + down + apron) + 2 * abut;
}

bool writeDam(const std::string& path, const DamParams& P, const SynthProgress* progress, std::string* summary,
              std::string* error)
{
    const double s = std::clamp(P.spacing, 0.005, 2.0);
    const double estimate = damSampleEstimate(s);
    if (estimate > kSynthMaxPoints) {
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      "a spacing of %.3f m is about %.0f million points, more than 60 million -- coarsen it", s,
                      estimate / 1e6);
        setText(error, buf);
        return false;
    }
    const std::string truthPath = damTruthPath(path);
    synthReport(progress, 0.05f, "Sampling the dam");
    std::mt19937 rng(static_cast<std::uint32_t>(P.seed));
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    auto U = [&] { return uniform(rng); };
    auto noise = [&] { return normal(rng) * P.noiseSigma; };

    std::vector<DamPoint> pts;
    std::vector<TruthRow> truth;
    // The headroom covers the defect points, so the list need not be reallocated while it grows:
    // the 40 clumps add at most about 32,000 points, and the points behind the face 0.3% of its
    // samples.
    pts.reserve(std::max<std::size_t>(4000000, std::size_t(estimate * 1.02) + 200000));
    if (P.writeTruth) truth.reserve(std::size_t(estimate));
    const double base[3] = {0.62, 0.61, 0.58};

    // The truth row keeps the position from before the noise but after any hollow or bulge, with
    // the plain surface's normal. It stores `kind` as a bare pointer, so callers must pass string
    // literals.
    auto add = [&](const char* kind, double x, double y, double z, const double n[3], double factor, bool abutment) {
        DamPoint p;
        p.x = x + noise();
        p.y = y + noise();
        p.z = z + noise();
        if (abutment) {
            p.r = colour16(0.42);
            p.g = colour16(0.38);
            p.b = colour16(0.33);
        } else {
            const double f = std::clamp(factor, 0.0, 1.0);
            p.r = std::uint16_t(colour16(base[0]) * f);
            p.g = std::uint16_t(colour16(base[1]) * f);
            p.b = std::uint16_t(colour16(base[2]) * f);
        }
        p.cls = 2;
        pts.push_back(p);
        if (P.writeTruth) truth.push_back({kind, x, y, z, n[0], n[1], n[2]});
    };

    // The downstream face runs along (0, 0.75, -1), and its dot product with nDown is 0.6 - 0.6 =
    // 0.
    const double nFace[3] = {0, -1, 0}, nUp[3] = {0, 0, 1}, nDown[3] = {0, 0.8, 0.6};
    const double nAbutA[3] = {0.7071, 0, 0.7071}, nAbutB[3] = {-0.7071, 0, 0.7071};
    // Upstream face, with the crack and the spall (a shallow hollow in the face).
    for (double z = 0; z <= 24 + kEps; z += s) {
        for (double x = 0; x <= 60 + kEps; x += s) {
            double y = 0;
            if (P.defects) {
                if (z > 6 && z < 14) {
                    const double d = std::fabs(x - 18);
                    // The crack itself is a 2 cm strip without samples; the strips beside it stand
                    // 1 cm proud, upstream being negative y. Skipped samples draw no random
                    // numbers.
                    if (d < 0.01) continue;
                    if (d < 0.032) y = -0.01;
                }
                const double r = std::hypot(x - 33, z - 15);
                // A raised cosine that meets the flat face smoothly: 8 cm deep at the centre, 4 cm
                // at r = 0.75 and 0 at r = 1.5.
                if (r < 1.5) y += 0.08 * (0.5 + 0.5 * std::cos(M_PI * r / 1.5));
            }
            double f = 0.94 + 0.12 * U();
            if (z < 8) f *= 0.82;
            add("face", x, y, z, nFace, f, false);
        }
    }
    for (double y = 0; y <= 6 + kEps; y += s)
        for (double x = 0; x <= 60 + kEps; x += s) add("crest", x, y, 24, nUp, 0.94 + 0.12 * U(), false);
    // Downstream face, with the occlusion gap and the bulge.
    for (double sl = 0; sl <= 30 + kEps; sl += s) {
        // `sl` is measured down the slope, so rows are one spacing apart on the surface rather
        // than in height. At sl = 10, z is 16 and y is 12; sl = 30 reaches the foot, where
        // rounding may put z just below 0.
        const double z = 24 - 0.8 * sl;
        if (z < 0) break;
        for (double x = 0; x <= 60 + kEps; x += s) {
            double y = 6 + 0.75 * (24 - z);
            if (P.defects) {
                if (x > 8 && x < 12 && z > 4 && z < 9) continue;
                const double r = std::hypot(x - 40, z - 12);
                if (r < 0.6) y += 0.15 * (0.5 + 0.5 * std::cos(M_PI * r / 0.6));
            }
            add("face", x, y, z, nDown, 0.94 + 0.12 * U(), false);
        }
    }
    for (double y = 24; y <= 40 + kEps; y += s)
        for (double x = 0; x <= 60 + kEps; x += s) add("apron", x, y, 0, nUp, (0.94 + 0.12 * U()) * 0.7, false);
    // Both abutments climb at 45 degrees, `w` being the sideways distance and the height alike.
    for (double w = 0; w <= 10 + kEps; w += s)
        for (double y = -12; y <= 40 + kEps; y += s) add("abutment", -w, y, w, nAbutA, 1, true);
    for (double w = 0; w <= 10 + kEps; w += s)
        for (double y = -12; y <= 40 + kEps; y += s) add("abutment", 60 + w, y, w, nAbutB, 1, true);

    if (P.defects) {
        auto stray = [&](double x, double y, double z, double grey, std::uint8_t cls) {
            const std::uint16_t c = colour16(grey);
            pts.push_back({x, y, z, c, c, c, cls});
        };
        for (int k = 0; k < 40; ++k) {
            const double cx = 60 * U(), cy = 24 + 16 * U(), h = 0.3 + 1.2 * U();
            const int n = 200 + int(std::floor(600 * U()));
            for (int i = 0; i < n; ++i) {
                // The square root spreads points evenly over the disc instead of crowding its
                // centre. The height limit falls from h in the middle to h / 2 at the rim.
                const double a = 2 * M_PI * U(), r = 0.5 * std::sqrt(U()), hv = U();
                pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a), hv * h * (1 - r), colour16(0.2),
                               colour16(0.42), colour16(0.16), 5});
            }
        }
        // At 0.1 m spacing this is 600 * 0.003 * 240, or 432 points, placed 0.1 to 0.6 m behind
        // the upstream face.
        const long behind = long(std::floor((60 / s) * 0.003 * (24 / s)));
        for (long i = 0; i < behind; ++i) {
            const double x = 60 * U(), y = 0.1 + 0.5 * U(), z = 24 * U();
            stray(x, y, z, 0.55, 7);
        }
        // Strays trail off both crest edges in roughly 35% of the columns visited. Downstream, the
        // slope at y = 6 + 0.7 * o lies at 24 - 0.933 * o, so z2 stays above it.
        for (double x = 0; x <= 60 + kEps; x += 3 * s) {
            if (U() > 0.35) continue;
            for (int k = 0; k < 3; ++k) {
                const double o = U();
                const double z1 = 24 - 0.8 * o * U();
                stray(x, -0.5 * o, z1, 0.5, 7);
                const double z2 = 24 - 0.9 * o * U();
                stray(x, 6 + 0.7 * o, z2, 0.5, 7);
            }
        }
        // Recolours a wedge of the upstream face, 1.5 m either side of x = 27 at the base and 0.78
        // m at z = 12. It runs after sampling because it tests the noisy positions, and the class
        // test spares the points behind the face.
        for (DamPoint& p : pts)
            if (p.cls == 2 && p.y < 0.05 && p.z < 12 && std::fabs(p.x - 27) < 1.5 - 0.06 * p.z) {
                p.r = colour16(0.28);
                p.g = colour16(0.30);
                p.b = colour16(0.22);
            }
    }
    // The only cancellation check sits between sampling and writing, so a run cancelled here has
    // written no file.
    if (synthCancelled(progress)) {
        setText(error, "cancelled");
        return false;
    }
    synthReport(progress, 0.6f, "Writing " + path);
    std::string why;
    if (!writeDamLas(path, pts, &why)) {
        setText(error, why);
        return false;
    }
    // The bounds cover the points as written, with noise and strays, and so can reach past the
    // nominal dam.
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    if (!pts.empty()) {
        lo[0] = hi[0] = pts[0].x;
        lo[1] = hi[1] = pts[0].y;
        lo[2] = hi[2] = pts[0].z;
        for (const DamPoint& p : pts) {
            lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
            lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
            lo[2] = std::min(lo[2], p.z), hi[2] = std::max(hi[2], p.z);
        }
    }
    char buf[1200];
    std::snprintf(buf, sizeof buf,
                  "wrote %s\n  %zu points, spacing %.3f m, noise sigma %.3f m, defects %s\n  bounds  X %.2f..%.2f  Y "
                  "%.2f..%.2f  Z %.2f..%.2f",
                  path.c_str(), pts.size(), s, P.noiseSigma, P.defects ? "ON" : "off", lo[0], hi[0], lo[1], hi[1],
                  lo[2], hi[2]);
    std::string text = buf;
    if (P.writeTruth) {
        SynthTextOut out(truthPath);
        if (!out.open(&why)) {
            setText(error, "cannot create " + truthPath);
            return false;
        }
        out.append("kind,x,y,z,nx,ny,nz\n");
        std::string line;
        for (const TruthRow& r : truth) {
            line.assign(r.kind);
            for (double v : {r.x, r.y, r.z, r.nx, r.ny, r.nz}) {
                line += ',';
                appendFixed(line, v, 6);
            }
            line += '\n';
            out.append(line);
        }
        // A failure here still returns false, although the LAS file has already been written.
        if (!out.commit(&why)) {
            setText(error, why);
            return false;
        }
        text += "\n  truth: " + truthPath + " (" + std::to_string(truth.size()) + " samples)";
    }
    synthReport(progress, 1.0f, "Done");
    setText(summary, text);
    return true;
}

}  // namespace zelt
