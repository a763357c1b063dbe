#pragma once
// The drawing on its way out of the program: flat lists of lines, circles, polylines, texts, point sets,
// triangles, block definitions and block insertions, each with its layer (and line type, and own colour where
// it has one). Built from the shared scene state by assembleDrawingDxf; read by the DXF writer and the live CAD
// link. Coordinates are project coordinates until DxfExportData::applyPlacement maps them into the CAD frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/layer.h"
#include "scene/line_record.h"

namespace zelt {

class VrShared;

struct DxfPlacement;

using DxfRgba = std::array<std::uint8_t, 4>;

struct DxfCircle {
    glm::dvec3 centre{0.0};
    double radius = 0.0;
    bool isArc = false;
    double startDeg = 0.0;  // counter-clockwise about +Z
    double endDeg = 360.0;
    std::string layer;
    std::uint8_t lineType = 0;
    float dashLength = 0.5f;
};

struct DxfPolyline {
    std::vector<glm::dvec3> points;
    std::string layer;
    bool major = false;
    double elevation = 0.0;
    std::uint8_t lineType = 0;
    float dashLength = 0.5f;
};

struct DxfText {
    glm::dvec3 position{0.0};
    double height = 0.0;
    double rotationDeg = 0.0;  // used when hasAxes is false
    std::string text;
    std::string layer;
    bool hasAxes = false;
    glm::dvec3 xAxis{1.0, 0.0, 0.0};
    glm::dvec3 normal{0.0, 0.0, 1.0};
    DxfRgba colour{255, 255, 255, 255};
    bool hasColour = false;
};

struct DxfPoints {
    std::vector<glm::dvec3> xyz;
    std::string layer;
};

struct DxfFace {
    std::array<glm::dvec3, 3> corners{};
    std::string layer;
    DxfRgba colour{255, 255, 255, 255};
    bool hasColour = false;
};

// 3x3 stored row by row; its columns are the block's X, Y and Z axes in the parent's frame.
using DxfAxes = std::array<std::array<double, 3>, 3>;

struct DxfInsert {
    std::string block;
    std::string layer;
    glm::dvec3 position{0.0};
    DxfAxes axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    glm::dvec3 scale{1.0};
    DxfRgba colour{255, 255, 255, 255};
    bool hasColour = false;
};

struct DxfBlock {
    std::string name;
    // Note the order: not the order of DxfExportData.
    std::vector<DxfText> texts;
    std::vector<LineRecord> lines;
    std::vector<DxfCircle> circles;
    std::vector<DxfPolyline> polylines;
    std::vector<DxfPoints> points;
    std::vector<DxfFace> faces;
    std::vector<DxfInsert> inserts;
};

struct DxfExportData {
    std::vector<LineRecord> lines;
    std::vector<DxfCircle> circles;
    std::vector<DxfPolyline> polylines;
    std::vector<DxfText> texts;
    std::vector<DxfPoints> points;
    std::vector<Layer> layers;
    std::vector<DxfFace> faces;
    std::vector<DxfBlock> blocks;
    std::vector<DxfInsert> inserts;

    // Maps the top-level lists from project to CAD coordinates; blocks and layers stay. No-op when off.
    void applyPlacement(const DxfPlacement& placement);
};

// The drawing (points, entities, objects, definitions), the layer table and, when asked, the dimensions.
// *dimensionCount (when given) receives the number of dimensions converted, 0 without dimensions.
DxfExportData assembleDrawingDxf(VrShared& shared, bool includeDimensions, double dimensionTextHeight,
                                 std::size_t* dimensionCount = nullptr);

// Degrees in [0, 360).
double dxfDegrees(double radians);

}  // namespace zelt
