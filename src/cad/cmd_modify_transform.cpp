// The selection transforms: MOVE, COPY, ROTATE, SCALE and MIRROR.
#include <cmath>
#include <string>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cmd_modify_shared.h"

namespace zelt {
namespace {

// Applies one matrix to the current selection for each of the five commands, built from picked
// points or typed values. Once the selection is made, afterSelect() asks for the first point;
// point(), number() and keyword() then advance the step and end in xform(), or in editMoved() for
// an array of copies. ROTATE and SCALE share their steps in TurnOrScaleCmd and differ in what
// apply() does with the value. The previews set the same kind of matrix on entities_ without
// touching the drawing. MOVE tells its displacement step from its point steps by this prompt, so
// asking and testing must use the same constant.
const char* const kDisplacementPrompt = "Specify displacement (x,y,z)";

class MoveCmd : public SelCmd {
public:
    explicit MoveCmd(bool copy) : copy_(copy) {}

    void afterSelect(CadCtx&) override { ask(CadInputPoint, "Specify base point", {"Displacement"}); }

    void keyword(CadCtx&, const std::string& kw) override
    {
        // Array is taken only by COPY and only after the base point, because the spacing is
        // measured from that base.
        if (kw == "Displacement") {
            ask(CadInputPoint, kDisplacementPrompt, {}, nullptr, false, "0,0,0");
        } else if (kw == "Array" && copy_ && baseGiven_) {
            ask(CadInputNumber, "Enter number of items to array", {}, nullptr, false, "3");
        }
    }

    void number(CadCtx& ctx, double x) override
    {
        // In this class only the array count asks for a number, so the request kind is enough to
        // tell a count from a typed distance. A refused count leaves the request as it is, and
        // another can be typed.
        if (request.kind == CadInputNumber) {
            std::string why;
            int n = 0;
            if (!typedCount(x, 2, kArrayMaxItems, n, &why)) {
                ctx.log(why);
                return;
            }
            count_ = n;
            ask(CadInputPoint, "Specify second point", {}, &base_, true);
            return;
        }
        // A distance at a point step after the base point: that far toward the cursor.
        if (!baseGiven_ || !std::isfinite(x) || !ctx.console || !ctx.console->cursorValid) return;
        const glm::dvec3 d = ctx.console->cursor - base_;
        const double len = glm::length(d);
        // Written as a negated comparison so that a NaN length is turned away too, along with a
        // cursor sitting on the base point, which gives no direction.
        if (!(len >= 1e-12)) return;
        // The typed distance becomes a point and takes the same path as a click. With the cursor
        // at (3,4) from the base and 10 typed, len is 5 and the point lies at (6,8) from the base.
        point(ctx, base_ + d * (x / len));
    }

    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        // Here the point itself is the shift, so no base is subtracted and base_ stays unset.
        if (request.prompt == kDisplacementPrompt) {
            moveBy(ctx, p);
            if (!copy_) finish(ctx);
            return;
        }
        if (!baseGiven_) {
            base_ = p;
            baseGiven_ = true;
            askSecond();
            return;
        }
        moveBy(ctx, p - base_);
        if (!copy_) {
            finish(ctx);
            return;
        }
        // The count holds for one placement only; the next second point makes a single copy unless
        // Array is chosen again. The base stays, so further copies are measured from the same
        // place.
        count_ = 0;
        askSecond();
    }

    void enter(CadCtx& ctx) override { finish(ctx); }

    void preview(CadCtx&, const glm::dvec3* cursor, CadPreview& out) override
    {
        // Shows one shifted image at the cursor, even while an array count is set.
        if (!cursor || !baseGiven_ || request.prompt == kDisplacementPrompt) return;
        out.moving = entities_;
        out.xform = glm::translate(glm::dmat4(1.0), *cursor - base_);
    }

    // One edit for all copies of an array, so a long array is one undo step and one snapshot pair.
    void moveBy(CadCtx& ctx, const glm::dvec3& d)
    {
        if (!isFiniteVec3(d)) return;
        // A count of 0 means no array was asked for, and MOVE takes this path too since copy_ is
        // false.
        if (!(copy_ && count_ > 1)) {
            xform(ctx, glm::translate(glm::dmat4(1.0), d), 1.0, copy_);
            return;
        }
        const int count = count_;
        ctx.editMoved([&](draw::Drawing& dr) {
            bool any = false;
            // The count includes the source, so the loop starts at 1 and makes count - 1 copies.
            // With 3 items and a shift of (2,0,0) the copies land at 2 and 4.
            for (int i = 1; i < count; ++i) {
                // Fresh lists on each pass make each copy start from the source selection;
                // double(i) * d is the full shift from there, not a step from the copy before.
                std::vector<std::uint32_t> e(entities_.begin(), entities_.end());
                std::vector<std::uint32_t> p(points_.begin(), points_.end());
                const draw::Transform t = toDrawTransform(glm::translate(glm::dmat4(1.0), double(i) * d));
                // Stopping here keeps the copies already made, and any reports whether there are
                // some.
                if (!transformSelection(dr, e, p, t, 1.0, true)) break;
                any = true;
            }
            return any;
        });
    }

private:
    bool copy_;
    bool baseGiven_ = false;
    glm::dvec3 base_{0.0};
    int count_ = 0;

    void askSecond()
    {
        ask(CadInputPoint, "Specify second point",
            copy_ ? std::vector<std::string>{"Array"} : std::vector<std::string>{}, &base_, true);
    }

    void finish(CadCtx& ctx)
    {
        ctx.clearSelection();
        setDone();
    }
};

// The steps ROTATE and SCALE share: a base point, then a value or a reference and a new value.
class TurnOrScaleCmd : public SelCmd {
public:
    explicit TurnOrScaleCmd(bool scale) : scale_(scale) {}

    void afterSelect(CadCtx&) override { ask(CadInputPoint, "Specify base point"); }

    void keyword(CadCtx& ctx, const std::string& kw) override
    {
        // Copy only sets a flag and asks nothing new, so the pending value step goes on and
        // apply() reads the flag later.
        if (kw == "Copy") {
            copy_ = true;
            ctx.log(scale_ ? "Scaling a copy" : "Rotating a copy");
        } else if (kw == "Reference" && step_ >= 1) {
            step_ = 2;
            ask(CadInputPoint,
                scale_ ? "Specify reference length (or a point at it)" : "Specify the reference angle (or its direction)",
                {}, &base_, false, scale_ ? "1" : "0");
        }
    }

    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        if (step_ == 0) {
            base_ = p;
            baseGiven_ = true;
            step_ = 1;
            ask(CadInputPoint,
                scale_ ? "Specify scale factor (or a point at that distance)" : "Specify rotation angle",
                {"Copy", "Reference"}, &base_);
            return;
        }
        // A picked point stands for a value: its distance from the base for SCALE, its angle in
        // the drawing plane for ROTATE. Typed numbers reach value() as they are.
        value(ctx, scale_ ? glm::length(p - base_) : ctx.planeAngle(p - base_));
    }

    void number(CadCtx& ctx, double x) override
    {
        if (step_ == 0 || !std::isfinite(x)) return;
        value(ctx, x);
    }

    void preview(CadCtx& ctx, const glm::dvec3* cursor, CadPreview& out) override
    {
        // No preview while the reference is being given, since that value does not yet say how far
        // to turn or scale.
        if (!cursor || !baseGiven_ || step_ == 2) return;
        if (scale_) {
            double f = glm::length(*cursor - base_);
            if (step_ == 3) f /= reference_;
            if (!(f > 1e-9)) return;
            out.moving = entities_;
            out.xform = scalingMatrix(base_, f);
            out.readout = "x " + fmtFixed(f, 4);
            return;
        }
        double a = ctx.planeAngle(*cursor - base_);
        if (step_ == 3) a -= reference_;
        out.moving = entities_;
        out.xform = rotationMatrix(base_, ctx.planeNormal(), a);
        out.readout = fmtFixed(a, 2) + "\xc2\xb0";
    }

protected:
    // The value reached: an angle in degrees or a scale factor.
    virtual void apply(CadCtx& ctx, double value) = 0;

    glm::dvec3 base_{0.0};
    bool copy_ = false;

private:
    bool scale_;
    bool baseGiven_ = false;
    double reference_ = 0.0;  // degrees for ROTATE, a length for SCALE
    // Reference can be chosen again at step 3, which goes back to 2 and replaces the old
    // reference.
    int step_ = 0;            // 0 base, 1 value, 2 reference, 3 new value

    void value(CadCtx& ctx, double v)
    {
        if (step_ == 2) {
            // The lower bound keeps the division by reference_ in step 3 and in the preview away
            // from zero when the point is picked on the base.
            reference_ = scale_ ? std::max(v, 1e-12) : v;
            step_ = 3;
            ask(CadInputPoint, scale_ ? "Specify new length" : "Specify the new angle", {}, &base_);
            return;
        }
        // Turns the new value into a change against the reference. For SCALE, reference 4 and new
        // length 6 give 1.5; for ROTATE, reference 30 and new angle 75 give a turn of 45 degrees.
        if (step_ == 3) v = scale_ ? v / reference_ : v - reference_;
        apply(ctx, v);
    }
};

class RotateCmd final : public TurnOrScaleCmd {
public:
    RotateCmd() : TurnOrScaleCmd(false) {}

    // Turns the selection about the base point's axis along the drawing plane's normal, counter-clockwise.
    void rotateBy(CadCtx& ctx, double degrees)
    {
        xform(ctx, rotationMatrix(base_, ctx.planeNormal(), degrees), 1.0, copy_);
        ctx.clearSelection();
        setDone();
    }

private:
    void apply(CadCtx& ctx, double value) override { rotateBy(ctx, value); }
};

class ScaleCmd final : public TurnOrScaleCmd {
public:
    ScaleCmd() : TurnOrScaleCmd(true) {}

    void scaleBy(CadCtx& ctx, double factor)
    {
        // The negated test also catches NaN. Returning without setDone() keeps the command at its
        // step, so another factor can be given.
        if (!(factor > 1e-12) || !std::isfinite(factor)) {
            ctx.log("The scale must be more than 0.");
            return;
        }
        // The factor goes in beside the matrix that already holds it; moves, turns and mirrors
        // pass 1.0 in its place.
        xform(ctx, scalingMatrix(base_, factor), factor, copy_);
        ctx.clearSelection();
        setDone();
    }

private:
    void apply(CadCtx& ctx, double value) override { scaleBy(ctx, value); }
};

class MirrorCmd : public SelCmd {
public:
    void afterSelect(CadCtx&) override { ask(CadInputPoint, "Specify first point of mirror line"); }

    void point(CadCtx&, const glm::dvec3& p) override
    {
        // Once both points are there, further points are ignored and only the answer about the
        // source is awaited.
        if (line_.size() >= 2) return;
        line_.push_back(p);
        if (line_.size() == 1)
            ask(CadInputPoint, "Specify second point of mirror line", {}, &line_[0]);
        else
            ask(CadInputKeyword, "Erase source objects?", {"Yes", "No"}, nullptr, false, "No");
    }

    void keyword(CadCtx& ctx, const std::string& kw) override
    {
        if (line_.size() < 2) return;
        glm::dmat4 m;
        // Two equal points define no mirror line, so nothing is transformed, yet the command still
        // ends and clears the selection.
        if (glm::length(line_[1] - line_[0]) >= 1e-12) {
            if (mirrorMatrix(line_[0], line_[1], ctx.planeNormal(), m))
                xform(ctx, m, 1.0, kw != "Yes");
            else
                ctx.log("Mirror: the mirror line runs along the drawing plane's normal -- nothing mirrored.");
        }
        ctx.clearSelection();
        setDone();
    }

    void preview(CadCtx& ctx, const glm::dvec3* cursor, CadPreview& out) override
    {
        if (!cursor || line_.size() != 1 || glm::length(*cursor - line_[0]) < 1e-9) return;
        glm::dmat4 m;
        if (!mirrorMatrix(line_[0], *cursor, ctx.planeNormal(), m)) return;
        out.moving = entities_;
        out.xform = m;
    }

private:
    std::vector<glm::dvec3> line_;
};

}  // namespace

std::unique_ptr<CadCmd> makeMoveCmd(bool copy) { return std::make_unique<MoveCmd>(copy); }
std::unique_ptr<CadCmd> makeRotateCmd() { return std::make_unique<RotateCmd>(); }
std::unique_ptr<CadCmd> makeScaleCmd() { return std::make_unique<ScaleCmd>(); }
std::unique_ptr<CadCmd> makeMirrorCmd() { return std::make_unique<MirrorCmd>(); }

}  // namespace zelt
