#pragma once
// A console, a plan view and an undo history around one shared scene, as the tests drive them.
#include <initializer_list>
#include <string>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/top_down_view.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

namespace zelt::test {

// The snap switches with just these targets on.
inline SnapFlags flagsOf(std::initializer_list<int> targets)
{
    SnapFlags f{};
    for (int t : targets) f[std::size_t(t)] = true;
    return f;
}

struct CadSession {
    VrShared vr;
    UndoHistory history;
    TopDownView view{vr};
    CadConsole console;
    CadCtx ctx;

    CadSession()
    {
        {
            std::lock_guard lock(vr.layersMutex);
            if (vr.layers.empty()) {  // the shared state may start with its own layer "0"
            Layer zero;
            draw::setFixedText(zero.name, "0");
            vr.layers.push_back(zero);
        }
        }
        console.dynOn = false;
        view.history = &history;
        ctx.view = &view;
        ctx.shared = &vr;
        ctx.console = &console;
        ctx.history = &history;
        ctx.undoRedo = plainUndoRedo(vr, history);
    }
    void type(const std::string& text)
    {
        console.line = text;
        console.submit(ctx);
        console.update(ctx);
    }
    void click(double x, double y, bool shift = false)
    {
        console.viewClick(ctx, view.toScreen(x, y), shift);
        console.update(ctx);
    }
    // A line drawn straight through the transaction, outside any command.
    std::uint32_t addLine(glm::dvec3 a, glm::dvec3 b)
    {
        std::uint32_t id = 0;
        vr.editDrawing([&](draw::Drawing& d) {
            id = d.addLine(d.createPoint(a), d.createPoint(b));
            return id != 0;
        });
        return id;
    }
    std::size_t entityCount()
    {
        std::lock_guard lock(vr.stateMutex);
        return vr.drawing.entities.size();
    }
    std::size_t undoDepth() const { return history.logicalSteps(); }
    const std::string& lastLine() const { return console.history.back(); }
};

}  // namespace zelt::test
