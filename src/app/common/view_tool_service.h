#pragma once
// What the view's tools answer for the work parts: the work plane's axes, the draw mode, the shape tools
// (app/common/shape_tools.h), the clicks a work part took, the orbit centre's mark and the sculpt settings.
#include <glm/vec3.hpp>

namespace zelt {

class ViewToolService {
public:
    // 0 x, 1 y, 2 the normal; the world's without a live work plane.
    virtual glm::dvec3 workAxis(int axis) = 0;
    virtual bool drawModeOn() const = 0;
    // Switched as its key does.
    virtual void toggleDrawMode() = 0;
    // Put off without a word.
    virtual void drawModeOff() = 0;
    virtual bool shapeToolArmed() const = 0;
    virtual bool shapeToolArmedFor(int shape, int target) const = 0;
    // As a panel button does: the armed tool again puts it away.
    virtual void armShapeTool(int shape, int target) = 0;
    // The brush's radius in pixels.
    virtual float& brushRadius() = 0;
    // A right or a left click a work part took, which the view then leaves alone (no menu, no orbit drag).
    virtual void rightClickTaken() = 0;
    virtual void leftClickTaken() = 0;
    // The orbit centre is marked for a moment after a work part moved it.
    virtual void markOrbitCentre() = 0;
    // The 3D surfaces' sculpt: the smooth edit switch and the brush's radius (metres, sized by Ctrl+wheel).
    virtual bool& smoothEditSwitch() = 0;
    virtual float sculptBrushRadius() const = 0;

protected:
    ~ViewToolService() = default;
};

}  // namespace zelt
