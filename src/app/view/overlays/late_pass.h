#pragma once
// The order of the late overlays drawn over a 3D view image: later steps are drawn over earlier ones, so
// prompts stay over markers and the selection shape over the draw-tool preview.
namespace zelt {

struct LatePassState {
    bool hasCloud = false;
    bool firstPerson = false;
    bool mainView = false;
    bool drawModeOn = false;
    bool commandActive = false;
    bool drawingTransform = false;
    bool selectionToolArmed = false;
};

class LatePassSteps {
public:
    virtual ~LatePassSteps() = default;
    virtual void zoomMarker() = 0;
    virtual void firstPersonLine() = 0;
    virtual void wheelHint() = 0;
    virtual void globalShiftBanner() = 0;
    virtual void axisBall() = 0;
    virtual void toolbarButtons() = 0;
    virtual void pointMarkers() = 0;
    virtual void selectionMarkers() = 0;
    virtual void transformLockPrompt() = 0;
    virtual void textNotes() = 0;
    virtual void statistics() = 0;
    virtual void commandPreview() = 0;
    virtual void trackingMarks() = 0;
    virtual void dimensions() = 0;
    virtual void measureResult() = 0;
    virtual void areaResult() = 0;
    virtual void drawToolOverlay() = 0;
    virtual void clearDrawToolCursor() = 0;
    virtual void selectionShape() = 0;
};

// Runs the steps that apply, in their order; nothing without a current cloud.
void runLatePass(const LatePassState& state, LatePassSteps& steps);

}  // namespace zelt
