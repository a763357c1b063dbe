#pragma once
// The desktop panels over the shared scene: Layers, Work plane, Section, Controls, Debug options and the VR mirror,
// each registered with the panel host under its window name. The Layers panel reaches the cloud list and the
// 3D view through the host below.
#include "app/common/chrome_services.h"
#include "ui/layers_panel.h"
#include "app/vr/mirror_texture.h"
#include "ui/section_panel.h"
#include "ui/settings_panels.h"
#include "ui/vr_mirror_panel.h"
#include "ui/work_plane_panel.h"

#include <memory>
#include <vector>

namespace zelt {

class App;

// The cloud list and the 3D view as the Layers panel sees them.
class LayersPanelHostOfApp : public ui::LayersPanelHost {
public:
    explicit LayersPanelHostOfApp(App& app);
    std::vector<ui::LayersCloud> clouds() override;
    int currentCloud() override;
    std::set<std::uint64_t> selectedCloudIds() override;
    void setSelectedCloudIds(const std::set<std::uint64_t>& ids) override;
    void setCloudEye(int index, bool eye) override;
    void setCloudLocked(int index, bool locked) override;
    void setCloudLayer(int index, std::int32_t layer) override;
    void renameCloud(int index, const std::string& name) override;
    void makeCurrentCloud(int index) override;
    void frameCloud(int index) override;
    bool cloudsBusy() override;
    void hoverCloud(int index) override;
    void followLayerIndices(const std::vector<std::int32_t>& map) override;
    std::vector<std::uint32_t> selectedObjects() override;
    void selectObject(std::uint32_t id, int mode) override;
    std::vector<int> selectedSurfaces() override;
    void deselectSurface(int index) override;
    void selectSurface(int index, bool toggle) override;
    std::vector<ui::LayersLink> cloudLinks() override;
    ui::LayersBundles bundles() override;
    void setCloudBundleLinked(int index, bool linked) override;
    void forgetCloudLinks(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs) override;
    std::string bundleJobRefusal() override;
    void openRefineBundle(std::uint64_t cloudId) override;
    void askUnloadCloud(int index) override;
    void askCloudShift(int index) override;
    std::string alignRefusal() override;
    void queueAlignment(const std::vector<int>& moving, int target, int mode) override;
    std::string guidedRefusal() override;
    void startGuided(int moving, int reference) override;
    void copyPointStyle(int from, const std::vector<int>& to) override;
    std::string duplicateRefusal(int index) override;
    void duplicateCloud(int index) override;
    SurfaceCloudSettings* surfaceCloudSettings() override;
    bool surfaceToCloudRunning() override;
    void surfaceToCloud(int surfaceIndex) override;
    bool deleteSurfaceAt(int surfaceIndex) override;
    std::string detectionRefusal() override;
    void startDetection(const std::vector<std::uint64_t>& ids, int mode) override;
    bool detectionProgress(float& fraction, std::string& text) override;
    void cancelDetection() override;
    void assignSelectionToActiveLayer() override;
    bool contourJobRunning() override;
    bool frameSurveyBox(const std::array<double, 3>& lo, const std::array<double, 3>& hi) override;
    void contoursToDxf() override;
    bool deleteContours() override;

private:
    App& app_;
};

struct DeskPanels final : LayersPanelService {
    explicit DeskPanels(App& owner);
    ~DeskPanels();
    DeskPanels(const DeskPanels&) = delete;
    DeskPanels& operator=(const DeskPanels&) = delete;
    App& app;

    LayersPanelHostOfApp layersHost;
    ui::LayersPanel layers;
    ui::WorkPlanePanel workPlane;
    ui::SectionPanel section;
    ui::ControlsPanel controls;
    ui::DebugOptionsPanel debugOptions;
    VrMirrorTexture mirrorTexture;
    ui::VrMirrorPanel vrMirror;

    // Registers the panels' contents with the panel host.
    void registerPanels();
    // A restored or rebuilt layer table ends what the Layers panel had under way by row index.
    void clearLayersPanelLists();
    void layerTableRebuilt() override { clearLayersPanelLists(); }
    // Runs one panel's frame; a mutex that cannot be taken (a should-never-happen system error) ends that
    // panel's frame with a message instead of ending the program.
    void drawGuarded(const char* name, const std::function<void()>& draw);
};

}  // namespace zelt
