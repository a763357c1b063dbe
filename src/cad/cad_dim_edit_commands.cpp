// The dimension style command and the commands that make or edit many dimensions at once.
#include <algorithm>
#include <cmath>
#include <memory>

#include <glm/geometric.hpp>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_view.h"
#include "core/plural.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// The index follows the numbering that DimStyleCmd::keyword() stores: 0 none, 1 symmetric, 2
// deviation, 3 limits. The clamp keeps an out-of-range mode inside the table, so 7 reads as
// "limits".
const char* toleranceModeName(int mode)
{
    static const char* names[] = {"none", "symmetric", "deviation", "limits"};
    return names[std::clamp(mode, 0, 3)];
}

// A typed count limited to [lo, hi] in double before it becomes an integer (no overflow for huge values).
int clampedWhole(double x, int lo, int hi)
{
    const double t = std::trunc(x);
    // Written as a negated test so that NaN, which fails every comparison, also returns lo. With
    // limits 0 and 8, 2.9 gives 2, -3 gives 0 and 1e300 gives 8.
    if (!(t >= lo)) return lo;
    if (t > hi) return hi;
    return int(t);
}

// Runs as a loop: show() prints the style and asks for a keyword, keyword() remembers the choice
// in pending_ and asks for a value, and number() or text() stores it and calls show() again. It
// ends on "eXit".
class DimStyleCmd : public CadCmd {
public:
    void start(CadCtx& ctx) override { show(ctx); }
    void keyword(CadCtx& ctx, const std::string& k) override
    {
        // "TolMode" means the tolerance prompt is open, so the word is a mode and not an entry of
        // the main list. "Tolerance" itself falls through and opens that prompt again.
        if (pending_ == "TolMode" && k != "Tolerance") {
            const int mode = k == "Symmetric" ? 1 : k == "Deviation" ? 2 : k == "Limits" ? 3 : 0;
            change(ctx, [&](DimStyle& s) { s.toleranceMode = mode; });
            // Without this the next word picked from the main list would be taken as a tolerance
            // mode.
            pending_.clear();
            show(ctx);
            return;
        }
        pending_ = k;
        if (k == "eXit") {
            setDone();
        } else if (k == "Suffix") {
            ask(CadInputText, "Text after a length (a space first for a gap)");
        } else if (k == "Tolerance") {
            pending_ = "TolMode";
            ask(CadInputKeyword, "Tolerance", {"None", "Symmetric", "Deviation", "Limits"}, nullptr, false, "None");
        } else {
            ask(CadInputNumber, "New value");
        }
    }
    void number(CadCtx& ctx, double x) override
    {
        const std::string& o = pending_;
        // Sizes need x > 0; otherwise the field keeps its value and show() prints the old one. The
        // two tolerances are stored as magnitudes, so -0.02 typed for Lower is kept as 0.02.
        change(ctx, [&](DimStyle& s) {
            if (o == "Decimals") s.decimals = clampedWhole(x, 0, 8);
            else if (o == "Angular") s.angleDecimals = clampedWhole(x, 0, 6);
            else if (o == "Height" && x > 0) s.dxfTextHeight = x;
            else if (o == "aRrow" && x > 0) s.arrowSize = x;
            else if (o == "Baseline" && x > 0) s.baselineSpacing = x;
            else if (o == "Upper") s.upperTolerance = std::fabs(x);
            else if (o == "Lower") s.lowerTolerance = std::fabs(x);
            else if (o == "Center" && x > 0) s.centreMark = x;
            else if (o == "breaK" && x > 0) s.breakGap = x;
        });
        show(ctx);
    }
    void text(CadCtx& ctx, const std::string& t) override
    {
        // At most seven bytes of the typed text are passed on. An empty answer passes an empty
        // suffix.
        change(ctx, [&](DimStyle& s) { draw::setFixedText(s.suffix, t.substr(0, 7).c_str()); });
        show(ctx);
    }

private:
    std::string pending_;

    // Applies fn to the shared style. The revision goes up under the same lock as the edit, so
    // code holding dimensionsMutex sees style and revision in step. Callers run show() after this
    // returns, with the lock released.
    template <class Fn>
    void change(CadCtx& ctx, Fn&& fn)
    {
        {
            std::lock_guard lock(ctx.shared->dimensionsMutex);
            fn(ctx.shared->dimStyle);
            ++ctx.shared->dimensionRevision;
        }
        ctx.shared->editCounter.fetch_add(1);
    }

    void show(CadCtx& ctx)
    {
        // Works on a copy, so all the values listed come from one state of the style.
        const DimStyle s = ctx.dimStyle();
        ctx.log("Decimals " + std::to_string(s.decimals) + ", angle decimals " + std::to_string(s.angleDecimals) +
                ", suffix \"" + s.suffix + "\", DXF text height " + fmtFixed(s.dxfTextHeight, 3) + ", arrows " +
                fmtFixed(s.arrowSize, 3) + ", baseline spacing " + fmtFixed(s.baselineSpacing, 3));
        ctx.log(std::string("Tolerance ") + toleranceModeName(s.toleranceMode) + " (upper " +
                fmtFixed(s.upperTolerance, 4) + ", lower " + fmtFixed(s.lowerTolerance, 4) + "), center mark " +
                fmtFixed(s.centreMark, 3) + ", break gap " + fmtFixed(s.breakGap, 3));
        // These words are compared exactly, capitals included, in keyword() and number(); a
        // changed spelling must be changed there too.
        ask(CadInputKeyword, "Change",
            {"Decimals", "Angular", "Suffix", "Height", "aRrow", "Baseline", "Tolerance", "Upper", "Lower",
             "Center", "breaK", "eXit"},
            nullptr, false, "eXit");
    }
};

// Collects the points of the selection once, then builds dimensions from them for a given cursor
// position. preview() and point() share build(), so what is drawn while moving matches what a
// click adds.
class QdimCmd : public CadCmd {
public:
    void start(CadCtx&) override { ask(CadInputSelect, "Select geometry to dimension"); }
    bool takesSelection() const override { return true; }
    void selected(CadCtx& ctx) override
    {
        const std::vector<unsigned> entities = ctx.selectedEntities();
        const std::vector<unsigned> standalone = ctx.selectedPoints();
        {
            // Positions are copied into points_ under the lock, so build() can later run on each
            // cursor move without touching the drawing.
            std::lock_guard lock(ctx.shared->stateMutex);
            const draw::Drawing& d = ctx.shared->drawing;
            std::vector<std::uint32_t> ids;
            for (unsigned id : entities) {
                const draw::Entity* e = d.findEntity(id);
                // Ids that no longer resolve, entities without points, and texts and leaders give
                // nothing to measure.
                if (!e || e->pts.empty() || e->k == draw::KindText || e->k == draw::KindMText ||
                    e->k == draw::KindLeader)
                    continue;
                // Circles and ellipses contribute just their first stored point, arcs their first
                // and last, and other kinds all of their points.
                if (e->k == draw::KindCircle || e->k == draw::KindCircle3P || e->k == draw::KindEllipse) {
                    ids.push_back(e->pts.front());
                } else if (e->k == draw::KindArc) {
                    ids.push_back(e->pts.front());
                    ids.push_back(e->pts.back());
                } else {
                    ids.insert(ids.end(), e->pts.begin(), e->pts.end());
                }
            }
            ids.insert(ids.end(), standalone.begin(), standalone.end());
            // std::unique removes only neighbouring repeats, hence the sort. A corner shared by
            // two entities, or also picked as a point, counts once: 7, 4, 9, 7 becomes 4, 7, 9.
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            for (std::uint32_t id : ids)
                if (const draw::DrawPoint* p = d.findPoint(id)) points_.push_back({p->p, id});
        }
        ctx.clearSelection();
        // Counted after merging, so a single circle, with its one point, ends the command here.
        if (points_.size() < 2) {
            ctx.log("Select geometry with at least two points.");
            setDone();
            return;
        }
        prompt();
    }
    void keyword(CadCtx&, const std::string& k) override
    {
        // Asks for the position again after setting the mode, so the mode can be switched
        // repeatedly before the click.
        mode_ = k == "Baseline" ? 1 : k == "Ordinate" ? 2 : 0;
        prompt();
    }
    void point(CadCtx& ctx, const glm::dvec3& at) override
    {
        if (request.kind != CadInputPoint) return;
        const std::vector<Dimension> records = build(ctx, at);
        // build() can come back empty, for instance when all points coincide along the measured
        // direction; the command then ends without adding anything.
        if (!records.empty()) {
            ctx.addDimensions(records);
            ctx.log(std::to_string(records.size()) + " dimension" + plural(records.size()) + " made");
        }
        setDone();
    }
    void preview(CadCtx& ctx, const glm::dvec3* cursor, CadPreview& out) override
    {
        if (!cursor || points_.empty() || request.kind != CadInputPoint) return;
        for (const Dimension& r : build(ctx, *cursor)) {
            DimGeometry g;
            if (r.buildGeometry(g))
                for (const DimSegment& s : g.segments) out.segments.emplace_back(s.a, s.b);
        }
    }

private:
    struct Collected {
        glm::dvec3 p;
        std::uint32_t id;
    };
    std::vector<Collected> points_;
    // 0 continuous, 1 baseline, 2 ordinate.
    int mode_ = 0;

    void prompt() { ask(CadInputPoint, "Specify dimension line position", {"Continuous", "Baseline", "Ordinate"}); }

    // Projects the points on one plane axis, chosen from the cursor position, merges those that
    // coincide there, and makes the records for mode_. Changes nothing, so preview() may call it
    // freely.
    std::vector<Dimension> build(CadCtx& ctx, const glm::dvec3& at) const
    {
        std::vector<Dimension> out;
        if (points_.size() < (mode_ == 2 ? 1u : 2u)) return out;
        glm::dvec3 x, y;
        ctx.planeAxes(x, y);
        // How far the cursor lies beyond the points along an axis, or 0 when it is between them.
        auto outside = [&](const glm::dvec3& axis) {
            double lo = INFINITY, hi = -INFINITY;
            for (const Collected& c : points_) {
                lo = std::min(lo, glm::dot(c.p, axis));
                hi = std::max(hi, glm::dot(c.p, axis));
            }
            const double v = glm::dot(at, axis);
            return v < lo ? lo - v : v > hi ? v - hi : 0.0;
        };
        // The axis the cursor overshoots less is the one measured. With points spanning x 0 to 10
        // and y 0 to 4, a cursor at (5, 9) gives 0 and 5, so x is measured; at (15, 2) it gives 5
        // and 0, so y is. A tie, as inside the box, takes x.
        const bool horizontal = outside(x) <= outside(y);
        // m is the measured direction, q the one across it in which dimension lines are moved
        // away.
        const glm::dvec3 m = horizontal ? x : y, q = horizontal ? y : x;
        std::vector<Collected> kept = points_;
        // A stable sort keeps points with equal projections in id order, so the choice of which
        // one survives below does not vary between calls.
        std::stable_sort(kept.begin(), kept.end(),
                         [&](const Collected& a, const Collected& b) { return glm::dot(a.p, m) < glm::dot(b.p, m); });
        // Points at the same place along m would give zero-length dimensions. A rectangle's
        // corners project to 0, 0, 10, 10 and leave 0 and 10, hence one dimension.
        std::vector<Collected> unique;
        for (const Collected& c : kept)
            if (unique.empty() || std::fabs(glm::dot(c.p, m) - glm::dot(unique.back().p, m)) > 1e-6) unique.push_back(c);
        const double spacing = ctx.dimStyle().baselineSpacing;
        auto linear = [&](const Collected& a, const Collected& b, const glm::dvec3& location) {
            Dimension r;
            r.kind = DimLinear;
            r.a = a.p;
            r.b = b.p;
            r.dir = m;
            r.refs[0] = std::int32_t(a.id);
            r.refs[1] = std::int32_t(b.id);
            // Drops the part of the offset that runs along m. For a at (0, 0), m along x and a
            // location of (5, 9), off becomes (0, 9).
            const glm::dvec3 o = location - r.a;
            r.off = o - glm::dot(o, m) * m;
            return r;
        };
        // A chain between neighbours, with every dimension line passing through the cursor: four
        // distinct points give three dimensions.
        if (mode_ == 0) {
            for (std::size_t i = 1; i < unique.size(); ++i) out.push_back(linear(unique[i - 1], unique[i], at));
        } else if (mode_ == 1) {
            // The side of the first point the cursor is on decides which way the lines stack. With
            // spacing 0.4 and the cursor 3 above that point, the lines lie at 3, 3.4 and 3.8.
            const double sigma = glm::dot(at - unique[0].p, q) >= 0 ? 1.0 : -1.0;
            for (std::size_t i = 1; i < unique.size(); ++i)
                out.push_back(linear(unique[0], unique[i], at + q * (double(i - 1) * sigma * spacing)));
        } else {
            // One record per point, each offset only across m, so that all of them end level with
            // the cursor.
            for (const Collected& c : unique) {
                Dimension r;
                r.kind = DimOrdinate;
                r.a = c.p;
                r.dir = m;
                r.off = q * glm::dot(at - c.p, q);
                r.refs[0] = std::int32_t(c.id);
                out.push_back(r);
            }
        }
        return out;
    }
};

// Commands working on a list of picked dimensions.
class DimListCmd : public CadCmd {
public:
    void start(CadCtx& ctx) override
    {
        // A dimension already selected in the view starts the list, so Enter alone is enough to
        // act on it.
        if (ctx.view && ctx.view->selectedDimension >= 0) list_.push_back(ctx.view->selectedDimension);
        askList();
    }
    void pickedDim(CadCtx& ctx, int index) override
    {
        // Repeated picks are ignored, so each index occurs once.
        if (std::find(list_.begin(), list_.end(), index) == list_.end()) list_.push_back(index);
        ctx.log(std::to_string(list_.size()) + " selected");
        askList();
    }
    void enter(CadCtx& ctx) override
    {
        // Enter counts only while dimensions are being picked. A subclass may have another prompt
        // open after listDone(), and Enter there must not run listDone() again.
        if (request.kind != CadInputPickDims) return;
        if (list_.empty())
            setDone();
        else
            listDone(ctx);
    }

protected:
    // Positions in the dimension vector, not lasting ids, which is why subclasses check the range
    // before using them.
    std::vector<int> list_;
    virtual void listDone(CadCtx& ctx) = 0;
    virtual std::string listPrompt() const = 0;
    void askList() { ask(CadInputPickDims, listPrompt() + " (Enter: done)", {}, nullptr, true); }
};

// listDone() only asks what to do; the edit happens in keyword() once Auto or Remove is chosen.
class DimBreakCmd : public DimListCmd {
public:
    void keyword(CadCtx& ctx, const std::string& k) override
    {
        const bool remove = k == "Remove";
        const double gap = ctx.dimStyle().breakGap;
        ctx.editDimensions([&](std::vector<Dimension>& dims) {
            for (int i : list_) {
                if (i < 0 || std::size_t(i) >= dims.size()) continue;
                Dimension& d = dims[std::size_t(i)];
                if (remove) {
                    // ~ widens to int, so the result is cast back to the byte-sized mask; the
                    // other flags stay as they are. Remove also discards the stored breaks.
                    d.flags &= std::uint8_t(~kDimAutoBreaks);
                    d.breaks.clear();
                } else {
                    d.flags |= kDimAutoBreaks;
                    // The gap is copied into the dimension from the style in force now.
                    d.breakGap = gap;
                }
            }
        });
        ctx.log(std::to_string(list_.size()) + (remove ? " made whole again" : " broken where objects cross them"));
        setDone();
    }

private:
    void listDone(CadCtx&) override { ask(CadInputKeyword, "Break them", {"Auto", "Remove"}, nullptr, false, "Auto"); }
    std::string listPrompt() const override { return "Select dimensions to break"; }
};

// Serves both directions of the same switch; the constructor argument picks which, and with it the
// prompt and the message.
class DimAssocCmd : public DimListCmd {
public:
    explicit DimAssocCmd(bool disassociate) : disassociate_(disassociate) {}

private:
    bool disassociate_;
    void listDone(CadCtx& ctx) override
    {
        ctx.editDimensions([&](std::vector<Dimension>& dims) {
            for (int i : list_) {
                if (i < 0 || std::size_t(i) >= dims.size()) continue;
                Dimension& d = dims[std::size_t(i)];
                if (disassociate_) {
                    d.refs = {};
                    d.flags |= kDimDisassociated;
                    d.associatedOnce = true;
                } else {
                    // Reassociating just resets the two marks; no references are filled in here.
                    d.flags &= std::uint8_t(~kDimDisassociated);
                    d.associatedOnce = false;
                }
            }
        });
        ctx.log(std::to_string(list_.size()) +
                (disassociate_ ? " disassociated" : " reassociated where geometry is under them"));
        setDone();
    }
    std::string listPrompt() const override
    {
        return disassociate_ ? "Select dimensions to disassociate" : "Select dimensions to reassociate";
    }
};

// The first pick is the base, which stays in place; later picks are the dimensions to move. Enter
// then asks for the spacing, and number() or keyword() carries it out.
class DimSpaceCmd : public CadCmd {
public:
    void start(CadCtx&) override { ask(CadInputPickDims, "Select base dimension"); }
    void pickedDim(CadCtx& ctx, int index) override
    {
        // A negative base_ means no base yet. Picking the base again or repeating a pick is
        // ignored, as a dimension listed twice would be moved twice by space().
        if (base_ < 0) base_ = index;
        else if (index != base_ && std::find(list_.begin(), list_.end(), index) == list_.end()) list_.push_back(index);
        if (!list_.empty()) ctx.log(std::to_string(list_.size()) + " to space");
        ask(CadInputPickDims, "Select dimensions to space (Enter: done)", {}, nullptr, true);
    }
    void enter(CadCtx& ctx) override
    {
        if (request.kind != CadInputPickDims) return;
        if (list_.empty()) {
            setDone();
            return;
        }
        // Read once here, so the default shown in the prompt is the value that Auto applies.
        spacing_ = ctx.dimStyle().baselineSpacing;
        ask(CadInputNumber, "Enter value (0 lines them up)", {"Auto"}, nullptr, false, fmtFixed(spacing_, 3));
    }
    void keyword(CadCtx& ctx, const std::string&) override
    {
        space(ctx, spacing_);
        setDone();
    }
    void number(CadCtx& ctx, double x) override
    {
        space(ctx, x < 0 ? 0.0 : x);
        setDone();
    }

private:
    int base_ = -1;
    std::vector<int> list_;
    double spacing_ = 0.4;

    // Gives the unit direction a dimension measures along: the stored one for linear, a to b for
    // aligned. Other kinds return false and are left out of spacing.
    static bool measuring(const Dimension& d, glm::dvec3& out)
    {
        if (d.kind != DimAligned && d.kind != DimLinear) return false;
        const glm::dvec3 m = d.kind == DimLinear ? d.dir : d.b - d.a;
        if (!(glm::length(m) > 1e-12)) return false;  // no direction, no spacing
        out = glm::normalize(m);
        return true;
    }

    // Stacks the listed dimensions from the base line outwards, s apart, in the order in which
    // they already lie.
    void space(CadCtx& ctx, double s)
    {
        const glm::dvec3 normal = ctx.planeNormal();
        ctx.editDimensions([&](std::vector<Dimension>& dims) {
            if (base_ < 0 || std::size_t(base_) >= dims.size()) return;
            const Dimension& base = dims[std::size_t(base_)];
            glm::dvec3 d;
            if (!measuring(base, d)) return;
            // Only the part of the base's offset across its measured direction tells on which side
            // its line lies. If the line runs through the measured points there is no side, so one
            // is taken from the plane normal.
            glm::dvec3 p = base.off - glm::dot(base.off, d) * d;
            if (glm::length(p) < 1e-9) p = glm::cross(normal, d);
            if (!(glm::length(p) > 1e-12)) return;
            const glm::dvec3 u = glm::normalize(p);
            const glm::dvec3 baseLine = base.a + base.off;
            std::vector<std::pair<double, std::size_t>> taking;
            for (int i : list_) {
                if (i < 0 || std::size_t(i) >= dims.size() || i == base_) continue;
                glm::dvec3 di;
                // Keeps dimensions within about 2.5 degrees of parallel to the base; fabs accepts
                // those measured in the opposite direction.
                if (!measuring(dims[std::size_t(i)], di) || std::fabs(glm::dot(d, di)) < 0.999) continue;
                const Dimension& x = dims[std::size_t(i)];
                // Signed distance from the base line along u, negative for a line on its other
                // side. Such lines sort first and so take the nearest places.
                taking.push_back({glm::dot(u, (x.a + x.off) - baseLine), std::size_t(i)});
            }
            std::stable_sort(taking.begin(), taking.end(),
                             [](const auto& l, const auto& r) { return l.first < r.first; });
            // Moves each line from its present distance to its place. With s = 0.4, lines at 0.3
            // and 1.1 go to 0.4 and 0.8, shifts of +0.1 and -0.3. With s = 0 all land on the base
            // line. Measured points stay put.
            for (std::size_t k = 0; k < taking.size(); ++k)
                dims[taking[k].second].off += u * (double(k + 1) * s - taking[k].first);
        });
    }
};

// The arguments are captured by copy, so the factory can be called any number of times; each call
// returns a new command with empty lists and default state.
template <class T, class... Args>
std::function<std::unique_ptr<CadCmd>()> maker(Args... args)
{
    return [=] { return std::unique_ptr<CadCmd>(new T(args...)); };
}

}  // namespace

void cadRegisterDimStyle(std::vector<CadCmdDef>& table)
{
    table.push_back({"DIMSTYLE", "D DST", "how dimension values read", maker<DimStyleCmd>()});
}

void cadRegisterDimEdit(std::vector<CadCmdDef>& table)
{
    table.push_back({"QDIM", "", "dimensions of a whole selection at once", maker<QdimCmd>()});
    table.push_back({"DIMBREAK", "", "gaps where objects cross dimensions", maker<DimBreakCmd>()});
    table.push_back({"DIMSPACE", "", "parallel dimensions spaced evenly", maker<DimSpaceCmd>()});
    // This and the next entry share one class and differ only in the flag.
    table.push_back({"DIMDISASSOCIATE", "DDA", "dimensions that stop following their geometry", maker<DimAssocCmd>(true)});
    table.push_back({"DIMREASSOCIATE", "DRE", "dimensions that follow their geometry again", maker<DimAssocCmd>(false)});
}

}  // namespace zelt
