#pragma once
// Small generated scenes for the ICP tests: rooms and corridors as points on box faces, and pose helpers.
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "registration/icp_step.h"

namespace zelt::test {

constexpr double kPi = 3.14159265358979323846;
inline const Pose4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Points on axis-aligned boxes' faces; `faces` picks which of -x, +x, -y, +y, -z, +z are drawn.
struct Box {
    double lo[3], hi[3];
    int faces = 0x3F;
};

inline std::vector<float> sampleBoxes(const std::vector<Box>& boxes, double spacing, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<float> xyz;
    for (const Box& b : boxes)
        for (int f = 0; f < 6; ++f) {
            if (!(b.faces & (1 << f))) continue;
            const int axis = f / 2, a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
            const double area = (b.hi[a1] - b.lo[a1]) * (b.hi[a2] - b.lo[a2]);
            const auto count = std::size_t(area / (spacing * spacing));
            for (std::size_t i = 0; i < count; ++i) {
                double p[3];
                p[axis] = f % 2 ? b.hi[axis] : b.lo[axis];
                p[a1] = b.lo[a1] + u(random) * (b.hi[a1] - b.lo[a1]);
                p[a2] = b.lo[a2] + u(random) * (b.hi[a2] - b.lo[a2]);
                xyz.insert(xyz.end(), {float(p[0]), float(p[1]), float(p[2])});
            }
        }
    return xyz;
}

// A room 10 x 7 x 3 m around the origin with a cupboard and a pillar, so that no turn maps it onto itself.
inline std::vector<float> room(std::uint32_t seed)
{
    return sampleBoxes({{{-5, -3, 0}, {5, 4, 3}}, {{2, 2.5, 0}, {4.5, 4, 2}, 0x3F & ~0x20}, {{-3, -1, 0}, {-2.6, -0.6, 3}, 0x0F}},
                       0.06, seed);
}

// A corridor 40 m long and 2 m wide with no ends: nothing fixes the position along it.
inline std::vector<float> corridor(std::uint32_t seed)
{
    return sampleBoxes({{{-20, -1, 0}, {20, 1, 2.6}, 0x3C}}, 0.06, seed);
}

inline Pose4 yawAndShift(double yawDeg, double tx, double ty)
{
    const double a = yawDeg * kPi / 180;
    return {std::cos(a), std::sin(a), 0, 0, -std::sin(a), std::cos(a), 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
}

inline std::vector<float> moved(const std::vector<float>& xyz, const Pose4& t)
{
    std::vector<float> out(xyz.size());
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
        for (int r = 0; r < 3; ++r)
            out[i + r] = float(t[r] * xyz[i] + t[4 + r] * xyz[i + 1] + t[8 + r] * xyz[i + 2] + t[12 + r]);
    return out;
}

}  // namespace zelt::test
