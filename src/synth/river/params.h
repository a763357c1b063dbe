#pragma once
// The settings of one river-valley survey run, their bounds and the window's size estimate.
#include <cstdint>

namespace zelt::synth::river {

struct Params {
    std::uint32_t seed = 2026;
    double siteLength = 1500;  // m, along x: the river flows this way
    double siteWidth = 800;    // m, along y, across the valley
    double cell = 0.25;        // m, ground raster spacing
    double riverWidth = 55;
    double waterLevel = 312.4;  // m, the river's surface at x = 0
    double relief = 32;
    double townDensity = 1.0;  // 0 = no town
    double vegetation = 1.0;   // scales trees and bushes; 0 = bare ground and crops
    double originX = 461000;   // added to every x written
    double originY = 7702000;  // added to every y written
    int missions = 2;
    double levelStep = 0.22;  // m, water level change between missions
    double altitude = 100;    // m above the ground
    double speed = 12;        // m/s
    double sideOverlap = 0.3;
    int scanMode = 0;  // 0 repetitive lines, 1 rosette
    double fovDeg = 70.4;
    double pulseRate = 160000;  // Hz
    int maxReturns = 3;
    int subRays = 4;
    double rangeNoise = 0.015;
    double attitudeErrDeg = 0.03;
    double headingErrDeg = 0.08;
    double gnssErrH = 0.015;
    double gnssErrV = 0.025;
    double outlierRate = 1.0;
    double sunAzimuthDeg = 40;  // clockwise from north (+y)
    double sunElevationDeg = 52;
    int classMode = 0;  // 0 the truth, 1 as usually delivered, 2 none
    double vegLowMax = 1.0;
    double vegMedMax = 3.0;
    bool writeTruth = true;
    bool writeTrajectory = true;
};

// The settings every run and estimate starts from: each value pulled into its range, a non-finite one replaced
// by its default. The caller's record is not touched.
Params clampParams(Params p);

// Pulses, points and bytes of the LAS a run of these settings would write, from the flight plan alone (no scene
// is built, so it is cheap enough for every frame). Null outputs are skipped.
void estimateOutput(const Params& settings, double* pulses, double* points, double* bytes);

}  // namespace zelt::synth::river
