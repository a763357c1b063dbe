/*
 * Works out the right-click menu as plain data and does the list work behind its cloud connection
 * entries. The facts gathered from the view go in, and an ordered list of entries comes out, each
 * with its action, enabled state and tooltip; drawing and carrying out happen elsewhere. The
 * connection functions work on a list of links passed in by the caller and treat a link as the
 * same whichever cloud is named first. Nothing here takes a lock or reads the program's state, so
 * the caller must hand over values that are already consistent.
 */
#include "app/view/input/context_menu.h"

#include <algorithm>
#include <cstdio>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "app/clouds/list.h"
#include "core/plural.h"

namespace zelt {

// Built on the first call and shared afterwards, so callers get a reference that stays valid. Each
// name is both the label shown and the text given to the console when chosen, so a changed
// spelling changes the command that runs.
const std::vector<const char*>& contextMenuCommands()
{
    static const std::vector<const char*> names = {
        "LINE", "PLINE", "CIRCLE", "ARC", "RECTANG", "POLYGON", "ELLIPSE", "TEXT", "MTEXT", "MLEADER", "HATCH", "",
        "MOVE", "COPY", "ROTATE", "SCALE", "MIRROR", "OFFSET", "TRIM", "EXTEND", "FILLET", "CHAMFER", "STRETCH",
        "BREAK", "LENGTHEN", "ARRAY", "ALIGN", "MATCHPROP", "", "DIMLINEAR", "DIMALIGNED", "DIMANGULAR",
        "DIMRADIUS", "DIMDIAMETER", "DIMORDINATE", "", "DIST", "LIST", "AREA", "ID"};
    return names;
}

// The entries depend on the facts alone, so the menu can be rebuilt each frame while it is open.
// Two ways of refusing are used: an entry that makes no sense for the click is left out, and one
// that lacks a condition is added with enabled false. The braces fill the MenuEntry constructor by
// position, so a flag put one place off still compiles but changes another property.
std::vector<MenuEntry> contextMenuEntries(const ContextMenuFacts& f)
{
    std::vector<MenuEntry> e;
    auto add = [&](MenuEntry entry) { e.push_back(std::move(entry)); };
    auto separator = [&] {
        MenuEntry s;
        s.separator = true;
        e.push_back(s);
    };
    if (!f.lastCommand.empty()) add({"Repeat " + f.lastCommand, MenuAction::Repeat, true, false, "Enter"});
    // The last argument names a submenu. The drawing code goes by that name and opens the submenu,
    // so the action of this entry is not run.
    add({"Command", MenuAction::Command, true, false, "", "", false, "Command"});
    if (f.previousSelection) add({"Select previous", MenuAction::SelectPrevious});
    add({"Quick select...", MenuAction::QuickSelect});
    add({"Isolate", MenuAction::None, true, false, "", "", false, "Isolate"});
    separator();
    if (f.editingObject) {
        add({"Finish editing the object", MenuAction::FinishEditing, true, false, "Esc",
             "Back out one level -- to the object this one is in, or out altogether."});
        separator();
    }
    if (f.hasObject) {
        const char* name = f.objectName.c_str();
        char label[120];
        // A locked object greys editing, selecting, placing the pivot and exploding. The entries
        // for copies, locking and saving stay enabled, so the lock can be taken off from this same
        // menu.
        const bool open = !f.objectLocked;
        // A long name is cut to fit the buffer, at most 119 characters with the rest of the text.
        // The same buffer serves several entries, which works because each entry holds its own
        // string.
        std::snprintf(label, sizeof label, "Edit object '%s'", name);
        add({label, MenuAction::EditObject, open, false, "",
             std::string("Hide everything else and change what the object is made of: move, add or delete its lines, "
                         "curves, Points and the objects inside it (what you draw joins it). Double-clicking the "
                         "object does the same.") +
                 (f.objectCopies >= 2 ? " Its linked copies change with it." : "")});
        std::snprintf(label, sizeof label, "Select object '%s'", name);
        add({label, MenuAction::SelectObject, open});
        add({"Place its pivot...", MenuAction::PlacePivot, open, false, "",
             "Click where the object's pivot goes (snaps work): it turns and scales about it. The object itself does "
             "not move."});
        // The count includes the object itself, so 1 means there is no other copy to select or to
        // cut loose from.
        if (f.objectCopies > 1) {
            std::snprintf(label, sizeof label, "Select all %zu linked copies", f.objectCopies);
            add({label, MenuAction::SelectCopies});
            add({"Make unique", MenuAction::MakeUnique, true, false, "",
                 "Cut this copy loose: from now on a change inside it, or inside its copies, no longer reaches the "
                 "other."});
        }
        add({f.objectLocked ? "Unlock object" : "Lock object", MenuAction::ToggleObjectLock, true, false, "",
             "A locked object stays drawn and snapped to, but cannot be selected (so not moved or edited by "
             "accident)."});
        add({"Save to the library...", MenuAction::SaveObject, true, false, "",
             "Write the object to a .zeltobj file (in the 'objects' folder beside ZELTA by default) to insert it "
             "into any project."});
        std::snprintf(label, sizeof label, "Explode object '%s'", name);
        add({label, MenuAction::ExplodeObject, open, false, "", "The object goes; what is in it stays, one level up."});
    }
    {
        MenuEntry create{"Create object from selection...", MenuAction::CreateObject};
        // Both conditions grey the entry, and the tooltip below gives the reason. It tests the
        // empty selection first, and tooltipWhenDisabled is what lets the reason appear while the
        // entry is greyed.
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
    const char* restoreTip = "Show and hide the clouds as they were before 'Display only this cloud'.";
    if (f.hasCloud) {
        const char* n = f.cloudName.c_str();
        char label[220];
        if (f.soloView) {
            add({"Restore previous clouds view", MenuAction::RestoreClouds, true, false, "", restoreTip});
        } else {
            std::snprintf(label, 160, "Display only this cloud ('%s')", n);
            add({label, MenuAction::SoloCloud, true, false, "",
                 "Hide every other point cloud and show this one. The menu then offers 'Restore previous clouds "
                 "view', which brings back exactly what was shown before."});
        }
        separator();
        std::snprintf(label, sizeof label, "%s point cloud '%s'", f.cloudLocked ? "Unlock" : "Lock", n);
        add({label, MenuAction::ToggleCloudLock, true, false, "",
             "A locked cloud is not moved by the gizmo, G / R / S, the Transform fields or an alignment."});
        const std::size_t count = f.others.size();
        // Alignment needs at least one cloud to move and no job in the way. With an empty list the
        // entries still show, greyed and reading "0 clouds", so the user can see that something
        // must be selected first.
        const bool canAlign = count > 0 && !f.alignmentBusy;
        std::snprintf(label, sizeof label, "Fine align %zu cloud%s to '%s'", count, plural(count), n);
        add({label, MenuAction::FineAlign, canAlign, false, "",
             f.lengths("ICP from where the clouds sit now -- within half a metre and 5 degrees of their place (a wider "
                       "search walks into the identical next room); farther off, place them closer or use Coarse "
                       "align. Then a statistics modal with Keep / Revert. Aligned clouds become a locked bundle."),
             true});
        std::snprintf(label, sizeof label, "Coarse align %zu cloud%s to '%s'", count, plural(count), n);
        add({label, MenuAction::CoarseAlign, canAlign, false, "",
             "The app's global search on the two (the one Register and solve and the guided registration use): no "
             "placement needed -- the walls of both scans are mapped, every pose that fits is verified by the "
             "levelled ICP, the best is applied and the log lists the runner-ups.",
             true});
        // The text is put together in a local buffer because it names the clouds; the entry below
        // copies it into a string of its own, so the buffer may go out of scope.
        char tip[400];
        if (count > 0)
            std::snprintf(tip, sizeof tip,
                          "Connect the selected cloud%s to '%s' WITHOUT aligning: the clouds stay exactly where they "
                          "are and become one bundle (locked, so they move together; unlock it in Layers). The "
                          "connection is drawn magenta and saved with the project; right-click it to delete it.",
                          plural(count), n);
        else
            std::snprintf(tip, sizeof tip, "%s",
                          "Select the cloud to link (in Layers, or its pivot), then right-click the other cloud's pivot.");
        // Linking needs only a cloud to link: unlike the alignments above it is not held back by
        // alignmentBusy.
        add({"Link these clouds", MenuAction::LinkClouds, count > 0, false, "", tip, true});
        if (count == 0) {
            MenuEntry hint{"Select the cloud to move, then right-click the target's pivot."};
            hint.hint = true;
            hint.enabled = false;
            add(hint);
        }
        // The first name is read only when there is exactly one, since front() on an empty list is
        // undefined. With none or several the label says "one cloud" instead.
        std::snprintf(label, sizeof label, "Start guided registering with this pair (%s onto '%s')",
                      count == 1 ? f.others.front().c_str() : "one cloud", n);
        // The tooltip is chosen in order of what the user must put right first: a wrong number of
        // clouds, then a guided registration already running, and otherwise what the entry does.
        add({label, MenuAction::StartGuided, count == 1 && !f.guidedBusy && !f.alignmentBusy, false, "",
             count != 1        ? "Select exactly ONE cloud (the one to move), then right-click the other's pivot."
             : f.guidedRunning ? "A guided registration is running -- end it first (Registration > Register > Guided)."
                               : "The guided registration (Registration panel) starts with this pair: the selected "
                                 "cloud is aligned onto this one and shown for your judgement; the rest follow by the "
                                 "clock.",
             true});
        separator();
    } else if (f.soloView) {
        // Offered without a clicked pivot too, so the earlier view can be brought back from a
        // right click anywhere in the view.
        add({"Restore previous clouds view", MenuAction::RestoreClouds, true, false, "", restoreTip});
        separator();
    }
    if (f.hasLink) {
        char label[200];
        std::snprintf(label, sizeof label, "Delete connection  %s -> %s", f.linkFrom.c_str(), f.linkTo.c_str());
        add({label, MenuAction::DeleteLink, true, false, "",
             "Forget this bundle connection: the clouds stay where they are, and a cloud with no connection left "
             "leaves the bundle."});
        separator();
    }
    add({"Match work plane here", MenuAction::MatchPlane, f.cloudPointSampled});
    add({"Match horizontal work plane here", MenuAction::MatchHorizontal, f.cloudPointSampled, false, "",
         "Level plane (tilt 0) at the sampled surface.", true});
    add({"Match vertical work plane here", MenuAction::MatchVertical, f.cloudPointSampled, false, "",
         "Plumb plane (tilt 90) at the sampled surface, keeping the sampled facing (or facing you if it is level).", true});
    // Three conditions must hold together: a surface point under the click to move to, an active
    // plane to move, and that plane not locked.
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
    // Adding a Point is left out when no curve lies under the click, while removing one stays in
    // the menu and is greyed.
    if (f.curveUnderClick)
        add({"Add Point here", MenuAction::AddPoint, true, false, "",
             "Insert a vertex into the polyline or spline at the clicked point; G then moves it.", true});
    add({"Remove this Point", MenuAction::RemovePoint, f.polylineVertexUnderClick, false, "",
         "Take the polyline or spline vertex under the cursor out of its curve.", true});
    add({"Select surface boundary (Shift adds)", MenuAction::SurfaceBoundary, f.surfaceSelected, false, "",
         "Select the CAD lines this surface was resampled against -- its outline. Editing them drags the surface "
         "boundary with them.",
         true});
    add({"Select surface break lines (Shift adds)", MenuAction::SurfaceBreakLines, f.surfaceSelected, false, "",
         "Select the CAD lines folded into this surface as break lines (kerbs, ridges, ditch bottoms).", true});
    // The count in the label is of the selected surface points, not of the clicked vertex. With
    // none selected the entry shows (0) and is greyed.
    if (f.surfaceVertexUnderClick) {
        char label[96];
        std::snprintf(label, sizeof label, "Propagate height to selection (%zu)", f.surfacePointsSelected);
        add({label, MenuAction::PropagateHeight, f.surfacePointsSelected > 0, false, "",
             "Move every selected surface point along its own surface's normal to the height of this vertex.", true});
    }
    add({"Cast guide here", MenuAction::CastGuide});
    add({"Remove last guide", MenuAction::RemoveGuide, f.guidesExist});
    return e;
}

// The target must not be among the moving clouds, because nothing here stops a cloud from being
// linked to itself; cloudsOntoTarget leaves it out. The counter is reset first, so a value from an
// earlier call does not carry over.
int linkCloudsWhereTheyStand(std::vector<CloudLink>& links, const std::vector<PosedCloud>& moving,
                             const PosedCloud& target, int& already)
{
    already = 0;
    int linked = 0;
    for (const PosedCloud& x : moving) {
        // The search covers links added earlier in this loop as well, so an id that comes twice in
        // the moving list is linked once and then counted as already joined.
        const bool joined = std::any_of(links.begin(), links.end(), [&](const CloudLink& l) {
            return (l.cloudA == x.id && l.cloudB == target.id) || (l.cloudA == target.id && l.cloudB == x.id);
        });
        if (joined) {
            ++already;
            continue;
        }
        CloudLink link;
        link.cloudA = x.id;
        link.cloudB = target.id;
        // This is the target's pose seen from the moving cloud: the moving pose times this matrix
        // gives the target pose again. With no rotation, a moving cloud at x = 10 and a target at
        // x = 12 give a shift of +2. Swapping the two would store the opposite relation.
        const glm::dmat4 rel = glm::inverse(glm::make_mat4(x.pose.data())) * glm::make_mat4(target.pose.data());
        std::copy(glm::value_ptr(rel), glm::value_ptr(rel) + 16, link.relPose.begin());
        link.quality0 = link.quality1 = -1;
        links.push_back(link);
        ++linked;
    }
    return linked;
}

// One new link with two older ones reads "1 cloud linked ..." and ends with "; the others were
// connected already". With no new link the second text is used, and the number of moving clouds
// decides between "cloud is" and "clouds are".
std::string linkedCloudsText(int linked, int already, std::size_t movingCount, const std::string& target)
{
    char text[300];
    if (linked > 0)
        std::snprintf(text, sizeof text,
                      "%d cloud%s linked to '%s' where they stand (not aligned) -- one locked bundle now; the magenta "
                      "line is the link%s",
                      linked, plural(linked), target.c_str(),
                      already != 0 ? "; the others were connected already" : "");
    else
        std::snprintf(text, sizeof text, "Nothing linked: the selected cloud%s already connected to '%s'",
                      plural(movingCount, " is", "s are"), target.c_str());
    return text;
}

int deleteCloudConnection(std::vector<CloudLink>& links, std::uint64_t a, std::uint64_t b)
{
    const auto joins = [&](const CloudLink& l) {
        return (l.cloudA == a && l.cloudB == b) || (l.cloudA == b && l.cloudB == a);
    };
    // The size is taken before the erase, since the difference is the result: 5 links before and 3
    // after return 2, and 0 means the clouds were not connected. The links that stay keep their
    // order.
    const std::size_t before = links.size();
    links.erase(std::remove_if(links.begin(), links.end(), joins), links.end());
    return int(before - links.size());
}

}  // namespace zelt
