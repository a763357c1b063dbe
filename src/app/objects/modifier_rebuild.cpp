// A stale or missing result made again: the source's stack evaluated with no lock held, then written into the
// result object (its id, layer, colour and flags kept) or into a new one beside the source.
#include "app/objects/modifiers.h"

#include <cstring>
#include <new>

#include "app/app.h"
#include "app/objects/edits.h"
#include "app/project/flow.h"
#include "core/flat_key_table.h"
#include "scene/vr_shared.h"
#include "model/modifier_object.h"
#include "model/object_mesh.h"

namespace zelt {
namespace {

// Takes out what a result's writing added: its lines, the points no one else uses, its faces from firstFace on.
void removeWritten(draw::Drawing& d, std::vector<Face>& faces, const std::vector<std::uint32_t>& lineIds,
                   const std::vector<std::uint32_t>& pointIds, std::size_t firstFace)
{
    d.removeEntities(lineIds);
    std::vector<std::uint32_t> left;
    for (std::uint32_t id : pointIds)
        if (d.findPoint(id)) left.push_back(id);
    d.eraseIds(left);
    faces.resize(std::min(faces.size(), firstFace));
}

}  // namespace

bool ObjectModifiers::rebuildModifierResult(const ModifierWorkItem& item, std::uint64_t signature,
                                            const std::map<std::uint32_t, MeshGeom>& partners, std::uint32_t selected,
                                            std::unique_lock<std::mutex>& stateLock,
                                            std::unique_lock<std::mutex>& facesLock)
{
    VrShared& s = app.shared;
    MeshGeom mesh;
    ModifierFrame frame;
    std::string name;
    char layer[32] = {};
    draw::Rgba colour = draw::kDefaultRgba;
    std::uint8_t flags = 0;
    std::uint32_t parent = 0;
    glm::dvec3 pivot(0.0);
    if (const draw::Object* source = s.drawing.findObject(item.source)) {
        mesh = objectMesh(s.drawing, s.faces, item.source);
        frame = objectModifierFrame(*source);
        name = source->nm;
        std::memcpy(layer, source->li, sizeof layer - 1);
        colour = source->rgba;
        flags = source->f;
        parent = source->pa;
        pivot = source->pv;
    }
    facesLock.unlock();
    stateLock.unlock();

    // Given up before each step, before the writing and once a new result is written (taken out again), leaving
    // no mark: the next run starts it afresh.
    const auto closing = [this] { return app.project.quitPending() || (closePending && closePending()); };
    const gen::CloudSource clouds = cloudSource();
    bool failed = false;
    refusedSources.erase(item.source);
    for (const Modifier& m : item.stack) {
        if (closing()) return false;
        const MeshGeom* other = nullptr;
        if (m.kind == "boolean") {
            const auto it = partners.find(booleanPartnerId(m));
            if (it != partners.end()) other = &it->second;
        }
        std::string error;
        bool refused = false;
        if (!m.apply(mesh, frame, other, clouds, &error, &refused)) {
            const std::string text = std::string(m.displayName()) + ": " + error;
            modifierErrors[item.source] = text;
            failed = true;
            // A step refused for what it would take comes from what the user asked for: say so where it is seen.
            if (refused) {
                s.setStatus(text);
                refusedSources.insert(item.source);
            } else {
                refusedSources.erase(item.source);
            }
        }
    }
    if (closing()) return false;
    if (!failed) modifierErrors.erase(item.source);

    if (mesh.verts.empty() || (mesh.faces.empty() && mesh.edges.empty())) {
        modifierErrors[item.source] = "Nothing to make: modifiers work on an object's lines and faces";
        failedSignatures[item.source] = signature;
        std::lock_guard edit(s.editMutex);
        std::lock_guard state(s.stateMutex);
        draw::Object* source = s.drawing.findObject(item.source);
        if (!source || !(source->f & draw::kObjectHidden)) return false;
        source->f &= std::uint8_t(~draw::kObjectHidden);
        const std::vector<std::uint32_t> kept = s.selectedEntityIds();
        s.publishDrawing();
        s.selectEntities(kept);
        return true;
    }
    failedSignatures.erase(item.source);

    {
        std::lock_guard edit(s.editMutex);
        std::lock_guard state(s.stateMutex);
        std::lock_guard faces(s.facesMutex);
        draw::Drawing& d = s.drawing;
        s.absorbLineEdits();
        d.hiddenIds = s.hiddenIds;
        const std::vector<std::uint32_t> kept = s.selectedEntityIds();
        std::vector<std::uint32_t> lineIds, pointIds;
        std::uint32_t newResult = 0;
        std::size_t firstFace = s.faces.size();
        bool written = true;
        try {
            if (item.result != 0 && d.findObject(item.result)) {
                d.clearObjectGeometry(s.faces, item.result);
                firstFace = s.faces.size();
                d.openObject = item.result;
                meshToDrawing(d, s.faces, mesh, layer, colour, kMeshFaceColour, &lineIds, &pointIds);
                mesh = MeshGeom();  // in the drawing now: its room goes before the publication takes the lines'
                newResult = item.result;
            } else {
                d.openObject = d.findObject(parent) ? parent : 0;
                meshToDrawing(d, s.faces, mesh, layer, colour, kMeshFaceColour, &lineIds, &pointIds);
                mesh = MeshGeom();  // before the object's tables over its records and the publication
                // A new result's writing is taken out again whole (an old result's geometry has gone by now).
                if (closing()) {
                    removeWritten(d, s.faces, lineIds, pointIds, firstFace);
                    return false;
                }
                if (!lineIds.empty()) newResult = d.createObject(lineIds, {}, name.c_str(), pivot);
                if (draw::Object* made = newResult ? d.findObject(newResult) : nullptr) {
                    std::memcpy(made->li, layer, sizeof made->li);
                    made->rgba = colour;
                    made->f = std::uint8_t(flags & ~(draw::kObjectHidden | draw::kObjectLocked));
                    FlatKeyTable<> madePoints(pointIds.size());
                    for (std::uint32_t id : pointIds) madePoints.insert(id);
                    for (Face& f : s.faces) {
                        if (f.cornerPointIds.empty()) continue;
                        bool inside = true;
                        for (std::uint32_t id : f.cornerPointIds) inside = inside && madePoints.contains(id);
                        if (inside) f.objectId = newResult;
                    }
                } else {
                    // No object could hold it: what was written for it goes again, or every run would add a copy.
                    removeWritten(d, s.faces, lineIds, pointIds, firstFace);
                    newResult = 0;
                }
                if (newResult != 0 && closing()) {
                    d.eraseObject(newResult);
                    removeWritten(d, s.faces, lineIds, pointIds, firstFace);
                    return false;
                }
            }
        } catch (const std::bad_alloc&) {
            written = false;
        }
        if (!written) {
            // The memory ran out while the result was written: what was written of it goes again, the source
            // shows for itself, and the stack waits for a change before it is tried again.
            try {
                removeWritten(d, s.faces, lineIds, pointIds, firstFace);
            } catch (const std::bad_alloc&) {
            }
            const std::string text =
                "Modifiers: there was not enough memory to write the result; the object is shown as it is.";
            modifierErrors[item.source] = text;
            failedSignatures[item.source] = signature;
            if (draw::Object* source = d.findObject(item.source)) source->f &= std::uint8_t(~draw::kObjectHidden);
            s.publishDrawing();
            s.selectEntities(kept);
            s.setStatus(text);
            return true;
        }
        if (draw::Object* source = d.findObject(item.source)) source->f |= draw::kObjectHidden;
        if (draw::Object* made = newResult ? d.findObject(newResult) : nullptr) {
            made->setAttr("_modof", std::to_string(item.source));
            made->setAttr("_modsig", std::to_string(signature));
            modifierResults[item.source] = newResult;
        }
        s.publishDrawing();
        s.selectEntities(kept);
        if (draw::Object* made = newResult ? d.findObject(newResult) : nullptr)
            made->setAttr("_modgen", formatPlacement(*made));
    }
    if (selected != 0 && (selected == item.result || selected == item.source)) {
        const auto it = modifierResults.find(item.source);
        if (it != modifierResults.end() && it->second != 0) app.objectEdits.selectObject(it->second);
    }
    return true;
}

}  // namespace zelt
