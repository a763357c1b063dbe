/*
 * Goes through the boxes in order and keeps each one that overlaps none kept so far, so earlier
 * names win over later ones.
 */
#include "ui/label_spread.h"

namespace zelt::ui {

std::vector<bool> labelsStandingClear(const std::vector<LabelBox>& boxes)
{
    std::vector<bool> drawn(boxes.size(), false);
    std::vector<const LabelBox*> placed;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const LabelBox& b = boxes[i];
        bool clear = true;
        for (const LabelBox* p : placed)
            if (b.x0 < p->x1 && p->x0 < b.x1 && b.y0 < p->y1 && p->y0 < b.y1) {
                clear = false;
                break;
            }
        // A box left out never enters `placed`, so it blocks no later one.
        if (!clear) continue;
        drawn[i] = true;
        placed.push_back(&b);
    }
    return drawn;
}

}  // namespace zelt::ui
