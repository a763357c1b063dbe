#pragma once
// Points of the river generator: site metres, x east along the river, y north across the valley, z up.
namespace zelt::synth::river {

struct Vec2 {
    double x = 0, y = 0;
};

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

}  // namespace zelt::synth::river
