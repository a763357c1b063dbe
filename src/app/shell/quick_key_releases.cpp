#include "app/shell/quick_key_releases.h"

#include <GLFW/glfw3.h>

namespace zelt {

bool QuickKeyReleases::passOn(const KeyEvent& e)
{
    if (e.action == GLFW_PRESS) {
        pressedThisBatch_ = true;
        return true;
    }
    if (e.action != GLFW_RELEASE) return true;
    // Any release after a press of this batch waits, a modifier pressed a frame earlier too: the frame must see
    // the new key with the modifiers that were down when it was pressed.
    if (!pressedThisBatch_ && held_.empty()) return true;
    held_.push_back(e);
    return false;
}

std::vector<KeyEvent> QuickKeyReleases::takeHeld()
{
    pressedThisBatch_ = false;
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
    for (const KeyEvent& e : takeHeld())
        if (forward) forward(window, e.key, e.scancode, e.action, e.mods);
}

QuickKeyReleases& mainWindowKeyReleases()
{
    static QuickKeyReleases keys;
    return keys;
}

}  // namespace zelt
