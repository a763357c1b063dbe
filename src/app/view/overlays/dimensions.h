#pragma once
// The drawing's dimensions over a 3D view image (point labels, the linear look with its extension lines, the
// other kinds from their geometry), the Measure result and the Area tool's readout, and the area arithmetic.
#include <functional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <imgui.h>

#include "core/length_text.h"
#include "scene/dimension.h"

namespace zelt {

struct AreaResult {
    bool shown = false;
    std::vector<glm::dvec3> outline;
    double area = 0, planArea = 0, perimeter = 0;
};

// The Area tool's outline (more than two points) becomes the result; the points are emptied either way. The
// status text (in the project's unit) is empty when there was no outline.
std::string reportArea(std::vector<glm::dvec3>& drawPoints, AreaResult& result, const LengthText& lengths = {});

// A measured distance's label. Without a prefix it is the dimension text of the one formatter (so the view
// reads as the DXF and the other views do, tolerances included).
std::string measureLabelText(double distance, const DimStyle& style, const std::string& prefix);

// The style as the views show it in the project's unit: its length suffix (" m") in that unit. The stored style
// and what is written from it keep their own suffix.
DimStyle styleInUnit(DimStyle style, const LengthText& lengths);

// A world point to a pixel of the view image; false behind the eye.
using ProjectToView = std::function<bool(const glm::dvec3&, ImVec2&)>;

// The world point of a dimension's handle: 0 its first point, 1 its second; 2 the middle of its dimension line
// for the aligned dimension and the point label, else where its text goes by default.
glm::dvec3 dimensionHandlePoint(const Dimension& d, int handle);

// Draws the dimensions, the selected one with its handles (`draggedHandle` larger, -1 none) and, for the linear
// look, its horizontal and vertical legs; each text is also an item of the window, so the UI automation reads it.
void drawViewDimensions(ImDrawList* list, const ImVec2& imageMin, const ProjectToView& project,
                        const std::vector<Dimension>& dimensions, const DimStyle& style, int selected,
                        int draggedHandle, const glm::dvec3& globalShift, const LengthText& lengths);
void drawMeasureLabel(ImDrawList* list, const ImVec2& imageMin, const ProjectToView& project, const glm::dvec3& a,
                      const glm::dvec3& b, ImU32 colour, const DimStyle& style, const std::string& prefix);
void drawAreaResult(ImDrawList* list, const ImVec2& imageMin, const ProjectToView& project, const AreaResult& area,
                    const LengthText& lengths);

}  // namespace zelt
