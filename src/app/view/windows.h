#pragma once
// The 3D view's set-up and its windows: the main view panel, the further view windows and the frame-skip rule.
#include "app/common/view_cloud_service.h"

#include <array>
#include <cstdint>
#include <string>

namespace zelt {

class App;

// It answers for the view's clouds (app.viewCloudService).
struct ViewWindows final : ViewCloudService {
    explicit ViewWindows(App& owner);
    ~ViewWindows();
    ViewWindows(const ViewWindows&) = delete;
    ViewWindows& operator=(const ViewWindows&) = delete;
    App& app;

    // Prepares the view's GPU state and registers its panel; a failure leaves the panel saying why.
    void setUpView();
    // The GPU half of the set-up (the view's services on the device), apart so the view's other units read no
    // Vulkan header.
    void setUpViewGpu();
    void drawSpectatorPanel();
    // Draws a new frame only when something it shows changed (idle turns keep the last picture).
    bool viewFrameWanted(int width, int height);
    std::array<std::uint64_t, 4> lastViewFrameKey{};  // per view window
    int viewSettleTurns = 0;
    bool cloudDrawnToSay = false;  // the first drawn points wait to be said until the layout has settled
    // Whether the main view's picture held points when the panel last looked. Kept here, not read before the
    // frame's render: a capture (a project's preview) renders between two panel frames and leaves its count.
    bool viewHeldPoints = false;
    bool viewImageChanged = false;  // the 3D view drew a new picture since the last present
    // The view's pipelines are built once, in a frame of their own (its UI frame number).
    bool pipelinesAsked = false;
    int pipelineFrame = -1;
    // The further 3D view windows (slots 1..3): targets of windows closed last frame are freed first, then
    // each open window is drawn with its own camera and targets.
    void releaseClosedViews();
    void drawViewWindows();
    std::string viewSetUpError;
    // The other clouds of the list go into the view's draw list with their poses.
    void syncViewClouds() override;
    // The current cloud changed from the slot of id previousId (0: none) to the selected slot: the point edits
    // of the cloud left are put aside and the new cloud's are taken back, or, for a cloud that has none yet,
    // its stored crops are applied.
    void currentCloudChanged(std::uint64_t previousId) override;
    // The current cloud's points were replaced (a reload): its old edits no longer fit them; its stored crops
    // are applied again.
    void currentCloudReplaced() override;
    void applyCropsFile();
};

}  // namespace zelt
