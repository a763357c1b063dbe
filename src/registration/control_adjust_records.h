#pragma once
// The records of the adjustment onto surveyed control points: a pick with its surveyed value, the settings and the
// report. Plain records, so that a caller needs none of the solver's maths.
#include <array>
#include <cstdint>
#include <string>

namespace zelt {

struct ControlObservation {
  std::int32_t node = 0;
  std::array<double, 3> pick{};      // in the cloud's own coordinates
  std::array<double, 3> surveyed{};  // in the frame of the node poses
  double sigmaH = 0;
  double sigmaV = 0;
  std::array<double, 3> residual{};  // out: surveyed - adjusted pick
};

struct ControlAdjustOptions {
  bool levelled = false;
  double sigmaConnection = 0.01;
  double rotationScale = 20.0;
  std::int32_t iterations = 60;
  bool huber = true;
  double huberK = 3.0;
};

struct ControlAdjustReport {
  std::int32_t iterations = 0;
  std::int32_t moved = 0;
  std::int32_t controlPoints = 0;
  std::int32_t edges = 0;
  double costBefore = 0;
  double costAfter = 0;
  double cpRms = 0;
  double cpRmsH = 0;
  double cpRmsV = 0;
  double cpWorst = 0;
  std::int32_t cpWorstIndex = -1;
  double edgeRmsT = 0;
  double edgeWorstT = 0;
  double edgeRmsRotDeg = 0;
  double edgeWorstRotDeg = 0;
  std::int32_t edgeWorstIndex = -1;
  std::string error;
};

}  // namespace zelt
