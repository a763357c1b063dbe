#pragma once
// The records of the closed-form fit of picked points onto their surveyed coordinates, and its entry: plain
// records (the transform column-major), so that a caller needs none of the solver's maths.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

using Point3d = std::array<double, 3>;

struct ControlPairOptions {
  bool levelled = false;
  bool fitScale = false;
  std::int32_t robustRounds = 0;
  double robustThreshold = 0.05;
  double degeneracyRatio = 1e-4;
};

struct ControlPairResult {
  // source -> target, column-major; rotation block = scale x R
  std::array<double, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double scale = 1;
  std::int32_t pairs = 0;
  std::int32_t dof = 0;  // 0 translation only, 1 heading, 3 full rotation
  double rms = 0;
  double rmsH = 0;
  double rmsV = 0;
  double worst = 0;
  std::int32_t worstIndex = -1;
  std::vector<Point3d> residuals;  // target - transform x source, 0 for switched-off pairs
  std::vector<double> distances;
  bool weak = false;
  std::string note;
  std::string error;
};

// The pairs are the first min(|source|, |target|) points; a weight <= 0 switches its pair off (null: all 1).
bool solveControlPairs(const std::vector<Point3d>& source, const std::vector<Point3d>& target,
                       const std::vector<double>* weights, const ControlPairOptions& options, ControlPairResult* result);

}  // namespace zelt
