#pragma once
// The working state of one room plan run and its stages, in their order (internal to the engine).
#include "analysis/rooms/room_grid.h"
#include "analysis/rooms/room_plan.h"

#include <string>
#include <vector>

namespace zelt::roomplan {

struct RoomState {
    const Params& p;
    Result& r;
    RoomGrid grid;
    int half = 0;  // the grid's half size in cells: the origin is in cell (half, half)
    double bandLow = 0, bandHigh = 0, bandStep = 0;
    std::vector<std::uint8_t> floorHits, ceilingHits, bandCount, uprightCount, underCeiling;
    std::vector<std::uint32_t> bandBits;
    std::vector<std::uint8_t> wallCell, tallCell, covered, drawnWall, barrier, roomMask;
    std::vector<RoomWall> walls;
    std::vector<std::size_t> residualCells;  // for the raster
    struct Vertex {
        double x, y;
        bool onWall;
    };
    std::vector<Vertex> polygon;

    RoomState(const Params& params, Result& result) : p(params), r(result) {}
};

bool findHeights(const PointFeed& feed, RoomState& s, std::string& error);
bool classifyCells(const PointFeed& feed, RoomState& s, std::string& error);
void findAlignedWalls(RoomState& s);
bool findOpenFloor(RoomState& s, std::string& error);
bool settleWalls(RoomState& s, std::string& error);
bool traceRoomOutline(RoomState& s, std::string& error);
void findOpenings(const PointFeed& feed, RoomState& s);

}  // namespace zelt::roomplan
