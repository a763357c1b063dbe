#pragma once
// A TIN indexed on a plan grid for elevation queries, with its box and plan and true areas; cut and fill between
// two TINs or a TIN and a datum by the grid (DEM differencing) method; the areas of a face polygon.
#include "core/length_text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

struct TinModel {
    std::vector<double> points;           // x, y, z
    std::vector<std::uint32_t> triangles;
    std::vector<std::vector<std::uint32_t>> cells;  // per plan cell, row by row: triangles whose plan box touches it
    std::int32_t columns = 0, rows = 0;
    double cellSize = 1.0;
    double minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
    double planArea = 0, trueArea = 0;
    bool multiValued = false;  // some query met two triangles of different elevations at one plan point

    bool build(const std::vector<double>& points, const std::vector<std::uint32_t>& triangles, std::string* error = nullptr);
    // The highest elevation of the surface at the plan point; false off the surface.
    bool zAt(double x, double y, double* z = nullptr);
    std::size_t pointCount() const { return points.size() / 3; }
    std::size_t triangleCount() const { return triangles.size() / 3; }

private:
    void clear();
    std::int32_t columnOf(double x) const;
    std::int32_t rowOf(double y) const;
};

struct VolumeResult {
    double cut = 0, fill = 0, net = 0;
    double areaSampled = 0;
    double spacing = 0;
    std::uint64_t samples = 0;
    double cut2x = 0, fill2x = 0;
    bool multiValued = false;
    std::string note;
};

// Cut and fill of the proposed surface (or the datum when there is none) against the existing one; spacing <= 0
// chooses one. `lengths`: the unit the result's note names.
bool surfaceVolume(TinModel& existing, TinModel* proposed, double datum, double spacing, const LengthText& lengths,
                   VolumeResult* out, std::string* error = nullptr);
bool surfaceVolumeBetween(TinModel& existing, TinModel& proposed, double spacing, const LengthText& lengths,
                          VolumeResult* out, std::string* error = nullptr);
bool surfaceVolumeToDatum(TinModel& existing, double datum, double spacing, const LengthText& lengths,
                          VolumeResult* out, std::string* error = nullptr);

// Plan and true area of a polygon given as x, y, z triples.
double polygonPlanArea(const std::vector<double>& polygon);
double polygonTrueArea(const std::vector<double>& polygon);

}  // namespace zelt
