#pragma once
// Settings of the synthetic scan job: the house, the site, the scanner and its stations, the noise and pose
// errors, and the outputs.
#include <cstdint>

namespace zelt {

struct ScanJobParams {
    std::int32_t seed = 7;
    // House and rooms
    double houseW = 14, houseD = 10, wallH = 2.8, wallThickness = 0.2;
    std::int32_t roomsX = 3, roomsY = 2;
    double doorW = 0.9, doorH = 2.1;
    double windowW = 1.2, windowH = 1.2, windowSill = 0.9;
    std::int32_t windowsPerWall = 1;
    double extraDoorChance = 0.25;
    std::int32_t roofKind = 1;
    double roofPitchDeg = 30, roofOverhang = 0.5;
    double glassReturn = 0.3;
    std::int32_t furnitureMin = 2, furnitureMax = 6;
    // Site
    double siteW = 60, siteD = 50;
    std::int32_t trees = 12, bushes = 20;
    double treeHMin = 4, treeHMax = 9;
    double hillH = 4, hillR = 12, hillX = 0.75, hillY = 0.72;
    double roughness = 0.15;
    double roadW = 6, roadPos = 0.12;
    double origin[3] = {0, 0, 0};
    // Scanner and stations
    std::int32_t pointsPerScan = 200000;
    double scanSpacing = 10, tripodH = 1.6;
    double elevMinDeg = -70, elevMaxDeg = 90, maxRange = 80;
    bool stationsRooms = true, stationsDoors = true, stationsOutside = true;
    // Noise and errors
    double rangeNoise = 0.003, rangeNoisePerM = 0.0002, angleNoiseDeg = 0.01;
    double outlierFrac = 0.002, dropoutFrac = 0.02;
    double intensityNoise = 0.05, colourNoise = 8;
    double poseErrPos = 0.3, poseErrYawDeg = 3, poseErrTiltDeg = 0;
    double rangeScaleErr = 0.0005;
    // Output
    std::int32_t outputFrame = 0;
    bool writeReference = true;
    double referenceSpacing = 0.05;
    bool writeObj = true;
};

}  // namespace zelt
