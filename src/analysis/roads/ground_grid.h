#pragma once
// Road detection's ground samples: the cloud's points near the stations read into sparse tiles of 128 x 128
// cells (the lowest point of each cell, the lowest thing standing on it), then per cell the ground (a median of
// the gap-filled lowest heights) and its roughness. The later stages see the cloud only through this grid.
#include "analysis/box_sources.h"
#include "analysis/roads/road_network.h"
#include "cloud/octree/octree_format.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelt::roads {

struct HeightTile {
    std::array<float, kTileCells> lowest, upper;
    // The intensity of the point that is the cell's lowest: what the ground is made of (asphalt, gravel, grass,
    // paint).
    std::array<float, kTileCells> lowestIntensity;
    std::vector<float> ground, roughness;  // empty until the ground layers are built
    std::vector<float> intensity;          // the ground's intensity, smoothed like ground; empty until built
    HeightTile();
    // One point's height into the cell: upper keeps the lowest height seen more than gap above the minimum.
    void addPoint(int cell, float z, float gap);
    // The same, keeping the intensity of the point when it becomes the cell's lowest.
    void addPoint(int cell, float z, float gap, float pointIntensity);
};

struct HeightGrid {
    double originX = 0, originY = 0, cellSize = 0.25;
    // The points read differ in intensity: the ground's intensity can tell the road's surface from its verges.
    bool hasIntensity = false;
    std::unordered_map<std::uint64_t, std::unique_ptr<HeightTile>> tiles;

    std::int32_t cellX(double x) const { return std::int32_t(std::floor((x - originX) / cellSize)); }
    std::int32_t cellY(double y) const { return std::int32_t(std::floor((y - originY) / cellSize)); }
    struct Sample {
        float ground, upper, roughness, intensity;
    };
    // The cell under (x, y); NaN for all four where its tile is missing.
    Sample sample(double x, double y) const;
};

const HeightTile* heightTileAt(const HeightGrid& grid, std::int32_t tx, std::int32_t ty);
// The ground of cell (x, y), NaN where its tile is missing or not built yet.
float heightAt(const HeightGrid& grid, std::int32_t x, std::int32_t y);
// Fills ground and roughness of every tile.
void buildGroundLayers(HeightGrid& grid);
// Fills the intensity layer of every tile from the lowest points' intensities (gap-filled, bright strips up to a
// metre wide taken out).
void buildIntensityLayer(HeightGrid& grid);

// Reads the points near the stations into the grid (the loaded points when given, else block by block through
// readBox) and builds the ground. False with "reading the points: ..." or "the cloud has no points along the
// centre lines"; true with result.cancelled set when the cancel flag was met.
bool sampleGround(const CentreNetwork& network, const Params& params, const hgrid::BoxReader& readBox,
                  const OctPoint* points, std::size_t pointCount, HeightGrid& grid, Result& result,
                  Progress* progress, std::string& error);

}  // namespace zelt::roads
