// The controller buttons window of the help windows, bound to the shared VR state and the configuration file.
#include "app/panels/floating/help_windows.h"

#include "app/app.h"
#include "app/panels/host.h"
#include "scene/vr_shared.h"
#include "project/controller_config.h"
#include "ui/panel_window.h"

namespace zelt {

void HelpWindows::openControllerButtons()
{
    if (!controllerButtons.shown) controllerButtons.deadZone = app.shared.deadzone.load();
    ui::openOrFocusWindow(controllerButtons.shown, "Controller buttons");
}

void HelpWindows::controllerConfigPicked(bool save, const std::string& path)
{
    if (path.empty()) return;  // cancelled: the last message stays
    std::string error;
    if (save)
        controllerButtons.message = saveControllerConfig(path, app.shared, error) ? "Config saved." : "Save failed: " + error;
    else
        controllerButtons.message = loadControllerConfig(path, app.shared, error) ? "Config loaded." : "Load failed: " + error;
    if (!save && error.empty()) controllerButtons.deadZone = app.shared.deadzone.load();
}

void HelpWindows::drawControllerButtons()
{
    if (!controllerButtons.shown) return;
    ui::ControllerButtonsHooks h;
    h.tap = &app.shared.buttonTap;
    h.hold = &app.shared.buttonHold;
    h.sharedDeadZone = &app.shared.deadzone;
    h.placement = [this](int model) {
        const std::size_t m = std::size_t(model);
        return ui::ControllerPlacement{&app.shared.ctrlRayTilt[m], &app.shared.ctrlHudTilt[m], &app.shared.ctrlHudUp[m],
                                       &app.shared.ctrlHudFwd[m]};
    };
    h.detectedModel = 0;  // no headset here: the VR session never reports a model
    const std::vector<ui::FileFilter> filters = {{"Controller config (*.json)", "*.json"}, {"All files (*.*)", "*.*"}};
    h.save = [this, filters] {
        ui::FileDialogRequest r;
        r.title = "Save controller config";
        r.filters = filters;
        r.save = true;
        r.defaultExtension = "json";
        r.initialName = kControllerConfigFileName;
        app.panelHost.pickFile(r, [this](const std::string& path) { controllerConfigPicked(true, path); });
    };
    h.load = [this, filters] {
        ui::FileDialogRequest r;
        r.title = "Load controller config";
        r.filters = filters;
        app.panelHost.pickFile(r, [this](const std::string& path) { controllerConfigPicked(false, path); });
    };
    controllerButtons.draw(h);
}

}  // namespace zelt
