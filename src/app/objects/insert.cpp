// Inserting an object file: the file is read into a scratch scene, kept as the pending insert, drawn at the
// snapped cursor, and put into the drawing with its pivot on the clicked point as one undoable edit. An
// inserted object whose definition matches one already in the drawing becomes a linked copy of it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>


#include "app/app.h"
#include "cad/cad_console.h"
#include "cad/cad_view.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "ui/cad_console_panels.h"
#include "ui/imgui_glue/screen_point.h"
#include "ui/keys.h"
#include "app/common/command_service.h"
#include "app/common/object_tool_service.h"
#include "app/common/view_tool_service.h"
#include "app/document/document.h"
#include "app/objects/edits.h"
#include "app/objects/file.h"
#include "project/project_document.h"
#include "scene/polygon.h"
#include "scene/undo_stack.h"

namespace zelt {
namespace {

// The body of the insert transaction: the pending drawing comes in moved by `offset`; the new top-level objects
// (placed in the open object and named afresh) are listed in `topLevel`.
void appendInsert(draw::Drawing& d, const draw::Drawing& pending, const glm::dvec3& offset,
                  std::unordered_map<std::uint32_t, std::uint32_t>& objectMap, std::vector<std::uint32_t>& topLevel)
{
    std::unordered_set<std::uint32_t> defsBefore;
    for (const draw::Def& def : d.defs) defsBefore.insert(def.id);
    d.append(pending, offset, &objectMap);
    std::unordered_set<std::uint32_t> added;
    for (const auto& [from, to] : objectMap) added.insert(to);
    for (draw::Object& o : d.objects) {
        if (!added.count(o.id) || o.pa != 0) continue;
        o.pa = d.openObject;
        topLevel.push_back(o.id);
    }
    for (std::uint32_t id : topLevel) {
        std::string old = d.findObject(id)->nm;
        d.findObject(id)->nm[0] = 0;
        const std::string fresh = d.uniqueObjectName(old.c_str());
        draw::setFixedText(d.findObject(id)->nm, fresh.c_str());
    }
    d.syncLinkedCopies();
    // A definition the drawing already has (same name, same content) takes the new copy in as a linked copy.
    for (std::uint32_t id : added) {
        draw::Object* o = d.findObject(id);
        if (!o || o->df == 0) continue;
        const draw::Def* def = d.findDef(o->df);
        if (!def) continue;
        const std::uint64_t signature = d.objectSignature(id);
        for (const draw::Object& existing : d.objects) {
            if (existing.id == id || !existing.df || !defsBefore.count(existing.df)) continue;
            const draw::Def* other = d.findDef(existing.df);
            if (!other || std::string(other->nm) != def->nm || d.objectSignature(existing.id) != signature) continue;
            o->df = existing.df;
            break;
        }
    }
    d.syncLinkedCopies();
}

}  // namespace

bool ObjectEdits::insertObjectFile(const std::string& path, std::string& message)
{
    VrShared scratch;
    std::string error;
    if (!loadProjectJson(path, scratch, ProjectLoadRequest{}, error)) {
        message = "Insert object: " + error;
        return false;
    }
    if (scratch.drawing.entities.empty() && scratch.drawing.points.empty()) {
        message = "Insert object: the file holds no drawing";
        return false;
    }
    // The insert is the view's only pending click: the trim's side pick, the object picks and the draw mode end.
    cancelPicks();
    app.objectToolService->cancelTrim();
    app.viewToolService->drawModeOff();
    PendingInsert& p = pendingInsert;
    p.drawing = scratch.drawing;
    for (draw::Object& o : p.drawing.objects) o.sourceCloud = 0;  // the file's clouds are not this project's
    p.drawing.rebuildIndex();
    p.faces = scratch.faces;
    p.layers = scratch.layers;
    p.name.clear();
    for (const draw::Object& o : p.drawing.objects)
        if (o.pa == 0 || !p.drawing.findObject(o.pa)) {
            p.name = o.nm;
            break;
        }
    if (p.name.empty()) p.name = std::filesystem::path(path).stem().string();
    p.outline.clear();
    p.drawing.tessellate(p.outline);
    p.armed = true;
    message = "Insert '" + p.name + "': click where its pivot goes (snaps work). Esc / right-click cancels";
    return true;
}

void ObjectEdits::cancelInsert()
{
    pendingInsert = PendingInsert{};
}

void ObjectEdits::placeInsert(const glm::dvec3& at)
{
    if (!pendingInsert.armed) return;
    VrShared& s = app.shared;
    PendingInsert& p = pendingInsert;
    std::vector<Face> facesBefore;
    {
        std::lock_guard lock(s.facesMutex);
        facesBefore = s.faces;
    }
    {
        // Layers the file brings that the project lacks come in with their saved settings.
        std::lock_guard lock(s.layersMutex);
        bool added = false;
        for (const Layer& l : p.layers) {
            const bool known = std::any_of(s.layers.begin(), s.layers.end(),
                                           [&](const Layer& have) { return std::strncmp(have.name, l.name, sizeof l.name) == 0; });
            if (!known) {
                s.layers.push_back(l);
                added = true;
            }
        }
        if (added) ++s.layerRevision;
    }
    std::unordered_map<std::uint32_t, std::uint32_t> objectMap;
    std::vector<std::uint32_t> topLevel;
    std::shared_ptr<const draw::Drawing> before;
    std::vector<std::uint32_t> contents;
    s.editDrawing(
        [&](draw::Drawing& d) {
            appendInsert(d, p.drawing, at, objectMap, topLevel);
            for (std::uint32_t id : topLevel) d.objectContents(id, &contents, nullptr);
            return true;
        },
        &before);
    if (!p.faces.empty()) {
        std::lock_guard lock(s.facesMutex);
        for (Face f : p.faces) {
            for (glm::dvec3& v : f.vertices) v += at;
            f.cornerPointIds.clear();
            const auto it = objectMap.find(f.objectId);
            f.objectId = it == objectMap.end() ? 0 : it->second;
            // The normal comes from the placed outline, whatever turn the file's copy was saved with.
            const glm::dvec3 n = newellNormal(f.vertices);
            if (n.x * n.x + n.y * n.y + n.z * n.z > 1e-24) f.normal = n;
            s.faces.push_back(std::move(f));
        }
    }
    s.facesRevision.fetch_add(1);
    recordDrawingUndoWithFaces(s, app.document.history, before, std::move(facesBefore), nullptr);
    const std::string name = p.name;
    cancelInsert();
    if (!topLevel.empty()) {
        selectObject(topLevel.front());
    } else {
        std::lock_guard edit(s.editMutex);
        std::lock_guard state(s.stateMutex);
        s.selectEntities(contents);
    }
    s.setStatus("Inserted '" + name + "' -- Ctrl+Z takes it out");
}

bool ObjectEdits::insertInput(const ImVec2& imageMin, bool hovered)
{
    if (!pendingInsert.armed) return false;
    CadView& view = *app.commandService->commandView();
    if (ui::isKeyPressed(ui::Key::Escape) || (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right))) {
        cancelInsert();
        app.shared.setStatus("Insert: cancelled");
        view.rightClickUsedFrame = ImGui::GetFrameCount();
        return true;
    }
    if (!hovered || !ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return hovered;
    const ScreenPoint at = toScreenPoint(ImGui::GetMousePos(), imageMin);
    view.leftClickUsedFrame = ImGui::GetFrameCount();
    glm::dvec3 world;
    int kind = -1;
    // With nothing to snap to the insert stays armed.
    if (view.snapCursor(at, world, kind)) placeInsert(world);
    return true;
}

void ObjectEdits::drawInsertPreview(ImDrawList* list, const ImVec2& imageMin)
{
    if (!pendingInsert.armed) return;
    CadView& view = *app.commandService->commandView();
    glm::dvec3 c;
    int kind = -1;
    if (view.snapCursor(toScreenPoint(ImGui::GetMousePos(), imageMin), c, kind)) {
        const std::size_t n = std::min<std::size_t>(pendingInsert.outline.size(), 20000);
        for (std::size_t i = 0; i < n; ++i) {
            ScreenPoint sa{}, sb{};
            if (!view.worldToScreen(pendingInsert.outline[i].a + c, sa) || !view.worldToScreen(pendingInsert.outline[i].b + c, sb))
                continue;
            const ImVec2 a = toImVec2(sa, imageMin), b = toImVec2(sb, imageMin);
            list->AddLine(a, b, IM_COL32(0, 0, 0, 150), 3.0f);
            list->AddLine(a, b, IM_COL32(255, 210, 110, 235), 1.5f);
        }
        ScreenPoint pivot{};
        if (view.worldToScreen(c, pivot)) {
            const ImVec2 at = toImVec2(pivot, imageMin);
            if (kind >= 0) drawSnapMarker(list, at, kind);
            list->AddCircleFilled(at, 4.0f, IM_COL32(255, 200, 60, 255));
        }
    }
    char hint[160];
    std::snprintf(hint, sizeof hint, "INSERT '%s'  click where its pivot goes (snaps work)   Esc / right-click: cancel",
                  pendingInsert.name.c_str());
    list->AddText(ImVec2(imageMin.x + 10, imageMin.y + 34), IM_COL32(255, 210, 110, 235), hint);
}

}  // namespace zelt
