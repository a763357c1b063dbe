#pragma once
// The working state of turning one roof model into a closed mesh: the model's corners in its local frame, the
// roof faces' rings and planes, the map of directed ring edges, the distinct heights at which faces meet at each
// corner (its levels), and the mesh vertices made per corner and level.
#include "analysis/buildings/roof_records.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zelt::buildings {

inline std::uint64_t edgeKey(std::int32_t from, std::int32_t to)
{
    return (std::uint64_t(std::uint32_t(from)) << 32) | std::uint32_t(to);
}

struct MeshWork {
    struct Face {
        std::vector<std::vector<std::int32_t>> rings;  // outer first, then holes
        double a = 0, b = 0, c = 0;
        double heightAt(Point2 p) const { return a * p[0] + b * p[1] + c; }
    };
    struct EdgeUse {
        std::int32_t face = 0, ring = 0, position = 0;
    };
    struct LevelEntry {
        double height = 0;
        std::int32_t face = -1;  // -1: the base
        std::int32_t level = -1;
    };

    double ox = 0, oy = 0;
    std::vector<Point2> corners;  // local
    std::vector<Face> faces;
    std::unordered_map<std::uint64_t, EdgeUse> edges;
    std::vector<std::vector<LevelEntry>> entries;    // per corner
    std::vector<std::vector<double>> levelHeights;   // per corner, ascending
    std::vector<std::vector<std::int32_t>> levelVertices;  // per corner and level, -1 until made
    double base = 0;
    BuildingMesh* mesh = nullptr;

    // Fills the edge map; false for a ring of fewer than 3 corners, a zero-length edge or an edge used twice.
    bool checkEdgeUse();
    // Every corner's levels; outline corners also get the base (the lower of the ground and the lowest roof
    // corner less 0.3 m) as their level 0.
    void cornerLevels(double groundZ);
    std::int32_t levelOf(std::int32_t corner, std::int32_t face) const;
    std::int32_t levelVertex(std::int32_t corner, std::int32_t level);
    // The corner's vertices from level `from` (exclusive) to `to` (inclusive), up or down.
    void appendWallColumn(std::vector<std::uint32_t>& polygon, std::int32_t corner, std::int32_t from, std::int32_t to);
    // Adds the polygon without repeated vertices when 3 or more remain.
    void appendMeshFace(const std::vector<std::uint32_t>& polygon, std::uint8_t kind);
};

}  // namespace zelt::buildings
