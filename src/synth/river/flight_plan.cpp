/*
 * Plans the survey's lines and gives the aircraft's true motion along them. layLines holds the
 * geometry for both planStrips and plannedLineSeconds, so plan and estimate agree on the flying
 * time. planStrips draws the random terms of each strip once and stores them. stripPose then works
 * from those terms alone and draws nothing, so a pose can be asked for at any time and in any
 * order, and appendTrajectoryRow turns it into a line of text.
 */
#include "synth/river/flight_plan.h"

#include "synth/river/height_grid.h"
#include "synth/river/rng.h"
#include "synth/synth_output.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelt::synth::river {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDeg = std::numbers::pi / 180;
constexpr double kFirstGpsTime = 219600;  // s into the GPS week
constexpr double kTurnSeconds = 22;

// One axis's constant error, the amplitude of its slow oscillation and the oscillation's phase.
void drawTerm(Rng& rng, double sigma, double wobbleScale, double& err, double& wobble, double& phase)
{
    err = rng.gauss() * sigma;
    // The absolute value keeps the amplitude from being negative; the direction of the swing is
    // left to the phase.
    wobble = std::abs(rng.gauss()) * sigma * wobbleScale;
    phase = rng.uniform() * kTwoPi;
}

void drawErrors(Rng& rng, const Params& p, Strip& s)
{
    // The table lets one loop draw roll, pitch and heading in turn with the x, y and z position
    // errors. Axis 2 pairs heading with height, hence its separate sigmas. Changing the order of
    // draws changes the strips for a given seed.
    double* attitude[3][3] = {{&s.rollErr, &s.rollWobble, &s.rollPhase},
                              {&s.pitchErr, &s.pitchWobble, &s.pitchPhase},
                              {&s.headingErr, &s.headingWobble, &s.headingPhase}};
    for (int axis = 0; axis < 3; ++axis) {
        const double sigma = (axis < 2 ? p.attitudeErrDeg : p.headingErrDeg) * kDeg;
        drawTerm(rng, sigma, 0.6, *attitude[axis][0], *attitude[axis][1], *attitude[axis][2]);
        drawTerm(rng, axis < 2 ? p.gnssErrH : p.gnssErrV, 0.5, s.gnssOffset[axis], s.gnssWobble[axis],
                 s.gnssPhase[axis]);
    }
    for (double& phase : s.phases) phase = rng.uniform() * kTwoPi;
    s.attitudePeriod = 40 + 50 * rng.uniform();
    s.gnssPeriod = 70 + 90 * rng.uniform();
}

// Lays out every line of every mission in plan order and hands each to visit(mission, line, from, to, gpsTime
// of the mission's first line); the random terms are the caller's, so the estimate can skip them.
template <class Visit>
void layLines(const Params& p, double siteLength, double siteWidth, Visit visit)
{
    const double L = siteLength, W = siteWidth;
    const int m = p.missions;
    const double swath = 2 * p.altitude * std::tan(p.fovDeg * kDeg / 2);
    // The 5 m floor keeps the spacing positive and the line count bounded when the overlap nears
    // or exceeds 1.
    const double spacing = std::max((1 - p.sideOverlap) * swath, 5.0);
    // At 0.42 of a swath from the edge, less than half, the outer lines still reach a little past
    // the border.
    const double margin = 0.42 * swath;
    for (int u = 0; u < m; ++u) {
        // Missions share the length equally and reach 40 m into each other, cut at the site's
        // ends: 1000 m and two missions give 0 to 540 and 460 to 1000.
        const double a = std::max(u * L / m - 40, 0.0);
        const double c = std::min((u + 1) * L / m + 40, L);
        const bool alongX = u % 2 == 0;
        const double extent = alongX ? W : c - a;
        const double base = alongX ? 0 : a;
        // Rounding up means lines lie no further apart than spacing. An extent of 500 with margin
        // 84 and spacing 100 gives ceil(3.32) + 1 = 5 lines, 83 m apart. A narrow extent gets one
        // line down its middle.
        const int n = 2 * margin >= extent ? 1 : int(std::ceil((extent - 2 * margin) / spacing)) + 1;
        for (int h = 0; h < n; ++h) {
            const double q = n == 1 ? base + extent / 2 : base + margin + h * (extent - 2 * margin) / (n - 1);
            Vec2 from = alongX ? Vec2{a + 12, q} : Vec2{q, 12};
            Vec2 to = alongX ? Vec2{c - 12, q} : Vec2{q, W - 12};
            // Every second line is flown the other way, so the aircraft turns round instead of
            // flying back.
            if (h % 2 == 1) std::swap(from, to);
            visit(u, h, from, to);
        }
    }
}

double lineLength(const Vec2& from, const Vec2& to) { return std::hypot(to.x - from.x, to.y - from.y); }

}  // namespace

// Appends to strips and numbers on from its current size, so ids stay unique within the vector.
// One generator serves all lines in order.
void planStrips(const Params& p, double siteLength, double siteWidth, std::vector<Strip>& strips, double* lineSeconds)
{
    Rng rng(std::uint64_t(p.seed) * 977 + 41);
    double flown = 0, gps = 0;
    layLines(p, siteLength, siteWidth, [&](int u, int h, const Vec2& from, const Vec2& to) {
        // GPS time restarts with each mission, one day and 90 minutes after the previous start:
        // the second mission begins at 219600 + 91800 = 311400.
        if (h == 0) gps = kFirstGpsTime + 86400.0 * u + 5400.0 * u;
        Strip s;
        s.mission = u;
        s.from = from;
        s.to = to;
        s.length = lineLength(from, to);
        // A line of zero length keeps the default direction, which avoids dividing by zero.
        if (s.length > 0) s.dir = Vec2{(to.x - from.x) / s.length, (to.y - from.y) / s.length};
        s.seconds = s.length / std::max(p.speed, 1.0);
        s.timeBefore = flown;
        flown += s.seconds;
        s.gpsTimeStart = gps;
        // Turns advance GPS time but not flown, so timeBefore measures only time on the lines.
        gps += s.seconds + kTurnSeconds;
        drawErrors(rng, p, s);
        s.pulses = std::uint64_t(s.seconds * p.pulseRate);
        s.id = int(strips.size()) + 1;
        strips.push_back(s);
    });
    if (lineSeconds) *lineSeconds = flown;
}

double plannedLineSeconds(const Params& p, double siteLength, double siteWidth)
{
    double flown = 0;
    layLines(p, siteLength, siteWidth,
             [&](int, int, const Vec2& from, const Vec2& to) { flown += lineLength(from, to) / std::max(p.speed, 1.0); });
    return flown;
}

Pose stripPose(const Strip& s, double t, const Params& p, const HeightGrid& flightGround)
{
    const double w = kTwoPi * t;
    const auto& ph = s.phases;
    const double along = p.speed * t + 0.25 * std::sin(w / 9.7 + ph[0]);
    const double wander = 0.14 * std::sin(w / 2.9 + ph[2]) + 0.28 * std::sin(w / 7.3 + ph[1]);
    Pose pose;
    // Positive wander moves the aircraft to the left of the line, along (-dir.y, dir.x).
    const double x = s.from.x + s.dir.x * along - s.dir.y * wander;
    const double y = s.from.y + s.dir.y * along + s.dir.x * wander;
    const double z = flightGround.sample(x, y) + p.altitude + 0.18 * std::sin(w / 5.1 + ph[3]) +
                     0.08 * std::sin(w / 1.7 + ph[4]);
    pose.position = {x, y, z};
    pose.yawWobble = (0.5 * std::sin(w / 3.1 + ph[6]) + 1.2 * std::sin(w / 11 + ph[5])) * kDeg;
    pose.roll = 0.4 * std::sin(w / 4.3 + ph[7]) * kDeg;
    pose.pitch = 0.4 * std::sin(1.7 * ph[0] + w / 6.1) * kDeg;
    const double a = std::atan2(s.dir.y, s.dir.x) + pose.yawWobble;
    pose.forward = {std::cos(a), std::sin(a), 0};
    // Forward turned a quarter turn clockwise: flying east, with a = 0, right is (0, -1), which is
    // south.
    pose.right = {std::sin(a), -std::cos(a), 0};
    // Roll and pitch are small, so they are added as sideways and forward leans of the downward
    // vector, which is then brought back to unit length.
    const Vec3 d{pose.roll * pose.right.x + pose.pitch * pose.forward.x,
                 pose.roll * pose.right.y + pose.pitch * pose.forward.y, -1};
    const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    pose.down = {d.x / len, d.y / len, d.z / len};
    return pose;
}

void appendTrajectoryRow(std::string& out, const Strip& s, double t, const Pose& pose, const Params& p)
{
    appendFixed(out, s.gpsTimeStart + t, 2);
    out += ',';
    appendFixed(out, pose.position.x + p.originX, 3);
    out += ',';
    appendFixed(out, pose.position.y + p.originY, 3);
    out += ',';
    appendFixed(out, pose.position.z, 3);
    out += ',';
    appendFixed(out, pose.roll / kDeg, 4);
    out += ',';
    appendFixed(out, pose.pitch / kDeg, 4);
    out += ',';
    // Clockwise from north; due west reads 270 rather than -90, so every heading lies in (-90, 270].
    double heading = 90 - std::atan2(pose.forward.y, pose.forward.x) / kDeg;
    if (heading <= -90) heading += 360;
    appendFixed(out, heading, 3);
    out += ',';
    out += std::to_string(s.id);
    out += ',';
    // Missions count from 0 in memory and from 1 in the file.
    out += std::to_string(s.mission + 1);
    out += "\r\n";
}

}  // namespace zelt::synth::river
