#pragma once
// The 3D view's right-click menu "##specCtx": its entries in order, when each shows and when it is greyed,
// worked out from what lay under the click and what is selected; the App draws them and carries them out.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cloud/cloud_pose.h"
#include "core/length_text.h"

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
    bool polylineVertexUnderClick = false;
    bool curveUnderClick = false;  // a polyline or spline
    bool surfaceSelected = false;
    bool surfaceVertexUnderClick = false;   // a vertex of a selected 3D surface lay under the click
    std::size_t surfacePointsSelected = 0;
    bool guidesExist = false;

    // The target object: the one under the click, else the one object the selection touches.
    bool hasObject = false;
    std::string objectName;
    bool objectLocked = false;
    std::size_t objectCopies = 1;  // objects sharing its definition, itself included

    // The cloud whose pivot was clicked and the clouds that would move onto it.
    bool hasCloud = false;
    std::string cloudName;
    bool cloudLocked = false;
    bool soloView = false;             // a "show only" view of the clouds is in force
    std::vector<std::string> others;   // the names of the other clouds (selected ones, else the current one)
    bool alignmentBusy = false;        // an alignment runs or waits, a load, save, merge or LAS save runs, VR runs
    bool guidedBusy = false;           // a guided registration or another registration job runs
    bool guidedRunning = false;

    // The connection under the click (names of its two clouds) when no pivot was hit.
    bool hasLink = false;
    std::string linkFrom, linkTo;

    LengthText lengths;  // the project's unit, for the texts that name a distance
};

enum class MenuAction {
    None, Repeat, Command, SelectPrevious, QuickSelect, Isolate, HideObjects, EndIsolation, FinishEditing,
    CreateObject, InsertObject, MatchPlane, MatchHorizontal, MatchVertical, MovePlaneHere, AutoRoomPlan,
    SelectConnected, SelectLoop, SplitHere, AddPoint, RemovePoint, SurfaceBoundary, SurfaceBreakLines, PropagateHeight,
    EditObject, SelectObject, PlacePivot, SelectCopies, MakeUnique, ToggleObjectLock, SaveObject, ExplodeObject,
    SoloCloud, RestoreClouds, ToggleCloudLock, FineAlign, CoarseAlign, LinkClouds, StartGuided, DeleteLink,
    CastGuide, RemoveGuide
};

struct MenuEntry {
    // The fields in their order, the later ones optional.
    MenuEntry(std::string label = {}, MenuAction action = MenuAction::None, bool enabled = true, bool separator = false,
              std::string shortcut = {}, std::string tooltip = {}, bool tooltipWhenDisabled = false,
              std::string submenu = {}, bool hint = false)
        : label(std::move(label)), action(action), enabled(enabled), separator(separator), shortcut(std::move(shortcut)),
          tooltip(std::move(tooltip)), tooltipWhenDisabled(tooltipWhenDisabled), submenu(std::move(submenu)), hint(hint)
    {
    }
    std::string label;
    MenuAction action = MenuAction::None;
    bool enabled = true;
    bool separator = false;
    std::string shortcut;
    std::string tooltip;       // shown while hovered
    bool tooltipWhenDisabled = false;
    std::string submenu;       // a submenu's name: "Command" or "Isolate"
    bool hint = false;         // a greyed line of text under the entry before it
};

// What lay under the click, recorded when the menu opens and kept while it is open.
struct ContextMenuTargets {
    std::uint32_t object = 0;       // the object under the click, else the one the selection touches; 0 none
    int cloud = -1;                 // the slot whose pivot was clicked
    std::uint64_t linkA = 0, linkB = 0;  // the connection under the click, 0 none
    int surface = -1, vertex = -1;        // the vertex of a selected 3D surface under the click, -1 none
};

// The view's menu state between frames: the targets, the "Create object" dialog and the "show only" view.
struct ContextMenuState {
    ContextMenuTargets targets;
    bool createRequest = false;
    char createName[64] = {};
    int pivotKind = 0;  // 0 centre, 1 bottom centre, 2 lowest corner, 3 picked in the view
    bool soloActive = false;
    std::vector<std::pair<std::uint64_t, bool>> soloShownBefore;  // each cloud's eye before the solo
};

// The drafting commands of the "Command" submenu; an empty name is a separator.
const std::vector<const char*>& contextMenuCommands();

std::vector<MenuEntry> contextMenuEntries(const ContextMenuFacts& facts);

struct CloudLink;

// "Link these clouds": each cloud of `moving` not yet joined to `target` gets a connection where it stands
// (relative pose from the two poses, quality numbers -1). Returns the number linked; `already` counts those
// joined before.
struct PosedCloud {
    std::uint64_t id = 0;
    PoseMatrix pose = kIdentityPose;
};
int linkCloudsWhereTheyStand(std::vector<CloudLink>& links, const std::vector<PosedCloud>& moving,
                             const PosedCloud& target, int& already);
// The status texts of linking: what was linked, or why nothing was.
std::string linkedCloudsText(int linked, int already, std::size_t movingCount, const std::string& target);
// Removes every connection between the two clouds, in either order; returns how many went.
int deleteCloudConnection(std::vector<CloudLink>& links, std::uint64_t a, std::uint64_t b);

}  // namespace zelt
