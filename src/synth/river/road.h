#pragma once
// One road of the valley's network: its centre line at about 1 m spacing, its width and shape flags, and the
// surface height and distance along it that the height profile fills.
#include <cmath>
#include <string>
#include <vector>

#include "synth/river/geometry.h"

namespace zelt::synth::river {

enum class RoadKind : int { paved = 0, street = 1, dirt = 2, avenue = 3, roundabout = 4 };

const char* roadKindText(RoadKind kind);

struct Road {
    std::string name;
    RoadKind kind = RoadKind::paved;
    double halfWidth = 0;
    double footway = 0;
    bool urban = false, ditches = false, closed = false, joinStart = false, joinEnd = false;
    double flareStart = 0, flareEnd = 0;
    double zStart = NAN, zEnd = NAN;
    std::vector<Vec2> centre;
    std::vector<double> z, s;

    double length() const { return s.empty() ? 0 : s.back(); }
};

// Half width at distance s along the road, the junction flares included.
double roadHalfWidthAt(const Road& road, double s);

inline Vec2 unitVector(Vec2 v)
{
    const double n = std::sqrt(v.x * v.x + v.y * v.y);
    return n > 0 ? Vec2{v.x / n, v.y / n} : Vec2{1, 0};
}

inline double smoothStep(double t)
{
    const double u = t < 0 ? 0 : (t > 1 ? 1 : t);
    return 3 * u * u - 2 * u * u * u;
}

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(double k, Vec2 a) { return {k * a.x, k * a.y}; }
inline double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline double length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

}  // namespace zelt::synth::river
