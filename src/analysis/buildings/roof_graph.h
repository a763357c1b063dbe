#pragma once
// The partition graph of a cleaned model grid: vertices where three or more labels meet (the outside counts as
// one), chains of cell edges between them (or closed round an island), the loops that bound each region and the
// loops of the building's outline, paired with the footprint's rings.
#include "analysis/buildings/roof_model_grid.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelt::buildings {

struct RoofVertex {
    std::int32_t nodeX = 0, nodeY = 0;
    Point2 position{0.0, 0.0};       // local; set by the roof geometry
    std::vector<std::int32_t> chains;  // chains ending here, each once
    bool onOutline = false;
    std::int32_t ring = -1;          // the footprint ring it lies on
    std::int32_t ringEdge = 0;
    double ringParam = 0, arc = 0;
    std::int32_t corner = -1;
};

enum ChainKind : std::int32_t { kOutlineChain = 0, kLineChain = 1, kStepChain = 2 };

struct RoofChain {
    std::int32_t left = -1, right = -1;  // labels beside its first edge, in its direction
    std::int32_t start = -1, end = -1;   // vertices at its first and last node
    std::vector<std::int32_t> nodes;     // a closed chain repeats its first node at the end
    bool closed = false;
    std::int32_t kind = kOutlineChain;
    double nx = 0, ny = 0, d = 0;        // the line nx x + ny y + d = 0 of a straight chain
    std::vector<Point2> points;
    std::vector<std::int32_t> corners;
};

struct RoofLoop {
    std::vector<std::pair<std::int32_t, bool>> entries;  // (chain, walked from its first node towards its last)
    double area2 = 0;        // twice the signed area, node units
    std::int32_t region = -1;  // a face loop's region on its left; -1 for an outline loop
};

struct RoofGraph {
    const ModelGrid* grid = nullptr;
    std::vector<RoofVertex> vertices;
    std::vector<RoofChain> chains;
    std::vector<RoofLoop> faceLoops, outlineLoops;
    std::vector<std::int32_t> outlineRing;  // per outline loop its footprint ring
    std::vector<std::int32_t> edgeChain, edgePosition;
    std::unordered_map<std::int32_t, std::int32_t> nodeVertex;

    std::int32_t nodeId(std::int32_t x, std::int32_t y) const { return x + y * (grid->columns + 1); }
    Point2 nodePosition(std::int32_t node) const;
    std::int32_t leftCell(std::int32_t x, std::int32_t y, int d) const;
    std::int32_t rightCell(std::int32_t x, std::int32_t y, int d) const;
    // -1 when the edge leaves the grid.
    std::int32_t edgeId(std::int32_t x, std::int32_t y, int d) const;
    bool boundary(std::int32_t x, std::int32_t y, int d) const;
    void traceChain(std::int32_t x, std::int32_t y, int d);
    bool traceLoop(std::int32_t x, std::int32_t y, int d, bool outlineMode, std::vector<std::uint8_t>& visited,
                   RoofLoop& loop) const;
};

// Vertices, chains and loops of the grid; false when a loop cannot be traced.
bool buildRoofGraph(const ModelGrid& grid, RoofGraph& graph);

// Pairs each outline loop with one of the footprint's local rings (outline first); false when they do not pair.
bool pairOutlineLoops(RoofGraph& graph, const std::vector<Ring>& rings);

}  // namespace zelt::buildings
