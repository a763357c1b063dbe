#pragma once
// The made-up world the scan job scans: a house of rooms with doors, windows, furniture and a roof on a site
// with terrain, a road, trees and bushes, as one list of triangles tagged with a surface kind. Built from the
// settings and one 64-bit engine, so the same settings and seed give the same world and stations.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "synth/scanjob_params.h"

namespace zelt {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

enum SurfaceKind : std::uint8_t {
    kWallExterior, kWallInterior, kFloor, kCeiling, kRoof, kGround, kRoad, kTrunk, kCanopy, kBush, kGlass, kWood,
    kFabric, kMetal, kPlastic, kSurfaceKindCount
};

struct SurfaceInfo {
    const char* name;
    std::uint8_t rgb[3];
    float reflectance;
    std::uint8_t lasClass;
    bool glass;
};

const SurfaceInfo& surfaceInfo(std::uint8_t kind);

struct ScanTri {
    Vec3 p0, p1, p2;
    std::uint8_t kind = 0;
};

struct TriMesh : std::vector<ScanTri> {
    void addTri(Vec3 a, Vec3 b, Vec3 c, std::uint8_t kind) { push_back({a, b, c, kind}); }
    void addBox(Vec3 a, Vec3 b, std::uint8_t kind);
    void addCylinder(Vec3 base, double radius, double height, int segments, std::uint8_t kind, bool caps);
    void addEllipsoid(Vec3 centre, double rx, double ry, double rz, int bands, int slices, std::uint8_t kind);
    void addFurniture(int type, double x0, double y0, double x1, double y1);
};

struct ScanRoom {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct ScanDoor {
    std::int32_t roomA = 0, roomB = -1;
    double x = 0, y = 0, z = 0;
    std::uint8_t alongX = 0, isMain = 0;
};

struct WallOpening {
    double centre = 0, width = 0, bottom = 0, top = 0;
};

struct Station {
    std::string name, kind;
    std::int32_t room = -1;
    double x = 0, y = 0, z = 0;
    double heading = 0;
};

using ScanRng = std::mt19937_64;
// Uniform in [0, 1) from the top 53 bits of one output.
inline double drawU64(ScanRng& rng) { return double(rng() >> 11) * 0x1p-53; }

struct ScanJobModel {
    TriMesh tris;
    std::vector<ScanRoom> rooms;
    std::vector<ScanDoor> doors;
    std::int32_t windowCount = 0;
    std::int32_t furnitureCount = 0;
    std::vector<Vec3> treeBases;
    std::vector<double> treeTrunkRadii;
    std::vector<Vec3> bushBases;
    std::vector<double> bushRadii;
    double keepOut[4] = {0, 0, 0, 0};
    double roadY0 = 0, roadY1 = 0;
    const ScanJobParams* params = nullptr;

    void build(const ScanJobParams& params, ScanRng& rng);
    double groundHeight(double x, double y) const;
    void addWallRun(bool alongX, double from, double to, double line, double thickness, double height,
                    std::vector<WallOpening> openings, std::uint8_t kind);
    void addWindowGlass(const std::vector<WallOpening>& openings, bool alongX, double line);
    void addQuad(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, std::uint8_t kind);
    void planStations(const ScanJobParams& params, ScanRng& rng, std::vector<Station>& stations) const;
};

}  // namespace zelt
