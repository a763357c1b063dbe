#pragma once
// Everything one survey run builds and then flies over: the ground raster with its water, surface and low
// cover, the triangles of built objects with their materials, the crowns, rods and wires, the ray-casting
// blocks, the shading maps and the truth the output files report. Site metres throughout; the survey origin is
// added only when a file is written.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "synth/river/geometry.h"
#include "synth/river/height_grid.h"
#include "synth/river/params.h"

namespace zelt::synth::river {

class RayCaster;

struct Triangle {
    std::array<float, 3> a{}, b{}, c{};
    std::uint32_t material = 0;
};

struct Material {
    std::uint8_t kind = 0;  // row of the surface-kind table
    std::uint8_t r = 0, g = 0, b = 0;
    std::uint8_t cls = 1;
    float presentFrom = -1e30f, presentUntil = 1e30f;  // normalised survey time
};

struct TruthLine {
    std::string layer;
    std::vector<Vec3> points;
    bool closed = false;
};

struct RoadTruth {
    std::string name;
    std::string kind;
    double width = 0;
    bool closed = false;
    std::vector<Vec3> centre;
};

struct WaterBody {
    std::string name;
    double level = 0;
};

struct Plant {
    float x = 0, y = 0, groundZ = 0, height = 0, crownRadius = 0;
    std::uint8_t species = 0;
    std::uint8_t cls = 5;
};

struct Crown {
    float cx = 0, cy = 0, cz = 0, radiusH = 0, radiusV = 0, density = 0, clump = 0;
    std::uint32_t seed = 0;
    std::uint8_t r = 0, g = 0, b = 0, cls = 5;
};

struct Rod {
    float x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0, radius = 0;
    std::uint8_t cls = 5, r = 0, g = 0, b = 0;
};

struct Wire {
    float x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0, radius = 0;
    std::uint8_t cls = 14;
};

enum class RoofKind : std::int32_t { flat = 0, gable = 1, hip = 2, shed = 3 };

struct Wing {
    Vec2 centre;
    double angle = 0, halfLength = 0, halfWidth = 0, baseZ = 0, wallHeight = 0, pitchDeg = 0, ridgeZ = 0,
           overhang = 0;
    RoofKind roof = RoofKind::flat;
};

struct Building {
    std::int32_t id = 0;
    std::string kind;
    double ground = 0;
    std::vector<Wing> wings;
    std::vector<std::vector<Vec2>> outline;
};

// Species codes of Plant::species; any other code is drawn and written as a dead tree.
enum class PlantSpecies : std::uint8_t {
    broadleaf = 0, eucalyptus, palm, shade_tree, street_tree, citrus, bush, bamboo, dead_tree
};
const char* plantSpeciesName(int code);

struct Scene {
    Params params;
    double siteLength = 0, siteWidth = 0;
    double cell = 0.25;
    int nx = 0, ny = 0;
    std::vector<float> ground;
    std::vector<float> waterBase;
    std::vector<std::uint8_t> waterId;  // 0 dry, 1 river, 2 oxbow pond, 3 tributary, 4 garden pool, 5 farm pond
    std::vector<std::uint8_t> surfaceKind;
    std::vector<std::uint8_t> lowCoverHeight;   // 0.02 m units
    std::vector<std::uint8_t> lowCoverDensity;  // / 255
    double levelOffset[8][4] = {};              // water kind x mission
    double maxLevelOffset = 0;

    // Ray-casting blocks.
    int blockCells = 32, blocksX = 0, blocksY = 0;
    std::vector<float> groundTop, blockTop;
    std::vector<std::uint32_t> crownStart, crownItems, rodStart, rodItems, wireStart, wireItems;
    double sceneTop = 0, sceneBottom = 0;

    std::vector<Crown> crowns;
    std::vector<Rod> rods;
    std::vector<Wire> wires;
    std::vector<Triangle> triangles;
    std::vector<Material> materials;

    // Shading maps.
    double shadeCell = 0.5;
    int shadeNx = 0, shadeNy = 0;
    std::vector<float> topHeight, sunHorizon;
    std::vector<std::uint8_t> orthoRgb;

    std::vector<TruthLine> truthLines;
    std::vector<Plant> plants;
    std::vector<Building> buildings;
    std::vector<RoadTruth> roads;
    std::vector<WaterBody> waterBodies;
    std::string summary;

    double groundHeight(double x, double y) const { return sampleGrid(ground.data(), nx, ny, cell, x, y); }
    std::uint64_t cellIndex(double x, double y) const;
    std::size_t node(int i, int j) const { return std::size_t(j) * std::size_t(nx) + std::size_t(i); }

    // The top surface seen from above, its colour and the sun's horizon (needs the blocks and the caster).
    void prepareShadeMaps(const RayCaster& caster);
};

}  // namespace zelt::synth::river
