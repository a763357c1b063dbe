#pragma once
// The Section panel: the section slab that hides the cloud outside a band of space, either between two
// coordinates along a world axis or, per saved work plane, between two distances along the plane's normal.
// The renderer clips with the shared section settings; this panel and the slab steps (Ctrl+Up / Ctrl+Down)
// only edit them.
#include <functional>
#include <string>

#include "scene/work_plane.h"

namespace zelt {
class VrShared;
}  // namespace zelt

namespace zelt::ui {

// The selected cloud as the slab sees it: where its bottom lies on each axis in real coordinates and how far it
// runs. Without a cloud the base is 0 and the extent 100.
struct SectionCloud {
    bool present = false;
    double base[3] = {0, 0, 0};
    double extent[3] = {100, 100, 100};
    double origin[3] = {0, 0, 0};  // world position of the cloud-relative origin (work-plane frames are relative)
};

// Of a saved plane: +1 or -1 when it is level (its normal is vertical up or down), else 0.
int levelPlaneSign(const WorkPlane& plane);

// A slab of centre c and thickness t (slab units) shown as start..end = (c -/+ t/2) * scale + offset. Takes the
// values the user left in the two fields, keeps the two at least 0.02 apart without the moved one pushing the
// other, and writes the slab back. False (nothing written) when neither changed.
bool applySlabRange(float& centre, float& thickness, double offset, double scale, double start, double end,
                    bool startChanged, bool endChanged);

// Moves the slab that can be seen by one move step in `direction` (+1 or -1) and returns the status line.
std::string stepSectionSlab(VrShared& shared, const SectionCloud& cloud, int direction);

struct SectionPanelHost {
    std::function<SectionCloud()> cloud;
    std::function<void()> startInstantSection;  // the main 3D view's two-click section line
};

class SectionPanel {
public:
    SectionPanel(VrShared& shared, SectionPanelHost host);
    void draw();
    // Ctrl+Up / Ctrl+Down and the panel's two buttons.
    void step(int direction);

private:
    void drawPlaneMode(const SectionCloud& cloud);
    void drawAxisMode(const SectionCloud& cloud);
    void armActivePlane();

    VrShared& shared_;
    SectionPanelHost host_;
};

}  // namespace zelt::ui
