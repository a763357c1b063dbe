// TOLERANCE: a geometric tolerance frame with an optional leader.
#include <memory>

#include "cad/cad_console.h"
#include "cad/cad_context.h"

namespace zelt {

bool checkToleranceFrame(const std::string& frame, std::string& clean, std::string& error)
{
    // Fields are separated by "|"; five at most (characteristic, tolerance, three datums).
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = frame.find('|', start);
        fields.push_back(frame.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    if (fields.size() > 5) {
        error = "A tolerance frame has at most five fields (symbol|tolerance|datum|datum|datum).";
        return false;
    }
    clean.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) clean += (i ? "|" : "") + fields[i];
    if (clean.size() >= sizeof(Dimension{}.name)) {
        error = "The tolerance frame is too long: at most " + std::to_string(sizeof(Dimension{}.name) - 1) +
                " characters fit, shorten the tolerance or the datums.";
        return false;
    }
    return true;
}

namespace {

class ToleranceCmd : public CadCmd {
public:
    void start(CadCtx& ctx) override
    {
        if (ctx.console) ctx.console->gdtOpen = true;
        ask(CadInputText, "Geometric tolerance: set it in the dialog (or type sym|tol|datum|datum|datum)");
    }
    void text(CadCtx& ctx, const std::string& t) override
    {
        if (state_ != 0 || t.empty()) return;
        std::string clean, error;
        // Refused rather than cut: a datum silently lost would change what the frame says.
        if (!checkToleranceFrame(t, clean, error)) {
            ctx.log(error);
            return;
        }
        if (ctx.console) ctx.console->gdtOpen = false;
        rec_.kind = DimTolerance;
        draw::setFixedText(rec_.name, clean.c_str());
        state_ = 1;
        ask(CadInputPoint, "Specify leader start on the feature (Enter: no leader)", {}, nullptr, true);
    }
    void enter(CadCtx&) override
    {
        if (state_ == 1) {
            state_ = 2;
            ask(CadInputPoint, "Enter tolerance location");
        } else if (state_ == 0) {
            setDone();
        }
    }
    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        if (state_ == 1) {
            rec_.a = p;
            leader_ = true;
            state_ = 2;
            ask(CadInputPoint, "Enter tolerance location", {}, &rec_.a);
        } else if (state_ == 2) {
            rec_.b = p;
            if (!leader_) rec_.a = p;
            ctx.addDimension(rec_);
            setDone();
        }
    }
    void cancel(CadCtx& ctx) override
    {
        if (ctx.console) ctx.console->gdtOpen = false;
    }
    void preview(CadCtx& ctx, const glm::dvec3* cursor, CadPreview& out) override
    {
        if (state_ != 2 || !cursor) return;
        Dimension r = rec_;
        r.b = *cursor;
        if (!leader_) r.a = *cursor;
        ctx.previewDimension(r, out);
    }

private:
    Dimension rec_;
    int state_ = 0;
    bool leader_ = false;
};

}  // namespace

void cadRegisterTolerance(std::vector<CadCmdDef>& table)
{
    table.push_back({"TOLERANCE", "TOL", "a geometric tolerance frame (GD&T)",
                     [] { return std::unique_ptr<CadCmd>(new ToleranceCmd()); }});
}

}  // namespace zelt
