// The beam sweep of one station: casts, glass, dropouts, outliers, range and angle noise, intensity, colour.
#include "synth/scan_sim.h"

#include "core/joined_threads.h"
#include "platform/process_cpus.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

namespace zelt {

Vec3 mat3Apply(const Mat3& m, Vec3 v)
{
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
            m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

// Row-major product in which b acts first on a vector, then a. The result must start at zero,
// because the loop adds to it.
Mat3 mat3Mul(const Mat3& a, const Mat3& b)
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[3 * i + j] += a[3 * i + k] * b[3 * k + j];
    return r;
}

// The three rotations take radians and turn counter-clockwise seen from the positive axis; rotZ of
// a quarter turn takes x to y.
Mat3 rotX(double a) { return {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)}; }
Mat3 rotY(double a) { return {std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)}; }
Mat3 rotZ(double a) { return {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1}; }

namespace {

// Read by all workers at once and changed by none. The pointers refer to scanStation's arguments,
// so it is valid only during that call. Elevations are in radians.
struct SweepInputs {
    const ScanBvh* bvh;
    const ScanJobParams* params;
    const Station* station;
    Mat3 rotation;
    int columns, rows;
    double eMin, eMax, rangeScale;
    std::uint64_t seed;
};

// One beam column from its own engine: the same column gives the same points on any thread.
void sweepColumn(const SweepInputs& in, int c, std::vector<ScanPoint>& out, ScanStats& st)
{
    const ScanJobParams& P = *in.params;
    ScanRng rng(std::uint64_t(c) * 7919 + in.seed * 1000003 + 17);
    // Made anew for each column, since a normal distribution may keep a spare value that would tie
    // one column to another. Uniform and normal draws share the engine, so adding or reordering a
    // draw changes every later point of the column.
    std::normal_distribution<double> normal(0.0, 1.0);
    auto U = [&] { return drawU64(rng); };
    auto g = [&] { return normal(rng); };
    const double sa = P.angleNoiseDeg * M_PI / 180;
    const Vec3 origin{in.station->x, in.station->y, in.station->z};
    const double a = 2 * M_PI * c / in.columns;
    for (int j = 0; j < in.rows; ++j) {
        // Beams sit at the centres of their rows. Ten rows from -60 to 90 degrees start at -52.5
        // and end at 82.5.
        const double e = in.eMin + (in.eMax - in.eMin) * (j + 0.5) / in.rows;
        const Vec3 d = mat3Apply(in.rotation, {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)});
        ++st.beams;
        Vec3 o = origin;
        double travelled = 0, t = 0;
        int passes = 0;
        std::uint32_t tri = 0;
        bool seen = false;
        while (true) {
            // The range already used up counts against maxRange, so passing glass does not extend
            // a beam's reach.
            if (!in.bvh->closestHit(o, d, 1e-4, P.maxRange - travelled, t, tri)) break;
            const SurfaceInfo& info = surfaceInfo((*in.bvh->mesh)[tri].kind);
            // Only glass costs a draw here. A beam that passes goes on 1 mm behind the pane so as
            // not to hit it again. It survives three panes; passing a fourth ends it without a
            // return.
            if (info.glass && !(U() < P.glassReturn)) {
                const double step = t + 0.001;
                o = o + d * step;
                travelled += step;
                if (++passes < 4) continue;
                break;
            }
            seen = true;
            break;
        }
        if (!seen) continue;
        const ScanTri& tr = (*in.bvh->mesh)[tri];
        const SurfaceInfo& info = surfaceInfo(tr.kind);
        Vec3 n = cross(tr.p1 - tr.p0, tr.p2 - tr.p0);
        const double nl = std::sqrt(dot(n, n));
        // A triangle without area has no normal, so it gets an upright one instead of a division
        // by zero.
        n = nl > 0 ? n * (1 / nl) : Vec3{0, 0, 1};
        ++st.hits;
        // Counted as a hit first, so `hits` includes the dropouts.
        if (P.dropoutFrac > U()) {
            ++st.dropouts;
            continue;
        }
        const double r = travelled + t;
        const double inc = std::fabs(dot(n, d));
        const double g1 = g();
        double m;
        const bool outlier = P.outlierFrac > U();
        if (outlier) {
            // A false range between 0.3 m and 0.3 m past 1.5 times the real one, capped by
            // maxRange. A surface at 10 m gives at most 15.3 m if maxRange allows it.
            m = U() * std::min(P.maxRange, std::max(1.5 * r, 1.0)) + 0.3;
            ++st.outliers;
        } else {
            m = in.rangeScale * r + (P.rangeNoise + P.rangeNoisePerM * r) * g1;
        }
        Vec3 p = origin + d * m;
        if (sa > 0) {
            // Any axis not close to the beam will do for building two perpendiculars. Near the
            // vertical, z would make the cross product almost vanish, so x takes over.
            const Vec3 h = std::fabs(d.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
            Vec3 u = cross(d, h);
            const double ul = std::sqrt(dot(u, u));
            u = ul > 0 ? u * (1 / ul) : Vec3{0, 0, 1};
            const Vec3 v = cross(d, u);
            const double g2 = g(), g3 = g();
            // For small angles the sideways shift is range times angle: 0.01 degrees at 20 m is
            // about 3.5 mm.
            p = p + (u * g3 + v * g2) * (m * sa);
        }
        // Falls to 35 % at grazing incidence and to half at 25 m. A reflectance of 0.5 met head-on
        // at 25 m gives 0.25, or 16383 of 65535 before noise.
        const double i0 = info.reflectance * (0.65 * inc + 0.35) / (1 + r / 25);
        const double g4 = g();
        const double iv = std::clamp(i0 * (1 + g4 * P.intensityNoise) * 65535, 0.0, 65535.0);
        const double shade = 0.62 + 0.38 * inc;
        std::uint8_t rgb[3];
        for (int k = 0; k < 3; ++k)
            rgb[k] = std::uint8_t(std::clamp(info.rgb[k] * shade + g() * P.colourNoise, 0.0, 255.0));
        out.push_back({p.x, p.y, p.z, std::uint16_t(iv), rgb[0], rgb[1], rgb[2], outlier ? std::uint8_t(7) : info.lasClass});
    }
}

}  // namespace

void scanStation(const ScanBvh& bvh, const ScanJobParams& params, const Station& station, int columns, int rows,
                 double rangeScale, std::uint64_t seed, std::vector<ScanPoint>& points, ScanStats& stats, int threads)
{
    int T = threads;
    if (T <= 0) T = int(platform::cpusThisProcessMayRunOn());
    T = std::clamp(T, 1, 16);
    // Filled by position, so the order must match the fields of SweepInputs.
    const SweepInputs in{&bvh,    &params, &station, rotZ(station.heading), columns, rows,
                         params.elevMinDeg * M_PI / 180, params.elevMaxDeg * M_PI / 180, rangeScale, seed};
    std::vector<std::vector<ScanPoint>> perColumn(std::max(columns, 0));
    std::vector<ScanStats> perThread(T);
    auto work = [&](int k) {
        // Workers take every T-th column; of four, worker 1 takes 1, 5, 9 and so on. This spreads
        // costly directions evenly. Each column has its own list and each worker its own counters,
        // so no locking is needed.
        for (int c = k; c < columns; c += T) sweepColumn(in, c, perColumn[c], perThread[k]);
    };
    if (T == 1) {
        work(0);
    } else {
        // A thread the system refuses ends the sweep with its reason once the started ones are joined.
        JoinedThreads pool;
        pool.reserve(std::size_t(T));
        for (int k = 0; k < T; ++k) pool.start([&work, k] { work(k); });
        pool.joinAndRethrow();
    }
    std::size_t total = 0;
    for (const auto& c : perColumn) total += c.size();
    points.clear();
    points.reserve(total);
    // Joining by column rather than by worker makes the point order independent of the thread
    // count. Each list is released once copied, to limit the memory held twice.
    for (auto& c : perColumn) {
        points.insert(points.end(), c.begin(), c.end());
        std::vector<ScanPoint>().swap(c);
    }
    for (const ScanStats& s : perThread) {
        stats.beams += s.beams;
        stats.hits += s.hits;
        stats.outliers += s.outliers;
        stats.dropouts += s.dropouts;
    }
}

}  // namespace zelt
