// The wire boxes the 3D view draws around clouds: the hovered one, the control cloud and a multi-selection.
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/view/shell.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"

namespace zelt {

void CloudList::queueCloudBox(int i)
{
    // Adds one box or none. A bad index, an unloaded cloud or unset bounds return quietly, and
    // queueCloudBoxes tells by whether the list grew.
    if (i < 0 || std::size_t(i) >= clouds.size()) return;
    const CloudSlot& slot = clouds[std::size_t(i)];
    if (!slot.octree) return;
    const LoadedOctree& c = *slot.octree;
    if (c.boundsMin[0] > c.boundsMax[0]) return;  // bounds never set
    // Stays the identity unless a live transform belongs to this cloud; if several do, the last
    // one wins.
    glm::mat4 live(1.0f);
    for (const CloudMatrix& m : app.view.liveTransforms)
        if (m.cloud.lock() == slot.octree) live = m.matrix;
    WireBox box;
    // Round the bottom, then round the top, as the wire box's edges join them.
    for (int k = 0; k < 8; ++k) {
        // Flipping X on the upper Y side walks the rectangle instead of crossing it: k = 0 to 3
        // gives (min, min), (max, min), (max, max), (min, max).
        const bool maxX = ((k & 1) ^ ((k >> 1) & 1)) != 0;
        const glm::vec4 corner(maxX ? c.boundsMax[0] : c.boundsMin[0], k & 2 ? c.boundsMax[1] : c.boundsMin[1],
                               k & 4 ? c.boundsMax[2] : c.boundsMin[2], 1.0f);
        box.corners[std::size_t(k)] = glm::vec3(live * corner);
    }
    if (i == selectedCloud) {
        box.r = 255, box.g = 190, box.b = 60;
    } else {
        box.r = 235, box.g = 205, box.b = 140;
    }
    app.view.wireBoxes.push_back(box);
}

void CloudList::queueCloudBoxes()
{
    app.view.wireBoxes.clear();
    const bool shown = app.shared.specShowCloudBox.load() != 0;
    std::set<int> queued;
    // Queues a cloud once however many roles it has, and returns true only if a box was really
    // added, so back() below is that box.
    auto queue = [&](int index) {
        if (index < 0 || !queued.insert(index).second) return false;
        const std::size_t before = app.view.wireBoxes.size();
        queueCloudBox(index);
        return app.view.wireBoxes.size() > before;
    };
    // The hovered cloud gets its box even with boxes switched off, and goes first so that its own
    // colour is kept.
    if ((shown || layersHoverCloud >= 0) && queue(layersHoverCloud)) {
        WireBox& hovered = app.view.wireBoxes.back();
        hovered.r = 245, hovered.g = 245, hovered.b = 255;
    }
    if (!shown) return;
    queue(controlCloud);
    if (multiSelectedClouds.size() > 1)
        for (std::uint64_t id : multiSelectedClouds) queue(slotIndexForId(id));
}

}  // namespace zelt
