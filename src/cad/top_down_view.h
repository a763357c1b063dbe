#pragma once
// A plan view looking straight down on the XY plane, without a window: world x to the right, y up, so a
// script or a test can click at world positions. Snaps to drawing points within 8 pixels.
#include <vector>

#include "cad/cad_view.h"

namespace zelt {

class VrShared;
class UndoHistory;

class TopDownView : public CadView {
public:
    explicit TopDownView(VrShared& shared) : shared_(shared) {}

    // The world point at the view's top-left corner and the pixels per drawing unit.
    double left = -50.0, top = 50.0, pixelsPerUnit = 10.0;
    bool snapToPoints = true;
    // Where Delete (selection command 0) records its undo step; a test may make Delete refuse.
    UndoHistory* history = nullptr;
    bool refuseDelete = false;

    ImVec2 toScreen(double x, double y) const;
    glm::dvec3 toWorld(const ImVec2& screen) const;

    bool worldToScreen(const glm::dvec3& world, ImVec2& screen) const override;
    bool cursorPoint(const ImVec2& screen, glm::dvec3& world, int& snapKind) override;
    int pickLine(const ImVec2& screen, double& t) override;
    std::uint32_t pickObject(const ImVec2&) override { return 0; }
    void selectObject(std::uint32_t, int) override {}
    std::uint32_t pickDrawingPoint(const ImVec2& screen) override;
    int pickDimension(const ImVec2& screen) override;
    void selectLinesInShape(const std::vector<ImVec2>& polygon, int mode) override;
    bool selectionCommand(int kind) override;
    bool createObject(const std::string& name, int pivotMode, std::string& text) override;
    std::vector<std::uint32_t>& selectedPointIds() override { return selectedPoints_; }
    void clearSelection() override;
    bool toggleObjectSnaps() override { return snapToPoints = !snapToPoints; }
    bool objectSnapsOn() const override { return snapToPoints; }
    // Straight down from above the drawing.
    bool mouseRay(const ImVec2& screen, glm::dvec3& origin, glm::dvec3& direction) const override;
    std::vector<std::uint32_t> selectedObjects() override;
    bool explodeObject(std::uint32_t objectId) override;
    bool createObject(const std::string& name, std::string& text) override;

private:
    VrShared& shared_;
    std::vector<std::uint32_t> selectedPoints_;
};

}  // namespace zelt
