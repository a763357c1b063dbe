#pragma once
// Laying out a folder of scans for registration as they land: each cloud turned about the vertical to its
// smallest footprint (long side along x) and placed beside the previous one, in rows, gap metres apart.
// The extents are taken in the x-y plane between the 1 % and 99 % positions, so stray points stay out.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace zelt {

struct RotatedExtent {
    double x1 = 0, x99 = 0, y1 = 0, y99 = 0;
    bool ok = false;  // x99 > x1 and y99 > y1
};

// The sample turned counter-clockwise by angleDeg about (cx, cy) (in 32-bit floats).
RotatedExtent rotatedExtent(const std::vector<float>& xs, const std::vector<float>& ys, double cx, double cy,
                            double angleDeg);

struct FolderLayout {
    bool active = false;
    std::unordered_set<std::string> files;  // the source paths of the folder's files
    std::int32_t perRow = 1;
    std::int32_t inRow = 0;
    std::int32_t laidOut = 0;
    double gap = 5.0;
    double rowStartX = 0, nextX = 0, rowY = 0, rowHeight = 0;
    bool restart = true;

    // The start values of a layout of these files.
    void start(const std::vector<std::string>& paths);
};

// How one cloud is placed: turned by turnDeg about its centre, then moved by (dx, dy).
struct LayoutPlacement {
    bool laidOut = false;  // the cloud took its place in the layout (and counts)
    bool moves = false;    // its pose changes
    double turnDeg = 0, dx = 0, dy = 0;
};

// One landed cloud's step of the layout, from its x-y sample and its centre (frame coordinates).
LayoutPlacement layOutCloud(FolderLayout& layout, const std::vector<float>& xs, const std::vector<float>& ys, double cx,
                            double cy);

}  // namespace zelt
