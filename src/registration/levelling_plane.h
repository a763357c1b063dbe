#pragma once
// The dominant near-horizontal floor of a cloud, fitted by RANSAC and refined by least squares, and the rotation
// that turns it level. Scanner-centred clouds look for the floor below the scanner first.
#include <array>
#include <cstdint>
#include <vector>

namespace zelt {

struct LevellingPlane {
    std::array<double, 3> normal{0, 0, 1};
    double offset = 0;       // the plane: normal . p = offset
    double inlierShare = 0;  // support / samples
    std::int32_t support = 0;
    double span = 0;  // the smaller of the supporting points' x and y ranges, metres
    bool found = false;
};

LevellingPlane fitLevellingPlane(const std::vector<float>& xyz, double spacing);
// Row-major rotation turning the plane's normal onto +Z.
std::array<double, 9> levellingRotation(const LevellingPlane& plane);

}  // namespace zelt
