#pragma once
// The DXF R12 writer ($ACADVER AC1009): header, linetype, layer and text-style tables, block definitions and
// entities, as ASCII with LF line ends. The helpers for names and colours are shared with the live CAD link
// and the reader (which recognises the linetype names written here).
#include <cstdint>
#include <string>
#include <vector>

#include "cad/dxf_export_data.h"

namespace zelt {

struct DxfLayerDef {
    std::string name;
    int aci = 7;
};

struct DxfLinetypeDef {
    std::string name;
    std::uint8_t kind = 1;  // 1 dashed, 2 dotted, other non-zero dash-dot
    double dashLength = 0.5;
};

// The top-level entities a file holds, by kind (an entity with a coordinate that is not finite is left out and
// not counted).
struct DxfWrittenCounts {
    std::size_t lines = 0, circles = 0, polylines = 0, texts = 0, points = 0, faces = 0, inserts = 0;
    std::size_t total() const { return lines + circles + polylines + texts + points + faces + inserts; }
};

// Writes the data (already placed into CAD coordinates). The target is replaced in one step: the file is
// written beside it under a temporary name and renamed over it, so a refusal or a failure never touches an
// existing file. Errors: "cannot write PATH", "nothing to export", "write failed: PATH".
bool writeDxf(const std::string& path, const DxfExportData& data, std::string* error = nullptr,
              DxfWrittenCounts* counts = nullptr);

// The whole file as text, or false with "nothing to export" when nothing sits at the top level.
bool buildDxfText(const DxfExportData& data, std::string& text, std::string* error = nullptr,
                  DxfWrittenCounts* counts = nullptr);

// "ZLDASHED_250" and the like, registered in the table on first use; empty for a continuous line.
std::string dxfLinetypeName(std::vector<DxfLinetypeDef>& table, std::uint8_t lineType, float dashLength);
// The pattern elements of a registered linetype (dash positive, gap negative, dot 0).
std::vector<double> dxfLinetypePattern(const DxfLinetypeDef& def);

// The nearest AutoCAD Color Index, 1 to 255 (ties: the lower index).
int aciFromRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// The palette colour of an index 1..255 (white for anything else).
std::array<std::uint8_t, 3> rgbFromAci(int aci);

// Every byte other than A-Z, a-z, 0-9, "$", "-" and "_" becomes "_"; an empty name gives "0".
std::string dxfSanitizeName(const std::string& name);
// The colour that a layer name implies (contours, points, profiles, DIM, GRID, TITLE), 0 when none.
int dxfLayerAci(const std::string& sanitisedName);
// The sanitised name, registering the layer on first use (colour from the name, else from rgb, else 7).
std::string dxfLayerFor(std::vector<DxfLayerDef>& table, const std::string& name,
                        const std::uint8_t* rgb = nullptr);

// A text value as an R12 file carries it: CR and LF dropped, every non-ASCII character as \U+XXXX.
std::string dxfEscapeText(const std::string& utf8);

}  // namespace zelt
