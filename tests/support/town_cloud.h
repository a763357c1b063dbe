#pragma once
// A small generated town for the building tests: flat-roofed buildings (class 6) at about 10 points per square
// metre with a little noise, one with a courtyard, standing on ground (class 2) sampled every 0.5 m round them.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace zelt::test {

struct TownPoint {
    double x, y, z;
    std::uint8_t cls;
};

struct TownBuilding {
    double x0, y0, x1, y1, height;
    double courtX0 = 0, courtY0 = 0, courtX1 = 0, courtY1 = 0;  // an empty courtyard when x0 == x1
    bool inCourt(double x, double y) const { return x >= courtX0 && x < courtX1 && y >= courtY0 && y < courtY1; }
    bool covers(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1 && !inCourt(x, y); }
    double area() const { return (x1 - x0) * (y1 - y0) - (courtX1 - courtX0) * (courtY1 - courtY0); }
};

// Three buildings: a 20 x 12 block at 6 m, a 16 x 16 block at 8 m round a 6 x 6 courtyard, and a 10 x 10 block at
// 5 m; everything moved by (dx, dy). The ground lies at groundZ (plus up to 2 cm of noise).
inline std::vector<TownBuilding> townBuildings(double dx = 0, double dy = 0)
{
    return {{10 + dx, 10 + dy, 30 + dx, 22 + dy, 6},
            {40 + dx, 10 + dy, 56 + dx, 26 + dy, 8, 45 + dx, 15 + dy, 51 + dx, 21 + dy},
            {10 + dx, 30 + dy, 20 + dx, 40 + dy, 5}};
}

inline std::vector<TownPoint> townCloud(const std::vector<TownBuilding>& buildings, double groundZ = 0.5,
                                        bool ground = true, unsigned seed = 5)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-0.12, 0.12), noise(-0.02, 0.02);
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    std::vector<TownPoint> points;
    for (const TownBuilding& b : buildings) {
        lo[0] = std::min(lo[0], b.x0 - 8), lo[1] = std::min(lo[1], b.y0 - 8);
        hi[0] = std::max(hi[0], b.x1 + 8), hi[1] = std::max(hi[1], b.y1 + 8);
        for (double x = b.x0 + 0.15; x < b.x1; x += 0.316)
            for (double y = b.y0 + 0.15; y < b.y1; y += 0.316) {
                const double px = std::clamp(x + jitter(random), b.x0 + 0.01, b.x1 - 0.01);
                const double py = std::clamp(y + jitter(random), b.y0 + 0.01, b.y1 - 0.01);
                if (b.inCourt(px, py)) continue;
                points.push_back({px, py, b.height + noise(random), 6});
            }
    }
    if (ground)
        for (double x = lo[0]; x < hi[0]; x += 0.5)
            for (double y = lo[1]; y < hi[1]; y += 0.5) {
                bool under = false;
                for (const TownBuilding& b : buildings) under = under || b.covers(x, y);
                if (!under) points.push_back({x, y, groundZ + noise(random), 2});
            }
    return points;
}

}  // namespace zelt::test
