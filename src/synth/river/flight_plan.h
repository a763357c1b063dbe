#pragma once
// The survey's flight lines: straight strips grouped into missions, each with its timing, GPS time, pulse count
// and its random navigation error and wobble terms.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "synth/river/geometry.h"
#include "synth/river/params.h"

namespace zelt::synth::river {

class HeightGrid;

// The aircraft at one moment of a strip: its true position and attitude.
struct Pose {
    Vec3 position;
    Vec3 forward;  // horizontal, along the flight, heading wobble included
    Vec3 right;    // horizontal, to the right of forward
    Vec3 down;     // the sensor's nadir, tilted by roll and pitch
    double roll = 0, pitch = 0, yawWobble = 0;  // rad
};

struct Strip {
    int id = 0;       // 1-based, the LAS point source ID
    int mission = 0;  // 0-based
    Vec2 from, to;
    Vec2 dir{1, 0};
    double length = 0;
    double timeBefore = 0;  // s, flying time of the earlier strips (turns not counted)
    double seconds = 0;
    double gpsTimeStart = 0;  // s of the GPS week
    double rollErr = 0, rollWobble = 0, rollPhase = 0;
    double pitchErr = 0, pitchWobble = 0, pitchPhase = 0;
    double headingErr = 0, headingWobble = 0, headingPhase = 0;
    std::array<double, 3> gnssOffset{}, gnssWobble{}, gnssPhase{};
    std::array<double, 8> phases{};
    double attitudePeriod = 0;
    double gnssPeriod = 0;
    std::uint64_t pulses = 0;
};

// Appends the strips of every mission over a site of this length and width; the summed line flying time goes to
// lineSeconds when given.
void planStrips(const Params& p, double siteLength, double siteWidth, std::vector<Strip>& strips,
                double* lineSeconds = nullptr);
// The summed line flying time planStrips would give, without the strips and their random terms.
double plannedLineSeconds(const Params& p, double siteLength, double siteWidth);

// The true pose t seconds into the strip, following the smoothed ground of the flight height grid.
Pose stripPose(const Strip& s, double t, const Params& p, const HeightGrid& flightGround);

// "_trajectory.csv": its header line and the row of one pose (both with CR LF).
inline constexpr const char* kTrajectoryHeader = "gps_time,x,y,z,roll_deg,pitch_deg,heading_deg,strip,mission\r\n";
void appendTrajectoryRow(std::string& out, const Strip& s, double t, const Pose& pose, const Params& p);

}  // namespace zelt::synth::river
