#pragma once
// Making given vertex pairs (outline and break-line edges) into edges of a Delaunay triangulation, with the
// cell grid that confines the work to the triangles near them.
#include <cstdint>
#include <vector>

#include "model/delaunay2d.h"

namespace zelt {

// A byte grid over a plane box marking the cells that segments pass through; square cells, at most 4096 a side.
struct SegmentCellGrid {
    glm::dvec2 origin{0.0, 0.0};
    double inverseCell = 0.0;
    std::int32_t nx = 0, ny = 0;
    std::vector<std::uint8_t> cells;

    // Sizes the grid for the box with about targetCells cells (16..1,048,576) and clears it.
    void reset(double minX, double minY, double maxX, double maxY, std::int64_t targetCells);
    void markSegment(const glm::dvec2& a, const glm::dvec2& b);
    bool anyMarkedIn(double minX, double minY, double maxX, double maxY) const;
};

// True when a-b and p-q cross properly: each segment's ends strictly on opposite sides of the other.
bool planSegmentsCross(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& p, const glm::dvec2& q);

// Flips the triangles so that each constraint pair becomes an edge where it can within its step budget (one
// passing through another vertex cannot), then restores the Delaunay property away from the constraints.
// Pairs outside the point list or with equal ends are ignored. Triangles stay counter-clockwise; degenerate
// ones are dropped.
void insertConstraintEdges(TriangleList& triangles, const PlanePoints& points, const EdgeList& constraints);

}  // namespace zelt
