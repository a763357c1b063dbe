#pragma once
// A float field on a regular lattice of nodes, node (i, j) at (i x cell, j x cell), row-major with x fastest,
// read with a clamped bilinear sample.
#include <cstdint>
#include <vector>

namespace zelt::synth::river {

class HeightGrid {
public:
    int nx = 0, ny = 0;
    double cell = 2.0;
    std::vector<float> values;

    // Sizes an empty grid for a site: ceil(extent / cell) + 1 nodes per axis, all 0.
    void init(double width, double height, double cell);
    float& at(int i, int j) { return values[std::size_t(j) * std::size_t(nx) + std::size_t(i)]; }
    float at(int i, int j) const { return values[std::size_t(j) * std::size_t(nx) + std::size_t(i)]; }
    double sample(double x, double y) const;
    // Box filter of 2 radius + 1 nodes along rows then columns, the border node repeated, passes times.
    void boxSmooth(int radius, int passes);
};

// The bilinear read shared by every grid of the generator (the Scene's ground among them).
double sampleGrid(const float* values, int nx, int ny, double cell, double x, double y);

}  // namespace zelt::synth::river
