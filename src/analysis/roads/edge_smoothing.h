#pragma once
// The edge profile of one side of a road, station by station, made smooth: a running median over the trusted
// stations bridges gaps and ignores wild picks, then ten rounds of a robustly weighted Whittaker smoother.
#include "analysis/roads/road_records.h"

#include <vector>

namespace zelt::roads {

// The stations each side of one in the running median's window (at least 1): the rules that read the stations
// round one read this far too.
long smoothingHalfWindow(const Params& params);
// A new profile of the same length; fewer than 5 values come back unchanged. Weights of 0.5 or more mark the
// stations the medians trust.
std::vector<double> smoothProfile(const std::vector<double>& values, const std::vector<double>& weights, const Params& params);
// z minimising sum w (z - y)^2 + lambda sum (second difference of z)^2, by a banded LDL' solve.
void whittakerSmooth(const std::vector<double>& y, const std::vector<double>& w, double lambda, std::vector<double>& z);

}  // namespace zelt::roads
