// The colour scales file beside the executable: the shared preset list read at start-up and written whole,
// under the presets' mutex, by temp name and rename so a failed write leaves the old file.
#include "app/app.h"
#include "app/clouds/files/files.h"
#include "app/panels/host.h"
#include "scene/vr_shared.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "ui/scales_file.h"

#include <cstdio>
#include <mutex>

namespace zelt {

void PanelHost::loadScales()
{
    std::string text, error;
    std::error_code ec;
    if (!std::filesystem::exists(scalesPath, ec)) return;
    if (!platform::readWholeFile(scalesPath, text, error)) {
        std::fprintf(stderr, "[ui] %s\n", error.c_str());
        return;
    }
    std::vector<GradientPreset> presets = ui::parseScalePresets(text);
    if (presets.empty()) return;
    std::lock_guard lock(app.shared.rampMutex);
    app.shared.gradientPresets = std::move(presets);
}

bool PanelHost::saveScales()
{
    std::string text;
    {
        std::lock_guard lock(app.shared.rampMutex);
        text = ui::formatScalePresets(app.shared.gradientPresets);
    }
    std::string error;
    if (!platform::replaceFileAtomically(scalesPath, text, error, platform::processTempSuffix())) {
        std::fprintf(stderr, "[ui] %s\n", error.c_str());
        return false;
    }
    return true;
}

void PanelHost::saveChangedScales()
{
    if (!app.cloudFiles.scalesChanged) return;
    app.cloudFiles.scalesChanged = false;
    saveScales();
}

}  // namespace zelt
