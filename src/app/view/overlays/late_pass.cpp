/*
 * Turns the view's state flags into a fixed sequence of calls on the steps object, which does the
 * drawing. The flags are only read, so which steps run depends on nothing but the state passed in.
 */
#include "app/view/overlays/late_pass.h"

namespace zelt {

void runLatePass(const LatePassState& s, LatePassSteps& steps)
{
    if (!s.hasCloud) return;
    steps.zoomMarker();
    if (s.firstPerson) steps.firstPersonLine();
    steps.wheelHint();
    if (s.mainView) steps.globalShiftBanner();
    if (!s.firstPerson) {
        steps.axisBall();
        steps.toolbarButtons();
    }
    steps.pointMarkers();
    if (!s.drawModeOn) steps.selectionMarkers();
    if (s.drawingTransform) steps.transformLockPrompt();
    steps.textNotes();
    steps.statistics();
    steps.commandPreview();
    if (s.drawModeOn || s.commandActive) steps.trackingMarks();
    steps.dimensions();
    steps.measureResult();
    steps.areaResult();
    // One of the two runs on each pass with a cloud, so leaving draw mode reaches the clear by
    // itself.
    if (s.drawModeOn) steps.drawToolOverlay();
    else steps.clearDrawToolCursor();
    if (s.selectionToolArmed) steps.selectionShape();
}

}  // namespace zelt
