#pragma once
// The object windows of the desktop: the Add and Apply pop-ups of the 3D view (Shift+A, Ctrl+A) and the
// Outliner panel, which lists the objects as a tree by parent with their eyes, padlocks and marks.
#include <cstdint>
#include <string>

namespace zelt {

class App;

struct ObjectPanels {
    explicit ObjectPanels(App& owner);
    ObjectPanels(const ObjectPanels&) = delete;
    ObjectPanels& operator=(const ObjectPanels&) = delete;
    App& app;

    // Set by the 3D view's keys; the pop-up opens in the next frame.
    bool openAddMenu = false;
    bool openApplyMenu = false;
    // Once a frame, inside the UI frame.
    void drawObjectMenu();

    char outlinerFilter[64] = {};
    std::uint32_t outlinerRenameId = 0;  // the row whose name is being edited; 0 for none
    char outlinerRenameText[64] = {};
    // The Outliner panel's contents (the panel host opens and closes its window).
    void drawOutliner();
    // The object's name as one undo step (cut to 63 characters); refused on a locked layer.
    void renameObject(std::uint32_t objectId, const std::string& name);
};

}  // namespace zelt
