#include "scene/vr_shared.h"

#include <algorithm>

namespace zelt {
namespace {

bool validLine(std::int32_t i, std::size_t n) { return i >= 0 && std::size_t(i) < n; }

}  // namespace

std::vector<std::int32_t> VrShared::linesOfSameEntity(std::int32_t line) const
{
    if (!validLine(line, lineEntityIds.size())) return {line};
    const std::uint32_t id = lineEntityIds[std::size_t(line)];
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < lineEntityIds.size(); ++i)
        if (lineEntityIds[i] == id) out.push_back(std::int32_t(i));
    return out;
}

std::uint32_t VrShared::objectOfLine(std::int32_t line) const
{
    if (!validLine(line, lineEntityIds.size())) return 0;
    const draw::Entity* e = drawing.findEntity(lineEntityIds[std::size_t(line)]);
    if (!e || e->ob == 0) return 0;
    const std::uint32_t target = drawing.outermostObject(e->ob);
    return target == drawing.selectedObject ? 0 : target;
}

std::vector<std::int32_t> VrShared::linesInObject(std::uint32_t objectId) const
{
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < lineEntityIds.size(); ++i) {
        const draw::Entity* e = drawing.findEntity(lineEntityIds[i]);
        if (e && e->ob != 0 && drawing.isInObject(objectId, e->ob)) out.push_back(std::int32_t(i));
    }
    return out;
}

std::vector<std::int32_t> VrShared::linesOfClickTarget(std::int32_t line) const
{
    const std::uint32_t target = objectOfLine(line);
    if (target == 0) return linesOfSameEntity(line);
    std::vector<std::int32_t> out;
    // Click targets per entity are looked up once each, not once per line.
    std::unordered_map<std::uint32_t, bool> sameTarget;
    for (std::size_t i = 0; i < lineEntityIds.size(); ++i) {
        const std::uint32_t id = lineEntityIds[i];
        auto it = sameTarget.find(id);
        if (it == sameTarget.end()) {
            const draw::Entity* e = drawing.findEntity(id);
            bool same = e && e->ob != 0 && drawing.outermostObject(e->ob) == target;
            it = sameTarget.emplace(id, same).first;
        }
        if (it->second) out.push_back(std::int32_t(i));
    }
    return out;
}

bool VrShared::toggleClickSelection(std::vector<std::int32_t>& selection, std::int32_t line) const
{
    const std::vector<std::int32_t> target = linesOfClickTarget(line);
    if (std::find(selection.begin(), selection.end(), line) != selection.end()) {
        const std::unordered_set<std::int32_t> drop(target.begin(), target.end());
        selection.erase(std::remove_if(selection.begin(), selection.end(),
                                       [&](std::int32_t i) { return drop.count(i) != 0; }),
                        selection.end());
        return false;
    }
    // A set for membership: large objects would otherwise make this quadratic.
    std::unordered_set<std::int32_t> have(selection.begin(), selection.end());
    for (std::int32_t i : target)
        if (have.insert(i).second) selection.push_back(i);
    return true;
}

bool VrShared::expandLineSelection(std::vector<std::int32_t>& selection) const
{
    if (selection.empty() || lineEntityIds.size() != lines.size()) return false;
    std::unordered_set<std::int32_t> selected;
    std::unordered_set<std::uint32_t> entities;
    std::unordered_set<std::uint32_t> objects;
    for (std::int32_t i : selection) {
        if (!validLine(i, lineEntityIds.size())) continue;
        selected.insert(i);
        entities.insert(lineEntityIds[std::size_t(i)]);
        if (std::uint32_t o = objectOfLine(i)) objects.insert(o);
    }
    bool added = false;
    for (std::size_t i = 0; i < lineEntityIds.size(); ++i) {
        if (selected.count(std::int32_t(i))) continue;
        if (entities.count(lineEntityIds[i]) || (!objects.empty() && objects.count(objectOfLine(std::int32_t(i))))) {
            selection.push_back(std::int32_t(i));
            added = true;
        }
    }
    return added;
}

void VrShared::syncSelection()
{
    std::lock_guard editLock(editMutex);
    std::lock_guard stateLock(stateMutex);
    absorbLineEdits();
    if (expandLineSelection(selectedLines)) editCounter.fetch_add(1);
}

}  // namespace zelt
