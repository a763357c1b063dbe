#pragma once
// The reader's inner forms: group-code pairs (views into the file's bytes), entity records, block
// definitions and the affine helpers the entity walker uses. Internal to the DXF reader.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "cad/dxf_reader.h"

namespace zelt::dxfin {

struct Pair {
    std::int32_t code = 0;
    std::string_view value;
};

struct Rec {
    std::string_view type;
    std::vector<Pair> codes;
    std::vector<Rec> vertices;  // a POLYLINE's VERTEX records

    // The first pair with the code, null when there is none; every lookup below reads that pair.
    const Pair* first(std::int32_t code) const;
    // Its value read as C atof reads it (non-finite numbers read as 0).
    double num(std::int32_t code, double fallback) const;
    std::int32_t integer(std::int32_t code, std::int32_t fallback) const;
    std::string_view str(std::int32_t code) const;
    bool has(std::int32_t code) const;
};

struct Block {
    glm::dvec3 base{0.0};
    std::vector<Rec> entities;
};

// C atof of a value: leading blanks skipped, stops at the first character that cannot continue a number.
double atofC(std::string_view s);
// C atoi, converted to int32 by truncation; out of range gives the smallest int32.
std::int32_t atoiC(std::string_view s);

DxfMatrix dxfCompose(const DxfMatrix& a, const DxfMatrix& b);  // b first, then a
glm::dvec3 dxfTransformPoint(const DxfMatrix& m, const glm::dvec3& p);
glm::dvec3 dxfTransformDirection(const DxfMatrix& m, const glm::dvec3& v);
DxfMatrix dxfOcsMatrix(const Rec& r);

// Uniform B-spline / NURBS samples by de Boor's algorithm; empty when the knots do not fit.
std::vector<glm::dvec3> dxfSampleSpline(int degree, const std::vector<double>& knots,
                                     const std::vector<glm::dvec3>& control, const std::vector<double>& weights);

// MTEXT formatting removed; paragraph breaks become the given character.
std::string stripMText(std::string_view text, char paragraph);

}  // namespace zelt::dxfin

namespace zelt::dxfin {

// The entity walker: decodes records into the working lists, expanding INSERTs through the block table.
struct Walker {
    // A line until the final assembly makes its LineRecord (the colour is the layer's, given there).
    struct Line : DxfImport::StrokedElement {
        glm::dvec3 a{0.0}, b{0.0};
    };

    explicit Walker(const std::map<std::string, Block, std::less<>>& table) : blocks(table) {}
    const std::map<std::string, Block, std::less<>>& blocks;
    bool textsAsPoints = false;
    DxfReadLimits limits;
    std::int64_t decoded = 0;
    bool overBudget = false;
    std::string budgetError;

    std::vector<Line> lines;
    std::vector<DxfImport::Arc> arcs;
    std::vector<DxfImport::Polyline> polylines, splines;
    std::vector<DxfImport::Point> points;
    std::vector<DxfImport::Text> texts;
    std::vector<DxfImport::Ellipse> ellipses;
    std::vector<DxfImport::XLine> xlines;
    std::vector<DxfImport::Leader> leaders;
    std::vector<DxfImport::Insert> inserts;
    std::map<std::string, std::int64_t> skipped;
    void skip(std::string_view kind);

    std::int32_t currentInsert = -1;
    std::uint8_t lineType = 0;
    float dashLength = 0.5f;

    // Text values as read: code-page bytes of older files and \U+XXXX sequences become UTF-8.
    bool codePageText = false;
    std::string text(std::string_view raw) const;

    void readDxfEntity(const std::vector<Rec>& records, const DxfMatrix& m, const std::string& inherited, int depth);

private:
    void entity(const Rec& r, const DxfMatrix& m, const std::string& inherited, int depth);
    void dxfEmitArc(const DxfMatrix& f, const glm::dvec3& c, double r, double a0, double a1, bool full,
                 const std::string& layer);
    struct Vertex {
        double x, y, z, bulge;
    };
    void dxfEmitPolyline(const DxfMatrix& f, const std::vector<Vertex>& v, bool closed, const std::string& layer);
    void textEntity(const Rec& r, const DxfMatrix& m, const std::string& layer, bool mtext);
    void insertEntity(const Rec& r, const DxfMatrix& m, const std::string& layer, int depth);
    // Gives an element its layer, the insertion being walked and (for lines) the current line type.
    void stamp(DxfImport::Element& e, const std::string& layer) const;
    void stamp(DxfImport::StrokedElement& e, const std::string& layer) const;
};

bool dxfBlockIsStraight(const Block& b);
std::string dxfEntityLayer(const Rec& r, const std::string& inherited);

}  // namespace zelt::dxfin
