// The Add and Apply pop-ups at the mouse: primitives into the drawing (or the mesh being edited), and the
// placement, origin and modifier bakes of the one selected object. They only route to those operations.
#include "app/objects/object_panels.h"

#include <mutex>

#include <imgui.h>

#include "app/app.h"
#include "app/meshes/edit_mode.h"
#include "app/objects/edits.h"
#include "app/objects/modifiers.h"
#include "app/document/document.h"
#include "app/primitives/add_primitive.h"
#include "scene/vr_shared.h"
#include "model/primitives.h"
#include "ui/property_rows.h"

namespace zelt {

// Turns two request flags into ImGui pop-ups and routes each clicked entry to an operation
// elsewhere in the app. The flags only ask for a pop-up; from then on ImGui keeps track of whether
// it is open. The Apply entries share one object id, looked up anew each frame, and are greyed out
// while it is 0. The drawing is read under stateMutex in short scopes that end before an edit
// operation is called.
ObjectPanels::ObjectPanels(App& owner) : app(owner) {}

void ObjectPanels::drawObjectMenu()
{
    // Clearing the flag makes this a single request. Left set, it would reopen the pop-up every
    // frame and the user could not dismiss it.
    if (openAddMenu) {
        ImGui::OpenPopup("Add##addmenu");
        openAddMenu = false;
    }
    if (openApplyMenu) {
        ImGui::OpenPopup("Apply##applymenu");
        openApplyMenu = false;
    }
    if (ImGui::BeginPopup("Add##addmenu")) {
        ImGui::TextDisabled(app.meshEdit.editMode ? "Add (into the mesh being edited)" : "Add");
        ImGui::Separator();
        for (int kind = 0; kind <= 8; ++kind)
            if (ImGui::MenuItem(primitiveName(kind))) app.primitives.addPrimitive(primitiveDefaults(kind));
        ImGui::Separator();
        ImGui::TextDisabled(app.document.cursorPlaced ? "at the 3D cursor, on the work plane"
                                                         : "at the view's centre, on the work plane");
        ImGui::EndPopup();
    }
    // EndPopup may follow only a BeginPopup that returned true, so a closed pop-up leaves here and
    // costs no object lookup or lock.
    if (!ImGui::BeginPopup("Apply##applymenu")) return;
    const std::uint32_t obj = app.objectEdits.singleSelectedObject();
    bool hasStack = false;
    if (obj != 0) {
        // The stack is read from the object modifierSource gives, not from obj itself. If that
        // object is not found, hasStack stays false and the modifiers entry is greyed out.
        const std::uint32_t source = app.modifiers.modifierSource(obj);
        std::lock_guard lock(app.shared.stateMutex);
        const draw::Object* o = app.shared.drawing.findObject(source);
        hasStack = o && !o->attr("_mods").empty();
    }
    // lo and hi hold a box only when this returns true. Callers test it after the click with &&,
    // so the object is measured only in the frame of a click.
    const auto bounds = [&](glm::dvec3& lo, glm::dvec3& hi) {
        std::lock_guard lock(app.shared.stateMutex);
        return app.shared.drawing.objectBounds(obj, lo, hi);
    };
    ImGui::TextDisabled("Apply");
    ImGui::Separator();
    const bool any = obj != 0;
    const auto rotScale = [&] { app.objectEdits.applyObjectRotScale(obj, glm::dvec3(0.0), glm::dvec3(1.0)); };
    const auto location = [&] { app.objectEdits.setObjectOrigin(obj, glm::dvec3(0.0)); };
    if (ImGui::MenuItem("Rotation & Scale", nullptr, false, any)) rotScale();
    ui::itemTooltip("Nothing moves: its rotation reads 0 and its scale 1 from now on.");
    if (ImGui::MenuItem("Location", nullptr, false, any)) location();
    ui::itemTooltip("Nothing moves: its origin goes to the world origin.");
    if (ImGui::MenuItem("All transforms", nullptr, false, any)) {
        rotScale();
        location();
    }
    ImGui::Separator();
    glm::dvec3 lo, hi;
    if (ImGui::MenuItem("Origin to geometry", nullptr, false, any) && bounds(lo, hi))
        app.objectEdits.setObjectOrigin(obj, (lo + hi) * 0.5);
    if (ImGui::MenuItem("Origin to 3D cursor", nullptr, false, any && app.document.cursorPlaced)) {
        const double* c = app.document.cursor;
        app.objectEdits.setObjectOrigin(obj, {c[0], c[1], c[2]});
    }
    // The lowest z is kept instead of the middle: a box from (0, 0, 1) to (4, 2, 5) gives (2, 1,
    // 1), where "Origin to geometry" gives (2, 1, 3).
    if (ImGui::MenuItem("Origin to bottom centre", nullptr, false, any) && bounds(lo, hi))
        app.objectEdits.setObjectOrigin(obj, {(lo.x + hi.x) * 0.5, (lo.y + hi.y) * 0.5, lo.z});
    ImGui::Separator();
    if (ImGui::MenuItem("Visual geometry: apply the modifiers", nullptr, false, any && hasStack))
        app.modifiers.applyModifiers(obj, true);
    if (!any) ImGui::TextDisabled("Select an object.");
    ImGui::EndPopup();
}

}  // namespace zelt
