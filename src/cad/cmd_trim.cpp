// TRIM/EXTEND and BREAK/BREAKATPOINT: pick loops around the trim, extend and break kernels.
#include "cad/cmd_trim.h"

#include <mutex>

#include "cad/cad_break_geometry.h"
#include "cad/cad_context.h"
#include "cad/cad_trim_kernels.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// Runs TRIM, or EXTEND when extend_ is set, as a loop: one optional selection of edges, then picks
// until Enter or Exit. Each pick is an edit of its own, so those already made stay in the drawing
// when the command ends.
class TrimCmd : public CadCmd {
public:
    explicit TrimCmd(bool extend) : extend_(extend) {}

    void start(CadCtx&) override
    {
        ask(CadInputSelect, extend_ ? "Select boundary edges (Enter: all)" : "Select cutting edges (Enter: all)", {},
            nullptr, true);
    }

    void selected(CadCtx& ctx) override
    {
        const std::vector<unsigned> chosen = ctx.selectedEntities();
        edges_.assign(chosen.begin(), chosen.end());
        ctx.clearSelection();
        askPick();
    }

    void picked(CadCtx& ctx, unsigned id, const glm::dvec3& p) override
    {
        // With no edges chosen the list is gathered afresh at each pick, so pieces left by an
        // earlier trim of this run count as edges too; chosen edges stay the ids taken at the
        // start.
        const std::vector<std::uint32_t> edges = edges_.empty() ? shownEntities(ctx) : edges_;
        std::string error;
        const bool changed = ctx.edit([&](draw::Drawing& d) {
            return extend_ ? draw::extendTo(d, id, edges, p, &error) : draw::trimAtEdges(d, id, edges, p, &error);
        });
        // A failed pick leaves steps_ alone, logs the kernel's reason and lets the loop go on.
        // After three trims and one miss steps_ holds three entries, and Undo begins with the
        // third.
        if (changed) steps_.push_back(ctx.lastStep);
        else ctx.log(std::string(extend_ ? "Extend: " : "Trim: ") + error);
        askPick();
    }

    void keyword(CadCtx& ctx, const std::string& kw) override
    {
        if (kw == "Exit") {
            setDone();
            return;
        }
        if (kw == "Undo") {
            // Only this run's own changes are taken back, newest first; a change made since by anyone
            // else stays, and so does everything from before the command.
            if (steps_.empty())
                ctx.log("Nothing to undo: this command has changed nothing yet.");
            else if (!ctx.undoOwnStep(steps_.back()))
                ctx.log("The last change can no longer be undone here: a later change lies on top of it.");
            else
                steps_.pop_back();
        }
        // Reached after a refused Undo too: the step stays in steps_, so the next Undo tries the
        // same one again.
        askPick();
    }

    void enter(CadCtx&) override { setDone(); }

private:
    bool extend_;
    std::vector<std::uint32_t> edges_;
    std::vector<const void*> steps_;

    void askPick() { ask(CadInputPick, extend_ ? "Select object to extend" : "Select object to trim", {"Exit", "Undo"}); }

    static std::vector<std::uint32_t> shownEntities(CadCtx& ctx)
    {
        std::vector<std::uint32_t> ids;
        if (!ctx.shared) return ids;
        std::lock_guard lock(ctx.shared->stateMutex);
        const draw::Drawing& d = ctx.shared->drawing;
        ids.reserve(d.entities.size());
        for (const draw::Entity& e : d.entities)
            if (d.isEntityShown(e)) ids.push_back(e.id);
        return ids;
    }
};

class BreakCmd : public CadCmd {
public:
    explicit BreakCmd(bool atPoint) : atPoint_(atPoint) {}

    void start(CadCtx&) override { ask(CadInputPick, "Select object"); }

    void picked(CadCtx&, unsigned id, const glm::dvec3& p) override
    {
        id_ = id;
        first_ = p;
        if (atPoint_) ask(CadInputPoint, "Specify break point");
        else ask(CadInputPoint, "Specify second break point", {"First"});
    }

    void keyword(CadCtx&, const std::string& kw) override
    {
        // Ignored before an object is picked (id_ is 0) and in the at-point form, which has no
        // separate first point to move.
        if (kw != "First" || atPoint_ || id_ == 0) return;
        firstPending_ = true;
        ask(CadInputPoint, "Specify first break point");
    }

    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        if (firstPending_) {
            first_ = p;
            firstPending_ = false;
            ask(CadInputPoint, "Specify second break point", {}, &first_);
            return;
        }
        std::string error;
        // Unless First replaced it, first_ is where the object was picked, so that pick doubles as
        // one end of the gap. At a point both ends are p and the gap has no length.
        const glm::dvec3 a = atPoint_ ? p : first_;
        const bool changed = ctx.edit([&](draw::Drawing& d) {
            const std::vector<std::uint32_t> pieces = draw::breakEntity(d, id_, a, p, &error);
            // A break may leave neither pieces nor the object itself, and that still counts as a
            // change; without the second test it would be logged as a failure.
            return !pieces.empty() || !d.findEntity(id_);
        });
        if (!changed) ctx.log("Break: " + error);
        setDone();
    }

private:
    bool atPoint_;
    std::uint32_t id_ = 0;
    glm::dvec3 first_{0.0};
    bool firstPending_ = false;
};

}  // namespace

std::unique_ptr<CadCmd> makeTrimCmd(bool extend) { return std::make_unique<TrimCmd>(extend); }
std::unique_ptr<CadCmd> makeBreakCmd(bool atPoint) { return std::make_unique<BreakCmd>(atPoint); }

}  // namespace zelt
