// Inquiry commands: distances, coordinates, radii, angles and areas, reported in the history.
#include <algorithm>
#include <cmath>
#include <memory>

#include <glm/geometric.hpp>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_curve_queries.h"
#include "scene/geometry.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// Measures points and entities and writes the results to the command history, leaving the drawing
// unchanged. A command asks for input in start, receives it through handlers such as point, picked
// or selected, and then either asks for the next input or ends with setDone. Handlers that read
// the drawing do so under the shared state mutex, because the entity pointers they look up belong
// to it. MeasureCmd adds a layer: it runs the distance or area command inside itself and copies
// that command's prompt and end state outward. The registration function at the end adds a table
// entry with a factory for each command.
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

// Both angles come from atan2, so coincident or vertical points need no special case. From (0,0,0)
// to (3,4,5) the length is 7.0711, the plan length 5, the angle in the plane 53.13 and the angle
// from the plane 45.00. The plane angle depends on the order of the points: swapping them turns it
// by 180 degrees.
void reportDistance(CadCtx& ctx, const glm::dvec3& p, const glm::dvec3& q)
{
    const glm::dvec3 d = q - p;
    const double plan = std::hypot(d.x, d.y);
    ctx.log("Distance = " + fmtFixed(glm::length(d), 4) + ",  Angle in XY plane = " +
            fmtFixed(std::atan2(d.y, d.x) * kDegrees, 2) + ",  Angle from XY plane = " +
            fmtFixed(std::atan2(d.z, plan) * kDegrees, 2));
    ctx.log("Delta X = " + fmtFixed(d.x, 4) + ",  Delta Y = " + fmtFixed(d.y, 4) + ",  Delta Z = " + fmtFixed(d.z, 4) +
            "  (plan " + fmtFixed(plan, 4) + ")");
}

// Area (Newell's method, in the polygon's own plane) and perimeter of a closed polygon.
void polygonAreaPerimeter(const std::vector<glm::dvec3>& pts, double& area, double& perimeter)
{
    glm::dvec3 n(0.0);
    perimeter = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const glm::dvec3& a = pts[i];
        const glm::dvec3& b = pts[(i + 1) % pts.size()];
        // The cross products add up to twice the area vector, and the share due to the origin
        // cancels once the loop is closed, so the polygon may lie anywhere in space. For the unit
        // square the sum is (0,0,2), which gives area 1. Lobes that run in opposite directions
        // subtract: a symmetric bow-tie gives 0.
        n += glm::cross(a, b);
        perimeter += glm::length(b - a);
    }
    area = 0.5 * glm::length(n);
}

class DistCmd : public CadCmd {
public:
    void start(CadCtx&) override { ask(CadInputPoint, "Specify first point"); }
    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        if (!hasFirst_) {
            first_ = p;
            hasFirst_ = true;
            ask(CadInputPoint, "Specify second point", {}, &first_);
            return;
        }
        reportDistance(ctx, first_, p);
        setDone();
    }

private:
    glm::dvec3 first_{0.0};
    // Kept apart from first_ because (0,0,0) is a valid first point and cannot stand for "not
    // given yet".
    bool hasFirst_ = false;
};

class IdCmd : public CadCmd {
public:
    void start(CadCtx&) override { ask(CadInputPoint, "Specify point"); }
    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        ctx.log("X = " + fmtFixed(p.x, 4) + "     Y = " + fmtFixed(p.y, 4) + "     Z = " + fmtFixed(p.z, 4));
        setDone();
    }
};

// Two ways lead to a result: corners collected by point and totalled by enter, or the Object
// keyword, after which picked reports one closed entity.
class AreaCmd : public CadCmd {
public:
    void start(CadCtx&) override { ask(CadInputPoint, "Specify first corner point", {"Object"}); }
    void keyword(CadCtx&, const std::string& k) override
    {
        if (k == "Object") ask(CadInputPick, "Select a closed object");
    }
    void point(CadCtx&, const glm::dvec3& p) override
    {
        // After Object the open request is a pick, so a point arriving then must not become a
        // corner.
        if (request.kind != CadInputPoint) return;
        pts_.push_back(p);
        // Enter is offered from the third corner on, matching the test in enter: two points
        // enclose no area.
        if (pts_.size() < 3)
            ask(CadInputPoint, "Specify next point", {}, &pts_.back());
        else
            ask(CadInputPoint, "Specify next point (Enter: total)", {}, &pts_.back(), true);
    }
    // With fewer than three corners the command ends without a report.
    void enter(CadCtx& ctx) override
    {
        if (pts_.size() > 2) {
            double a, p;
            polygonAreaPerimeter(pts_, a, p);
            ctx.log("Area = " + fmtFixed(a, 4) + ",  Perimeter = " + fmtFixed(p, 4));
        }
        setDone();
    }
    // Results are copied into locals under the lock and logged after it is released. An entity
    // that is missing, open or without a computable area leaves the command running, so the user
    // can pick another one.
    void picked(CadCtx& ctx, unsigned id, const glm::dvec3&) override
    {
        double area = 0, length = 0;
        bool closed = false;
        {
            std::lock_guard lock(ctx.shared->stateMutex);
            const draw::Drawing& d = ctx.shared->drawing;
            const draw::Entity* e = d.findEntity(id);
            // The exact enclosed area of the curve, not that of its display chords.
            if (e && e->isClosed() && draw::entityArea(d, *e, area)) {
                closed = true;
                length = d.entityLength(*e);
            }
        }
        if (!closed) {
            ctx.log("That one is not closed.");
            return;
        }
        ctx.log("Area = " + fmtFixed(area, 4) + ",  Perimeter = " + fmtFixed(length, 4));
        setDone();
    }
    void preview(CadCtx&, const glm::dvec3* cursor, CadPreview& out) override
    {
        // The corners so far form an open chain; the cursor then acts as a provisional last
        // corner, joined to the newest corner and, from two corners on, back to the first.
        for (std::size_t i = 1; i < pts_.size(); ++i) out.segments.emplace_back(pts_[i - 1], pts_[i]);
        if (!cursor || pts_.empty()) return;
        out.segments.emplace_back(pts_.back(), *cursor);
        if (pts_.size() >= 2) out.segments.emplace_back(*cursor, pts_.front());
        // The cursor counts as a corner here, so two placed corners are enough. With (0,0) and
        // (4,0) placed and the cursor at (4,3), the readout is "Area 6.000". The copy keeps the
        // cursor out of pts_.
        if (pts_.size() + 1 > 2) {
            std::vector<glm::dvec3> poly = pts_;
            poly.push_back(*cursor);
            double a, p;
            polygonAreaPerimeter(poly, a, p);
            out.readout = "Area " + fmtFixed(a, 3);
        }
    }

private:
    std::vector<glm::dvec3> pts_;
};

std::string fmtPoint(const glm::dvec3& p, int decimals)
{
    return fmtFixed(p.x, decimals) + ", " + fmtFixed(p.y, decimals) + ", " + fmtFixed(p.z, decimals);
}

// One or two lines about an entity; the caller holds the state mutex.
void describeEntity(CadCtx& ctx, const draw::Drawing& d, const draw::Entity& e)
{
    std::string first = std::string(draw::entityKindName(e.k)) + "   Layer: \"" + e.li + "\"   Colour: ";
    first += (e.f & draw::kEntityColourByLayer) ? std::string("BYLAYER")
                                                 : std::to_string(e.rgba[0]) + "," + std::to_string(e.rgba[1]) + "," +
                                                       std::to_string(e.rgba[2]);
    // An ob of 0 means the entity lies in no object, so the line names none.
    if (e.ob != 0)
        if (const draw::Object* o = d.findObject(e.ob)) first += std::string("   In object: \"") + o->nm + "\"";
    ctx.log(first);
    // A point id that is not found prints as the origin instead of stopping the report.
    auto at = [&](std::uint32_t id) {
        const draw::DrawPoint* p = d.findPoint(id);
        return p ? p->p : glm::dvec3(0.0);
    };
    std::string second;
    if (e.k == draw::KindLine && e.pts.size() == 2)
        second += "    from " + fmtPoint(at(e.pts[0]), 4) + "   to " + fmtPoint(at(e.pts[1]), 4);
    glm::dvec3 centre;
    if (d.entityCentre(e, centre)) {
        second += "    centre " + fmtPoint(centre, 4);
        draw::CircleFrame frame;
        // An entity can have a centre without being circular, so the radius is printed only when a
        // circle frame can be derived.
        if (draw::circleOf(d, e, frame)) {
            second += "   radius " + fmtFixed(frame.radius, 4);
            // The sweep is in radians and signed by direction; the listing gives its size, so
            // -pi/2 prints as 90.000.
            if (e.k == draw::KindArc) second += "   angle " + fmtFixed(std::fabs(frame.sweep) * kDegrees, 3);
        }
    }
    if (e.k == draw::KindText || e.k == draw::KindMText || e.k == draw::KindLeader) {
        std::string t = e.tx;
        // Line breaks become bars so that the text stays within one history line: "A", break, "B"
        // is listed as "A|B".
        for (char& ch : t)
            if (ch == '\n') ch = '|';
        second += "    text \"" + t + "\"   height " + fmtFixed(e.th, 4);
    }
    // Construction lines and rays are unbounded and texts are not curves, so none of them gets a
    // length.
    if (e.k != draw::KindText && e.k != draw::KindMText && e.k != draw::KindXLine && e.k != draw::KindRay)
        second += "    length " + fmtFixed(d.entityLength(e), 4);
    double area = 0;
    if (e.isClosed() && draw::entityArea(d, e, area)) second += "    area " + fmtFixed(area, 4);
    if (!second.empty()) ctx.log(second);
}

class ListCmd : public CadCmd {
public:
    void start(CadCtx&) override { ask(CadInputSelect, "Select objects"); }
    bool takesSelection() const override { return true; }
    void selected(CadCtx& ctx) override
    {
        const std::vector<unsigned> entities = ctx.selectedEntities();
        const std::vector<unsigned> points = ctx.selectedPoints();
        {
            std::lock_guard lock(ctx.shared->stateMutex);
            const draw::Drawing& d = ctx.shared->drawing;
            std::size_t count = 0;
            for (unsigned id : entities) {
                // Caps the entity part of the listing at 60. With 75 selected, 60 are handled and
                // the line reads "... and 15 more"; with exactly 60 it does not appear. Ids no
                // longer in the drawing count towards the cap although they print nothing. Points,
                // listed afterwards, have no cap.
                if (++count > 60) {
                    ctx.log("... and " + std::to_string(entities.size() - 60) + " more");
                    break;
                }
                if (const draw::Entity* e = d.findEntity(id)) describeEntity(ctx, d, *e);
            }
            for (unsigned id : points)
                if (const draw::DrawPoint* p = d.findPoint(id)) {
                    std::string line = std::string("POINT   Layer: \"") + p->li + "\"   " + fmtPoint(p->p, 4);
                    if (p->nm[0]) line += std::string("   name \"") + p->nm + "\"";
                    ctx.log(line);
                }
        }
        // With three or more selected items the history is opened, since the listing runs to
        // several lines.
        if (entities.size() + points.size() > 2 && ctx.console) ctx.console->historyOpen = true;
        setDone();
    }
};

// Distance and ARea are handed to a DistCmd or AreaCmd held in inner_; Radius and Angle are
// handled here through mode_ and picked. While inner_ is set, input is forwarded to it and its
// state is mirrored back.
class MeasureCmd : public CadCmd {
public:
    void start(CadCtx&) override
    {
        ask(CadInputKeyword, "Enter an option", {"Distance", "Radius", "Angle", "ARea"}, nullptr, false, "Distance");
    }
    void keyword(CadCtx& ctx, const std::string& k) override
    {
        // Once an inner command runs, keywords belong to it: this is how "Object" reaches AreaCmd.
        if (inner_) {
            inner_->keyword(ctx, k);
            mirror();
            return;
        }
        if (k == "Distance") beginSub(ctx, std::make_unique<DistCmd>());
        else if (k == "ARea") beginSub(ctx, std::make_unique<AreaCmd>());
        else if (k == "Radius") {
            mode_ = 1;
            ask(CadInputPick, "Select arc or circle");
        } else if (k == "Angle") {
            mode_ = 2;
            ask(CadInputPick, "Select first line");
            // Set after ask, because it adjusts the request that ask has just made; picked repeats
            // it with each new angle prompt.
            request.anyKind = false;
        }
    }
    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        if (!inner_) return;
        inner_->point(ctx, p);
        mirror();
    }
    void number(CadCtx& ctx, double x) override
    {
        if (!inner_) return;
        inner_->number(ctx, x);
        mirror();
    }
    // Enter ends the command in every mode. A running AreaCmd gets it first, so that it can report
    // its total.
    void enter(CadCtx& ctx) override
    {
        if (inner_) {
            inner_->enter(ctx);
            request = inner_->request;
        }
        setDone();
    }
    void preview(CadCtx& ctx, const glm::dvec3* cursor, CadPreview& out) override
    {
        if (inner_) inner_->preview(ctx, cursor, out);
    }
    void picked(CadCtx& ctx, unsigned id, const glm::dvec3& at) override
    {
        if (inner_) {
            inner_->picked(ctx, id, at);
            mirror();
            return;
        }
        // The text and the outcome are gathered under the lock; logging and prompting follow once
        // it is released.
        std::string message;
        bool end = false;
        {
            std::lock_guard lock(ctx.shared->stateMutex);
            const draw::Drawing& d = ctx.shared->drawing;
            const draw::Entity* e = d.findEntity(id);
            if (!e) return;
            if (mode_ == 1) {
                draw::CircleFrame frame;
                if (!draw::circleOf(d, *e, frame)) {
                    message = "Pick an arc or a circle.";
                } else {
                    const double r = frame.radius;
                    message = "Radius = " + fmtFixed(r, 4) + ",  Diameter = " + fmtFixed(2 * r, 4);
                    end = true;
                }
            } else if (mode_ == 2 && e->k == draw::KindLine) {
                if (!firstLine_) {
                    // Only the id is kept between the two picks, as an entity pointer would not be
                    // valid after the lock is released. The line is looked up again at the second
                    // pick.
                    firstLine_ = id;
                } else {
                    end = true;
                    glm::dvec3 u, v;
                    const draw::Entity* f = d.findEntity(firstLine_);
                    if (f && direction(d, *f, u)) {
                        // A line of no length has no direction: refuse instead of reporting "nan".
                        if (!direction(d, *e, v)) {
                            message = "The line has no length.";
                            // The first line is still good, so only the second is asked for again.
                            end = false;
                        } else {
                            // Rounding can push the dot product of two unit vectors slightly
                            // beyond 1, where acos gives NaN, hence the clamp. The result depends
                            // on the point order of each line, so the supplement is shown too:
                            // directions (1,0,0) and (0.5,0.866,0) give 60 and 120 degrees.
                            const double a = std::acos(std::clamp(glm::dot(u, v), -1.0, 1.0)) * kDegrees;
                            message = "Angle = " + fmtFixed(a, 3) + "\xc2\xb0  (and " + fmtFixed(180.0 - a, 3) + "\xc2\xb0)";
                        }
                    } else if (f) {
                        message = "The line has no length.";
                        end = false;
                        // The fault lies with the first line, so it is forgotten and the selection
                        // starts over; 0 means no first line.
                        firstLine_ = 0;
                    }
                }
            } else {
                // In angle mode a pick on something other than a line is ignored and the current
                // prompt stays.
                return;
            }
        }
        if (!message.empty()) ctx.log(message);
        if (end) {
            setDone();
            return;
        }
        if (mode_ == 2) {
            ask(CadInputPick, firstLine_ ? "Select second line" : "Select first line");
            request.anyKind = false;
        }
    }

private:
    std::unique_ptr<CadCmd> inner_;
    int mode_ = 0;  // 1 radius, 2 angle
    unsigned firstLine_ = 0;

    // Unit vector from the entity's first point to its second. It returns false and leaves out
    // untouched when a point is missing or the length is zero, infinite or NaN; the negated
    // comparison is what catches NaN.
    static bool direction(const draw::Drawing& d, const draw::Entity& e, glm::dvec3& out)
    {
        const draw::DrawPoint* a = e.pts.size() >= 2 ? d.findPoint(e.pts[0]) : nullptr;
        const draw::DrawPoint* b = e.pts.size() >= 2 ? d.findPoint(e.pts[1]) : nullptr;
        if (!a || !b) return false;
        const double len = glm::length(b->p - a->p);
        if (!(len > 0) || !std::isfinite(len)) return false;
        out = (b->p - a->p) / len;
        return true;
    }
    void beginSub(CadCtx& ctx, std::unique_ptr<CadCmd> cmd)
    {
        inner_ = std::move(cmd);
        inner_->start(ctx);
        mirror();
    }
    // The caller sees only the outer command, so this must follow each call forwarded to a command
    // that goes on. Without it the prompt for the second point would not show, and a finished
    // DistCmd would leave MeasureCmd running. Needs a non-null inner_.
    void mirror()
    {
        request = inner_->request;
        done = inner_->done;
    }
};

template <class T>
std::function<std::unique_ptr<CadCmd>()> maker()
{
    // Each call builds a new command, so corners or a first point from an earlier run cannot carry
    // over.
    return [] { return std::unique_ptr<CadCmd>(new T()); };
}

}  // namespace

// The second field holds the short names, separated by spaces when there are several, as in "LI
// LS"; it is empty for ID.
void cadRegisterInquiry(std::vector<CadCmdDef>& table)
{
    table.push_back({"DIST", "DI", "the distance and angle between two points", maker<DistCmd>()});
    table.push_back({"ID", "", "a point's coordinates", maker<IdCmd>()});
    table.push_back({"LIST", "LI LS", "what the selected objects are", maker<ListCmd>()});
    table.push_back({"MEASUREGEOM", "MEA", "distance, radius, angle or area", maker<MeasureCmd>()});
    table.push_back({"AREA", "AA", "area and perimeter by points or of an object", maker<AreaCmd>()});
}

}  // namespace zelt
