// The Layers panel's rules that need no window: which clouds are listed and in what order, the object rows and
// the object tree.
#include "ui/layers_panel.h"

#include "core/text_case.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace zelt::ui {

// Makes one row per object in drawing order, fills in the counts through an id lookup and sorts
// last. Rows that miss the filter stay in the result with matches false, so the tree can still be
// built from the complete set.
std::vector<ObjectRow> objectRows(const draw::Drawing& d, const std::string& filter)
{
    const std::string lowered = lowerAscii(filter);
    std::vector<ObjectRow> rows;
    // Positions in rows by object id, good only until the sort moves the rows; that is why the
    // counting comes first. If two objects share an id, the later one gets the counts.
    std::unordered_map<std::uint32_t, std::size_t> at;
    for (const draw::Object& o : d.objects) {
        ObjectRow r;
        r.id = o.id;
        r.parent = o.pa;
        r.name = o.nm;
        r.layer = o.li;
        r.hidden = (o.f & draw::kObjectHidden) != 0;
        r.locked = (o.f & draw::kObjectLocked) != 0;
        r.byLayer = (o.f & draw::kObjectColourByLayer) != 0;
        r.r = o.rgba[0];
        r.g = o.rgba[1];
        r.b = o.rgba[2];
        // The name and each attribute's key and value are joined by blanks, so an object "Beam"
        // with the attribute material = Oak is found by "beam", "oak" or "material oak".
        std::string search = r.name;
        for (const draw::ObjectAttribute& a : o.at) search += " " + a.k + " " + a.v;
        r.matches = lowered.empty() || lowerAscii(search).find(lowered) != std::string::npos;
        at[o.id] = rows.size();
        rows.push_back(std::move(r));
    }
    for (const draw::Entity& e : d.entities)
        if (auto it = at.find(e.ob); it != at.end()) ++rows[it->second].lines;
    for (const draw::DrawPoint& p : d.points)
        if (auto it = at.find(p.ob); it != at.end() && (p.f & draw::kPointStandalone)) ++rows[it->second].points;
    // An object naming itself as parent is not counted as its own child.
    for (const ObjectRow& r : rows)
        if (auto it = at.find(r.parent); it != at.end() && r.parent != r.id) ++rows[it->second].children;
    // Stable, so names that differ in case alone keep their drawing order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ObjectRow& a, const ObjectRow& b) { return lowerAscii(a.name) < lowerAscii(b.name); });
    return rows;
}

// Roots come out in row order: objects with no parent, with a parent that is not among the rows,
// or on a cycle. Were cycle members not made roots, no top row would lead to them. With 1 under 2,
// 2 under 1 and 3 under 1, the roots are 1 and 2.
std::vector<std::uint32_t> objectRoots(const std::vector<ObjectRow>& rows)
{
    std::unordered_map<std::uint32_t, std::uint32_t> parentOf;
    for (const ObjectRow& r : rows) parentOf[r.id] = r.parent;
    std::vector<std::uint32_t> roots;
    for (const ObjectRow& r : rows) {
        if (r.parent == 0 || !parentOf.count(r.parent)) {
            roots.push_back(r.id);
            continue;
        }
        // Walk up: an object whose chain of parents comes back to it lies on a cycle and is a root itself;
        // one that only hangs below a cycle is listed under it.
        std::unordered_set<std::uint32_t> seen{r.id};
        // For object 3 of that example the walk meets 1, 2 and 1 again; the repeated id ends it
        // without reaching 3, so 3 is no root. An object that is its own parent is found at the
        // first step.
        std::uint32_t p = r.parent;
        bool onCycle = false;
        while (p != 0 && parentOf.count(p)) {
            if (p == r.id) {
                onCycle = true;
                break;
            }
            if (!seen.insert(p).second) break;  // a cycle above, not through this object
            p = parentOf[p];
        }
        if (onCycle) roots.push_back(r.id);
    }
    return roots;
}

// Appends the row and then, depth first, its children in the order of rows, so the result reads
// from top to bottom as the tree is shown. The index must be valid, and out is added to, not
// cleared.
void collectObjectRows(const std::vector<ObjectRow>& rows, std::size_t index, int depth,
                       const std::set<std::uint32_t>& expanded, std::vector<std::pair<std::size_t, int>>& out)
{
    out.emplace_back(index, depth);
    const ObjectRow& o = rows[index];
    // The depth limit bounds the recursion: a row at depth 17 is still listed, but its children
    // are not.
    if (!expanded.count(o.id) || o.children == 0 || depth > 16) return;
    const std::vector<std::uint32_t> roots = objectRoots(rows);
    const std::unordered_set<std::uint32_t> rootSet(roots.begin(), roots.end());
    for (std::size_t i = 0; i < rows.size(); ++i)
        // A child that is a root of its own (a cycle) is listed at the top instead.
        if (rows[i].parent == o.id && rows[i].id != o.id && !rootSet.count(rows[i].id))
            collectObjectRows(rows, i, depth + 1, expanded, out);
}

// The name filter comes first and holds in every list mode, so a selected cloud whose name does
// not match is left out even when the selected ones are listed.
bool cloudListed(const LayersCloud& c, bool shown, bool selected, const std::string& filter, int listMode)
{
    if (!filter.empty() && lowerAscii(c.name).find(lowerAscii(filter)) == std::string::npos) return false;
    switch (listMode) {
    case 1: return shown;
    case 2: return !shown;
    case 3: return selected;
    default: return true;
    }
}

// Reorders indexes, not clouds, and each index must lie within clouds. Every mode sorts stably, so
// ties keep the order they came in; an unknown mode changes nothing.
void sortCloudIndices(std::vector<int>& indices, const std::vector<LayersCloud>& clouds, int sortMode)
{
    auto at = [&](int i) -> const LayersCloud& { return clouds[std::size_t(i)]; };
    switch (sortMode) {
    case 1:
        std::stable_sort(indices.begin(), indices.end(),
                         [&](int a, int b) { return lowerAscii(at(a).name) < lowerAscii(at(b).name); });
        break;
    case 2:
        std::stable_sort(indices.begin(), indices.end(), [&](int a, int b) {
            const double ta = at(a).scanTime, tb = at(b).scanTime;
            // Clouds without a scan time go last and count as equal among themselves. A plain <
            // with NaN is false both ways, which would make such a cloud equal to every other and
            // break the ordering std::stable_sort relies on.
            if (std::isnan(ta) || std::isnan(tb)) return !std::isnan(ta) && std::isnan(tb);
            return ta < tb;
        });
        break;
    case 3:
        std::stable_sort(indices.begin(), indices.end(), [&](int a, int b) {
            // Largest first; a cloud that is not loaded counts as 0 points whatever its stored
            // number says.
            return (at(a).loaded ? at(a).points : 0) > (at(b).loaded ? at(b).points : 0);
        });
        break;
    case 4:
        std::stable_sort(indices.begin(), indices.end(), [&](int a, int b) { return at(a).edited && !at(b).edited; });
        break;
    default:
        break;
    }
}

// The index counts from 0 and the label from 1: an unnamed surface at index 0 reads "Surface 1".
std::string surfaceLabel(const Surface3d& s, int index)
{
    return s.name.empty() ? "Surface " + std::to_string(index + 1) : s.name;
}

}  // namespace zelt::ui
