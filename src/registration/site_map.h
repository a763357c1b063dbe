#pragma once
// The site map of a registration: every station at its place in plan, each accepted pair a line coloured by its
// residual, the stations the run did not solve marked with their reason, a legend, a scale bar and an arrow on
// +Y. One picture in pixels (y down) that the Registration panel draws and the report writes as SVG.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/length_text.h"

namespace zelt {

using MapColour = std::array<std::uint8_t, 3>;

enum class StationMark { placed, fixed, suspect, notConnected };

struct SiteStation {
    std::string name;
    std::array<double, 2> at{0, 0};  // plan x, y in the shared frame
    StationMark mark = StationMark::placed;
    std::string reason;  // one line: why it is marked ("" for none)
};

struct SiteLink {
    std::size_t a = 0, b = 0;  // station indices
    double residual = 0;       // the pair's residual after the solve, in the file's unit
};

struct SiteMapInput {
    std::vector<SiteStation> stations;
    std::vector<SiteLink> links;
    double colourScale = 0.1;  // the residual shown red (the Residuals card's Full colour at)
    LengthText lengths;
    bool statesSystem = false;  // the project states a coordinate system: +Y is north
};

struct MapBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool overlaps(const MapBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// A label to be placed beside its anchor point, `width` x `height` pixels.
struct LabelRequest {
    float x = 0, y = 0;
    float width = 0, height = 0;
};

// Greedy placement in the requests' order: each label takes the first of the places round its anchor (right,
// left, above, below) whose box stays inside `bounds` and overlaps no box placed before it; a label that finds
// none is left out (its box is all zero, `placed` false).
struct PlacedLabel {
    bool placed = false;
    MapBox box;
};
std::vector<PlacedLabel> placeLabels(const std::vector<LabelRequest>& requests, const MapBox& bounds, float gap = 3);

struct MapLine {
    float x0, y0, x1, y1;
    MapColour colour;
    float width;
};
struct MapRect {
    MapBox box;
    MapColour fill;
};
struct MapDot {
    float x, y, radius;
    MapColour fill, ring;
};
struct MapText {
    float x, y;  // top left
    std::string text;
    MapColour colour;
};
struct MapStation {
    MapDot dot;
    std::size_t station;
    int label = -1;  // index into labels when its label is shown
};

struct SiteMapPicture {
    float width = 0, height = 0;
    // Plan to pixel: px = (x - originX) / metresPerPixel, py = (originY - y) / metresPerPixel.
    double originX = 0, originY = 0, metresPerPixel = 1;
    std::vector<MapRect> rects;       // the legend's ramp
    std::vector<MapLine> lines;       // the links first (links.size() of them), then the scale bar and the arrow
    std::vector<MapStation> stations;
    std::vector<MapText> labels;      // the stations' labels that fit
    std::vector<MapText> texts;       // the legend's, the scale bar's and the arrow's words
    std::vector<MapColour> linkColours;
    int worstLink = -1;  // the link of the largest residual, -1 without links
    std::string arrowWord;
    std::array<float, 2> toPixel(const std::array<double, 2>& at) const
    {
        return {float((at[0] - originX) / metresPerPixel), float((originY - at[1]) / metresPerPixel)};
    }
};

// The width and height of a text in pixels.
using TextMeasure = std::function<std::array<float, 2>(const std::string&)>;
// The measure of the SVG's monospace labels.
std::array<float, 2> svgTextSize(const std::string& text);
// A station's label: its name, with its reason when it is marked.
std::string stationLabel(const SiteStation& station);
std::string hexColour(const MapColour& c);

SiteMapPicture siteMapPicture(const SiteMapInput& input, float width, float height, const TextMeasure& measure);
// The picture as an SVG document; each station carries its name, mark and reason, and a hover title.
std::string siteMapSvg(const SiteMapInput& input, const SiteMapPicture& picture);

}  // namespace zelt
