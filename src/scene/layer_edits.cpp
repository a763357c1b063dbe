#include "scene/layer_edits.h"

#include "scene/layer_table.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace zelt {
namespace {

constexpr std::size_t kLayerNameLimit = 31;

bool onLayer(const char (&li)[32], const std::string& name) { return std::strncmp(li, name.c_str(), 32) == 0; }

// Every entity, point and object of layer `from` goes to layer `to`; the entities and standalone Points counted.
std::size_t relayerDrawing(draw::Drawing& d, const std::string& from, const std::string& to)
{
    std::size_t counted = 0;
    for (draw::Entity& e : d.entities)
        if (onLayer(e.li, from)) {
            draw::setFixedText(e.li, to.c_str());
            ++counted;
        }
    for (draw::DrawPoint& p : d.points)
        if (onLayer(p.li, from)) {
            draw::setFixedText(p.li, to.c_str());
            if (p.f & draw::kPointStandalone) ++counted;
        }
    for (draw::Object& o : d.objects)
        if (onLayer(o.li, from)) draw::setFixedText(o.li, to.c_str());
    return counted;
}

std::size_t relayerFaces(VrShared& vr, const std::string& from, const std::string& to)
{
    std::size_t counted = 0;
    {
        std::lock_guard lock(vr.facesMutex);
        for (Face& f : vr.faces)
            if (onLayer(f.layer, from)) {
                draw::setFixedText(f.layer, to.c_str());
                ++counted;
            }
    }
    if (counted) vr.facesRevision.fetch_add(1);
    return counted;
}

std::vector<Face> copyFaces(VrShared& vr)
{
    std::lock_guard lock(vr.facesMutex);
    return vr.faces;
}

std::vector<Layer> copyTable(VrShared& vr)
{
    std::lock_guard lock(vr.layersMutex);
    return vr.layers;
}

// One step holding the drawing, the faces and the layer table before and after.
void recordLayerStep(VrShared& vr, UndoHistory& history, std::shared_ptr<const draw::Drawing> drawingBefore,
                     std::vector<Face> facesBefore, std::vector<Layer> layersBefore, const std::string& label)
{
    UndoStep s;
    s.kind = UndoDrawing;
    s.label = label;
    s.drawingBefore = std::move(drawingBefore);
    s.drawingAfter = vr.snapshotDrawing();
    s.hasFaces = true;
    s.facesBefore = shareFaces(std::move(facesBefore));
    {
        std::lock_guard lock(vr.facesMutex);
        s.facesAfter = vr.snapshotFacesLocked();
    }
    s.hasLayers = true;
    s.layersBefore = std::move(layersBefore);
    s.layersAfter = copyTable(vr);
    history.pushUndo(std::move(s));
}

template <class Change>
bool editObject(VrShared& vr, std::uint32_t id, Change&& change)
{
    return vr.editDrawing([&](draw::Drawing& d) {
        draw::Object* o = d.findObject(id);
        if (!o) return false;
        change(*o, d);
        return true;
    });
}

}  // namespace

std::string trimmedText(const std::string& text)
{
    const char* blanks = " \t\r\n\f\v";
    const std::size_t a = text.find_first_not_of(blanks);
    if (a == std::string::npos) return {};
    const std::size_t b = text.find_last_not_of(blanks);
    return text.substr(a, b - a + 1);
}

LayerEditOutcome renameLayer(VrShared& vr, UndoHistory& history, int index, const std::string& text)
{
    LayerEditOutcome out;
    const std::string name = trimmedText(text).substr(0, kLayerNameLimit);
    const std::vector<Layer> before = copyTable(vr);
    if (index < 0 || std::size_t(index) >= before.size() || name.empty()) return out;
    const std::string old = layerName(before[std::size_t(index)]);
    if (name == old) return out;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (int(i) != index && layerName(before[i]) == name) {
            out.message = "A layer named '" + name + "' already exists -- pick another name";
            return out;
        }
    auto drawingBefore = vr.snapshotDrawing();
    std::vector<Face> facesBefore = copyFaces(vr);
    out.indexMap = editLayerTable(vr, [&](std::vector<Layer>& table) {
        if (std::size_t(index) >= table.size() || layerName(table[std::size_t(index)]) != old) return false;
        draw::setFixedText(table[std::size_t(index)].name, name.c_str());
        return true;
    });
    if (out.indexMap.empty()) return out;
    std::size_t counted = 0;
    vr.editDrawing([&](draw::Drawing& d) {
        counted = relayerDrawing(d, old, name);
        return counted > 0;
    });
    counted += relayerFaces(vr, old, name);
    recordLayerStep(vr, history, std::move(drawingBefore), std::move(facesBefore), before, "Rename layer");
    out.changed = true;
    out.message = "Layer renamed '" + name + "'";
    if (counted) out.message += " -- its " + std::to_string(counted) + " lines, faces and surfaces with it";
    return out;
}

int layerReceivingDeleted(int index) { return index == 0 ? 1 : 0; }

LayerEditOutcome deleteLayer(VrShared& vr, UndoHistory& history, int index)
{
    LayerEditOutcome out;
    const std::vector<Layer> before = copyTable(vr);
    if (index < 0 || std::size_t(index) >= before.size() || before.size() < 2) return out;
    const std::string gone = layerName(before[std::size_t(index)]);
    const std::string receiver = layerName(before[std::size_t(layerReceivingDeleted(index))]);
    auto drawingBefore = vr.snapshotDrawing();
    std::vector<Face> facesBefore = copyFaces(vr);
    std::size_t moved = 0;
    vr.editDrawing([&](draw::Drawing& d) {
        moved = relayerDrawing(d, gone, receiver);
        return moved > 0;
    });
    moved += relayerFaces(vr, gone, receiver);
    // Gone layers map to the first layer, which is the receiver in both cases; the active index follows its
    // layer by name, so deleting a layer above the active one keeps the same layer active.
    out.indexMap = editLayerTable(vr, [&](std::vector<Layer>& table) {
        if (std::size_t(index) >= table.size() || table.size() < 2 || layerName(table[std::size_t(index)]) != gone)
            return false;
        table.erase(table.begin() + index);
        return true;
    });
    if (out.indexMap.empty()) return out;
    recordLayerStep(vr, history, std::move(drawingBefore), std::move(facesBefore), before, "Delete layer");
    out.changed = true;
    out.message = "Layer '" + gone + "' deleted";
    if (moved) out.message += " -- its " + std::to_string(moved) + " lines and faces moved to '" + receiver + "'";
    return out;
}

int appendNewLayer(VrShared& vr)
{
    std::lock_guard lock(vr.layersMutex);
    auto taken = [&](const std::string& n) {
        return std::any_of(vr.layers.begin(), vr.layers.end(), [&](const Layer& l) { return layerName(l) == n; });
    };
    int number = int(vr.layers.size());
    while (taken("Layer " + std::to_string(number))) ++number;
    Layer l;
    draw::setFixedText(l.name, ("Layer " + std::to_string(number)).c_str());
    l.r = 120;
    l.g = 180;
    l.b = 255;
    vr.layers.push_back(l);
    ++vr.layerRevision;
    return int(vr.layers.size()) - 1;
}

std::vector<std::int32_t> moveLayer(VrShared& vr, int from, int to)
{
    return editLayerTable(vr, [&](std::vector<Layer>& table) {
        const int n = int(table.size());
        if (from < 0 || to < 0 || from >= n || to >= n || from == to) return false;
        Layer moving = table[std::size_t(from)];
        table.erase(table.begin() + from);
        table.insert(table.begin() + to, moving);
        return true;
    });
}

bool objectRenameEdit(VrShared& vr, std::uint32_t id, const std::string& name)
{
    return editObject(vr, id, [&](draw::Object& o, draw::Drawing&) { draw::setFixedText(o.nm, name.c_str()); });
}

bool objectShowEdit(VrShared& vr, std::uint32_t id, const std::string& value)
{
    return editObject(vr, id, [&](draw::Object& o, draw::Drawing&) {
        if (value == "1")
            o.f &= std::uint8_t(~draw::kObjectHidden);
        else
            o.f |= draw::kObjectHidden;
    });
}

bool objectEraseEdit(VrShared& vr, std::uint32_t id)
{
    return editObject(vr, id, [&](draw::Object&, draw::Drawing& d) { d.eraseObject(id); });
}

bool objectLockEdit(VrShared& vr, std::uint32_t id, const std::string& value)
{
    return editObject(vr, id, [&](draw::Object& o, draw::Drawing&) {
        if (value == "1")
            o.f |= draw::kObjectLocked;
        else
            o.f &= std::uint8_t(~draw::kObjectLocked);
    });
}

bool lockAllObjectsEdit(VrShared& vr, bool lock)
{
    return vr.editDrawing([&](draw::Drawing& d) {
        for (draw::Object& o : d.objects) {
            if (lock)
                o.f |= draw::kObjectLocked;
            else
                o.f &= std::uint8_t(~draw::kObjectLocked);
        }
        return !d.objects.empty();
    });
}

std::size_t moveObjectsToLayer(draw::Drawing& d, const std::vector<std::uint32_t>& objectIds, const std::string& layer)
{
    std::unordered_set<std::uint32_t> moving;
    for (std::uint32_t id : objectIds)
        if (d.findObject(id))
            for (std::uint32_t sub : d.objectSubtree(id)) moving.insert(sub);
    for (draw::Object& o : d.objects)
        if (moving.count(o.id)) draw::setFixedText(o.li, layer.c_str());
    for (draw::Entity& e : d.entities)
        if (moving.count(e.ob)) draw::setFixedText(e.li, layer.c_str());
    for (draw::DrawPoint& p : d.points)
        if (moving.count(p.ob)) draw::setFixedText(p.li, layer.c_str());
    return moving.size();
}

LooseItems looseItemsOf(const draw::Drawing& d, const std::string& layer)
{
    LooseItems out;
    for (const draw::Entity& e : d.entities)
        if (e.ob == 0 && onLayer(e.li, layer)) out.entityIds.push_back(e.id);
    for (const draw::DrawPoint& p : d.points)
        if (p.ob == 0 && (p.f & draw::kPointStandalone) && onLayer(p.li, layer)) out.pointIds.push_back(p.id);
    return out;
}

void eraseLooseItems(draw::Drawing& d, const LooseItems& items, std::vector<std::uint32_t>* selection)
{
    d.removeEntities(items.entityIds);
    d.eraseIds(items.pointIds);
    if (selection) {
        const std::unordered_set<std::uint32_t> gone(items.entityIds.begin(), items.entityIds.end());
        std::erase_if(*selection, [&](std::uint32_t id) { return gone.count(id) != 0; });
    }
}

}  // namespace zelt
