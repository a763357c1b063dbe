/*
 * Picks, selects and edits drawing geometry by measuring it in screen pixels through a projection
 * that a subclass supplies. Picks work on the published line list, whose indexes are matched to
 * drawing entities by a parallel table of entity ids; both are read under the state mutex.
 * Selection is split: lines are held by index in the shared state, Points by id in the view
 * itself. Commands that change the drawing gather the selected ids first, then pass a function to
 * CadCtx::edit, with the view's history attached. Where the edit and state mutexes are both taken,
 * the edit mutex comes first.
 */
#include "cad/projected_cad_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <glm/common.hpp>

#include "cad/cad_context.h"
#include "cad/cad_curve_queries.h"
#include "cad/cad_edit_ops.h"
#include "cad/projected_cad_view_pixels.h"
#include "scene/selected_entities.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// Turns a position along a line's image into one along the line itself. With ends at depths 1 and
// 3, the line's midpoint appears at 0.75 of its image, so u = 0.75 gives 0.5. Whenever a needed
// point does not project, u is returned unchanged as the best answer available.
double lineParameterOfImage(const CadView& view, const glm::dvec3& a, const glm::dvec3& b, double u)
{
    // Under perspective the image's parameter runs ahead of the line's towards the far end: find the point of
    // the line whose image lies at u (the image moves one way along the line, so halving the interval finds it).
    ScreenPoint sa{}, sb{};
    if (!view.worldToScreen(a, sa) || !view.worldToScreen(b, sb)) return u;
    const double dx = double(sb.x) - sa.x, dy = double(sb.y) - sa.y, length2 = dx * dx + dy * dy;
    // Both ends fall on one pixel position, so there is no direction to measure along; this also
    // keeps the division by length2 below away from zero.
    if (length2 <= 1e-12) return u;
    // An image that runs evenly along the line (a parallel projection) gives the parameter as it is.
    ScreenPoint middle{};
    if (!view.worldToScreen(a + (b - a) * 0.5, middle)) return u;
    // The midpoint's image is projected onto the screen segment. Landing within 0.0001 of one half
    // means the two parameters agree closely enough to skip the search.
    if (std::fabs(((double(middle.x) - sa.x) * dx + (double(middle.y) - sa.y) * dy) / length2 - 0.5) < 1e-4) return u;
    double lo = 0.0, hi = 1.0;
    // Fifty halvings shrink the interval to about 1e-15, near the limit of a double. Each one
    // costs a projection, which is why pickLine calls this for the winning line and not for each
    // candidate.
    for (int k = 0; k < 50; ++k) {
        const double mid = 0.5 * (lo + hi);
        ScreenPoint p{};
        if (!view.worldToScreen(a + (b - a) * mid, p)) return u;
        ((double(p.x) - sa.x) * dx + (double(p.y) - sa.y) * dy < u * length2 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// 14 px at the interface scale (held to 0.6 .. 2.5), as every point pick of the view.
double pointTolerance(float scale)
{
    // The finite test comes first because clamp would let a NaN through, and no distance compares
    // below NaN. Scale 2 gives 28 px, 0.1 gives 8.4, 10 gives 35, and NaN or infinity gives 14.
    return 14.0 * (std::isfinite(scale) ? std::clamp(scale, 0.6f, 2.5f) : 1.0f);
}

// Compares squared lengths to avoid a root: 1e-6 is 0.001 squared. A distance exactly at the limit
// still counts.
bool within1mm(const glm::dvec3& a, const glm::dvec3& b)
{
    const glm::dvec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z <= 1e-6;
}

}  // namespace

bool ProjectedCadView::segmentToScreen(const glm::dvec3& a, const glm::dvec3& b, ScreenPoint& sa, ScreenPoint& sb) const
{
    // When the first end does not project, the second is not tried and sb stays as the caller set
    // it, so neither output may be used after false.
    return worldToScreen(a, sa) && worldToScreen(b, sb);
}

double ProjectedCadView::screenDistance(const ScreenPoint& screen, const glm::dvec3& a, const glm::dvec3& b, double& t,
                                        ScreenPoint& sa, ScreenPoint& sb) const
{
    // Infinity fails each caller's "less than best" test, so an unseen segment drops out without a
    // separate check. The parameter t is not written in this case.
    if (!segmentToScreen(a, b, sa, sb)) return std::numeric_limits<double>::infinity();
    return pixelDistanceToSegment(screen, sa, sb, t);
}

// Scans the published lines for the nearest image, then converts the winner's screen parameter to
// one along the line in space. Returns -1 and leaves t alone when nothing qualifies.
int ProjectedCadView::pickLine(const ScreenPoint& screen, double& t)
{
    const std::vector<LayerInfo> layers = shared_.copyLayers();
    // An empty function means that nothing is cut, so it has to be tested before it is called;
    // calling an empty std::function throws.
    const auto keeps = sectionKeeps();
    std::lock_guard lock(shared_.stateMutex);
    int best = -1;
    double bestD = 8.0, bestU = 0.0;
    for (std::size_t i = 0; i < shared_.lines.size(); ++i) {
        const LineRecord& rec = shared_.lines[i];
        // The invisible box of a note is pickable: it is how a text is clicked.
        if (layerHidden(layers, rec.layer)) continue;
        ScreenPoint sa{}, sb{};
        double u = 0;
        const double d = screenDistance(screen, rec.a, rec.b, u, sa, sb);
        // 8 px is just out, and a tie stays with the line met first.
        if (!(d < bestD)) continue;
        // Seen end-on, a line has no direction on screen to be clicked along.
        const double dx = double(sb.x) - sa.x, dy = double(sb.y) - sa.y;
        // Skipping here, before bestD is lowered, lets a line slightly farther away still be
        // picked. The section test below relies on the same order.
        if (dx * dx + dy * dy < 1e-6) continue;
        // Asked last, so the section is tested just for lines that would otherwise become the new
        // best.
        if (keeps && !keeps(rec.a, rec.b)) continue;
        bestD = d;
        best = int(i);
        bestU = u;
    }
    // Still under the lock, since it reads the line list again. t is now a fraction of the line
    // from a to b, which pickEntityPoint uses to rebuild the point.
    if (best >= 0) t = lineParameterOfImage(*this, shared_.lines[std::size_t(best)].a, shared_.lines[std::size_t(best)].b, bestU);
    return best;
}

bool ProjectedCadView::pickLineEnd(const ScreenPoint& screen, int& line, int& end)
{
    const std::vector<LayerInfo> layers = shared_.copyLayers();
    std::lock_guard lock(shared_.stateMutex);
    const draw::Drawing& d = shared_.drawing;
    // The id table can be trusted to match the lines by index only when the sizes agree. Otherwise
    // no entity is looked up and both ends of each line count as ends.
    const bool withEntities = shared_.lineEntityIds.size() == shared_.lines.size();
    int bestLine = -1, bestEnd = 0;
    double bestD = pointTolerance(interfaceScale());
    for (std::size_t i = 0; i < shared_.lines.size(); ++i) {
        const LineRecord& rec = shared_.lines[i];
        if (layerHidden(layers, rec.layer)) continue;
        const draw::Entity* e = withEntities ? d.findEntity(shared_.lineEntityIds[i]) : nullptr;
        // Inside a curve only its own points are ends, not the joints of its tessellation.
        auto isEnd = [&](const glm::dvec3& p) {
            // Without a known entity, or for a plain line, both ends qualify. For other kinds the
            // comparison below is exact, so an end counts just when it has the very coordinates of
            // one of the entity's stored points.
            if (!e || e->k == draw::KindLine) return true;
            for (std::uint32_t id : e->pts)
                if (const draw::DrawPoint* q = d.findPoint(id); q && q->p == p) return true;
            return false;
        };
        for (int k = 0; k < 2; ++k) {
            const glm::dvec3& p = k == 0 ? rec.a : rec.b;
            ScreenPoint s{};
            if (!isEnd(p) || !worldToScreen(p, s)) continue;
            const double distance = pixelDistance(s, screen);
            // The strict comparison keeps the earlier line on a tie, and the start before the end
            // on the same line. Lines meeting at a corner therefore report the lowest index.
            if (distance < bestD) {
                bestD = distance;
                bestLine = int(i);
                bestEnd = k;
            }
        }
    }
    if (bestLine < 0) return false;
    line = bestLine;
    end = bestEnd;
    return true;
}

// Collects the ids of the Points that meet at one line end, for example three ids where three
// separate lines share a corner. An index outside the list gives an empty result.
std::vector<std::uint32_t> ProjectedCadView::lineEndVertexPoints(int line, int end)
{
    std::vector<std::uint32_t> out;
    std::lock_guard lock(shared_.stateMutex);
    const draw::Drawing& d = shared_.drawing;
    // The shorter length bounds both tables, so one index is valid in each even when they differ
    // in size.
    const std::size_t n = std::min(shared_.lines.size(), shared_.lineEntityIds.size());
    if (line < 0 || std::size_t(line) >= n) return out;
    const glm::dvec3 at = end == 0 ? shared_.lines[std::size_t(line)].a : shared_.lines[std::size_t(line)].b;
    auto take = [&](std::size_t i) {
        const LineRecord& rec = shared_.lines[i];
        // A cheap filter on the published line before the entity's points are walked. Its entity
        // is considered only if this line touches the vertex.
        if (!within1mm(rec.a, at) && !within1mm(rec.b, at)) return;
        if (const draw::Entity* e = d.findEntity(shared_.lineEntityIds[i]))
            for (std::uint32_t id : e->pts)
                if (const draw::DrawPoint* p = d.findPoint(id);
                    p && within1mm(p->p, at) && std::find(out.begin(), out.end(), id) == out.end())
                    out.push_back(id);
    };
    // The picked line goes first so that its own points lead the result. The loop then visits it
    // again without harm, because ids already in the list are not added twice.
    take(std::size_t(line));
    for (std::size_t i = 0; i < n; ++i) take(i);
    return out;
}

// Picks a line, then moves the hit from the straight published segment onto the true entity, which
// matters for curves. The outputs are written after the last check, so a false return leaves them
// untouched.
bool ProjectedCadView::pickEntityPoint(const ScreenPoint& screen, std::uint32_t& entity, glm::dvec3& point,
                                       std::size_t* vertex, glm::dvec3* lineStart, glm::dvec3* lineEnd)
{
    double s = 0.0;
    const int line = pickLine(screen, s);
    if (line < 0) return false;
    std::lock_guard lock(shared_.stateMutex);
    // pickLine has released the state mutex by now and the lists may have changed, so the index is
    // checked again against both tables.
    if (std::size_t(line) >= shared_.lines.size() || std::size_t(line) >= shared_.lineEntityIds.size()) return false;
    const draw::Entity* e = shared_.drawing.findEntity(shared_.lineEntityIds[std::size_t(line)]);
    if (!e) return false;
    const LineRecord& rec = shared_.lines[std::size_t(line)];
    glm::dvec3 q(0.0);
    std::size_t span = 0;
    // On a curve the published line is a chord, so the point on it generally lies off the curve;
    // the nearest point on the entity replaces it.
    if (!draw::nearestOnEntity(shared_.drawing, *e, rec.a + s * (rec.b - rec.a), q, &span)) return false;
    entity = e->id;
    point = q;
    if (vertex) *vertex = span;
    if (lineStart) *lineStart = rec.a;
    if (lineEnd) *lineEnd = rec.b;
    return true;
}

// Two passes share one running best: vertices of selected curves, then standalone Points. A
// standalone Point displaces a vertex only when strictly nearer, so at equal distance the vertex
// wins.
std::uint32_t ProjectedCadView::pickDrawingPoint(const ScreenPoint& screen)
{
    const std::vector<LayerInfo> layers = shared_.copyLayers();
    // The edit mutex before the state mutex, as in the selection commands; taking them the other
    // way round could deadlock against those.
    std::lock_guard editLock(shared_.editMutex);
    std::lock_guard lock(shared_.stateMutex);
    const draw::Drawing& d = shared_.drawing;
    std::uint32_t best = 0;
    double bestD = pointTolerance(interfaceScale());
    auto offer = [&](const draw::DrawPoint& p) {
        ScreenPoint s{};
        if (!worldToScreen(p.p, s)) return;
        const double distance = pixelDistance(s, screen);
        if (distance < bestD) {
            bestD = distance;
            best = p.id;
        }
    };
    // The vertices of the selected curves come first, whatever their layer: that is how a polyline's vertex
    // is taken on its own.
    for (std::uint32_t id : draw::selectedIdsInOpenObject(d, shared_.selectedEntityIds(), selectedPoints_))
        if (const draw::Entity* e = d.findEntity(id); e && e->k != draw::KindLine)
            for (std::uint32_t pointId : e->pts)
                if (const draw::DrawPoint* p = d.findPoint(pointId)) offer(*p);
    // Then the standalone Points; the ends of lines are the line-end pick's.
    const std::unordered_set<std::uint32_t> used = shared_.usedPointIds();
    // Points that entities use are left out here, as are those that are not shown or lie on a
    // hidden layer.
    for (const draw::DrawPoint& p : d.points)
        if ((p.f & draw::kPointStandalone) && !used.count(p.id) && d.isPointShown(p) && !layerHidden(layers, p.li))
            offer(p);
    return best;
}

// Works on a copy of the dimensions, so the state mutex is needed just for the visibility test and
// not while projecting.
int ProjectedCadView::pickDimension(const ScreenPoint& screen)
{
    const std::vector<Dimension> dims = shared_.copyDimensions();
    // A dimension inside an object that is not shown is not clicked.
    std::vector<bool> shown(dims.size(), true);
    {
        std::lock_guard lock(shared_.stateMutex);
        const draw::Drawing& d = shared_.drawing;
        for (std::size_t i = 0; i < dims.size(); ++i) {
            const std::uint32_t ob = std::uint32_t(dims[i].object);
            // A dimension outside the open object is still clickable while the context is
            // displayed.
            shown[i] = d.isObjectShown(ob) || (shared_.showContext && d.isShownOutsideOpenObject(ob));
        }
    }
    int best = -1;
    double bestD = 8.0;
    auto segment = [&](const glm::dvec3& a, const glm::dvec3& b, int i) {
        ScreenPoint sa{}, sb{};
        double u = 0;
        const double d = screenDistance(screen, a, b, u, sa, sb);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    };
    for (std::size_t k = 0; k < dims.size(); ++k) {
        if (!shown[k]) continue;
        const Dimension& dim = dims[k];
        const int i = int(k);
        if (dim.kind == DimPointLabel) {
            // The leader, then the label at its end, which reads as a box of text: 30 px round it count, within
            // 22 px of the best so far.
            segment(dim.a, dim.b, i);
            ScreenPoint s{};
            if (worldToScreen(dim.b, s)) {
                const double d = pixelDistance(s, screen);
                // The label may beat a nearer line by up to 22 px. With a best of 3 px, a label 24
                // px away wins because 24 < 25; one at 26 px does not.
                if (d < 30.0 && d < bestD + 22.0) {
                    best = i;
                    // The smaller distance is kept. Raising bestD to the label's distance would
                    // let later dimensions win from farther away than the best already found.
                    bestD = std::min(bestD, d);
                }
            }
            continue;
        }
        // Aligned dimensions are tested straight from their points: the offset dimension line,
        // then the two extension lines. The remaining kinds go through buildGeometry, and one that
        // cannot be built is skipped.
        if (dim.kind == DimAligned) {
            segment(dim.a + dim.off, dim.b + dim.off, i);
            segment(dim.a, dim.a + dim.off, i);
            segment(dim.b, dim.b + dim.off, i);
            continue;
        }
        DimGeometry g;
        if (!dim.buildGeometry(g)) continue;
        for (const DimSegment& seg : g.segments) segment(seg.a, seg.b, i);
        ScreenPoint s{};
        // The text counts as a single point here, under the same limit as the segments, unlike the
        // wide box of a point label.
        if (worldToScreen(g.textPos, s) && pixelDistance(s, screen) < bestD) {
            bestD = pixelDistance(s, screen);
            best = i;
        }
    }
    return best;
}

// Selects or deselects whole entities by the rectangle that bounds the given corners, edges
// included. Mode 1 adds to the selection; other values remove from it.
void ProjectedCadView::selectLinesInShape(const std::vector<ScreenPoint>& polygon, int mode)
{
    if (polygon.empty()) return;
    float x0 = polygon[0].x, x1 = x0, y0 = polygon[0].y, y1 = y0;
    for (const ScreenPoint& p : polygon) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    auto inside = [&](const glm::dvec3& w) {
        ScreenPoint s{};
        if (!worldToScreen(w, s)) return false;
        return s.x >= x0 && s.x <= x1 && s.y >= y0 && s.y <= y1;
    };
    const std::vector<LayerInfo> layers = shared_.copyLayers();
    {
        std::lock_guard editLock(shared_.editMutex);
        std::lock_guard stateLock(shared_.stateMutex);
        // An entity counts when every one of its lines lies inside.
        std::unordered_map<std::uint32_t, bool> whole;
        for (std::size_t i = 0; i < shared_.lines.size() && i < shared_.lineEntityIds.size(); ++i) {
            const LineRecord& rec = shared_.lines[i];
            // A line on a hidden layer, or with an end that does not project, counts as outside
            // and so rules out its whole entity.
            const bool in = !layerHidden(layers, rec.layer) && inside(rec.a) && inside(rec.b);
            // The first line of an entity stores its result and later ones are combined by "and":
            // in, out, in ends as false. The hits need a second pass, since a later line can still
            // overturn an earlier result.
            auto [it, fresh] = whole.emplace(shared_.lineEntityIds[i], in);
            if (!fresh) it->second = it->second && in;
        }
        auto& sel = shared_.selectedLines;
        // A snapshot of the present selection, so that adding does not list a line twice.
        std::unordered_set<std::int32_t> have(sel.begin(), sel.end());
        std::unordered_set<std::int32_t> hit;
        for (std::size_t i = 0; i < shared_.lineEntityIds.size() && i < shared_.lines.size(); ++i)
            if (whole[shared_.lineEntityIds[i]]) hit.insert(std::int32_t(i));
        if (mode == 1) {
            for (std::size_t i = 0; i < shared_.lines.size(); ++i)
                if (hit.count(std::int32_t(i)) && !have.count(std::int32_t(i))) sel.push_back(std::int32_t(i));
        } else {
            sel.erase(std::remove_if(sel.begin(), sel.end(), [&](std::int32_t i) { return hit.count(i) > 0; }),
                      sel.end());
        }
    }
    shared_.editCounter.fetch_add(1);
}

// Returns the reason as text, or an empty string when Delete may go ahead. selectionCommand asks
// this before it touches the drawing.
std::string ProjectedCadView::deleteRefusal()
{
    static const char* const kPartText =
        "That is a part of an object picked on its own -- open the object to delete it.";
    if (refuseDelete) return kPartText;
    // Lines of an object picked on its own (Alt+click) are selectable one by one, but deleting them would
    // change the object behind its back: that is done with the object open.
    CadCtx ctx;
    ctx.view = this;
    ctx.shared = &shared_;
    const std::vector<unsigned> entities = ctx.selectedEntities();
    const std::vector<unsigned> points = ctx.selectedPoints();
    std::lock_guard lock(shared_.stateMutex);
    const draw::Drawing& d = shared_.drawing;
    const std::uint32_t part = d.selectedObject;
    // Nothing to protect when no object is picked, when the picked one is open, or when the open
    // object lies inside it: in the last two cases the user is already working within it.
    if (part == 0 || part == d.openObject || d.isInObject(part, d.openObject)) return {};
    for (unsigned id : entities)
        if (const draw::Entity* e = d.findEntity(id); e && d.isInObject(part, e->ob)) return kPartText;
    for (unsigned id : points)
        if (const draw::DrawPoint* p = d.findPoint(id); p && d.isInObject(part, p->ob)) return kPartText;
    return {};
}

// Kind 0 deletes the selection, EditSetLayer moves it to the active layer and 9 selects everything
// shown. Other kinds return false without effect.
bool ProjectedCadView::selectionCommand(int kind)
{
    if (kind == 0) {
        const std::string refusal = deleteRefusal();
        if (!refusal.empty()) {
            shared_.setStatus(refusal);
            return false;
        }
        CadCtx ctx;
        ctx.view = this;
        ctx.shared = &shared_;
        ctx.history = history;
        const std::vector<unsigned> entities = ctx.selectedEntities();
        const std::vector<unsigned> points = ctx.selectedPoints();
        const bool deleted = ctx.edit([&](draw::Drawing& d) {
            // Returning false tells the edit that nothing changed.
            if (entities.empty() && points.empty()) return false;
            d.removeEntities(std::vector<std::uint32_t>(entities.begin(), entities.end()));
            std::vector<std::uint32_t> gone(points.begin(), points.end());
            d.points.erase(std::remove_if(d.points.begin(), d.points.end(),
                                          [&](const draw::DrawPoint& p) {
                                              return std::find(gone.begin(), gone.end(), p.id) != gone.end();
                                          }),
                           d.points.end());
            // The points were erased directly from the list, so the index is rebuilt before the
            // drawing is asked to drop points no longer used.
            d.rebuildIndex();
            d.dropUnusedPoints();
            return true;
        });
        // Selected lines are held by index, and after a deletion the same index can mean another
        // line.
        clearSelection();
        return deleted;
    }
    if (kind == draw::EditSetLayer) return moveSelectionToActiveLayer();
    if (kind != 9) return false;
    const std::vector<LayerInfo> layers = shared_.copyLayers();
    {
        std::lock_guard editLock(shared_.editMutex);
        std::lock_guard stateLock(shared_.stateMutex);
        shared_.selectedLines.clear();
        for (std::size_t i = 0; i < shared_.lines.size(); ++i)
            if (!layerHidden(layers, shared_.lines[i].layer)) shared_.selectedLines.push_back(std::int32_t(i));
        const std::unordered_set<std::uint32_t> used = shared_.usedPointIds();
        selectedPoints_.clear();
        for (const draw::DrawPoint& p : shared_.drawing.points)
            if ((p.f & draw::kPointStandalone) && !used.count(p.id) && shared_.drawing.isPointShown(p))
                selectedPoints_.push_back(p.id);
    }
    shared_.editCounter.fetch_add(1);
    return true;
}

// Copies the layer name under its own lock, then edits with that lock released. Returns false when
// there are no layers, no selected entities or no change.
bool ProjectedCadView::moveSelectionToActiveLayer()
{
    std::string layer;
    {
        std::lock_guard lock(shared_.layersMutex);
        if (shared_.layers.empty()) return false;
        // A stale index is held to the list: 12 with three layers gives 2, and -1 gives 0. The
        // empty check above is required, since clamp needs an upper bound not below the lower one.
        const Layer& l = shared_.layers[std::size_t(std::clamp(shared_.activeLayer.load(), 0, int(shared_.layers.size()) - 1))];
        layer = std::string(l.name, strnlen(l.name, sizeof l.name - 1));  // a name field holds 31
    }
    CadCtx ctx;
    ctx.view = this;
    ctx.shared = &shared_;
    ctx.history = history;
    const std::vector<unsigned> entities = ctx.selectedEntities();
    if (entities.empty()) return false;
    std::size_t moved = 0;
    const bool changed = ctx.edit([&](draw::Drawing& d) {
        std::vector<std::uint32_t> ids(entities.begin(), entities.end());
        // Counted before the edit, because afterwards the old layers are gone. With five entities
        // selected and two already on the layer, the message says 3.
        for (std::uint32_t id : ids)
            if (const draw::Entity* e = d.findEntity(id); e && std::strncmp(e->li, layer.c_str(), sizeof e->li) != 0)
                ++moved;
        draw::EditRequest request;
        request.op = draw::EditSetLayer;
        // The request borrows the string's buffer, so layer must outlive the applyEdit call.
        request.text = layer.c_str();
        return draw::applyEdit(d, ids, request);
    });
    if (changed) shared_.setStatus("Moved " + std::to_string(moved) + " line(s) to layer " + layer);
    return changed;
}

void ProjectedCadView::clearSelection()
{
    selectedPoints_.clear();
    {
        std::lock_guard editLock(shared_.editMutex);
        shared_.selectedLines.clear();
    }
    shared_.editCounter.fetch_add(1);
}

// Reports objects at the level just below the open one, each once, for the selected entities and
// Points.
std::vector<std::uint32_t> ProjectedCadView::selectedObjects()
{
    CadCtx ctx;
    ctx.view = this;
    ctx.shared = &shared_;
    const std::vector<unsigned> entities = ctx.selectedEntities();
    const std::vector<unsigned> points = ctx.selectedPoints();
    std::vector<std::uint32_t> out;
    // A part picked on its own (Alt+click) is selected as that part, not as its object.
    const std::uint32_t picked = std::uint32_t(std::max(0, shared_.selectedObjectId.load()));
    std::lock_guard lock(shared_.stateMutex);
    const draw::Drawing& d = shared_.drawing;
    auto touch = [&](std::uint32_t ob) {
        if (ob == 0 || ob == d.openObject) return;
        // With object 2 open, an entity in 5, where 5 lies in 4 and 4 in 2, reports 4.
        const std::uint32_t outer = d.childOnPathTo(ob, d.openObject);
        if (outer && outer != picked && std::find(out.begin(), out.end(), outer) == out.end()) out.push_back(outer);
    };
    for (unsigned id : entities)
        if (const draw::Entity* e = d.findEntity(id)) touch(e->ob);
    for (unsigned id : points)
        if (const draw::DrawPoint* p = d.findPoint(id)) touch(p->ob);
    return out;
}

bool ProjectedCadView::explodeObject(std::uint32_t objectId)
{
    CadCtx ctx;
    ctx.view = this;
    ctx.shared = &shared_;
    ctx.history = history;
    std::string name;
    const bool done = ctx.edit([&](draw::Drawing& d) {
        const draw::Object* o = d.findObject(objectId);
        if (!o) return false;
        // Copied before the object is dissolved, since the status message needs the name
        // afterwards and o may no longer be valid.
        name = o->nm;
        return d.dissolveObject(objectId);
    });
    if (done) shared_.setStatus("Object '" + name + "' exploded -- what was in it is still selected, one level up");
    return done;
}

// Groups the selection into a new object and then selects its contents. The pivot mode is not
// used: the pivot is computed from the selected geometry. text receives either the result or the
// reason for failure.
bool ProjectedCadView::createObject(const std::string& name, int, std::string& text)
{
    CadCtx ctx;
    ctx.view = this;
    ctx.shared = &shared_;
    ctx.history = history;
    const std::vector<unsigned> entities = ctx.selectedEntities();
    const std::vector<unsigned> points = ctx.selectedPoints();
    if (entities.empty() && points.empty()) {
        text = "Create object: select lines, curves, Points or objects first";
        return false;
    }
    std::uint32_t made = 0;
    std::string error;
    std::vector<std::uint32_t> members, memberPoints;
    ctx.edit([&](draw::Drawing& d) {
        // Entities and Points inside objects are grouped through the object below the open one that holds them.
        std::vector<std::uint32_t> looseEntities, loosePoints, objects;
        // The box starts inside out, so lo.x <= hi.x holds only once a point has widened it;
        // otherwise the pivot falls back to the origin.
        glm::dvec3 lo(1e300), hi(-1e300);
        auto widen = [&](std::uint32_t pointId) {
            if (const draw::DrawPoint* p = d.findPoint(pointId)) {
                lo = glm::min(lo, p->p);
                hi = glm::max(hi, p->p);
            }
        };
        auto addObject = [&](std::uint32_t ob) {
            const std::uint32_t top = d.childOnPathTo(ob, d.openObject);
            if (top && std::find(objects.begin(), objects.end(), top) == objects.end()) objects.push_back(top);
        };
        for (unsigned id : entities)
            if (const draw::Entity* e = d.findEntity(id)) {
                // Widened before the choice between loose and grouped, so geometry already inside
                // an object also shifts the pivot. For curves the stored points count, not the
                // extent of the curve.
                for (std::uint32_t p : e->pts) widen(p);
                if (e->ob == d.openObject) looseEntities.push_back(id);
                else addObject(e->ob);
            }
        for (unsigned id : points)
            if (const draw::DrawPoint* p = d.findPoint(id)) {
                widen(id);
                if (p->ob == d.openObject) loosePoints.push_back(id);
                else addObject(p->ob);
            }
        // The pivot sits at the centre of the grouped geometry.
        const glm::dvec3 pivot = lo.x <= hi.x ? (lo + hi) * 0.5 : glm::dvec3(0.0);
        made = d.createObject(looseEntities, loosePoints, name.c_str(), pivot, &error, objects);
        // Read inside the edit, while the drawing holding the new object is at hand; the lists are
        // used for the selection below.
        if (made) d.objectContents(made, &members, &memberPoints);
        return made != 0;
    });
    if (!made) {
        text = "Create object: " + (error.empty() ? std::string("nothing could be grouped") : error);
        return false;
    }
    std::vector<unsigned> standalone;
    {
        std::lock_guard lock(shared_.stateMutex);
        // Only standalone Points are selected on their own; other member points are left out of
        // the list.
        for (std::uint32_t id : memberPoints)
            if (const draw::DrawPoint* p = shared_.drawing.findPoint(id); p && (p->f & draw::kPointStandalone))
                standalone.push_back(id);
        // The stored name is preferred for the message, with the requested one as a fallback
        // should the object no longer be found.
        const draw::Object* o = shared_.drawing.findObject(made);
        text = std::string("Object '") + (o ? o->nm : name.c_str()) + "' created";
    }
    // Called after the block above has released the state mutex.
    ctx.select(std::vector<unsigned>(members.begin(), members.end()), standalone);
    return true;
}

}  // namespace zelt
