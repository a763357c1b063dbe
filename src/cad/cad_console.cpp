// The console's command life cycle, history and status-line mirror.
#include "cad/cad_console.h"

#include "cad/cad_context.h"
#include "cad/cad_view.h"
#include "cad/typed_input.h"
#include "scene/vr_shared.h"

namespace zelt {

void CadConsole::appendLine(const std::string& text)
{
    history.push_back(text);
    ++linesLogged;
    // Every kind of line counts toward the limit, prompts included, so long sessions stay bounded.
    if (history.size() > kCadHistoryLimit) {
        history.erase(history.begin(), history.begin() + std::ptrdiff_t(kCadHistoryDrop));
        if (pulledIndex >= 0) pulledIndex = pulledIndex >= int(kCadHistoryDrop) ? pulledIndex - int(kCadHistoryDrop) : -1;
    }
}

void CadConsole::appendMessage(const std::string& text) { appendLine(text); }

bool CadConsole::takesViewClicks() const
{
    if (!running) return false;
    const std::uint32_t k = running->request.kind;
    return k == CadInputPoint || k == CadInputSelect || k == CadInputPick || k == CadInputWindow ||
           k == CadInputPickDims;
}

void CadConsole::run(CadCtx& ctx, const std::string& text)
{
    std::string t = toUpperAscii(trimBlanks(text));
    if (t.empty()) return;
    while (t.size() >= 2 && (t[0] == '\'' || t[0] == '_')) t.erase(0, 1);
    const CadCmdDef* def = findCadCommand(t);
    if (!def) {
        ctx.log("Unknown command \"" + t + "\". Type HELP for the list.");
        ++errorCount;
        return;
    }
    if (std::string(def->name) != "HELP") lastCommand = def->name;
    std::unique_ptr<CadCmd> cmd = def->make();
    if (cmd) start(ctx, cmd, def->name);
}

void CadConsole::start(CadCtx& ctx, std::unique_ptr<CadCmd>& cmd, const std::string& name)
{
    if (running) cancel(ctx);
    running = std::move(cmd);
    running->name = name;
    shownPrompt.clear();
    ctx.log("Command: " + name);
    line.clear();
    cornerSet = false;
    removeMode = false;
    windowMode = 0;
    pickState = 0;
    if (ctx.view && ctx.view->drawingToolActive()) ctx.view->stopDrawingTool();
    running->start(ctx);
    refreshPrompt(ctx, false);
}

void CadConsole::submit(CadCtx& ctx)
{
    const std::string typed = line;
    line.clear();
    const std::string trimmed = trimBlanks(typed);
    if (!running) {
        if (!trimmed.empty())
            run(ctx, trimmed);
        else if (!lastCommand.empty())
            run(ctx, lastCommand);
        return;
    }
    if (!trimmed.empty()) {
        interpret(ctx, typed);
        return;
    }
    CadPrompt& rq = running->request;
    if (rq.kind == CadInputSelect) {
        cornerSet = false;
        finishSelection(ctx);
        return;
    }
    if (pickState != 0) {
        pickState = 0;
        return;
    }
    if (!rq.defaultText.empty() && rq.kind != CadInputPoint) {
        interpret(ctx, rq.defaultText);
        return;
    }
    CadCmd* cmd = running.get();
    const std::uint64_t asked = cmd->askCount;
    cmd->enter(ctx);
    if (running.get() == cmd && !cmd->done && cmd->askCount == asked && !cmd->request.acceptsEmpty &&
        cmd->request.kind != CadInputText)
        cmd->done = true;
    refreshPrompt(ctx, false);
}

void CadConsole::endRunning(CadCtx& ctx)
{
    running.reset();
    line.clear();
    cornerSet = false;
    pickState = 0;
    if (ctx.view) ctx.view->clearTrackingBase();
}

void CadConsole::cancel(CadCtx& ctx)
{
    if (!running) return;
    running->cancel(ctx);
    appendLine("*Cancel*");
    if (ctx.shared) ctx.shared->setStatus("*Cancel*");
    lastMessage = "*Cancel*";
    pulledIndex = -1;
    endRunning(ctx);
}

void CadConsole::refreshPrompt(CadCtx& ctx, bool onlyIfChanged)
{
    if (!running) return;
    if (running->done) {
        running.reset();
        shownPrompt.clear();
        cornerSet = false;
        pickState = 0;
        if (ctx.view) ctx.view->clearTrackingBase();
        return;
    }
    const CadPrompt& rq = running->request;
    if (!onlyIfChanged && rq.kind == CadInputSelect && running->takesSelection() &&
        (!ctx.selectedEntities().empty() || !ctx.selectedPoints().empty())) {
        finishSelection(ctx);
        return;
    }
    std::string text = rq.prompt;
    if (!rq.keywords.empty()) {
        text += " [";
        for (std::size_t i = 0; i < rq.keywords.size(); ++i) text += (i ? "/" : "") + rq.keywords[i];
        text += "]";
    }
    if (!rq.defaultText.empty()) text += " <" + rq.defaultText + ">";
    if (onlyIfChanged && text == shownPrompt) return;
    shownPrompt = text;
    appendLine(text + ":");
    pulledIndex = -1;
}

void CadConsole::update(CadCtx& ctx)
{
    pullStatus(ctx);
    if (!running) {
        // A dialog result with no command to take it is dropped, so the next command never receives it.
        gdtReady = editorReady = false;
        return;
    }
    running->update(ctx);
    if (running && gdtReady) {
        gdtReady = false;
        running->text(ctx, gdtFrameString());
    }
    if (running && editorReady) {
        editorReady = false;
        running->text(ctx, editorText);
    }
    refreshPrompt(ctx, true);
}

std::string CadConsole::gdtFrameString() const
{
    auto clean = [](const char* field, std::size_t size) {
        std::string out;
        for (std::size_t i = 0; i < size && field[i]; ++i)
            if (field[i] != '|') out += field[i];
        return out;
    };
    std::string s = std::to_string(gdtCharacteristic) + "|" + (gdtDiameter ? "D" : "") +
                    clean(gdtTolerance, sizeof gdtTolerance) + (gdtModifier == 1 ? "M" : gdtModifier == 2 ? "L" : "");
    for (const auto& datum : gdtDatums) s += "|" + clean(datum, sizeof datum);
    return s;
}

void CadConsole::pullStatus(CadCtx& ctx)
{
    if (!ctx.shared) return;
    const std::string text = ctx.shared->statusText();
    if (text.empty() || text == lastMessage) return;
    lastMessage = text;
    if (pulledIndex >= 0 && std::size_t(pulledIndex) + 1 == history.size() && text.size() >= 16 &&
        history.back().size() >= 16 && text.compare(0, 16, history.back(), 0, 16) == 0) {
        history.back() = text;
        return;
    }
    appendLine(text);
    pulledIndex = int(history.size()) - 1;
}

}  // namespace zelt
