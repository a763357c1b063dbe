#pragma once
// Names drawn beside their points over the 3D view. Where points crowd together on the screen (the stations of a
// scan job seen from afar) their names would lie over one another and none could be read: a name whose box would
// cover one drawn before it is left out, and its point shows it when the pointer is over it.
#include <vector>

namespace zelt::ui {

struct LabelBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // screen pixels, x0 <= x1 and y0 <= y1
};

// For each box, in drawing order, whether it is drawn: it covers no earlier box that is drawn (boxes that only
// touch along an edge stand clear).
std::vector<bool> labelsStandingClear(const std::vector<LabelBox>& boxes);

}  // namespace zelt::ui
