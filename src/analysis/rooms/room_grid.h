#pragma once
// The square grid the room plan works on, laid round the work plane's origin, with the distance, fill and
// tracing operations on its layers, and the straight walls held as lines with an extent. Internal to the room
// plan engine; everything is in the plane's frame (metres, z up the plane's normal).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zelt::roomplan {

struct RoomGrid {
    std::int32_t columns = 0, rows = 0;
    float cellSize = 0.025f;
    float originX = 0, originY = 0;  // the corner of cell (0, 0)

    // A grid reaching at least halfSize on every side, the origin at the centre of the middle cell.
    static RoomGrid around(float cellSize, float halfSize);
    std::size_t cells() const { return std::size_t(columns) * std::size_t(rows); }
    std::size_t index(int column, int row) const { return std::size_t(row) * std::size_t(columns) + std::size_t(column); }
    bool contains(int column, int row) const { return column >= 0 && column < columns && row >= 0 && row < rows; }
    int column(float x) const;
    int row(float y) const;
    double centreX(int column) const { return (column + 0.5) * double(cellSize) + double(originX); }
    double centreY(int row) const { return (row + 0.5) * double(cellSize) + double(originY); }
};

// One straight wall: an infinite line through (x0, y0) along the unit (dx, dy), running from t0 to t1 along it.
struct RoomWall {
    double x0 = 0, y0 = 0;
    double dx = 1, dy = 0;
    double t0 = 0, t1 = 0;
    std::int32_t pointCount = 0;
    bool aligned = false;

    double distance(double x, double y) const { return dx * (y - y0) - dy * (x - x0); }  // positive on the left
    double param(double x, double y) const { return dx * (x - x0) + dy * (y - y0); }
    std::optional<std::pair<double, double>> intersect(const RoomWall& other) const;
};

int bitCount(std::uint32_t word);
// King moves to the nearest seed cell (non-zero in seeds), cap when that is cap or more.
std::vector<std::uint16_t> stepDistance(const RoomGrid& grid, const std::vector<std::uint8_t>& seeds, std::uint16_t cap);
// The 3-4 chamfer distance to the nearest seed cell, in cells, at most cap.
std::vector<std::uint16_t> chamferDistance(const RoomGrid& grid, const std::vector<std::uint8_t>& seeds, std::uint16_t cap);

struct FloodFill {
    std::vector<std::uint8_t> mask;
    std::size_t cells = 0;
    bool touchedBorder = false;
};
// The four-connected open cells reached from the seed.
FloodFill floodFillRoom(const RoomGrid& grid, const std::vector<std::uint8_t>& open, int seedColumn, int seedRow);
// The boundary cells of the mask's first region (eight-connected), the start not repeated.
std::vector<std::size_t> traceOutline(const RoomGrid& grid, const std::vector<std::uint8_t>& mask);
// Sets to 1 the cells of the digital line between the cells of the two points.
void drawCellLine(const RoomGrid& grid, std::vector<std::uint8_t>& layer, double x0, double y0, double x1, double y1);
// Whether the wall continues above the gap from t to t: at least half of its samples see under-ceiling cells.
bool lintelAbove(const RoomGrid& grid, const std::vector<std::uint8_t>& underCeiling, const RoomWall& wall, double fromT,
                 double toT);

struct PlanPoint {
    double x, y;
};
// The principal axis through the listed points (their mean as the reference point); no extent yet.
RoomWall fitWallLine(const std::vector<PlanPoint>& points, const std::vector<std::uint32_t>& indices);
// How far the wall's direction lies from the direction (degrees), folded onto the quarter turn.
double wallDeviation(double directionDegrees, const RoomWall& wall);

// The height histogram: 450 bins of 2 cm from 1 m under the plane.
inline constexpr int kHeightBins = 450;
using HeightHistogram = std::array<std::uint32_t, kHeightBins>;
int heightBin(double z);
struct Peak {
    int index = -1;
    std::uint32_t count = 0;
};
Peak peakInRange(const HeightHistogram& histogram, double zFrom, double zTo);

}  // namespace zelt::roomplan
