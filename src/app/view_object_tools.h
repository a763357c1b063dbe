#pragma once
// The 3D view's object tools: a click selects the drawing point, line, dimension or face under it (Shift adds,
// Ctrl removes), a click on empty space clears the selection once no double-click follows, Shift+F makes a face
// of the selected lines (Create Face), and the faces whose every edge is selected can be deleted with or
// without their lines.
#include <cstdint>
#include <vector>

#include <imgui.h>

namespace zelt {

class App;

struct ViewClick {
    ImVec2 at{0, 0};  // view pixels, origin top left
    bool shift = false, ctrl = false, alt = false;
    double now = 0.0;  // UI seconds
};

struct ViewObjectTools {
    explicit ViewObjectTools(App& owner);
    ViewObjectTools(const ViewObjectTools&) = delete;
    ViewObjectTools& operator=(const ViewObjectTools&) = delete;
    App& app;

    // 0 replace, 1 add, 2 remove: with the drafting setting "pick adds" on, Shift or Ctrl removes and a plain
    // click adds; otherwise Shift adds, Ctrl removes and a plain click takes the tool's default.
    int combineMode(bool shift, bool ctrl, int toolDefault) const;

    // A click that no tool took: the picks in their order and how they combine with the selection.
    void clickSelect(const ViewClick& click);
    // Any left press that is not a double-click ends a pending clear; one that comes after the double-click time
    // carries it out.
    void leftPress(double now, bool doubleClick, double doubleClickSeconds);
    // The view's drawing points, the line selection and the selected dimension emptied.
    void clearSelection();

    // Create Face from the selected lines, one undo step; the status line says what happened.
    void createFace();

    // The faces (indices into the shared list) whose every edge is a selected line, kept each frame; a face on
    // a locked layer never counts.
    std::vector<std::int32_t> selectedFaces;
    void refreshSelectedFaces();
    // The face under the cursor (nearest), -1 when none.
    int pickFace(const ImVec2& at, double* depth = nullptr);
    // Selects the lines along the face's edges by the mode (0 replace, 1 add, 2 remove); false for an index
    // outside the face list.
    bool toggleFaceSelection(int face, int mode);
    // Deletes the selected faces; with keepLines false their edge lines go too, all in one undo step.
    void deleteFacesKeepLines(bool keepLines);

    // Delete over the view: with faces selected it asks whether their lines go too. True when it took the key.
    bool deleteKey();
    bool deleteFacesAsk = false;
    void drawDeleteDialogs();

    // Per frame over the hovered view image: the click tracking and Shift+F.
    void runInput(const ImVec2& imageMin, bool hovered, bool overControls);

private:
    double deselectTime_ = -1.0;
    bool leftDownInView_ = false;
    ImVec2 leftPressAt_{0, 0};
    std::uint64_t facesKey_ = 0;
    bool facesKeyValid_ = false;
    std::vector<std::int32_t> facesCache_;
};

}  // namespace zelt
