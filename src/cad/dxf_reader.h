#pragma once
// Reading an ASCII DXF drawing of any version: the BLOCKS and ENTITIES sections, every block insertion
// expanded, into flat lists in the drawing's own coordinates. Each element takes its layer's colour from a
// fixed palette of twelve; colours and the tables of the file are not read.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/drawing.h"
#include "scene/line_record.h"

namespace zelt {

struct DxfPlacement;

// A 3 x 4 affine transform, row by row: row r is (m[4r], m[4r+1], m[4r+2], m[4r+3]).
struct DxfMatrix {
    double m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

struct DxfImport {
    using Rgba = std::array<std::uint8_t, 4>;

    // What every element carries: its layer, the layer's colour, and the insertion it came from.
    struct Element {
        std::string layer;
        Rgba colour{255, 255, 255, 255};
        std::int32_t insert = -1;
    };
    // An element drawn as lines, with its line type.
    struct StrokedElement : Element {
        std::uint8_t lineType = 0;
        float dashLength = 0.5f;
    };

    struct Polyline : StrokedElement {
        std::vector<glm::dvec3> points;  // at least two
        bool closed = false;
    };
    struct Arc : StrokedElement {
        glm::dvec3 start{0.0}, mid{0.0}, end{0.0};
        bool fullCircle = false;
    };
    struct Point : Element {
        glm::dvec3 pos{0.0};
        std::string name;    // the text of a text taken as a point
        std::string source;  // "TEXT" for a text taken as a point
    };
    struct Insert {
        std::string block;
        std::string layer;
        std::int32_t parent = -1;
        DxfMatrix transform;  // block coordinates to drawing coordinates
        glm::dvec3 base{0.0};
        glm::dvec3 mirror{1.0};
    };
    struct Text : Element {
        std::int32_t mtext = 0;
        glm::dvec3 pos{0.0};
        glm::dvec3 xAxis{1.0, 0.0, 0.0};
        glm::dvec3 normal{0.0, 0.0, 1.0};
        double height = 1.0;
        double width = 0.0;
        std::uint8_t align = 0;  // vertical * 4 + horizontal
        std::string text;
    };
    struct Ellipse : StrokedElement {
        glm::dvec3 center{0.0};
        glm::dvec3 majorEnd{0.0};
        glm::dvec3 normal{0.0, 0.0, 1.0};
        double ratio = 1.0;
        double startParam = 0.0, endParam = 0.0;
    };
    struct XLine : Element {
        glm::dvec3 base{0.0};
        glm::dvec3 through{0.0};
        bool ray = false;
    };
    struct Leader : Element {
        std::vector<glm::dvec3> vertices;
        glm::dvec3 normal{0.0, 0.0, 1.0};
        double arrowSize = 0.25;
    };

    std::vector<LineRecord> lines;
    std::vector<std::int32_t> lineInsert;
    std::vector<Polyline> polylines;
    std::vector<Polyline> splines;
    std::vector<Arc> arcs;
    std::vector<Point> points;
    std::vector<Insert> inserts;
    std::vector<Text> texts;
    std::vector<Ellipse> ellipses;
    std::vector<XLine> xlines;
    std::vector<Leader> leaders;
    // What was left out, counted by kind, for the import report: an entity type that is not read ("HATCH",
    // "SOLID", "DIMENSION", ...), "POLYLINE polyface mesh", "POLYLINE polygon mesh", "ATTRIB", "paper space",
    // "INSERT of a missing block" and "INSERT nested too deep". A block's entities count once per copy.
    std::map<std::string, std::int64_t> skipped;

    // Maps everything from CAD to project coordinates; no-op when the placement is off.
    void applyPlacementInverse(const DxfPlacement& placement);
};

// Limits on block expansion, so that a small file cannot expand into billions of elements.
struct DxfReadLimits {
    std::int64_t maxArrayCopies = 100000;      // columns x rows of one INSERT
    std::int64_t maxExpandedRecords = 20000000;  // entity records decoded, all copies together
};

// Replaces out on success; on failure out is untouched and *error (when given) holds one sentence.
bool readDxf(const std::string& path, DxfImport& out, std::string* error, bool textsAsPoints,
             const DxfReadLimits& limits = DxfReadLimits{});

// Drops one trailing CR, then leading blanks and tabs and trailing blanks, tabs, CRs and LFs.
void trimDxfLine(std::string& line);

// MTEXT without its formatting codes ("\P" gives a blank).
std::string dxfStripMText(const std::string& text);

// 0 continuous, 1 dashed, 2 dotted, 3 dash-dot; the dash length from our own "ZL..._N" names, else 0.5.
std::uint8_t dxfLinetypeKind(const std::string& name, float& dashLength);

// The layer's palette colour; new names are appended to the list.
DxfImport::Rgba dxfLayerColour(std::vector<std::string>& layers, const std::string& name);

// \U+XXXX sequences as UTF-8.
std::string dxfDecodeUnicode(const std::string& text);

}  // namespace zelt
