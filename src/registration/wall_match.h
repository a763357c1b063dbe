#pragma once
// Relative poses of scan pairs from their wall maps: the turn from the wall-direction histograms, the shift by
// phase correlation of the wall grids, the height from the floor grids.
#include <complex>
#include <cstdint>
#include <vector>

#include "registration/block_records.h"
#include "registration/search_params.h"

namespace zelt {

using Spectrum = std::vector<std::complex<float>>;

// Radix-2 transforms of one power-of-two size.
class FftPlan {
public:
    explicit FftPlan(int size);
    int size = 0;
    std::vector<std::int32_t> bitReverse;
    std::vector<std::complex<float>> forward, inverse;
    // In place, `size` values; the inverse divides by size.
    void transform(std::complex<float>* values, bool inverseTransform) const;
    // In place, size x size values: every row, then every column.
    void transform2d(std::complex<float>* grid, bool inverseTransform) const;
};

// The smallest power of two at least 2n.
int fftSizeFor(int n);
// The n x n grid in the top-left corner of a zeroed N x N grid, transformed forward.
void mapSpectrum(const std::vector<float>& walls, int n, const FftPlan& plan, Spectrum& spectrum);
// Divides by the magnitude to `power` (none at 0 or less) and returns the energy after it divided by N^2.
double whitenSpectrum(Spectrum& spectrum, double power, int N);
// Proposals for the pose of scan b in scan a's coordinates, best first.
void matchWallMaps(const WallMap& a, const Spectrum& spectrumA, double energyA, const WallMap& b,
                   const SearchParams& params, const FftPlan& plan, std::vector<MapCandidate>& candidates);

}  // namespace zelt
