#pragma once
// The Work plane panel: the saved planes (lock, make active, rename, look at, delete, duplicate, new), the
// active plane's position, tilt and azimuth, and clearing the work plane. The planes live in the shared scene.
#include <functional>

#include <glm/vec3.hpp>


namespace zelt {
class VrShared;
}  // namespace zelt

namespace zelt::ui {

struct WorkPlanePanelHost {
    std::function<bool()> cloudOpen;              // a current cloud exists
    std::function<glm::dvec3()> cloudOrigin;      // world position of the cloud's coordinates' origin
    std::function<void()> lookAtWorkPlane;        // the 3D view looks at the work plane along its normal
    std::function<bool()> linesSelected;
    std::function<void()> workPlaneFromLines;
};

class WorkPlanePanel {
public:
    WorkPlanePanel(VrShared& shared, WorkPlanePanelHost host);
    void draw();

    // The buttons' actions (the tests call them as the rows do).
    void newLevelPlane();
    void duplicateCurrent();
    void deletePlane(int index);  // re-checked under the list's mutex before anything is erased

private:
    VrShared& shared_;
    WorkPlanePanelHost host_;
};

}  // namespace zelt::ui
