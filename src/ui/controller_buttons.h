#pragma once
// The "Controller buttons" window: an action for a quick press and for a long press of each of the six buttons
// of each VR controller, the thumbstick dead zone, the pointer and wrist-HUD placement per controller model,
// and the configuration file. Every change goes into the shared VR state at once.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace zelt::ui {

inline constexpr int kControllerButtons = 12;  // 0..5 left, 6..11 right
inline constexpr int kControllerActions = 21;
const char* controllerActionName(int code);  // "-  none  -" ... "Recenter"; the first for a code outside
const char* controllerButtonName(int index);  // "Trigger", ..., "X button" / "A button"
const char* controllerModelName(int model);   // 0 "none detected", 1..3 the models, "none detected" above

using Bindings = std::array<std::atomic<std::int32_t>, kControllerButtons>;
// Every binding to none, then the right controller's defaults.
void resetControllerDefaults(Bindings& tap, Bindings& hold);

// The model whose placement the sliders edit: the chosen one, else the detected one, else the HP Reverb G2.
int controllerModelEdited(int choice, int detected);
// The dimmed note beside the "Controller kind" combo.
std::string controllerKindNote(int choice, int detected);

struct ControllerPlacement {
    std::atomic<float>*rayTilt = nullptr, *hudTilt = nullptr, *hudUp = nullptr, *hudForward = nullptr;
};

struct ControllerButtonsHooks {
    Bindings* tap = nullptr;
    Bindings* hold = nullptr;
    std::atomic<float>* sharedDeadZone = nullptr;
    std::function<ControllerPlacement(int model)> placement;
    int detectedModel = 0;
    std::function<void()> save, load;  // ask for a path and set the message
};

struct ControllerButtonsWindow {
    bool shown = false;
    std::string message;  // under the file buttons: the last save's or load's outcome
    int kindChoice = 0;   // 0 "The controllers in use", 1..3 a model
    float deadZone = 0.0f;
    void draw(const ControllerButtonsHooks& hooks);
};

}  // namespace zelt::ui
