// Utility commands of the command line: undo and redo, the framework's windows, temporary visibility and
// the list of commands.
#include <memory>
#include <string>
#include <unordered_set>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_view.h"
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
        if (ctx.undoRedo && !ctx.undoRedo(redo_, &refusal) && !refusal.empty()) ctx.log(refusal);
        setDone();
    }

private:
    bool redo_;
};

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

class UnisoCmd : public CadCmd {
public:
    void start(CadCtx& ctx) override
    {
        std::size_t count = 0;
        ctx.editHidden([&](std::unordered_set<std::uint32_t>& hidden) {
            count = hidden.size();
            hidden.clear();
        });
        ctx.log(count ? "Everything shown again" : "Nothing was hidden");
        setDone();
    }
};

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
            for (unsigned id : entities)
                if (const draw::Entity* e = d.findEntity(id)) keep.insert(e->pts.begin(), e->pts.end());
        }
        std::size_t count = 0;
        ctx.editHidden([&](std::unordered_set<std::uint32_t>& hidden) {
            if (mode_ == 1) {
                hidden.insert(keep.begin(), keep.end());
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

class HelpCmd : public CadCmd {
public:
    void start(CadCtx& ctx) override
    {
        ctx.log("Commands (name, short forms -- what it does). Type one and Enter; Enter or Space again repeats it.");
        for (const CadCmdDef& row : cadCommandTable()) {
            std::string lineText = std::string("  ") + row.name;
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

template <class T, class... Args>
std::function<std::unique_ptr<CadCmd>()> maker(Args... args)
{
    return [=] { return std::unique_ptr<CadCmd>(new T(args...)); };
}

}  // namespace

void cadRegisterUtility(std::vector<CadCmdDef>& table)
{
    cadRegisterInquiry(table);
    table.push_back({"QSELECT", "QS", "select by type and property", maker<OpenCmd>(1)});
    table.push_back({"ISOLATEOBJECTS", "ISO", "show only the selection", maker<IsoCmd>(0)});
    table.push_back({"HIDEOBJECTS", "HIDE", "hide the selection for now", maker<IsoCmd>(1)});
    table.push_back({"UNISOLATEOBJECTS", "UNISO UNHIDE", "show everything again", maker<UnisoCmd>()});
    table.push_back({"UNDO", "U", "undo the last change (Ctrl+Z)", maker<UndoCmd>(false)});
    table.push_back({"REDO", "", "redo (Ctrl+Y)", maker<UndoCmd>(true)});
    table.push_back({"DSETTINGS", "DS OS SE OSNAP", "Drafting Settings: snaps, polar, tracking", maker<OpenCmd>(0)});
    table.push_back({"HISTORY", "TEXTSCR", "the whole command history (F2)", maker<OpenCmd>(2)});
    table.push_back({"HELP", "?", "this list", maker<HelpCmd>()});
}

}  // namespace zelt
