/*
 * Builds the right-click menu as plain data: a fixed list of command names for one submenu, and an
 * ordered list of entries worked out from the facts passed in. Nothing here draws or reads program
 * state, so equal facts give equal entries. Conditions act in two ways: a few entries are left out
 * when their fact is false, while others keep their place and are greyed through the enabled flag.
 * The caller walks the result from front to back, so the order of the add calls is the order on
 * screen.
 */
#include "app/view_context_menu.h"

namespace zelt {

// The list is built on the first call and handed out by reference afterwards. The caller uses a
// name both as the menu label and as the text it runs in the console, so a name must be spelled as
// the console's command is.
const std::vector<const char*>& contextMenuCommands()
{
    static const std::vector<const char*> names = {
        "LINE", "PLINE", "CIRCLE", "ARC", "RECTANG", "POLYGON", "ELLIPSE", "TEXT", "MTEXT", "MLEADER", "HATCH", "",
        "MOVE", "COPY", "ROTATE", "SCALE", "MIRROR", "OFFSET", "TRIM", "EXTEND", "FILLET", "CHAMFER", "STRETCH",
        "BREAK", "LENGTHEN", "ARRAY", "ALIGN", "MATCHPROP", "", "DIMLINEAR", "DIMALIGNED", "DIMANGULAR",
        "DIMRADIUS", "DIMDIAMETER", "DIMORDINATE", "", "DIST", "LIST", "AREA", "ID"};
    return names;
}

std::vector<MenuEntry> contextMenuEntries(const ContextMenuFacts& f)
{
    std::vector<MenuEntry> e;
    // Entries are written as positional braces in the field order of MenuEntry: label, action,
    // enabled, separator, shortcut, tooltip, tooltipWhenDisabled, submenu. Fields left off at the
    // end keep their defaults, so a two-value entry is enabled and has no tooltip. Reordering the
    // struct would shift the values here.
    auto add = [&](MenuEntry entry) { e.push_back(std::move(entry)); };
    auto separator = [&] {
        MenuEntry s;
        s.separator = true;
        e.push_back(s);
    };
    if (!f.lastCommand.empty()) add({"Repeat " + f.lastCommand, MenuAction::Repeat, true, false, "Enter"});
    add({"Command", MenuAction::Command, true, false, "", "", false, "Command"});
    if (f.previousSelection) add({"Select previous", MenuAction::SelectPrevious});
    add({"Quick select...", MenuAction::QuickSelect});
    add({"Isolate", MenuAction::None, true, false, "", "", false, "Isolate"});
    separator();
    // The entry brings its own separator inside the condition, so leaving it out does not put two
    // separators next to each other.
    if (f.editingObject) {
        add({"Finish editing the object", MenuAction::FinishEditing, true, false, "Esc",
             "Back out one level -- to the object this one is in, or out altogether."});
        separator();
    }
    {
        MenuEntry create{"Create object from selection...", MenuAction::CreateObject};
        // Greyed in two cases, and the tooltip below tests them in the same order to give the
        // matching reason. It is allowed on the greyed entry because that is when the reason is
        // wanted.
        create.enabled = !f.selectionEmpty && !f.selectionIsOneObject;
        create.tooltipWhenDisabled = true;
        create.tooltip =
            f.selectionEmpty ? "Select lines, curves, Points, faces or objects first (click them, or box-select with B)."
            : f.selectionIsOneObject
                ? "The selection is already one object."
                : "Group the selection into one OBJECT: it is listed in the Layers panel under the name you give it, is "
                  "selected and moved as one, and turns and scales about its pivot (Properties). Objects selected go "
                  "inside it; selected faces, 3D surfaces and a dimension join it.";
        add(create);
    }
    add({"Insert object from the library...", MenuAction::InsertObject, true, false, "",
         "Place an object saved to a .zeltobj file: it follows the cursor, the click puts its pivot there."});
    separator();
    add({"Match work plane here", MenuAction::MatchPlane, f.cloudPointSampled});
    add({"Match horizontal work plane here", MenuAction::MatchHorizontal, f.cloudPointSampled, false, "",
         "Level plane (tilt 0) at the sampled surface.", true});
    add({"Match vertical work plane here", MenuAction::MatchVertical, f.cloudPointSampled, false, "",
         "Plumb plane (tilt 90) at the sampled surface, keeping the sampled facing (or facing you if it is level).", true});
    // All three facts are needed: with a sampled point and an active but locked plane the entry
    // stays greyed.
    add({"Move active work plane to here", MenuAction::MovePlaneHere,
         f.cloudPointSampled && f.workPlaneActive && !f.activePlaneLocked, false, "",
         "Slide the active work plane so its origin sits at the clicked point, keeping its orientation.", true});
    add({"Auto room plan from the work plane", MenuAction::AutoRoomPlan, f.workPlaneActive && f.cloudHasPoints, false,
         "",
         "With the active work plane laid on a room's floor: finds the room around\nthe plane's origin, fits its walls "
         "from the points above the plane and\ndraws them at the plane's level, with the doors and windows found in\n"
         "them, on ROOM_WALLS / ROOM_DOORS / ROOM_WINDOWS. One undo step (Ctrl+Z).",
         true});
    add({"Select connected (chain, Shift adds)", MenuAction::SelectConnected, f.lineUnderClick});
    add({"Select loop (Shift adds)", MenuAction::SelectLoop, f.lineUnderClick, false, "",
         "Follow this line around a CLOSED outline and select the whole loop -- stopping if the chain dead-ends or "
         "forks, unlike Select connected, which takes the entire connected set.",
         true});
    add({"Split here", MenuAction::SplitHere, f.lineUnderClick, false, "",
         "Cut the object at the clicked point: a line or a polyline at a new\nshared Point, a spline there (a closed "
         "one opens), an arc into two\narcs, a circle into two half arcs.",
         true});
    add({"Select surface boundary (Shift adds)", MenuAction::SurfaceBoundary, f.surfaceSelected, false, "",
         "Select the CAD lines this surface was resampled against -- its outline. Editing them drags the surface "
         "boundary with them.",
         true});
    add({"Select surface break lines (Shift adds)", MenuAction::SurfaceBreakLines, f.surfaceSelected, false, "",
         "Select the CAD lines folded into this surface as break lines (kerbs, ridges, ditch bottoms).", true});
    return e;
}

}  // namespace zelt
