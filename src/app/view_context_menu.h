#pragma once
// The 3D view's right-click menu "##specCtx": its entries in order, when each shows and when it is greyed,
// worked out from what lay under the click and what is selected; the App draws them and carries them out.
#include <string>
#include <vector>

namespace zelt {

struct ContextMenuFacts {
    std::string lastCommand;
    bool previousSelection = false;  // the console remembers entities or Points of a previous selection
    bool objectsHidden = false;
    bool editingObject = false;
    bool selectionEmpty = true;      // no drawing line, Point, face or 3D surface selected
    bool selectionIsOneObject = false;
    bool cloudPointSampled = false;
    bool workPlaneActive = false;
    bool activePlaneLocked = false;
    bool cloudHasPoints = false;
    bool lineUnderClick = false;
    bool surfaceSelected = false;
};

enum class MenuAction {
    None, Repeat, Command, SelectPrevious, QuickSelect, Isolate, HideObjects, EndIsolation, FinishEditing,
    CreateObject, InsertObject, MatchPlane, MatchHorizontal, MatchVertical, MovePlaneHere, AutoRoomPlan,
    SelectConnected, SelectLoop, SplitHere, SurfaceBoundary, SurfaceBreakLines
};

struct MenuEntry {
    std::string label;
    MenuAction action = MenuAction::None;
    bool enabled = true;
    bool separator = false;
    std::string shortcut;
    std::string tooltip;       // shown while hovered
    bool tooltipWhenDisabled = false;
    std::string submenu;       // a submenu's name: "Command" or "Isolate"
};

// The drafting commands of the "Command" submenu; an empty name is a separator.
const std::vector<const char*>& contextMenuCommands();

std::vector<MenuEntry> contextMenuEntries(const ContextMenuFacts& facts);

}  // namespace zelt
