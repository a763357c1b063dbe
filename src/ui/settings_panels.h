#pragma once
// Two panels of input and appearance settings over values the shared scene and the command framework keep:
// Controls (wrist HUD, desktop mouse, locomotion, smoothing) and Debug options (diagnostic previews, hatch,
// sizes). Each change is stored at once.
#include <functional>


namespace zelt {

class VrShared;
class CadConsole;
}

namespace zelt::ui {

class ControlsPanel {
public:
    ControlsPanel(VrShared& shared, CadConsole& console);
    void draw();
    std::function<void()> openControllerButtons;  // shows the controller buttons window
    std::function<void()> saveDraftingSettings;   // the mouse and keymap switches live in the drafting settings
    // Picks `button` (0 Left, 1 Right, 2 Middle) for orbit (or pan); the other takes the old one when they meet.
    void chooseButton(bool orbit, int button);

private:
    VrShared& shared_;
    CadConsole& console_;
};

class DebugOptionsPanel {
public:
    explicit DebugOptionsPanel(VrShared& shared);
    void draw();
    std::function<void()> openGuiColours;
    bool cloudDragMoves = false;  // Ctrl / Shift drag moves the cloud; not saved
    float sectionAnimationMs = 60.0f;

private:
    VrShared& shared_;
};

}  // namespace zelt::ui
