// "Show only this cloud": every other cloud's eye shut and the cloud's layer shown, with what was shown before kept
// by cloud id so that the view comes back exactly, even after clouds were added or removed meanwhile.
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "ui/layers_panel.h"

#include <string>

namespace zelt::ui {

bool LayersPanel::soloViewActive()
{
    if (soloCloudId == 0) return false;
    for (const LayersCloud& c : host_.clouds())
        if (c.loaded && c.id == soloCloudId) return true;
    // The cloud it showed is gone: nothing is left to bring back to.
    soloCloudId = 0;
    soloCloudEyes.clear();
    soloCloudLayerEyes.clear();
    return false;
}

void LayersPanel::soloCloud(int index)
{
    const std::vector<LayersCloud> clouds = host_.clouds();
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].loaded) return;
    // A second solo keeps the view from before the first, so one restore brings back what the user had.
    if (!soloViewActive()) {
        soloCloudEyes.clear();
        for (const LayersCloud& c : clouds)
            if (c.loaded) soloCloudEyes.emplace_back(c.id, c.eye);
        std::lock_guard lock(shared_.layersMutex);
        soloCloudLayerEyes.clear();
        for (const Layer& l : shared_.layers) soloCloudLayerEyes.push_back(l.visible != 0);
    }
    const LayersCloud& shown = clouds[std::size_t(index)];
    soloCloudId = shown.id;
    for (std::size_t i = 0; i < clouds.size(); ++i)
        if (clouds[i].loaded) host_.setCloudEye(int(i), int(i) == index);
    {
        std::lock_guard lock(shared_.layersMutex);
        if (shown.layer >= 0 && std::size_t(shown.layer) < shared_.layers.size()) {
            shared_.layers[std::size_t(shown.layer)].visible = 1;
            ++shared_.layerRevision;
        }
    }
    shared_.setStatus("Showing only '" + shown.name + "' -- Alt+click its eye again to bring the others back");
}

void LayersPanel::restoreCloudsView()
{
    if (!soloViewActive()) return;
    const std::vector<LayersCloud> clouds = host_.clouds();
    int restored = 0;
    for (const auto& [id, eye] : soloCloudEyes)
        for (std::size_t i = 0; i < clouds.size(); ++i)
            if (clouds[i].loaded && clouds[i].id == id) {
                host_.setCloudEye(int(i), eye);
                ++restored;
                break;
            }
    {
        std::lock_guard lock(shared_.layersMutex);
        // Layers added or removed since: the clouds come back, the layers stay as they are.
        if (soloCloudLayerEyes.size() == shared_.layers.size())
            for (std::size_t i = 0; i < soloCloudLayerEyes.size(); ++i)
                shared_.layers[i].visible = soloCloudLayerEyes[i] ? 1 : 0;
        ++shared_.layerRevision;
    }
    soloCloudId = 0;
    soloCloudEyes.clear();
    soloCloudLayerEyes.clear();
    shared_.setStatus("Clouds view restored (" + std::to_string(restored) + " cloud" + plural(restored) + ")");
}

}  // namespace zelt::ui
