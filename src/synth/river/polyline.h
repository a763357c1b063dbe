#pragma once
// The small polyline shapers of the scene steps: corner smoothing, even spacing, a moving average of a height
// series, 3D Douglas-Peucker thinning and the length of a traced line.
#include <vector>

#include "synth/river/geometry.h"

namespace zelt::synth::river {

std::vector<Vec2> chaikinSmooth(std::vector<Vec2> points, int iterations, bool closed);
std::vector<Vec2> resampleByLength(std::vector<Vec2> points, double step, bool closed);
void movingAverage(std::vector<double>& values, int radius, bool circular);
void simplifyPolyline(const std::vector<Vec3>& points, double tolerance, std::vector<Vec3>& out);
double polylineLength(const std::vector<Vec2>& points, bool closed);

}  // namespace zelt::synth::river
