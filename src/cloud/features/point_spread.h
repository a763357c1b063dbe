#pragma once
// The spread of some points of an array (3 floats a point) picked by index: their mean and scatter matrix, and
// the direction in which they spread least (the normal of the plane they lie nearest to).
#include <cmath>
#include <cstddef>

#include "cloud/features/eigen_sym3.h"

namespace zelt {

// mean: of the listed points (count > 0); scatter: row-major and symmetric, the sum of the outer products of
// their offsets from the mean (not divided by the count).
template <class Index>
void pointScatter(const float* positions, const Index* indices, std::size_t count, double mean[3], double scatter[9])
{
    mean[0] = mean[1] = mean[2] = 0;
    for (std::size_t i = 0; i < count; ++i)
        for (int a = 0; a < 3; ++a) mean[a] += positions[std::size_t(indices[i]) * 3 + std::size_t(a)];
    for (int a = 0; a < 3; ++a) mean[a] /= double(count);
    for (int i = 0; i < 9; ++i) scatter[i] = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float* q = positions + std::size_t(indices[i]) * 3;
        const double d[3] = {q[0] - mean[0], q[1] - mean[1], q[2] - mean[2]};
        for (int r = 0; r < 3; ++r)
            for (int c = r; c < 3; ++c) scatter[r * 3 + c] += d[r] * d[c];
    }
    scatter[3] = scatter[1];
    scatter[6] = scatter[2];
    scatter[7] = scatter[5];
}

// The unit eigenvector of the listed points' smallest scatter (count > 0), and their mean; false when the
// solver gives no direction.
template <class Index>
bool leastSpreadDirection(const float* positions, const Index* indices, std::size_t count, double mean[3],
                          double direction[3])
{
    double s[9], values[3], vectors[9];
    pointScatter(positions, indices, count, mean, s);
    eigenSym3(s, values, vectors);
    const int e = smallestEigenIndex(values);
    const double v[3] = {vectors[e], vectors[3 + e], vectors[6 + e]};
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len < 1e-12) return false;
    for (int a = 0; a < 3; ++a) direction[a] = v[a] / len;
    return true;
}

}  // namespace zelt
