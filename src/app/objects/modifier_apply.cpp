// Applying modifiers: the source's own geometry becomes what the first modifier (or the whole stack) makes of
// it, the applied modifiers leave the stack, and a stack used up takes its result object with it; one undo
// step with the faces.
#include "app/objects/modifiers.h"

#include <cstring>

#include "app/app.h"
#include "app/document/document.h"
#include "app/objects/edits.h"
#include "cad/cad_console.h"
#include "scene/vr_shared.h"
#include "model/modifier_object.h"
#include "model/object_mesh.h"
#include "scene/undo_stack.h"

namespace zelt {

void ObjectModifiers::applyModifiers(std::uint32_t objectId, bool all)
{
    VrShared& s = app.shared;
    const std::uint32_t source = modifierSource(objectId);
    std::vector<Modifier> stack;
    MeshGeom mesh;
    ModifierFrame frame;
    std::map<std::uint32_t, MeshGeom> partners;
    {
        std::lock_guard state(s.stateMutex);
        std::lock_guard faces(s.facesMutex);
        const draw::Object* o = s.drawing.findObject(source);
        if (!o) return;
        stack = parseModifierStack(o->attr("_mods"));
        if (stack.empty()) {
            s.setStatus("Apply: no modifiers");
            return;
        }
        mesh = objectMesh(s.drawing, s.faces, source);
        frame = objectModifierFrame(*o);
        for (const Modifier& m : stack)
            if (m.kind == "boolean")
                if (const std::uint32_t other = booleanPartnerId(m); other != 0 && s.drawing.findObject(other))
                    partners[other] = objectMesh(s.drawing, s.faces, other);
    }
    // The object is rewritten, so it is refused where its other edits are.
    if (const std::string refusal = app.objectEdits.lockRefusal(source); !refusal.empty()) {
        s.setStatus(refusal);
        return;
    }

    const std::size_t count = all ? stack.size() : 1;
    const gen::CloudSource clouds = cloudSource();
    // A step refused for what it would take is passed over like any failing one, and said after the outcome.
    std::string refusal;
    for (std::size_t i = 0; i < count; ++i) {
        const auto it = stack[i].kind == "boolean" ? partners.find(booleanPartnerId(stack[i])) : partners.end();
        std::string error;
        bool refused = false;
        if (!stack[i].apply(mesh, frame, it != partners.end() ? &it->second : nullptr, clouds, &error, &refused) &&
            refused)
            refusal = " -- " + std::string(stack[i].displayName()) + ": " + error;
    }
    const bool nothingToMake = mesh.verts.empty() || (mesh.faces.empty() && mesh.edges.empty());
    if (nothingToMake) {
        // Clearing the object would leave it empty: keep it as it is and say why.
        {
            std::lock_guard edit(s.editMutex);
            std::lock_guard state(s.stateMutex);
            if (draw::Object* o = s.drawing.findObject(source); o && (o->f & draw::kObjectHidden)) {
                o->f &= std::uint8_t(~draw::kObjectHidden);
                const std::vector<std::uint32_t> kept = s.selectedEntityIds();
                s.publishDrawing();
                s.selectEntities(kept);
            }
        }
        s.editCounter.fetch_add(1);
        s.setStatus("Nothing to make: modifiers work on an object's lines and faces" + refusal);
        return;
    }

    // The "before" is taken under the edit's own locks, after the headset's line edits were folded in, so an
    // undo of the apply cannot drop them.
    std::shared_ptr<const draw::Drawing> before;
    std::vector<Face> facesBefore;
    const std::vector<Modifier> left(stack.begin() + std::ptrdiff_t(count), stack.end());
    bool found = false;
    {
        std::lock_guard edit(s.editMutex);
        std::lock_guard state(s.stateMutex);
        std::lock_guard faces(s.facesMutex);
        draw::Drawing& d = s.drawing;
        s.absorbLineEdits();
        before = s.snapshotDrawingLocked();
        facesBefore = s.faces;
        if (draw::Object* o = d.findObject(source)) {
            found = true;
            char layer[32] = {};
            std::memcpy(layer, o->li, sizeof layer - 1);
            const draw::Rgba colour = o->rgba;
            d.clearObjectGeometry(s.faces, source);
            d.openObject = source;
            meshToDrawing(d, s.faces, mesh, layer, colour, kMeshFaceColour);
            o = d.findObject(source);
            if (left.empty()) {
                o->removeAttr("_mods");
                o->f &= std::uint8_t(~draw::kObjectHidden);
                const std::string sourceText = std::to_string(source);
                std::uint32_t result = 0;
                for (const draw::Object& candidate : d.objects)
                    if (candidate.attr("_modof") == sourceText) {
                        result = candidate.id;
                        break;
                    }
                if (result != 0) {
                    d.clearObjectGeometry(s.faces, result);
                    d.eraseObject(result);
                }
            } else {
                o->setAttr("_mods", modifierStackText(left));
            }
            s.publishDrawing();
        }
    }
    if (!found) return;  // the headset deleted it meanwhile: nothing was changed
    modifierResults.erase(source);
    failedSignatures.erase(source);
    s.facesRevision.fetch_add(1);
    recordDrawingUndoWithFaces(s, app.document.history, before, std::move(facesBefore), nullptr);
    if (left.empty()) app.objectEdits.selectObject(source);
    s.setStatus((all ? "Modifiers applied: the object is that geometry now" : "The first modifier applied") + refusal);
}

}  // namespace zelt
