#pragma once
// A read DXF merged into a drawing as one edit: every record becomes drawing geometry, ends within 1 mm of each
// other share one point (only among the imported points), every block insert becomes an object and inserts of
// one block share its definition. The layers the drawing lacks are listed for the caller to add.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "cad/dxf_reader.h"
#include "scene/drawing.h"
#include "scene/layer.h"

namespace zelt {

// Imported points by 1 mm cell, so that ends meeting within 1 mm become one point.
class DxfPointGrid {
public:
    static constexpr double kCell = 0.001;
    static std::uint64_t cellKey(std::int64_t x, std::int64_t y, std::int64_t z);
    void enter(std::uint32_t id, const glm::dvec3& position);
    // Room for this many cells, taken before entering a file's points at once.
    void reserve(std::size_t cells) { cells_.reserve(cells); }
    // The nearest entered point within 1 mm (the later of two equally near), else a new one entered here.
    std::uint32_t pointAt(draw::Drawing& drawing, const glm::dvec3& position, const char* layer, const std::uint8_t* rgba);

private:
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
};

// Lines, polylines, splines, circles and arcs, points, texts, ellipses, construction lines and leaders
// (inserts are not counted).
std::size_t dxfObjectCount(const DxfImport& import);

// The solid lines outside any insert, as Lines with shared ends.
draw::Drawing dxfPlainLinesDrawing(const DxfImport& import);

// The edit's steps, in their order (what a progress line and a failure's sentence name).
inline constexpr const char* kDxfStepAddPlainLines = "adding the plain lines";
inline constexpr const char* kDxfStepInserts = "making the block inserts' objects";
inline constexpr const char* kDxfStepLines = "adding the other lines";
inline constexpr const char* kDxfStepPolylines = "adding the polylines";
inline constexpr const char* kDxfStepSplines = "adding the splines";
inline constexpr const char* kDxfStepArcs = "adding the circles and arcs";
inline constexpr const char* kDxfStepPoints = "adding the points";
inline constexpr const char* kDxfStepTexts = "adding the texts";
inline constexpr const char* kDxfStepEllipses = "adding the ellipses";
inline constexpr const char* kDxfStepXLines = "adding the construction lines";
inline constexpr const char* kDxfStepLeaders = "adding the leaders";
inline constexpr int kDxfEditSteps = 11;

// The edit on a drawing; replace empties it first. `goOn`, when given, is asked before each step with its name:
// false stops the edit there and returns false (the drawing is then half made, for the caller to drop).
// Otherwise returns true (the drawing changed).
bool dxfImportEdit(draw::Drawing& drawing, const DxfImport& import, const draw::Drawing& plainLines, bool replace,
                   const std::function<bool(const char* step)>& goOn = {});

// Appends a layer for every layer name of the import that the list lacks (names compared as the layer table
// keeps them, cut to 31 bytes, so a long name is one layer for all its records); returns how many.
int addMissingDxfLayers(std::vector<Layer>& layers, const DxfImport& import);

// What the Import DXF window says was read: the records by kind, the block inserts and the kinds the reader
// left out, one line each.
std::vector<std::string> dxfImportSummary(const DxfImport& import);

// "Appended 12 object(s) (+2 layer(s)), converted from AutoCAD placement" and the like.
std::string dxfImportMessage(bool append, std::size_t objects, int layersAdded, int placementMode);

}  // namespace zelt
