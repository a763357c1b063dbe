#pragma once
// The handles of the dimension selected in the 3D view: a press on one drags it while the button is held (the
// cursor snapped), the release records the drag as one undo step; and Delete of the selected dimension.
#include <vector>

#include <imgui.h>

#include "scene/dimension.h"

namespace zelt {

class App;

// The drag in progress: the handle held (-1 none; 0 the first point, 1 the second point, 2 the dimension line or
// its text) and the dimension list as the press found it.
struct DimensionHandleDrag {
    int handle = -1;
    std::vector<Dimension> before;
};

// The handle of the selected dimension within 10 px of the view pixel: 0 its first point, 1 its second point,
// 2 its dimension line (or its text, by kind); -1 none.
int pickDimensionHandle(App& app, const ImVec2& at);
// One frame of the drag over the view image; true while the drag has the mouse.
bool dimensionDragInput(App& app, DimensionHandleDrag& drag, const ImVec2& imageMin, bool hovered, bool overControls);
// The undo step of a finished drag, against the dimension list as it was when the press took the handle; none
// when the handle did not move.
void commitDimensionDrag(App& app, int index, std::vector<Dimension> before);
// Delete of the selected dimension, one undo step; false when none is selected.
bool deleteSelectedDimension(App& app);

}  // namespace zelt
