/*
 * Simulates the laser pulses of one strip in chunks and packs their returns as binary point
 * records. makeFlightContext derives the settings shared by a run; outputs, strip, stripIndex and
 * firstChunk must be filled in before flyStripChunk is called. For each pulse, flyStripChunk takes
 * the true pose, casts sub-rays, merges their hits with groupHits, drops weak groups and passes
 * the rest to append. The true pose decides what is hit, while a slightly wrong one decides where
 * the point is written. Each chunk seeds its own generator and fills its own output slot, so
 * chunks do not depend on the order they run in.
 */
#include "synth/river/flight.h"

#include "synth/river/height_grid.h"
#include "synth/river/noise.h"
#include "synth/river/ray_caster.h"
#include "synth/river/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelt::synth::river {
namespace {

constexpr double kDeg = M_PI / 180;

struct V3 {
    double x, y, z;
};
V3 add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 scale(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
V3 of(const Vec3& v) { return {v.x, v.y, v.z}; }
V3 normalised(V3 v)
{
    const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector becomes straight up, which avoids a division by zero.
    return len > 0 ? V3{v.x / len, v.y / len, v.z / len} : V3{0, 0, 1};
}
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Copying bytes avoids a misaligned store, since fields need not start at an aligned address in
// the record.
void put16(unsigned char* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
void put32(unsigned char* p, std::int32_t v) { std::memcpy(p, &v, 4); }

struct Record {
    V3 world;  // site x, y, z
    std::uint16_t intensity;
    std::uint8_t returnByte, classification, userData;
    std::int8_t scanAngle;
    double gpsTime;
    std::uint16_t r, g, b;
};

// Shifts a site position by the origin, packs it at fixed byte offsets and widens the chunk's
// bounds. The bounds use the coordinates before rounding to millimetres.
void append(const FlightContext& fc, ChunkOutput& out, const Record& rec)
{
    const Params& p = fc.scene->params;
    const double wx = rec.world.x + p.originX, wy = rec.world.y + p.originY, wz = rec.world.z;
    unsigned char b[kLasPointSize] = {};
    // Coordinates are stored as whole millimetres from the offset. With originX = 1000.5 and
    // offset 1000, a site x of 12.3456 becomes 12.8456 m and is stored as 12846.
    put32(b + 0, std::int32_t(std::llround((wx - fc.lasOffset[0]) * 1000)));
    put32(b + 4, std::int32_t(std::llround((wy - fc.lasOffset[1]) * 1000)));
    put32(b + 8, std::int32_t(std::llround(wz * 1000)));
    put16(b + 12, rec.intensity);
    b[14] = rec.returnByte;
    b[15] = rec.classification;
    b[16] = std::uint8_t(rec.scanAngle);
    b[17] = rec.userData;
    put16(b + 18, std::uint16_t(fc.strip->id & 0xFFFF));
    std::memcpy(b + 20, &rec.gpsTime, 8);
    put16(b + 28, rec.r);
    put16(b + 30, rec.g);
    put16(b + 32, rec.b);
    out.points.insert(out.points.end(), b, b + kLasPointSize);
    out.minX = std::min(out.minX, wx), out.maxX = std::max(out.maxX, wx);
    out.minY = std::min(out.minY, wy), out.maxY = std::max(out.maxY, wy);
    out.minZ = std::min(out.minZ, wz), out.maxZ = std::max(out.maxZ, wz);
}

// The factor 257 stretches 8-bit colour over the full 16 bits, as 255 * 257 = 65535. Clamping
// first keeps noisy values from wrapping round.
std::uint16_t channel(double v) { return std::uint16_t(int(std::clamp(v, 0.0, 255.0) * 257)); }

}  // namespace

// Reorders hits in place, and strongest indexes the sorted array, so the caller must not reorder
// it afterwards. groups needs room for k entries; k = 0 gives no groups.
int groupHits(Hit* hits, int k, int subRays, ReturnGroup* groups)
{
    std::stable_sort(hits, hits + k, [](const Hit& x, const Hit& y) { return x.range < y.range; });
    int n = 0;
    for (int q = 0; q < k;) {
        // Each hit is compared with the one before it, not with the first of the group, so groups
        // can chain: ranges 10.0, 10.4 and 10.8 form one group, while 10.0 and 10.5 form two.
        int last = q + 1;
        while (last < k && hits[last].range < hits[last - 1].range + 0.45) ++last;
        ReturnGroup g;
        double weighted = 0;
        // Starting below zero lets a hit with zero energy still be chosen as strongest.
        float strongestW = -1;
        for (int m = q; m < last; ++m) {
            // Dividing by the number of sub-rays fired, not by those that hit, makes a partly hit
            // target weaker: one hit out of four carries a quarter of the energy.
            const float w = hits[m].strength * hits[m].reflectance * hits[m].incidence / float(subRays);
            g.energy += w;
            weighted += w * hits[m].range;
            if (w > strongestW) {
                strongestW = w;
                g.strongest = m;
            }
        }
        // A group without energy has no weighted mean, so its nearest hit gives the range.
        g.range = g.energy > 0 ? weighted / g.energy : hits[q].range;
        groups[n++] = g;
        q = last;
    }
    return n;
}

// Mode 1 folds classes into 1, 2, 5 and 6, so 9 becomes 2, 3 becomes 5 and 18 becomes 1. Mode 2
// writes 0, and other modes keep the class.
std::uint8_t writtenClass(int classMode, int c)
{
    if (classMode == 1) {
        if (c == 2 || c == 9 || c == 11) return 2;
        if (c == 3 || c == 4 || c == 5) return 5;
        if (c == 6) return 6;
        return 1;
    }
    if (classMode == 2) return 0;
    return std::uint8_t(c);
}

// The context stores pointers to the scene, caster and pose ground, so these must outlive it.
FlightContext makeFlightContext(const Scene& scene, const RayCaster& caster, const HeightGrid& poseGround,
                                double surveySeconds)
{
    const Params& p = scene.params;
    FlightContext fc;
    fc.scene = &scene;
    fc.caster = &caster;
    fc.poseGround = &poseGround;
    fc.surveySeconds = surveySeconds;
    fc.halfFov = p.fovDeg / 2 * kDeg;
    const double swath = 2 * p.altitude * std::tan(fc.halfFov);
    // This rate makes the spacing along a sweep equal the mean distance between sweeps, with two
    // sweeps per period. At speed 50, 320000 pulses per second and a 400 m swath it gives 100
    // lines per second, and both spacings are 0.25 m.
    fc.lineRate = std::clamp(std::sqrt(p.speed * p.pulseRate / (4 * std::max(swath, 10.0))), 5.0, 400.0);
    fc.wobbleRate = 0.2371 * fc.lineRate;
    fc.subRays = p.subRays;
    fc.beamAlong = 0.28 * kDeg;
    fc.beamAcross = 0.03 * kDeg;
    fc.missionGains = {{{1, 1, 1}, {1, 0.94, 0.86}, {0.9, 0.93, 1}, {1, 1, 1}}};
    fc.lasOffset = {std::floor(p.originX), std::floor(p.originY), 0};
    return fc;
}

void flyStripChunk(const FlightContext& fc, std::size_t a)
{
    const Scene& sc = *fc.scene;
    const Params& p = sc.params;
    const Strip& st = *fc.strip;
    ChunkOutput& out = (*fc.outputs)[a];
    const std::uint64_t c = fc.firstChunk + a;
    const std::uint64_t first = c * kPulsesPerChunk;
    // The last chunk may be short: with 45000 pulses, chunk 2 covers 40000 to 44999, and chunk 3
    // returns with its output untouched.
    const std::uint64_t end = std::min(first + kPulsesPerChunk, st.pulses);
    if (first >= end) return;
    // The chunk number goes into the low 24 bits and the strip id above them, which gives
    // neighbouring chunks and strips different seeds.
    const std::uint64_t v =
        (((std::uint64_t(p.seed) << 16) ^ std::uint64_t(std::int64_t(st.id))) << 24) ^ c;
    Rng rng(v);
    // Reserves 42.5 bytes per pulse, or 1.25 records of 34 bytes; more returns than that just make
    // the vector grow.
    out.points.reserve(std::size_t((end - first) * 170 / 4));
    const int subRays = fc.subRays;
    const auto& gain = fc.missionGains[std::size_t(std::clamp(st.mission, 0, 3))];
    const double sx = 0.12 * std::sin(double(fc.stripIndex) + st.phases[4]);
    const double sy = 0.12 * std::cos(double(fc.stripIndex) + st.phases[5]);
    // A sub-ray adds at most one hit, so subRays must not exceed 8.
    Hit hits[8];
    ReturnGroup groups[8];
    for (std::uint64_t pulse = first; pulse < end; ++pulse) {
        // Time comes from the pulse's index in the strip, so a chunk can start midway without
        // replaying earlier pulses.
        const double tau = double(pulse) / p.pulseRate;
        const Pose pose = stripPose(st, tau, p, *fc.poseGround);
        const V3 P = of(pose.position), F = of(pose.forward), R = of(pose.right), D = of(pose.down);
        const double when = (st.timeBefore + tau) / fc.surveySeconds;
        double across, along;
        bool scanFlag;
        if (p.scanMode == 1) {
            // Two circles turning in opposite directions are summed to trace a rosette. Halving
            // the sum keeps the across angle within halfFov.
            const double a1 = st.phases[3] - 488.3919939270693 * tau, a2 = 763.8468377938223 * tau;
            across = (std::cos(a1) + std::cos(a2)) * fc.halfFov / 2;
            along = (std::sin(a1) + std::sin(a2)) * fc.halfFov / 2 * 1.096590909090909;
            scanFlag = std::sin(a2) > 0;
        } else {
            const double J = tau * fc.lineRate + st.phases[1];
            const double f = J - std::floor(J);
            // A triangle wave: f = 0 gives +halfFov, 0.25 gives 0 and 0.5 gives -halfFov, after
            // which the sweep returns.
            across = (4 * std::abs(f - 0.5) - 1) * fc.halfFov;
            // Six successive pulses fan out along the flight from -1.875 to +1.875 degrees in
            // steps of 0.75, on top of a slow wobble.
            along = 0.2 * kDeg * std::sin(2 * M_PI * fc.wobbleRate * tau + st.phases[2]) +
                    (double(pulse % 6) - 2.5) * 0.75 * kDeg;
            scanFlag = f < 0.5;
        }
        const V3 b = normalised(add(add(D, scale(R, std::tan(across))), scale(F, std::tan(along))));
        ++out.pulses;
        int k = 0;
        for (int s = 0; s < subRays; ++s) {
            const double u1 = rng.uniform(), u2 = rng.uniform();
            // Each sub-ray gets its own slice of the beam's length, which spreads them evenly:
            // with four, s = 1 falls between -0.25 and 0 of beamAlong.
            const double ma = ((u1 + s) / subRays - 0.5) * fc.beamAlong;
            const double mc = (u2 - 0.5) * fc.beamAcross;
            const V3 r = normalised(add(add(b, scale(F, ma)), scale(R, mc)));
            Hit h;
            if (fc.caster->cast(P.x, P.y, P.z, r.x, r.y, r.z, st.mission, when, rng, false, h)) hits[k++] = h;
        }
        if (k == 0) {
            ++out.silentPulses;
            continue;
        }
        const int nGroups = groupHits(hits, k, subRays, groups);
        int kept[3];
        int nKept = 0;
        // Undetected and randomly dropped groups do not use up a return number. kept holds group
        // indices in order of range, and its three slots limit maxReturns.
        for (int q = 0; q < nGroups && nKept < p.maxReturns; ++q) {
            if (!detectable(groups[q].energy, groups[q].range)) continue;
            if (rng.uniform() < 0.004) continue;
            kept[nKept++] = q;
        }
        if (nKept == 0) {
            ++out.silentPulses;
            continue;
        }
        const double T = 2 * M_PI * tau;
        const double th = T / st.attitudePeriod;
        const double eRoll = st.rollErr + st.rollWobble * std::sin(th + st.rollPhase);
        const double ePitch = st.pitchErr + st.pitchWobble * std::sin(1.3 * th + st.pitchPhase);
        const double eHeading = st.headingErr + st.headingWobble * std::sin(0.7 * th + st.headingPhase);
        const V3 omega = add(add(scale(F, eRoll), scale(R, ePitch)), V3{0, 0, eHeading});
        // For small angles, adding omega x b approximates a rotation by the attitude error; the
        // sum is then brought back to unit length.
        const V3 bRec = normalised(add(b, cross(omega, b)));
        const double phi = T / st.gnssPeriod;
        const V3 Prec = add(P, V3{st.gnssOffset[0] + st.gnssWobble[0] * std::sin(phi + st.gnssPhase[0]),
                                  st.gnssOffset[1] + st.gnssWobble[1] * std::sin(1.2 * phi + st.gnssPhase[1]),
                                  st.gnssOffset[2] + st.gnssWobble[2] * std::sin(0.8 * phi + st.gnssPhase[2])});
        const std::int8_t scanAngle = std::int8_t(std::clamp(std::lround(across / kDeg), -90L, 90L));
        const double gps = st.gpsTimeStart + tau;
        for (int i = 0; i < nKept; ++i) {
            const ReturnGroup& g = groups[kept[i]];
            const Hit& h = hits[g.strongest];
            const double E = g.energy;
            const double g1 = rng.gauss();
            // Weak returns are noisier: the factor is 1 from an energy of 0.25 upwards and 1.48 at
            // 0.05.
            const double range = g.range + p.rangeNoise * g1 * (1 + 0.6 * (1 - std::min(4 * E, 1.0)));
            const double fp = 0.00017 * range;
            const double g2 = rng.gauss(), g3 = rng.gauss();
            const V3 M = add(add(Prec, scale(bRec, range)), add(scale(R, fp * g2), scale(F, fp * g3)));
            // Colour is looked up at the true hit point, so position errors shift the written
            // point but not its colour.
            const V3 S = add(P, scale(b, g.range));
            const double f = fractalNoise(S.x / 2.7, S.y / 2.7, 2, p.seed + 962);
            const double vn = valueNoise(S.x / 0.45, S.y / 0.45, p.seed + 963);
            const double tex = (1 + (0.1 * vn + 0.22 * f) * h.variation) * h.shade;
            double col[3] = {h.r * tex, h.g * tex, h.b * tex};
            const long mi = std::clamp(std::lround((S.x + sx) / sc.shadeCell), 0L, long(sc.shadeNx - 1));
            const long mj = std::clamp(std::lround((S.y + sy) / sc.shadeCell), 0L, long(sc.shadeNy - 1));
            const std::size_t mk = std::size_t(mj) * std::size_t(sc.shadeNx) + std::size_t(mi);
            double height = S.z;
            // The camera looks from above, so a point more than 0.9 m under the top surface takes
            // the dimmed image colour of what covers it, and the shadow test uses that height.
            if (S.z < sc.topHeight[mk] - 0.9) {
                for (int ch = 0; ch < 3; ++ch) col[ch] = sc.orthoRgb[3 * mk + std::size_t(ch)] * 0.92;
                height = sc.topHeight[mk];
            }
            if (height < sc.sunHorizon[mk] - 0.25 && rng.uniform() > 0.1) {
                col[0] *= 0.4, col[1] *= 0.44, col[2] *= 0.54;
            }
            const double m = 1 + 0.03 * rng.gauss();
            double rgb[3];
            for (int ch = 0; ch < 3; ++ch) rgb[ch] = col[ch] * gain[std::size_t(ch)] * m + 3 * rng.gauss();
            // Undoes the division by subRays and averages over the sub-rays that hit: E = 0.2 with
            // two hits out of four gives 0.4 before noise.
            const double I = subRays * E / std::max(k, 1) * (1 + 0.05 * rng.gauss());
            Record rec;
            rec.world = M;
            rec.intensity = std::uint16_t(int(std::clamp(I, 0.0, 1.0) * 65535));
            // Return number, return count and scan flag share one byte: the second of three
            // returns with the flag set gives 2 + 24 + 64 = 90.
            rec.returnByte = std::uint8_t((i + 1) | (nKept << 3) | (scanFlag ? 0x40 : 0));
            rec.classification = writtenClass(p.classMode, h.cls);
            rec.scanAngle = scanAngle;
            rec.userData = h.cls;
            rec.gpsTime = gps;
            rec.r = channel(rgb[0]), rec.g = channel(rgb[1]), rec.b = channel(rgb[2]);
            append(fc, out, rec);
            ++out.byReturn[std::size_t(i)];
            ++out.byClass[h.cls & 31];
        }
        // Only pulses with a kept return get here. A stray point lies 0.6 to 5 m beyond the last
        // return (class 7) or at 20 to 95 percent of the first range (class 18), and its return
        // byte reads one of one.
        if (rng.uniform() < p.outlierRate * 2.5e-5) {
            const double u1 = rng.uniform(), u2 = rng.uniform();
            const bool low = u1 < 0.4;
            const std::uint8_t cls = low ? 7 : 18;
            const double range = low ? groups[kept[nKept - 1]].range + 0.6 + 4.4 * u2
                                     : groups[kept[0]].range * (0.2 + 0.75 * u2);
            Record rec;
            rec.world = add(Prec, scale(bRec, range));
            rec.intensity = std::uint16_t(int((0.01 + 0.07 * rng.uniform()) * 65535));
            rec.returnByte = std::uint8_t(9 | (scanFlag ? 0x40 : 0));
            rec.classification = p.classMode == 0 ? cls : p.classMode == 1 ? 1 : 0;
            rec.scanAngle = scanAngle;
            rec.userData = cls;
            rec.gpsTime = gps;
            const std::uint16_t grey = std::uint16_t(int((90 + 110 * rng.uniform()) * 257));
            rec.r = rec.g = rec.b = grey;
            append(fc, out, rec);
            ++out.byReturn[0];
            ++out.byClass[cls];
        }
    }
}

}  // namespace zelt::synth::river
