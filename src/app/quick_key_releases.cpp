/*
 * Delays the release of a key pressed in the same batch: the press is forwarded at once, the
 * release only when replayHeld ends the batch.
 */
#include "app/quick_key_releases.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace zelt {

bool QuickKeyReleases::passOn(const KeyEvent& e)
{
    if (e.action == GLFW_PRESS) {
        pressedThisBatch_.push_back(e.key);
        return true;
    }
    if (e.action != GLFW_RELEASE) return true;
    const bool pressedNow = std::find(pressedThisBatch_.begin(), pressedThisBatch_.end(), e.key) != pressedThisBatch_.end();
    // Once one release is held, later ones queue behind it, so releases keep their order.
    if (!pressedNow && held_.empty()) return true;
    held_.push_back(e);
    return false;
}

std::vector<KeyEvent> QuickKeyReleases::takeHeld()
{
    pressedThisBatch_.clear();
    std::vector<KeyEvent> out;
    out.swap(held_);
    return out;
}

void QuickKeyReleases::onKey(GLFWwindow* window, const KeyEvent& e)
{
    if (passOn(e) && forward) forward(window, e.key, e.scancode, e.action, e.mods);
}

void QuickKeyReleases::replayHeld(GLFWwindow* window)
{
    // takeHeld empties the list first, so forward can hold new events without disturbing this
    // loop.
    for (const KeyEvent& e : takeHeld())
        if (forward) forward(window, e.key, e.scancode, e.action, e.mods);
}

QuickKeyReleases& mainWindowKeyReleases()
{
    static QuickKeyReleases keys;
    return keys;
}

}  // namespace zelt
