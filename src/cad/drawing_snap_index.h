#pragma once
// Where the drawing's snap candidates lie in space, so that a snap search looks only at the published lines and
// the entities whose boxes come within its aperture on screen: bounding-box trees over the lines and over the
// points each entity offers, kept from one publication to the next. A publication that replaced one run of
// records leaves the trees as they were; the records of the runs since they were made are handed out as they are,
// until enough have gathered to make the trees afresh.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include "cad/cad_curve_queries.h"
#include "cad/projected_cad_view.h"
#include "core/parallel.h"
#include "scene/drawing.h"
#include "scene/line_record.h"

namespace zelt {

class VrShared;

struct SnapBox {
    glm::dvec3 lo{std::numeric_limits<double>::infinity()}, hi{-std::numeric_limits<double>::infinity()};
    bool finite = true;  // false once a point that is not a number, or infinite, was added

    void add(const glm::dvec3& p)
    {
        if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))) finite = false;
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    bool empty() const { return finite && !(lo.x <= hi.x); }
};

// Which of an entity's snap points to give.
struct EntitySnapTargets {
    bool centre = false, node = false, end = false, quadrant = false;
};

// The points an entity offers to the centre, node, end and quadrant snaps, in the order a snap search weighs
// them, each with its kind. `position(id, p)` places a drawing point, false for one that offers nothing.
template <class Position, class Offer>
void entitySnapPoints(const draw::Drawing& d, const draw::Entity& e, const EntitySnapTargets& on, Position&& position,
                      Offer&& offer, std::vector<glm::dvec3>& scratch)
{
    glm::dvec3 p;
    const bool text = e.k == draw::KindText || e.k == draw::KindMText;
    if (on.centre) {
        draw::CircleFrame f;
        draw::EllipseFrame ef;
        if (draw::circleOf(d, e, f)) offer(f.centre, kSnapKindCentre);
        else if (e.k == draw::KindEllipse && d.ellipseFrame(e, ef)) offer(ef.c, kSnapKindCentre);
    }
    if (on.node && !e.pts.empty()) {
        if (text && position(e.pts.front(), p)) offer(p, kSnapKindNode);
        if (e.k == draw::KindLeader && position(e.pts.back(), p)) offer(p, kSnapKindNode);
    }
    if (on.end && !text) {
        std::size_t count = e.pts.size();
        if (e.k == draw::KindLeader && count > 0) --count;  // its last point is a node
        // Point 0 of a circle and of an ellipse is the centre, not an end.
        const std::size_t first = e.k == draw::KindCircle || e.k == draw::KindEllipse ? 1 : 0;
        for (std::size_t i = first; i < count; ++i)
            if (position(e.pts[i], p)) offer(p, kSnapKindEnd);
    }
    if (on.quadrant) {
        scratch.clear();
        draw::quadrantPoints(d, e, scratch);
        for (const glm::dvec3& q : scratch) offer(q, kSnapKindQuadrant);
    }
}

// A tree over the boxes of groups of records that stand next to each other in their list (a curve's lines, the
// entities of one drawing run), record i in group i / kSnapGroup. Records whose box is not finite are always
// handed out.
constexpr std::uint32_t kSnapGroup = 16;

class SnapBoxTree {
public:
    // The groups' boxes (each the union of its records' finite boxes), the records' count and those not finite.
    void build(std::vector<SnapBox> groups, std::size_t records, std::vector<std::uint32_t> always);
    // The records of the groups whose boxes `mayShow` passes (a group only when the boxes above it passed too), and
    // those always handed out, in no particular order.
    template <class MayShow>
    void collect(MayShow&& mayShow, std::vector<std::uint32_t>& out) const
    {
        out.insert(out.end(), always_.begin(), always_.end());
        if (nodes_.empty()) return;
        std::uint32_t stack[64];
        std::size_t depth = 0;
        stack[depth++] = 0;
        while (depth > 0) {
            const Node& n = nodes_[stack[--depth]];
            if (!mayShow(n.box)) continue;
            if (n.count > 0) {
                for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
                    const std::uint32_t g = items_[i];
                    if (!mayShow(groups_[g])) continue;
                    const std::uint32_t last = std::uint32_t(std::min<std::size_t>(records_, (g + 1) * std::size_t(kSnapGroup)));
                    for (std::uint32_t r = g * kSnapGroup; r < last; ++r) out.push_back(r);
                }
            } else {
                stack[depth++] = n.first;
                stack[depth++] = n.first + 1;
            }
        }
    }

private:
    struct Node {
        SnapBox box;
        std::uint32_t first = 0, count = 0;  // a leaf's groups, else (count 0) its two children at first, first + 1
    };
    std::vector<SnapBox> groups_;
    std::size_t records_ = 0;
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> items_, always_;
};

class DrawingSnapIndex {
public:
    // Brings the index up to the lines and entities as published. Caller holds the state mutex.
    void follow(const VrShared& shared);
    // The lines and entities (their places in the published lists, ascending) that may offer a snap where
    // `mayShow` passes their box.
    template <class MayShow>
    void near(MayShow&& mayShow, std::vector<std::uint32_t>& lines, std::vector<std::uint32_t>& entities) const
    {
        lines_.near(mayShow, lines);
        entities_.near(mayShow, entities);
    }
    // How many times the trees were made afresh.
    std::uint64_t builds() const { return builds_; }
    // Makes the trees from lines and a drawing not yet published (a worker's, made with them), to be taken up
    // once they are.
    void make(const std::vector<LineRecord>& lines, const draw::Drawing& d);
    // Takes the trees `make` made as those of the lines and the drawing as published now, which the caller knows
    // to be those they were made from; false, nothing taken, when their counts differ. Caller holds the state mutex.
    bool takeUp(const VrShared& shared);

private:
    struct Indexed {
        SnapBoxTree tree;
        ChangedStretch changed;
        std::size_t count = 0;  // the records the tree was made from

        // Records into their groups' boxes in `runs` runs side by side (`box(run, i, into)` adds record i's
        // points), then the tree.
        template <class Box>
        void build(std::size_t records, std::size_t runs, Box&& box);
        std::size_t presentCount() const { return count - (changed.baseEnd - changed.first) + (changed.end - changed.first); }
        template <class MayShow>
        void near(MayShow& mayShow, std::vector<std::uint32_t>& out) const;
    };
    void build(const VrShared& shared);
    void makeTrees(const std::vector<LineRecord>& lines, const draw::Drawing& d);

    Indexed lines_, entities_;
    std::uint64_t generation_ = ~std::uint64_t(0), lineGeneration_ = ~std::uint64_t(0);
    std::uint64_t builds_ = 0;
};

template <class Box>
void DrawingSnapIndex::Indexed::build(std::size_t records, std::size_t runs, Box&& box)
{
    count = records;
    changed.reset(records);
    std::vector<SnapBox> groups((records + kSnapGroup - 1) / kSnapGroup);
    std::vector<std::vector<std::uint32_t>> always(runs);
    parallelForFromCaller(groups.size(), runs, [&](std::uint64_t run, std::uint64_t begin, std::uint64_t end) {
        for (std::size_t i = begin * kSnapGroup; i < std::min<std::size_t>(records, end * kSnapGroup); ++i) {
            SnapBox own;
            box(run, i, own);
            if (!own.finite) always[run].push_back(std::uint32_t(i));
            else if (!own.empty()) {
                groups[i / kSnapGroup].add(own.lo);
                groups[i / kSnapGroup].add(own.hi);
            }
        }
    });
    for (std::size_t run = 1; run < runs; ++run) always[0].insert(always[0].end(), always[run].begin(), always[run].end());
    tree.build(std::move(groups), records, std::move(always[0]));
}

template <class MayShow>
void DrawingSnapIndex::Indexed::near(MayShow& mayShow, std::vector<std::uint32_t>& out) const
{
    out.clear();
    tree.collect(mayShow, out);
    std::size_t kept = 0, index = 0;
    for (std::uint32_t base : out)
        if (changed.present(base, index)) out[kept++] = std::uint32_t(index);
    out.resize(kept);
    for (std::size_t i = changed.first; i < changed.end; ++i) out.push_back(std::uint32_t(i));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace zelt
