/*
 * Makes and refreshes the two bounding-box trees a snap search descends, one over the published
 * lines and one over the entities' snap points. follow compares the generations it last saw with
 * the published ones, replays the runs of records replaced since then into the changed stretches,
 * and makes the trees afresh when the replay breaks off or too much has changed. makeTrees boxes
 * the records in groups, on several workers if there are many, and SnapBoxTree::build splits the
 * groups into a tree. Trees can also be made ahead with make, which leaves them tied to no
 * publication until takeUp succeeds.
 */
#include "cad/drawing_snap_index.h"


#include "scene/vr_shared.h"

namespace zelt {
namespace {

constexpr std::uint32_t kLeafItems = 4;  // groups a leaf holds

// Records changed since the trees were made are handed out one by one: past this many the trees are made afresh.
std::size_t changedLimit(std::size_t count)
{
    // The fixed part keeps small drawings from being rebuilt at every edit, the share lets large
    // ones gather more: 320000 records allow 4096 + 10000 = 14096 changed ones.
    return 4096 + count / 32;
}

}  // namespace

void SnapBoxTree::build(std::vector<SnapBox> groups, std::size_t records, std::vector<std::uint32_t> always)
{
    groups_ = std::move(groups);
    records_ = records;
    always_ = std::move(always);
    nodes_.clear();
    items_.clear();
    // The groups with their boxes and centres side by side, so that the splits move them in place.
    struct Item {
        glm::dvec3 lo, hi, centre;
        std::uint32_t group;
    };
    std::vector<Item> work;
    work.reserve(groups_.size());
    // Groups without a finite point stay out of the tree; if none is left, nodes_ stays empty and
    // collect hands out just the records in always_.
    for (std::uint32_t g = 0; g < groups_.size(); ++g)
        if (!groups_[g].empty()) work.push_back({groups_[g].lo, groups_[g].hi, (groups_[g].lo + groups_[g].hi) * 0.5, g});
    if (work.empty()) return;
    nodes_.reserve(2 * work.size() / kLeafItems + 1);
    nodes_.push_back({});
    // Each node split at the median of its centres along the widest side of their bounds, until a leaf holds few.
    struct Pending {
        std::uint32_t node, first, last;
    };
    std::vector<Pending> pending{{0, 0, std::uint32_t(work.size())}};
    while (!pending.empty()) {
        const Pending at = pending.back();
        pending.pop_back();
        glm::dvec3 lo = work[at.first].lo, hi = work[at.first].hi, low = work[at.first].centre, high = low;
        for (std::uint32_t i = at.first + 1; i < at.last; ++i) {
            lo = glm::min(lo, work[i].lo), hi = glm::max(hi, work[i].hi);
            low = glm::min(low, work[i].centre), high = glm::max(high, work[i].centre);
        }
        Node& node = nodes_[at.node];
        node.box.lo = lo;
        node.box.hi = hi;
        if (at.last - at.first <= kLeafItems) {
            node.first = at.first;
            node.count = at.last - at.first;
            continue;
        }
        // Measured over the centres, not the boxes, so one long box does not decide the axis.
        const glm::dvec3 side = high - low;
        const int axis = side.x >= side.y && side.x >= side.z ? 0 : side.y >= side.z ? 1 : 2;
        // Halving by count leaves both sides non-empty even when the centres coincide: five groups
        // give two and three. It also keeps the depth logarithmic, which the fixed stack of 64 in
        // collect relies on.
        const std::uint32_t middle = at.first + (at.last - at.first) / 2;
        std::nth_element(work.begin() + at.first, work.begin() + middle, work.begin() + at.last,
                         [axis](const Item& a, const Item& b) { return a.centre[axis] < b.centre[axis]; });
        const std::uint32_t children = std::uint32_t(nodes_.size());
        // Filled in before the pushes below, which may move nodes_ and leave the reference node
        // dangling.
        node.first = children;
        node.count = 0;
        nodes_.push_back({});
        nodes_.push_back({});
        pending.push_back({children, at.first, middle});
        pending.push_back({children + 1, middle, at.last});
    }
    items_.resize(work.size());
    for (std::size_t i = 0; i < work.size(); ++i) items_[i] = work[i].group;
}

void DrawingSnapIndex::follow(const VrShared& shared)
{
    const draw::Drawing& d = shared.drawing;
    const std::uint64_t lineGeneration = shared.lineGeneration.load();
    auto inStep = [&] {
        return lines_.presentCount() == shared.lines.size() && entities_.presentCount() == d.entities.size();
    };
    if (generation_ == shared.drawingGeneration && lineGeneration_ == lineGeneration && inStep()) return;
    // The publications' runs follow only from the lines and the drawing the trees were made from, each as the
    // publication before left them (a line list changed in place runs ahead of the drawing).
    bool followed = generation_ != ~std::uint64_t(0) && lineGeneration_ == generation_ &&
                    lineGeneration == shared.drawingGeneration && generation_ < shared.drawingGeneration &&
                    shared.drawingGeneration - generation_ <= shared.recentLineRuns.size();
    while (followed && generation_ != shared.drawingGeneration) {
        // The runs lie in a ring, so a slot may hold another publication's run; fromGeneration
        // tells. In a ring of 8, generation 21 would lie in slot 5.
        const LineRun& run = shared.recentLineRuns[generation_ % shared.recentLineRuns.size()];
        followed = run.fromGeneration == generation_ && run.first <= run.goneEnd && run.first <= run.comeEnd &&
                   run.entityFirst <= run.entityGoneEnd && run.entityFirst <= run.entityComeEnd;
        // Runs already replayed do no harm, since the build below resets both changed stretches.
        if (!followed) break;
        lines_.changed.replace(run.first, run.goneEnd, run.comeEnd);
        entities_.changed.replace(run.entityFirst, run.entityGoneEnd, run.entityComeEnd);
        generation_ = lineGeneration_ = generation_ + 1;
    }
    if (followed && inStep() && lines_.changed.end - lines_.changed.first <= changedLimit(lines_.count) &&
        entities_.changed.end - entities_.changed.first <= changedLimit(entities_.count))
        return;
    build(shared);
}

void DrawingSnapIndex::build(const VrShared& shared)
{
    ++builds_;
    makeTrees(shared.lines, shared.drawing);
    generation_ = shared.drawingGeneration;
    lineGeneration_ = shared.lineGeneration.load();
}

void DrawingSnapIndex::make(const std::vector<LineRecord>& lines, const draw::Drawing& d)
{
    makeTrees(lines, d);
    // This value keeps follow from taking the trees for a published state: unless takeUp succeeds
    // first, follow makes its own.
    generation_ = lineGeneration_ = ~std::uint64_t(0);
}

bool DrawingSnapIndex::takeUp(const VrShared& shared)
{
    // One number is recorded for both generations, so lines that run ahead of the drawing are
    // refused as well.
    if (lines_.count != shared.lines.size() || entities_.count != shared.drawing.entities.size() ||
        shared.lineGeneration.load() != shared.drawingGeneration)
        return false;
    generation_ = lineGeneration_ = shared.drawingGeneration;
    return true;
}

void DrawingSnapIndex::makeTrees(const std::vector<LineRecord>& lines, const draw::Drawing& d)
{
    // Runs side by side only for many records (and at least a group each).
    auto runsFor = [](std::size_t records) {
        return std::size_t(std::max<std::uint64_t>(1, std::min<std::uint64_t>(parallelWorkerCount(records),
                                                                               records / kSnapGroup)));
    };
    lines_.build(lines.size(), runsFor(lines.size()), [&](std::size_t, std::size_t i, SnapBox& box) {
        box.add(lines[i].a);
        box.add(lines[i].b);
    });

    const EntitySnapTargets every{true, true, true, true};
    auto position = [&](std::uint32_t id, glm::dvec3& p) {
        const draw::DrawPoint* q = d.findPoint(id);
        if (q) p = q->p;
        return q != nullptr;
    };
    const std::size_t runs = runsFor(d.entities.size());
    // One buffer for each run, since runs side by side would overwrite a shared one.
    std::vector<std::vector<glm::dvec3>> scratch(runs);
    entities_.build(d.entities.size(), runs, [&](std::size_t run, std::size_t i, SnapBox& box) {
        entitySnapPoints(d, d.entities[i], every, position, [&](const glm::dvec3& p, int) { box.add(p); }, scratch[run]);
    });
}

}  // namespace zelt
