#pragma once
// A plan view looking straight down on the XY plane, without a window: world x to the right, y up, so a
// script or a test can click at world positions. Snaps to drawing points within 8 pixels.
#include <vector>

#include "cad/projected_cad_view.h"

namespace zelt {

class TopDownView : public ProjectedCadView {
public:
    explicit TopDownView(VrShared& shared) : ProjectedCadView(shared) {}

    // The world point at the view's top-left corner and the pixels per drawing unit.
    double left = -50.0, top = 50.0, pixelsPerUnit = 10.0;
    bool snapToPoints = true;

    ScreenPoint toScreen(double x, double y) const;
    glm::dvec3 toWorld(const ScreenPoint& screen) const;

    bool worldToScreen(const glm::dvec3& world, ScreenPoint& screen) const override;
    bool cursorPoint(const ScreenPoint& screen, glm::dvec3& world, int& snapKind) override;
    bool toggleObjectSnaps() override { return snapToPoints = !snapToPoints; }
    bool objectSnapsOn() const override { return snapToPoints; }
    // Straight down from above the drawing.
    bool screenRay(const ScreenPoint& screen, glm::dvec3& origin, glm::dvec3& direction) const override;
};

}  // namespace zelt
