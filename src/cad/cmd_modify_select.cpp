// The selection-set commands that act at once: SELECT, ERASE, EXPLODE and JOIN.
#include <string>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_view.h"
#include "cad/cmd_modify_shared.h"

namespace zelt {
namespace {

class SelectCmd : public SelCmd {
public:
    bool takesSelection() const override { return false; }
    void afterSelect(CadCtx&) override { setDone(); }
};

class EraseCmd : public SelCmd {
public:
    void afterSelect(CadCtx& ctx) override
    {
        const std::size_t n = entities_.size() + points_.size();
        if (!ctx.view || !ctx.view->selectionCommand(0)) {
            // The view says why it refused in the status line; keep that line in the history and do not
            // cover it with a count of deletions that did not happen.
            if (ctx.console) ctx.console->pullStatus(ctx);
            ctx.log("Nothing erased.");
        } else {
            ctx.log(std::to_string(n) + " erased");
        }
        setDone();
    }
};

class ExplodeCmd : public SelCmd {
public:
    void afterSelect(CadCtx& ctx) override
    {
        std::size_t objects = 0;
        if (ctx.view) {
            const std::vector<std::uint32_t> ids = ctx.view->selectedObjects();
            objects = ids.size();
            for (std::uint32_t id : ids) {
                // Each object's own line ("Object '...' exploded ...") stays in the history.
                if (ctx.view->explodeObject(id) && ctx.console) ctx.console->pullStatus(ctx);
            }
        }
        const std::vector<unsigned> now = ctx.selectedEntities();
        std::size_t lines = 0;
        ctx.edit([&](draw::Drawing& d) {
            lines = d.explode(std::vector<std::uint32_t>(now.begin(), now.end())).size();
            return lines > 0;
        });
        std::string text = std::to_string(objects) + " object(s), ";
        text += lines > 0 ? "polylines into " + std::to_string(lines) + " lines" : "no polylines";
        ctx.log(text);
        ctx.clearSelection();
        setDone();
    }
};

class JoinCmd : public SelCmd {
public:
    void afterSelect(CadCtx& ctx) override
    {
        std::size_t joined = 0;
        ctx.edit([&](draw::Drawing& d) {
            joined = d.join(std::vector<std::uint32_t>(entities_.begin(), entities_.end())).size();
            return joined > 0;
        });
        ctx.log(joined > 0 ? std::to_string(joined) + " polyline(s) joined"
                           : "Nothing joined -- lines must meet end to end");
        ctx.clearSelection();
        setDone();
    }
};

}  // namespace

std::unique_ptr<CadCmd> makeSelectCmd() { return std::make_unique<SelectCmd>(); }
std::unique_ptr<CadCmd> makeEraseCmd() { return std::make_unique<EraseCmd>(); }
std::unique_ptr<CadCmd> makeExplodeCmd() { return std::make_unique<ExplodeCmd>(); }
std::unique_ptr<CadCmd> makeJoinCmd() { return std::make_unique<JoinCmd>(); }

}  // namespace zelt
