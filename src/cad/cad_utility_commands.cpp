// Utility commands of the command line: undo and redo, the framework's windows, temporary visibility and
// the list of commands.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_view.h"
#include "scene/layer_table.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// UNDO and REDO go through the context's guarded undo function, never straight to the stacks, so they
// respect the same refusals and gesture grouping as Ctrl+Z.
class UndoCmd : public CadCmd {
public:
    explicit UndoCmd(bool redo) : redo_(redo) {}
    void start(CadCtx& ctx) override
    {
        std::string refusal;
        // The reason is logged only when the step was refused and a text was given; a failure
        // without one ends the command silently.
        if (ctx.undoRedo && !ctx.undoRedo(redo_, &refusal) && !refusal.empty()) ctx.log(refusal);
        setDone();
    }

private:
    bool redo_;
};

// Opens one of the console's windows by setting its flag, and ends at once. The number comes from
// the command table: 0 for the drafting settings, 1 for quick select, 2 for the history.
class OpenCmd : public CadCmd {
public:
    explicit OpenCmd(int which) : which_(which) {}
    void start(CadCtx& ctx) override
    {
        if (ctx.console) {
            if (which_ == 0) ctx.console->settingsOpen = true;
            if (which_ == 1) ctx.console->quickSelectOpen = true;
            if (which_ == 2) ctx.console->historyOpen = true;
        }
        setDone();
    }

private:
    int which_;
};

// Empties the set of hidden ids, which brings back whatever ISOLATEOBJECTS and HIDEOBJECTS have
// put there.
class UnisoCmd : public CadCmd {
public:
    void start(CadCtx& ctx) override
    {
        std::size_t count = 0;
        ctx.editHidden([&](std::unordered_set<std::uint32_t>& hidden) {
            // Counted before clearing, because the message afterwards depends on whether anything
            // was hidden.
            count = hidden.size();
            hidden.clear();
        });
        ctx.log(count ? "Everything shown again" : "Nothing was hidden");
        setDone();
    }
};

// Isolates (mode 0) or hides (mode 1) the selection. Both only add ids to the hidden set, so what
// was hidden earlier stays hidden and repeated use adds up.
class IsoCmd : public CadCmd {
public:
    explicit IsoCmd(int mode) : mode_(mode) {}
    void start(CadCtx&) override
    {
        ask(CadInputSelect, mode_ == 0 ? "Select objects to isolate" : "Select objects to hide");
    }
    bool takesSelection() const override { return true; }
    void selected(CadCtx& ctx) override
    {
        std::unordered_set<std::uint32_t> keep;
        const std::vector<unsigned> entities = ctx.selectedEntities();
        for (unsigned id : ctx.selectedPoints()) keep.insert(id);
        for (unsigned id : entities) keep.insert(id);
        if (ctx.shared) {
            std::lock_guard lock(ctx.shared->stateMutex);
            const draw::Drawing& d = ctx.shared->drawing;
            // The points an entity is built on go with it. Without them, isolating a line would
            // hide its own end points, and hiding it would leave them standing.
            for (unsigned id : entities)
                if (const draw::Entity* e = d.findEntity(id)) keep.insert(e->pts.begin(), e->pts.end());
        }
        std::size_t count = 0;
        ctx.editHidden([&](std::unordered_set<std::uint32_t>& hidden) {
            if (mode_ == 1) {
                hidden.insert(keep.begin(), keep.end());
                // Counts entities and their points together, so a line with two end points reports
                // 3. Isolating counts entities alone.
                count = keep.size();
                return;
            }
            const draw::Drawing& d = ctx.shared->drawing;
            for (const draw::Entity& e : d.entities)
                if (!keep.count(e.id) && d.isEntityShown(e)) {
                    hidden.insert(e.id);
                    ++count;
                }
            for (const draw::DrawPoint& p : d.points)
                if (!keep.count(p.id) && d.isPointShown(p)) hidden.insert(p.id);
        });
        if (mode_ == 1)
            ctx.log(std::to_string(count) + " hidden -- UNISOLATEOBJECTS (or the right-click menu) brings them back");
        else
            ctx.log("Isolated: " + std::to_string(count) + " others hidden -- UNISOLATEOBJECTS brings them back");
        setDone();
    }

private:
    int mode_;
};

// Removes object definitions no object uses and layers nothing uses, as one undo step: undoing it brings the
// layers back before any earlier step can bring back entities on them.
class PurgeCmd : public CadCmd {
public:
    void start(CadCtx& ctx) override
    {
        VrShared& vr = *ctx.shared;
        // VR edits made before the purge go under its step.
        if (ctx.history) ctx.history->absorbVrUndoSteps(vr);
        std::size_t removedDefs = 0;
        // The callback returns whether it changed the drawing, and defsStep later tells whether
        // this purge has a definitions step for the layers to join.
        const bool defsStep = ctx.edit([&](draw::Drawing& d) {
            std::unordered_set<std::uint32_t> used;
            for (const draw::Object& o : d.objects) used.insert(o.df);
            const std::size_t before = d.defs.size();
            d.defs.erase(std::remove_if(d.defs.begin(), d.defs.end(), [&](const draw::Def& x) { return !used.count(x.id); }),
                         d.defs.end());
            removedDefs = before - d.defs.size();
            // Erasing shifts the definitions behind the gap, so the index is rebuilt before
            // anything looks one up again.
            if (removedDefs) d.rebuildIndex();
            return removedDefs != 0;
        });
        // Kept only to recognise the step later by its address; it is compared and not read
        // through.
        const void* step = ctx.lastStep;
        // Collects the names of all layers in use, from entities, points, objects, faces and
        // surfaces. Each source is read under its own mutex in its own block, so no two of these
        // locks are held together.
        std::unordered_set<std::string> usedNames;
        {
            std::lock_guard lock(vr.stateMutex);
            const draw::Drawing& d = vr.drawing;
            for (const draw::Entity& e : d.entities) usedNames.insert(e.li);
            for (const draw::DrawPoint& p : d.points) usedNames.insert(p.li);
            for (const draw::Object& o : d.objects) usedNames.insert(o.li);
        }
        {
            std::lock_guard lock(vr.facesMutex);
            for (const Face& f : vr.faces) usedNames.insert(f.layer);
        }
        // Surfaces refer to their layer by index, not by name. The indices are gathered first and
        // turned into names below, under the layer lock.
        std::vector<std::int32_t> surfaceLayers;
        {
            std::lock_guard lock(vr.surfacesMutex);
            for (const Surface3d& s : vr.surfaces) surfaceLayers.push_back(s.layer);
        }
        std::vector<std::string> names;
        std::vector<Layer> tableBefore;
        {
            std::lock_guard lock(vr.layersMutex);
            // The whole table is copied before any layer goes, since undo restores it from this
            // copy.
            tableBefore = vr.layers;
            // An index outside the table names no layer and is skipped.
            for (std::int32_t i : surfaceLayers)
                if (i >= 0 && std::size_t(i) < vr.layers.size()) usedNames.insert(vr.layers[std::size_t(i)].name);
            const int current = vr.activeLayer.load();
            for (int i = int(vr.layers.size()) - 1; i >= 0; --i) {
                const std::string name = vr.layers[std::size_t(i)].name;
                // Layer 0, the current layer and layers in use stay, and so does one that the
                // console says holds a cloud.
                if (name == "0" || i == current || usedNames.count(name)) continue;
                if (ctx.console && ctx.console->layerHasCloud && ctx.console->layerHasCloud(i)) continue;
                names.push_back(name);
            }
        }
        // The list was filled from the end of the table, so the entry taken off is the first
        // layer. With A, B and C all unused, names is C, B, A and A stays.
        if (!names.empty() && names.size() == tableBefore.size()) names.pop_back();  // one layer always remains
        std::vector<std::string> removed;
        // Deletes by name, because indices would shift with each layer that goes. Only deletions
        // that succeeded enter the report and the undo step.
        if (ctx.console && ctx.console->deleteLayer)
            for (const std::string& name : names)
                if (ctx.console->deleteLayer(name)) removed.push_back(name);
        // When no definition was removed, lastStep is not a step of this purge, so null is passed
        // and the layers get their own step.
        if (!removed.empty() && ctx.history) recordLayerRemoval(*ctx.history, defsStep ? step : nullptr,
                                                                std::move(tableBefore), removed);
        std::string report = "Purged: " + std::to_string(removedDefs) + " unused definition(s), " +
                             std::to_string(removed.size()) + " empty layer(s)";
        if (!removed.empty()) {
            report += " (";
            for (std::size_t i = 0; i < removed.size(); ++i) report += (i ? ", " : "") + removed[i];
            report += ")";
        }
        ctx.log(report);
        setDone();
    }

private:
    // The layer side of the step is exactly the purge's change: the table before, and the same without the
    // removed layers. It joins the definitions' step when there is one, else it is a step of its own.
    static void recordLayerRemoval(UndoHistory& history, const void* definitionsStep, std::vector<Layer> before,
                                   const std::vector<std::string>& removed)
    {
        std::vector<Layer> after;
        for (const Layer& l : before)
            if (std::find(removed.begin(), removed.end(), layerName(l)) == removed.end()) after.push_back(l);
        UndoStep* target = nullptr;
        // Joins only when the newest step on the stack is still the very one the definitions made.
        // If another step has come on top, amending would mix the layer change into foreign work.
        if (definitionsStep && !history.undoStack.empty() && history.undoStack.back().kind == UndoDrawing &&
            history.undoStack.back().drawingChange.get() == definitionsStep)
            target = &history.amendNewest();
        UndoStep own;
        if (!target) {
            own.kind = UndoLayers;
            target = &own;
        }
        target->hasLayers = true;
        // The old table is given away here, so the filtered copy has to be complete by now.
        target->layersBefore = std::move(before);
        target->layersAfter = std::move(after);
        // A new step is pushed only once it is filled; an amended one is already on the stack.
        if (target == &own) history.pushUndo(std::move(own));
    }
};

// Prints the command table and the typing rules to the log, then opens the history window, where
// the long list can be read.
class HelpCmd : public CadCmd {
public:
    void start(CadCtx& ctx) override
    {
        ctx.log("Commands (name, short forms -- what it does). Type one and Enter; Enter or Space again repeats it.");
        for (const CadCmdDef& row : cadCommandTable()) {
            std::string lineText = std::string("  ") + row.name;
            // Null or empty aliases leave out the brackets: UNDO prints as "UNDO (U) -- ...", REDO
            // as "REDO -- ...".
            if (row.aliases && *row.aliases) lineText += std::string(" (") + row.aliases + ")";
            lineText += std::string(" -- ") + row.help;
            ctx.log(lineText);
        }
        ctx.log("Typing points: x,y[,z]  @dx,dy  dist<angle  @dist<angle;  a number alone runs that far towards the "
                "cursor.");
        ctx.log("At a point prompt: FROM (a base and an offset), MTP (the middle of two points).");
        ctx.log("Where one object is asked for: click it, type a point on it, or L (the last made).");
        if (ctx.console) ctx.console->historyOpen = true;
        setDone();
    }
};

// Makes a factory for the command table that builds a new command on each call, so no state is
// carried from one run to the next. The arguments are captured by value because the factory
// outlives this call; maker<IsoCmd>(1) gives a hiding command every time.
template <class T, class... Args>
std::function<std::unique_ptr<CadCmd>()> maker(Args... args)
{
    return [=] { return std::unique_ptr<CadCmd>(new T(args...)); };
}

}  // namespace

// Appends the rows of this group to the table, with those of the inquiry and clipboard groups in
// between. Several short forms share one string, separated by spaces, and the number given to
// maker picks the variant of a shared class.
void cadRegisterUtility(std::vector<CadCmdDef>& table)
{
    cadRegisterInquiry(table);
    table.push_back({"QSELECT", "QS", "select by type and property", maker<OpenCmd>(1)});
    table.push_back({"ISOLATEOBJECTS", "ISO", "show only the selection", maker<IsoCmd>(0)});
    table.push_back({"HIDEOBJECTS", "HIDE", "hide the selection for now", maker<IsoCmd>(1)});
    table.push_back({"UNISOLATEOBJECTS", "UNISO UNHIDE", "show everything again", maker<UnisoCmd>()});
    cadRegisterClipboard(table);
    table.push_back({"PURGE", "PU", "remove unused definitions and empty layers", maker<PurgeCmd>()});
    table.push_back({"UNDO", "U", "undo the last change (Ctrl+Z)", maker<UndoCmd>(false)});
    table.push_back({"REDO", "", "redo (Ctrl+Y)", maker<UndoCmd>(true)});
    table.push_back({"DSETTINGS", "DS OS SE OSNAP", "Drafting Settings: snaps, polar, tracking", maker<OpenCmd>(0)});
    table.push_back({"HISTORY", "TEXTSCR", "the whole command history (F2)", maker<OpenCmd>(2)});
    table.push_back({"HELP", "?", "this list", maker<HelpCmd>()});
}

}  // namespace zelt
