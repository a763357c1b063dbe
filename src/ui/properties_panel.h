#pragma once
// The Properties panel: a copy of what is selected, taken once a frame under the scene's locks, and the
// sections that show it. It never writes the drawing itself; every change goes through a property edit.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "scene/dimension.h"
#include "scene/drawing.h"
#include "scene/layer.h"
#include "scene/surface3d.h"
#include "ui/property_edits.h"
#include "ui/property_fields.h"

namespace zelt {
class VrShared;
}  // namespace zelt

namespace zelt::ui {

struct PropertiesSnapshot {
    std::vector<LayerInfo> layers;
    bool hasShift = false;
    glm::dvec3 shift{0.0};
    std::vector<draw::Entity> entities;  // the selected entities the drawing still has, in selection order
    std::unordered_map<std::uint32_t, draw::DrawPoint> pointMap;  // every point a selected entity lists
    std::vector<draw::DrawPoint> points;                         // the selected points, each once
    std::vector<int> pointUses;                                  // how often entities list each selected point
    std::vector<std::pair<int, Face>> faces;
    std::vector<std::pair<int, Surface3d>> surfaces;
    bool hasDimension = false;
    Dimension dimension;
    DimStyle dimStyle;  // the current style, for the value a dimension reads
    double totalLength = 0, totalArea = 0;
    int areaCount = 0;
    // The one selected ellipse's frame, taken with the drawing's lock held.
    bool hasEllipseFrame = false;
    draw::EllipseFrame ellipse;
    // The active work plane's X axis and normal, which notes lying in its plane count their rotation from.
    bool workPlane = false;
    glm::dvec3 workX{1.0, 0.0, 0.0}, workNormal{0.0, 0.0, 1.0};

    // The count of selected things: a dimension, faces, surfaces, entities and points.
    int count() const
    {
        return (hasDimension ? 1 : 0) + int(faces.size() + surfaces.size() + entities.size() + points.size());
    }
};

// What the 3D view has selected beside the shared line selection.
struct ViewSelection {
    std::vector<std::uint32_t> pointIds;
    std::vector<int> faces, surfaces;
    int dimension = -1;
    bool workPlane = false;  // a work plane is active, with these axes
    glm::dvec3 workX{1.0, 0.0, 0.0}, workNormal{0.0, 0.0, 1.0};
};

PropertiesSnapshot takePropertiesSnapshot(VrShared& shared, const ViewSelection& view);

// The rows of the multi-selection summary: label and count, only the counts that are not 0.
std::vector<std::pair<std::string, int>> selectionCounts(const PropertiesSnapshot& snap, int objectCount);
// A closed polyline of four Points whose corners are right angles.
bool isRectangle(const draw::Entity& entity, const std::unordered_map<std::uint32_t, draw::DrawPoint>& points);
// The angle a note's rotation counts from: the work plane's X in the note's plane when it lies in that plane.
double noteReferenceAngle(const draw::Entity& note, const PropertiesSnapshot& snap);
// The four corners turned by `degrees` about their centre and the rectangle's normal (pointing up, or level).
std::array<glm::dvec3, 4> turnedRectangle(const std::array<glm::dvec3, 4>& corners, double degrees);
// The heading of one entity's section ("Line", "Circle (centre + radius)", ...).
std::string entityHeading(const draw::Entity& entity, const std::unordered_map<std::uint32_t, draw::DrawPoint>& points);

// The area of a closed loop of vertices and its unit normal by Newell's method ((0, 0, 1) for no area).
double polygonAreaNormal(const std::vector<glm::dvec3>& vertices, glm::dvec3& normal);
// The area of a surface's triangles in 3D (triangles naming a missing vertex left out).
double surfaceArea3d(const Surface3d& surface);

// A transparency slider being dragged: its id and the percent it shows (applied when it is let go).
struct PendingTransparency {
    unsigned id = 0;
    int percent = 0;
};

struct PropertiesPanel {
    PendingColour pendingColour;
    PendingTransparency pendingTransparency;
    std::string frameMessage;  // why the last tolerance-frame change was refused
    // Draws the panel body for this frame's snapshot; edits go through `ctx`.
    void draw(const PropertyEditContext& ctx, const PropertiesSnapshot& snap);
    // Transparency (one drag, one change), line style and dash length over the listed lines and Points of the
    // snapshot; the Points take part in the transparency only.
    void transparencyLineStyleRows(const PropertyEditContext& ctx, const PropertiesSnapshot& snap,
                                   const std::vector<std::uint32_t>& entityIds,
                                   const std::vector<std::uint32_t>& pointIds);

private:
    void drawPoint(const PropertyEditContext& ctx, const PropertiesSnapshot& snap);
    void drawEntity(const PropertyEditContext& ctx, const PropertiesSnapshot& snap);
    void drawSummary(const PropertyEditContext& ctx, const PropertiesSnapshot& snap);
    void drawDimension(const PropertyEditContext& ctx, const PropertiesSnapshot& snap);
    void drawSurface(const PropertyEditContext& ctx, const PropertiesSnapshot& snap);
    void drawFace(const PropertyEditContext& ctx, const PropertiesSnapshot& snap);
    // The style rows over every selected face (one face, or the faces of a mixed selection).
    void faceStyleRows(const PropertyEditContext& ctx, const PropertiesSnapshot& snap);
    // The rows of each kind of entity, after its heading.
    void threePointRows(const PropertyEditContext& ctx, const PropertiesSnapshot& snap, const draw::Entity& e);
    void rectangleRows(const PropertyEditContext& ctx, const PropertiesSnapshot& snap, const draw::Entity& e);
    void pointListRows(const PropertyEditContext& ctx, const PropertiesSnapshot& snap, const draw::Entity& e);
    void ellipseRows(const PropertyEditContext& ctx, const PropertiesSnapshot& snap, const draw::Entity& e);
    void noteRows(const PropertyEditContext& ctx, const PropertiesSnapshot& snap, const draw::Entity& e);
    void fillHatchRows(const PropertyEditContext& ctx, const draw::Entity& e);
    void drawToleranceFrame(const PropertyEditContext& ctx, const PropertiesSnapshot& snap);
    void pointRow(const PropertyEditContext& ctx, const PropertiesSnapshot& snap, const char* label,
                  std::uint32_t pointId);
    void layerColourRows(const PropertyEditContext& ctx, const PropertiesSnapshot& snap,
                         const std::vector<std::uint32_t>& entityIds, const std::vector<std::uint32_t>& pointIds);
};

}  // namespace zelt::ui
