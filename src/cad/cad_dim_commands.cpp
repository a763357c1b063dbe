// The dimension placement commands: linear and aligned, angular, radius and diameter, ordinate, baseline
// and continued chains, arc lengths, jogged radii, centre marks. Each fills one record step by step and appends it as one undo step.
#include <algorithm>
#include <cmath>
#include <memory>

#include <glm/geometric.hpp>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_view.h"
#include "scene/geometry.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// Turns picks, typed points and keywords into dimension records, one small state machine per
// command. A command calls ask for its next input and gets the answer in picked, point, keyword,
// number or enter. Commands that end with a placement derive from DimPlacementCmd, where placing()
// separates the gathering steps from the last one and placedAt() builds the record for both
// preview and result. Drawing data is read under the state mutex and copied out; chains read the
// dimension list under its own mutex. cadRegisterDim ties names to factories. unitOr gives the
// fallback for zero, tiny or non-finite vectors.
glm::dvec3 unitOr(const glm::dvec3& v, const glm::dvec3& fallback)
{
    const double l = glm::length(v);
    return l > 1e-12 && std::isfinite(l) ? v / l : fallback;
}

// Ellipses and polylines are left out even when they look round: the radius, angle and centre
// commands need one centre.
bool isCircular(int kind) { return kind == draw::KindCircle || kind == draw::KindCircle3P || kind == draw::KindArc; }

// Centre of a circle, three-point circle or arc under the state mutex.
bool circularCentre(CadCtx& ctx, unsigned id, glm::dvec3& centre, const draw::Entity** found = nullptr)
{
    const draw::Entity* e = ctx.shared->drawing.findEntity(id);
    // Written before the checks, so the caller gets null for an unknown id. The pointer refers
    // into the drawing and may be used just as long as the caller holds the mutex.
    if (found) *found = e;
    return e && isCircular(e->k) && ctx.shared->drawing.entityCentre(*e, centre);
}

// The picked circle's or arc's centre; logs and gives false for anything else.
bool pickCircular(CadCtx& ctx, unsigned id, glm::dvec3& centre)
{
    bool ok;
    {
        // The inner block releases the mutex before the message is logged.
        std::lock_guard lock(ctx.shared->stateMutex);
        ok = circularCentre(ctx, id, centre);
    }
    if (!ok) ctx.log("Pick an arc or a circle.");
    return ok;
}

// The first three points of an entity that has at least three (an arc's start, middle and end).
bool firstThreePoints(const draw::Drawing& d, const draw::Entity& e, glm::dvec3 (&p)[3])
{
    // The caller checks that e.pts has three entries; this function checks that the points behind
    // them exist. On false, p may be partly filled.
    for (std::size_t i = 0; i < 3; ++i) {
        const draw::DrawPoint* q = d.findPoint(e.pts[i]);
        if (!q) return false;
        p[i] = q->p;
    }
    return true;
}

// A radius-like record placed at p: its point on the circle turns toward p, the text offset runs to p.
Dimension radialAt(const Dimension& rec, const glm::dvec3& p)
{
    Dimension r = rec;
    const double radius = glm::length(r.a - r.c);
    // Keeps the radius and changes the direction. With centre (0,0,0), a = (5,0,0) and p =
    // (0,8,0), a becomes (0,5,0) and the offset (0,3,0). A p on the centre gives no direction to
    // normalise, so a stays where it was.
    if (glm::length(p - r.c) > 1e-9) r.a = r.c + radius * glm::normalize(p - r.c);
    r.off = p - r.a;
    return r;
}

// A record placed by its offset from the centre (angles and arc lengths).
Dimension aroundCentre(Dimension r, const glm::dvec3& p)
{
    r.off = p - r.c;
    return r;
}

// The step every placement ends with: the cursor previews the record placed at it, and a point adds that
// record and ends the command. The points before it go to stepPoint.
class DimPlacementCmd : public CadCmd {
public:
    // placedAt returns a new record, so the stored one stays as gathered and the record added is
    // built by the same code as the preview.
    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        if (!placing()) return stepPoint(ctx, p);
        ctx.addDimension(placedAt(ctx, p));
        setDone();
    }
    void preview(CadCtx& ctx, const glm::dvec3* cursor, CadPreview& out) override
    {
        // Nothing is drawn during the earlier steps or without a cursor position; a command that
        // wants a preview sooner overrides this.
        if (placing() && cursor) ctx.previewDimension(placedAt(ctx, *cursor), out);
    }

protected:
    virtual bool placing() const = 0;
    virtual Dimension placedAt(CadCtx& ctx, const glm::dvec3& p) const = 0;
    virtual void stepPoint(CadCtx&, const glm::dvec3&) {}
};

// DIMLINEAR and DIMALIGNED. Two origins are needed, from two points or from the ends of one picked
// line, and reaching two is what switches the base class to placing. The orientation keywords
// matter to the linear form alone.
class LinearCmd : public DimPlacementCmd {
public:
    explicit LinearCmd(bool aligned) : aligned_(aligned) {}
    void start(CadCtx&) override
    {
        ask(CadInputPoint, "Specify first extension line origin (Enter: select a line)", {}, nullptr, true);
    }
    void enter(CadCtx&) override
    {
        // Enter before any point switches to picking a line; after the first point it ends the
        // command with nothing added.
        if (points_.empty())
            ask(CadInputPick, "Select object to dimension");
        else
            setDone();
    }
    void picked(CadCtx& ctx, unsigned id, const glm::dvec3&) override
    {
        bool line = false;
        {
            std::lock_guard lock(ctx.shared->stateMutex);
            const draw::Entity* e = ctx.shared->drawing.findEntity(id);
            if (e && e->k == draw::KindLine) {
                line = true;
                // The coordinates are copied while the mutex is held, so points_ doesn't depend on
                // the drawing afterwards.
                for (std::uint32_t pid : e->pts)
                    if (const draw::DrawPoint* p = ctx.shared->drawing.findPoint(pid); p && points_.size() < 2)
                        points_.push_back(p->p);
            }
        }
        if (!line) {
            ctx.log("Pick a line.");
            return;
        }
        if (points_.size() == 2) locationStep();
    }
    void stepPoint(CadCtx&, const glm::dvec3& p) override
    {
        points_.push_back(p);
        if (points_.size() == 1)
            ask(CadInputPoint, "Specify second extension line origin", {}, &points_[0]);
        else
            locationStep();
    }
    void keyword(CadCtx&, const std::string& k) override
    {
        // Horizontal and Vertical leave the location request standing, so the next point places
        // the dimension in the new direction. Rotated needs an angle first, and number() then
        // returns to the location step.
        if (k == "Horizontal") orientation_ = 1;
        if (k == "Vertical") orientation_ = 2;
        if (k == "Rotated") {
            orientation_ = 3;
            ask(CadInputNumber, "Specify angle of dimension line", {}, nullptr, false, "0");
        }
    }
    void number(CadCtx&, double x) override
    {
        // A number that arrives while another kind of input is asked for must not change the
        // angle.
        if (request.kind != CadInputNumber) return;
        angle_ = x;
        locationStep();
    }

private:
    bool aligned_;
    std::vector<glm::dvec3> points_;
    int orientation_ = 0;
    double angle_ = 0;

    void locationStep()
    {
        std::vector<std::string> options;
        // An aligned dimension takes its direction from its two points, so it offers no
        // orientation.
        if (!aligned_) options = {"Horizontal", "Vertical", "Rotated"};
        ask(CadInputPoint, "Specify dimension line location", std::move(options));
    }

    bool placing() const override { return points_.size() == 2; }
    Dimension placedAt(CadCtx& ctx, const glm::dvec3& at) const override
    {
        Dimension r;
        r.a = points_[0];
        r.b = points_[1];
        if (aligned_) {
            r.kind = DimAligned;
        } else {
            r.kind = DimLinear;
            glm::dvec3 x, y;
            ctx.planeAxes(x, y);
            if (orientation_ == 1) r.dir = x;
            else if (orientation_ == 2) r.dir = y;
            else if (orientation_ == 3) r.dir = ctx.planeDirection(angle_);
            else {
                // With no keyword the cursor decides: the code compares how far it lies beyond
                // half the span in y and in x. For a = (0,0) and b = (10,4) the middle is (5,2). A
                // cursor at (5,9) gives 7 - 2 = 5 against 0 - 5 = -5, so the line runs along x; at
                // (14,3) it is 1 - 2 = -1 against 9 - 5 = 4, so it runs along y. A tie goes to x.
                const glm::dvec3 d = r.b - r.a, l = at - 0.5 * (r.a + r.b);
                r.dir = std::fabs(glm::dot(l, y)) - std::fabs(glm::dot(d, y)) / 2 >=
                                std::fabs(glm::dot(l, x)) - std::fabs(glm::dot(d, x)) / 2
                            ? x
                            : y;
            }
        }
        r.placeAt(at);
        return r;
    }
};

// Finds a vertex c and two arm points a and b in one of four ways: two lines, an arc, a circle
// plus a point, or three points. All of them end in place(), after which the base class takes the
// location. firstLine_ and threePoint_ record which way is under way.
class AngularCmd : public DimPlacementCmd {
public:
    void start(CadCtx&) override
    {
        ask(CadInputPick, "Select arc, circle or line (Enter: by three points)", {}, nullptr, true);
    }
    void enter(CadCtx&) override
    {
        // Enter means "by three points" just at the very first prompt. Once a way has been started
        // it ends the command without adding anything.
        if (placing_ || firstLine_ || threePoint_) {
            setDone();
            return;
        }
        threePoint_ = true;
        step_ = 0;
        ask(CadInputPoint, "Specify angle vertex");
    }
    void picked(CadCtx& ctx, unsigned id, const glm::dvec3& hit) override
    {
        // A unique_lock because two branches release it early: the two-line case once the ends are
        // copied, and the refusal before it logs.
        std::unique_lock lock(ctx.shared->stateMutex);
        const draw::Drawing& d = ctx.shared->drawing;
        const draw::Entity* e = d.findEntity(id);
        if (!e) return;
        // False unless the line has exactly two points and both are found, so the caller can use p
        // and q without further checks.
        auto ends = [&](const draw::Entity& l, glm::dvec3& p, glm::dvec3& q) {
            const draw::DrawPoint* a = l.pts.size() == 2 ? d.findPoint(l.pts[0]) : nullptr;
            const draw::DrawPoint* b = l.pts.size() == 2 ? d.findPoint(l.pts[1]) : nullptr;
            if (!a || !b) return false;
            p = a->p;
            q = b->p;
            return true;
        };
        if (e->k == draw::KindLine && !firstLine_) {
            firstLine_ = id;
            firstHit_ = hit;
            ask(CadInputPick, "Select second line");
            request.anyKind = false;
            return;
        }
        if (e->k == draw::KindLine) {
            const draw::Entity* first = d.findEntity(firstLine_);
            glm::dvec3 p1, p2, q1, q2;
            if (!first || !ends(*first, p1, p2) || !ends(*e, q1, q2)) return;
            lock.unlock();
            const glm::dvec3 d1 = p2 - p1, d2 = q2 - q1, w = p1 - q1;
            const double a11 = glm::dot(d1, d1), a22 = glm::dot(d2, d2), a12 = glm::dot(d1, d2);
            // This is |d1|² |d2|² sin² of the angle between the lines, so comparing it with 1e-14
            // times the squared lengths refuses angles below about 1e-7 radians whatever the
            // lines' size. The two extra tests catch lines of no length, for which both sides are
            // zero. Picking the same line twice ends here too.
            const double den = a11 * a22 - a12 * a12;
            if (std::fabs(den) < 1e-14 * a11 * a22 || !(a11 > 0) || !(a22 > 0)) {
                ctx.log("The lines are parallel.");
                setDone();
                return;
            }
            // Parameter on the first line of its closest point to the second, so lines that pass
            // each other in space still get a vertex. For p1 = (0,0), d1 = (10,0), q1 = (4,-3), d2
            // = (0,6): w = (-4,3), den = 3600, s = 36 * 40 / 3600 = 0.4, and the vertex is (4,0).
            const double s = (a12 * glm::dot(d2, w) - a22 * glm::dot(d1, w)) / den;
            rec_.c = p1 + s * d1;
            // The place clicked on a line decides which of the angles at the crossing is measured.
            // A click on the vertex itself gives no direction, so the line's farther end stands
            // in.
            auto arm = [&](const glm::dvec3& h, const glm::dvec3& x, const glm::dvec3& y) {
                if (glm::length(h - rec_.c) > 1e-9) return h;
                return glm::length(x - rec_.c) >= glm::length(y - rec_.c) ? x : y;
            };
            rec_.a = arm(firstHit_, p1, p2);
            rec_.b = arm(hit, q1, q2);
            rec_.off = 0.5 * (rec_.a + rec_.b) - rec_.c;
            place();
            return;
        }
        glm::dvec3 centre;
        // Refused once a first line is chosen: the second pick must then be a line, and anything
        // else reaches the message at the end.
        if (!firstLine_ && isCircular(e->k) && d.entityCentre(*e, centre)) {
            rec_.c = centre;
            glm::dvec3 q[3];
            // An arc brings both arm points with it, its first and third point, and goes straight
            // to placement.
            if (e->k == draw::KindArc && e->pts.size() >= 3) {
                if (!firstThreePoints(d, *e, q)) return;
                rec_.a = q[0];
                rec_.b = q[2];
                rec_.off = q[1] - centre;
                place();
                return;
            }
            // On a circle the click is the first arm. Setting step_ to 2 joins the three-point way
            // at its last step, so stepPoint takes the next point as the second arm.
            rec_.a = hit;
            threePoint_ = true;
            step_ = 2;
            ask(CadInputPoint, "Specify second angle endpoint", {}, &hit);
            return;
        }
        lock.unlock();
        ctx.log("Pick a line, an arc or a circle.");
    }
    void stepPoint(CadCtx&, const glm::dvec3& p) override
    {
        // Points are used just in the three-point way, or after a circle; while a pick is awaited
        // they are ignored.
        if (!threePoint_) return;
        if (step_ == 0) {
            rec_.c = p;
            step_ = 1;
            ask(CadInputPoint, "Specify first angle endpoint", {}, &p);
        } else if (step_ == 1) {
            rec_.a = p;
            step_ = 2;
            ask(CadInputPoint, "Specify second angle endpoint", {}, &p);
        } else {
            rec_.b = p;
            rec_.off = 0.5 * (rec_.a + rec_.b) - rec_.c;
            place();
        }
    }

private:
    Dimension rec_;
    bool placing_ = false, threePoint_ = false;
    int step_ = 0;
    unsigned firstLine_ = 0;
    glm::dvec3 firstHit_{0.0};

    bool placing() const override { return placing_; }
    // The location replaces the offset, measured from the vertex; vertex and arms stay as
    // gathered.
    Dimension placedAt(CadCtx&, const glm::dvec3& p) const override { return aroundCentre(rec_, p); }
    void place()
    {
        placing_ = true;
        rec_.kind = DimAngular;
        ask(CadInputPoint, "Specify dimension arc line location");
    }
};

// Radius and diameter gather the same record and differ in kind alone. The click supplies the
// point on the circle, and radialAt later turns that point toward the location.
class RadiusCmd : public DimPlacementCmd {
public:
    explicit RadiusCmd(bool diameter) : diameter_(diameter) {}
    void start(CadCtx&) override { ask(CadInputPick, "Select arc or circle"); }
    void picked(CadCtx& ctx, unsigned id, const glm::dvec3& hit) override
    {
        glm::dvec3 centre;
        if (!pickCircular(ctx, id, centre)) return;
        rec_.kind = diameter_ ? DimDiameter : DimRadius;
        rec_.c = centre;
        rec_.a = hit;
        picked_ = true;
        ask(CadInputPoint, "Specify dimension line location");
    }

private:
    bool diameter_;
    bool picked_ = false;
    Dimension rec_;

    bool placing() const override { return picked_; }
    Dimension placedAt(CadCtx&, const glm::dvec3& p) const override { return radialAt(rec_, p); }
};

// Runs in three steps counted by step_: 0 waits for the pick, 1 for the substitute centre kept in
// b, 2 for the location. Input that doesn't belong to the current step is ignored.
class JoggedCmd : public DimPlacementCmd {
public:
    void start(CadCtx&) override { ask(CadInputPick, "Select arc or circle"); }
    void picked(CadCtx& ctx, unsigned id, const glm::dvec3& hit) override
    {
        if (step_ != 0) return;
        glm::dvec3 centre;
        if (!pickCircular(ctx, id, centre)) return;
        rec_.kind = DimJogged;
        rec_.c = centre;
        rec_.a = hit;
        // Slot 3 of refs holds the id of the measured entity, here and in the arc length, centre
        // mark and centre line commands.
        rec_.refs[3] = std::int32_t(id);
        step_ = 1;
        ask(CadInputPoint, "Specify center location override");
    }
    void stepPoint(CadCtx&, const glm::dvec3& p) override
    {
        if (step_ != 1) return;
        rec_.b = p;
        step_ = 2;
        ask(CadInputPoint, "Specify dimension line location");
    }
    void preview(CadCtx& ctx, const glm::dvec3* cursor, CadPreview& out) override
    {
        // placing() is still false in step 1, so the base class would show nothing while the
        // substitute centre is chosen. A copy of the record follows the cursor instead; the other
        // steps go to the base class.
        if (step_ != 1 || !cursor) return DimPlacementCmd::preview(ctx, cursor, out);
        Dimension r = rec_;
        r.b = *cursor;
        ctx.previewDimension(r, out);
    }

private:
    Dimension rec_;
    int step_ = 0;

    bool placing() const override { return step_ == 2; }
    Dimension placedAt(CadCtx&, const glm::dvec3& p) const override { return radialAt(rec_, p); }
};

class ArcLenCmd : public DimPlacementCmd {
public:
    void start(CadCtx&) override { ask(CadInputPick, "Select arc"); }
    void picked(CadCtx& ctx, unsigned id, const glm::dvec3&) override
    {
        if (picked_) return;
        // Two separate outcomes: something that is not an arc gets a message, while an arc whose
        // points can't all be found is passed over quietly. In both cases the command keeps
        // waiting for a pick.
        bool arc = false, complete = false;
        {
            std::lock_guard lock(ctx.shared->stateMutex);
            const draw::Drawing& d = ctx.shared->drawing;
            const draw::Entity* e = d.findEntity(id);
            glm::dvec3 centre;
            if (e && e->k == draw::KindArc && e->pts.size() == 3 && d.entityCentre(*e, centre)) {
                arc = true;
                rec_.kind = DimArc;
                rec_.c = centre;
                glm::dvec3 q[3];
                if (firstThreePoints(d, *e, q)) {
                    rec_.a = q[0];
                    // The arc's middle point is kept because the two ends alone fit both ways
                    // round the circle.
                    rec_.extra = q[1];
                    rec_.b = q[2];
                    rec_.refs[3] = std::int32_t(id);
                    complete = true;
                }
            }
        }
        if (!arc) {
            ctx.log("Pick an arc.");
            return;
        }
        if (!complete) return;
        picked_ = true;
        ask(CadInputPoint, "Specify arc length dimension location");
    }

private:
    Dimension rec_;
    bool picked_ = false;

    bool placing() const override { return picked_; }
    Dimension placedAt(CadCtx&, const glm::dvec3& p) const override { return aroundCentre(rec_, p); }
};

// The feature point is fixed first, then the leader's end decides the axis unless Xdatum or Ydatum
// has pinned it.
class OrdinateCmd : public DimPlacementCmd {
public:
    void start(CadCtx&) override { ask(CadInputPoint, "Specify feature location"); }
    void stepPoint(CadCtx&, const glm::dvec3& p) override
    {
        rec_.kind = DimOrdinate;
        rec_.a = p;
        feature_ = true;
        ask(CadInputPoint, "Specify leader endpoint", {"Xdatum", "Ydatum"}, &rec_.a);
    }
    void keyword(CadCtx&, const std::string& k) override { axis_ = k == "Xdatum" ? 1 : 2; }

private:
    Dimension rec_;
    bool feature_ = false;
    int axis_ = 0;

    bool placing() const override { return feature_; }
    Dimension placedAt(CadCtx& ctx, const glm::dvec3& p) const override
    {
        Dimension r = rec_;
        glm::dvec3 x, y;
        ctx.planeAxes(x, y);
        const glm::dvec3 delta = p - r.a;
        // A leader that runs mainly along y belongs to the X coordinate, and the other way round.
        // An offset of (2,7) gives the x axis, (7,2) the y axis, and equal parts give x. A pinned
        // axis_ of 1 or 2 skips the comparison.
        const bool alongX =
            axis_ == 1 || (axis_ == 0 && std::fabs(glm::dot(delta, y)) >= std::fabs(glm::dot(delta, x)));
        r.dir = alongX ? x : y;
        r.off = delta;
        return r;
    }
};

// Adds a dimension for each point until Enter. It derives from CadCmd directly because it doesn't
// end with a placement. Baseline mode measures from one fixed base and stacks outward; continue
// mode makes each added record the base for the next.
class ChainDimCmd : public CadCmd {
public:
    explicit ChainDimCmd(bool baseline) : baseline_(baseline) {}
    void start(CadCtx& ctx) override
    {
        // The newest dimension is tried first, then the one selected in the view. usable() reads
        // base_, so the assignment has to come before each test.
        base_ = ctx.lastDimensionIndex();
        if (!usable(ctx)) base_ = ctx.view ? ctx.view->selectedDimension : -1;
        if (!usable(ctx)) {
            ctx.log("Make (or select) a linear or aligned dimension first.");
            setDone();
            return;
        }
        baseSerial_ = serialOf(ctx);
        ask(CadInputPoint, "Specify a second extension line origin", {}, nullptr, true);
    }
    void enter(CadCtx&) override { setDone(); }
    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        Dimension r;
        if (!next(ctx, p, r)) {
            setDone();
            return;
        }
        ctx.addDimension(r);
        // count_ starts at 1, so the first added line already stands one spacing from the base; it
        // goes up just after a record has been added.
        if (baseline_) {
            ++count_;
        } else {
            // The index must be updated before the serial, because serialOf looks the record up
            // through base_.
            base_ = ctx.lastDimensionIndex();
            baseSerial_ = serialOf(ctx);
        }
        ask(CadInputPoint, "Specify a second extension line origin", {}, nullptr, true);
    }
    void preview(CadCtx& ctx, const glm::dvec3* cursor, CadPreview& out) override
    {
        Dimension r;
        if (cursor && next(ctx, *cursor, r)) ctx.previewDimension(r, out);
    }

private:
    bool baseline_;
    int base_ = -1;
    std::uint64_t baseSerial_ = 0;
    int count_ = 1;

    bool usable(CadCtx& ctx)
    {
        std::lock_guard lock(ctx.shared->dimensionsMutex);
        const auto& list = ctx.shared->dimensions;
        // The tests run in this order so that -1 and an index past the end of a shortened list are
        // refused before the list is read.
        return base_ >= 0 && std::size_t(base_) < list.size() &&
               (list[std::size_t(base_)].kind == DimAligned || list[std::size_t(base_)].kind == DimLinear);
    }
    std::uint64_t serialOf(CadCtx& ctx)
    {
        std::lock_guard lock(ctx.shared->dimensionsMutex);
        return base_ >= 0 && std::size_t(base_) < ctx.shared->dimensions.size()
                   ? ctx.shared->dimensions[std::size_t(base_)].serial
                   : 0;
    }
    // The base is followed by its serial, so a removal elsewhere never swaps in another record.
    bool next(CadCtx& ctx, const glm::dvec3& p, Dimension& r)
    {
        double spacing;
        Dimension base;
        {
            std::lock_guard lock(ctx.shared->dimensionsMutex);
            const auto& list = ctx.shared->dimensions;
            int found = -1;
            for (std::size_t i = 0; i < list.size(); ++i)
                if (list[i].serial == baseSerial_ && baseSerial_ != 0) found = int(i);
            // Zero means that no serial is known, and just then is the bare index trusted. A base
            // with a serial that is no longer in the list counts as removed.
            if (found < 0 && base_ >= 0 && std::size_t(base_) < list.size() && baseSerial_ == 0) found = base_;
            if (found < 0) return false;
            base = list[std::size_t(found)];
            if (base.kind != DimAligned && base.kind != DimLinear) return false;
            base_ = found;
            spacing = ctx.shared->dimStyle.baselineSpacing;
        }
        // Starting from a copy carries over the kind and direction of the base; object and name
        // are cleared so that the new record doesn't share them.
        r = base;
        r.object = 0;
        r.name[0] = '\0';
        if (baseline_) {
            r.b = p;
            glm::dvec3 u;
            // The lines stack in the direction in which the base is already offset. When the base
            // line runs through its points that direction is missing, so one is built at right
            // angles to the measured direction within the plane: normal z and direction x give y.
            if (glm::length(base.off) >= 1e-9) {
                u = glm::normalize(base.off);
            } else {
                const glm::dvec3 m = base.kind == DimLinear ? base.dir : base.b - base.a;
                const glm::dvec3 n = glm::cross(ctx.planeNormal(), m);
                if (!(glm::length(n) > 1e-12)) return false;  // no stacking direction exists
                u = glm::normalize(n);
            }
            // With a base offset of (0,10,0) and a spacing of 5, the added lines stand at 15, 20
            // and 25.
            r.off = base.off + double(count_) * spacing * u;
        } else if (base.kind == DimLinear) {
            r.a = base.b;
            r.b = p;
            const glm::dvec3 e = unitOr(base.dir, {1, 0, 0});
            const glm::dvec3 lineStart = base.a + base.off;
            // Keeps the new line on the base's dimension line by dropping base.b onto it along e.
            // For a = (0,0), off = (0,5), b = (10,2) and direction x, the line starts at (0,5), t
            // is 10, the foot is (10,5), and the new offset is (0,3). Copying the base's offset
            // would put the line at y = 7 instead of 5.
            const double t = glm::dot(base.b - lineStart, e);
            r.off = lineStart + t * e - base.b;
        } else {
            r.a = base.b;
            r.b = p;
            // Aims at the middle of the new span moved by the base's offset: for base.b = (10,0),
            // p = (20,0) and off = (0,5) that is (15,5).
            r.placeAt(0.5 * (base.b + p) + base.off);
        }
        return isFiniteVec3(r.off);
    }
};

// Adds a mark at each valid pick and asks again until Enter; a wrong pick just logs and leaves the
// request standing.
class CentreMarkCmd : public CadCmd {
public:
    void start(CadCtx&) override { ask(CadInputPick, "Select arc or circle to add center mark", {}, nullptr, true); }
    void enter(CadCtx&) override { setDone(); }
    void picked(CadCtx& ctx, unsigned id, const glm::dvec3& hit) override
    {
        Dimension r;
        bool ok;
        {
            std::lock_guard lock(ctx.shared->stateMutex);
            const draw::Entity* e = nullptr;
            ok = circularCentre(ctx, id, r.c, &e);
            if (ok) {
                // A plain circle stores its normal. Three-point circles and arcs don't use that
                // field here, so their normal is worked out from the first three points; if that
                // fails, dir keeps its default and the mark is still added.
                if (e->k == draw::KindCircle) {
                    r.dir = e->n;
                } else if (e->pts.size() >= 3) {
                    glm::dvec3 q[3], c, n;
                    double radius;
                    if (firstThreePoints(ctx.shared->drawing, *e, q) &&
                        draw::circleThroughThreePoints(q[0], q[1], q[2], c, n, radius))
                        r.dir = n;
                }
            }
        }
        if (!ok) {
            ctx.log("Pick an arc or a circle.");
            return;
        }
        r.kind = DimCentreMark;
        r.a = hit;
        r.refs[3] = std::int32_t(id);
        const double size = ctx.dimStyle().centreMark;
        r.extra = {size, size, 0.0};
        ctx.addDimension(r);
        ask(CadInputPick, "Select arc or circle to add center mark (Enter: done)", {}, nullptr, true);
    }
};

// The centre line between two near-parallel lines (cosine of their angle at least 0.94): through the mean
// of the four ends along their mean direction, spanning the ends' projections plus 5 % at each end.
bool centreLineBetween(const glm::dvec3 (&p)[4], glm::dvec3& a, glm::dvec3& b)
{
    glm::dvec3 d1 = p[1] - p[0], d2 = p[3] - p[2];
    if (glm::length(d1) < 1e-12 || glm::length(d2) < 1e-12) return false;
    d1 = glm::normalize(d1);
    d2 = glm::normalize(d2);
    // Lines drawn in opposite directions are turned to agree. Without this the cosine test would
    // refuse them, since their cosine is negative.
    if (glm::dot(d1, d2) < 0) d2 = -d2;
    // 0.94 is the cosine of about 20 degrees.
    if (glm::dot(d1, d2) < 0.94) return false;
    const glm::dvec3 dir = glm::normalize(d1 + d2);
    const glm::dvec3 mid = (p[0] + p[1] + p[2] + p[3]) * 0.25;
    // The infinities let the first end set both limits. For (0,0)-(10,0) and (12,4)-(0,4) the
    // middle is (5.5,2) and the projections run from -5.5 to 6.5; 5 % of 12 is 0.6, so the line
    // goes from (-0.6,2) to (12.6,2).
    double lo = INFINITY, hi = -INFINITY;
    for (const glm::dvec3& q : p) {
        lo = std::min(lo, glm::dot(q - mid, dir));
        hi = std::max(hi, glm::dot(q - mid, dir));
    }
    const double extra = 0.05 * (hi - lo);
    a = mid + (lo - extra) * dir;
    b = mid + (hi + extra) * dir;
    return true;
}

// Takes two picks and adds one record. The first pick keeps just the id, with 0 meaning none yet;
// both entities are looked up and checked at the second pick, so a first line removed in between
// is noticed.
class CentreLineCmd : public CadCmd {
public:
    void start(CadCtx&) override
    {
        ask(CadInputPick, "Select first line");
        request.anyKind = false;
    }
    void picked(CadCtx& ctx, unsigned id, const glm::dvec3&) override
    {
        if (!first_) {
            first_ = id;
            ask(CadInputPick, "Select second line");
            request.anyKind = false;
            return;
        }
        glm::dvec3 ends[4];
        bool twoLines = false;
        {
            std::lock_guard lock(ctx.shared->stateMutex);
            const draw::Drawing& d = ctx.shared->drawing;
            const draw::Entity* e1 = d.findEntity(first_);
            const draw::Entity* e2 = d.findEntity(id);
            // The test is for two points each, not for a kind, and the same entity picked twice is
            // refused.
            if (e1 && e2 && first_ != id && e1->pts.size() == 2 && e2->pts.size() == 2) {
                const draw::DrawPoint* q[4] = {d.findPoint(e1->pts[0]), d.findPoint(e1->pts[1]), d.findPoint(e2->pts[0]),
                                               d.findPoint(e2->pts[1])};
                twoLines = q[0] && q[1] && q[2] && q[3];
                for (int i = 0; twoLines && i < 4; ++i) ends[i] = q[i]->p;
            }
        }
        // Called before the checks, so the command ends whether or not a centre line comes out of
        // it.
        setDone();
        if (!twoLines) {
            ctx.log("Pick two lines.");
            return;
        }
        Dimension r;
        if (!centreLineBetween(ends, r.a, r.b)) {
            ctx.log("The lines are not near parallel.");
            return;
        }
        r.kind = DimCentreLine;
        r.refs[3] = std::int32_t(first_);
        r.refs[4] = std::int32_t(id);
        ctx.addDimension(r);
    }

private:
    unsigned first_ = 0;
};

// Returns a factory that keeps its arguments by value and makes a new command at each call, so a
// repeated command starts from its initial state and not from what an earlier run left behind.
template <class T, class... Args>
std::function<std::unique_ptr<CadCmd>()> maker(Args... args)
{
    return [=] { return std::unique_ptr<CadCmd>(new T(args...)); };
}

}  // namespace

// Rows of the editing and style commands are appended by `cadRegisterDimEdit` at their places.
void cadRegisterDim(std::vector<CadCmdDef>& table)
{
    // A row holds the full name, the short names separated by blanks, a description and the
    // factory. The two linear rows share one class and differ in the aligned flag, as do radius
    // with diameter and baseline with continue.
    table.push_back({"DIMLINEAR", "DLI DIM", "a horizontal, vertical or rotated dimension", maker<LinearCmd>(false)});
    table.push_back({"DIMALIGNED", "DAL", "a dimension along the two points", maker<LinearCmd>(true)});
    table.push_back({"DIMANGULAR", "DAN", "the angle between two lines (or of an arc)", maker<AngularCmd>()});
    table.push_back({"DIMRADIUS", "DRA", "the radius of an arc or circle", maker<RadiusCmd>(false)});
    table.push_back({"DIMDIAMETER", "DDI", "the diameter of an arc or circle", maker<RadiusCmd>(true)});
    table.push_back({"DIMORDINATE", "DOR", "a coordinate of a point (X or Y)", maker<OrdinateCmd>()});
    table.push_back({"DIMBASELINE", "DBA", "more dimensions from the same first point", maker<ChainDimCmd>(true)});
    table.push_back({"DIMCONTINUE", "DCO", "more dimensions end to end", maker<ChainDimCmd>(false)});
    // The position of this call decides where its rows stand in the table: between DIMCONTINUE and
    // DIMARC.
    cadRegisterDimStyle(table);
    table.push_back({"DIMARC", "DAR", "the length along an arc", maker<ArcLenCmd>()});
    table.push_back({"DIMJOGGED", "DJO JOG", "a radius with a jogged line, for a centre off the sheet", maker<JoggedCmd>()});
    table.push_back({"CENTERMARK", "CM DIMCENTER DCE", "a centre mark on arcs and circles", maker<CentreMarkCmd>()});
    table.push_back({"CENTERLINE", "CL", "a centre line between two lines", maker<CentreLineCmd>()});
    cadRegisterTolerance(table);
    cadRegisterDimEdit(table);
}

}  // namespace zelt
