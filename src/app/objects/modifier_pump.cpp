// The results pump: at most every 80 ms, every source with a stack is paired with its result, orphans and
// second claimants are let go, a result the user deleted takes its source with it, a moved result carries the
// move back to its source, and a result whose signature is stale is rebuilt.
#include "app/objects/modifiers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <imgui.h>

#include "app/app.h"
#include "app/clouds/cloud_sampler.h"
#include "app/clouds/list.h"
#include "app/common/transform_tool_service.h"
#include "app/meshes/edit_mode.h"
#include "app/objects/edits.h"
#include "app/common/project_service.h"
#include "app/document/document.h"
#include "scene/vr_shared.h"
#include "app/objects/gizmo.h"
#include "app/objects/modifier_job.h"
#include "cloud/cloud_loader.h"
#include "model/modifier_object.h"
#include "model/object_mesh.h"
#include "scene/object_frame.h"

namespace zelt {
namespace {

constexpr double kPumpInterval = 0.08;

bool hasEnabled(const std::vector<Modifier>& stack, const char* kind)
{
    return std::any_of(stack.begin(), stack.end(), [&](const Modifier& m) { return m.on && m.kind == kind; });
}

// Publishes the drawing keeping the selected lines by entity id. The caller holds the edit and state locks.
void publishKeepingSelection(VrShared& s)
{
    const std::vector<std::uint32_t> selected = s.selectedEntityIds();
    s.publishDrawing();
    s.selectEntities(selected);
}

}  // namespace

ObjectModifiers::ObjectModifiers(App& owner) : app(owner) { app.modifierNotes.bind(*this); }

double ObjectModifiers::now()
{
    if (clock) return clock();
    return ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0;
}

gen::CloudSource ObjectModifiers::cloudSource()
{
    return {[this](const glm::dvec3& lo, const glm::dvec3& hi) { return app.cloudSampler.sampleCloud(lo, hi); },
            [this](const glm::dvec3& lo, const glm::dvec3& hi) { return app.cloudSampler.outlineCloud(lo, hi); },
            app.shared.lengthText()};
}

std::uint32_t ObjectModifiers::modifierSource(std::uint32_t objectId)
{
    std::lock_guard lock(app.shared.stateMutex);
    const draw::Drawing& d = app.shared.drawing;
    const draw::Object* o = d.findObject(objectId);
    if (!o) return objectId;
    const std::uint32_t source = leadingObjectId(o->attr("_modof"));
    return source != 0 && d.findObject(source) ? source : objectId;
}

bool ObjectModifiers::geometryBusy()
{
    const ObjectEdits& objects = app.objectEdits;
    return app.projectService->opening() || app.transformToolService->grabMoveRunning() || app.meshEdit.modalKind != 0 ||
           (objects.gizmo && objects.gizmo->dragging()) || app.document.viewActions.cloudGestureRunning() || objects.pendingInsert.armed;
}

void ObjectModifiers::forgetResults()
{
    dropRebuild("the drawing was replaced");
    geometrySignatures.clear();
    keptStack_.reset();
    snapshotComing_ = false;
    modifierResults.clear();
    modifierErrors.clear();
    refusedSources.clear();
    failedSignatures.clear();
}

const std::uint64_t* ObjectModifiers::keptGeometrySignature(std::uint32_t objectId)
{
    const VrShared& s = app.shared;
    const std::pair key{s.drawingGeneration, s.facesRevision.load()};
    if (key != signaturesKey) {
        geometrySignatures.clear();
        signaturesKey = key;
    }
    const auto at = geometrySignatures.find(objectId);
    return at == geometrySignatures.end() ? nullptr : &at->second;
}

std::uint64_t ObjectModifiers::geometrySignature(std::uint32_t objectId)
{
    if (const std::uint64_t* kept = keptGeometrySignature(objectId)) return *kept;
    const VrShared& s = app.shared;
    const auto [at, fresh] = geometrySignatures.try_emplace(objectId, 0);
    if (fresh) {
        at->second = objectGeometrySignature(s.drawing, s.faces, objectId);
        ++signaturesWorkedOut;
    }
    return at->second;
}

std::uint64_t ObjectModifiers::stackSignature(const ModifierWorkItem& item)
{
    return modifierStackSignature([this](std::uint32_t id) { return geometrySignature(id); }, item.source,
                                  item.stackText, item.stack, item.cloudHash);
}

std::string ObjectModifiers::refusalsLine() const
{
    std::string line;
    for (const std::uint32_t source : refusedSources)
        if (const auto error = modifierErrors.find(source); error != modifierErrors.end())
            line += (line.empty() ? "" : "\n") + error->second;
    return line;
}

void ObjectModifiers::modifiersPump()
{
    runStarted_ = steadySeconds();
    pumpRun();
    if (rebuildGaps.counting()) longestPumpRun_ = std::max(longestPumpRun_, steadySeconds() - runStarted_);
}

void ObjectModifiers::pumpRun()
{
    VrShared& s = app.shared;
    measureRebuildFrames(runStarted_);
    tendRebuilds();
    // A project being read replaces the drawing: ids start again and nothing the maps hold applies to it.
    if (app.projectService->opening()) {
        forgetResults();
        return;
    }
    if (geometryBusy()) return;
    const double t = now();
    if (t - lastModifierPump < kPumpInterval) return;
    lastModifierPump = t;
    snapshotComing_ = false;  // until a rebuild's start finds its snapshot still being copied

    std::vector<ModifierWorkItem> work;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> claims;  // (claimant, claimed source)
    {
        std::lock_guard lock(s.stateMutex);
        for (const draw::Object& o : s.drawing.objects) {
            const std::string mods = o.attr("_mods");
            if (!mods.empty()) {
                ModifierWorkItem item;
                item.source = o.id;
                item.stackText = mods;
                item.stack = parseModifierStack(mods);
                work.push_back(std::move(item));
            }
            const std::string of = o.attr("_modof");
            if (!of.empty()) claims.emplace_back(o.id, leadingObjectId(of));
        }
    }
    if (work.empty() && claims.empty() && modifierResults.empty()) {
        dropRebuild("no object carries a stack");
        return;
    }

    std::unordered_set<std::uint32_t> sources;
    for (const ModifierWorkItem& item : work) sources.insert(item.source);
    std::vector<std::uint32_t> orphans, extras, lost;
    for (ModifierWorkItem& item : work) {
        const auto recorded = modifierResults.find(item.source);
        std::uint32_t chosen = 0;
        for (const auto& [claimant, source] : claims)
            if (source == item.source &&
                (chosen == 0 || (recorded != modifierResults.end() && recorded->second == claimant)))
                chosen = claimant;
        for (const auto& [claimant, source] : claims)
            if (source == item.source && claimant != chosen) extras.push_back(claimant);
        item.result = chosen;
        if (chosen == 0 && recorded != modifierResults.end()) lost.push_back(item.source);
    }
    for (const auto& [claimant, source] : claims)
        if (!sources.count(source)) orphans.push_back(claimant);
    std::erase_if(modifierResults, [&](const auto& entry) { return !sources.count(entry.first); });
    std::erase_if(failedSignatures, [&](const auto& entry) { return !sources.count(entry.first); });
    const std::uint32_t selected = app.objectEdits.singleSelectedObject();

    bool changed = false;
    if (!orphans.empty() || !extras.empty() || !lost.empty()) {
        std::lock_guard editLock(s.editMutex);
        std::lock_guard stateLock(s.stateMutex);
        std::lock_guard facesLock(s.facesMutex);
        draw::Drawing& d = s.drawing;
        s.absorbLineEdits();
        for (std::uint32_t id : orphans) {
            const draw::Object* o = d.findObject(id);
            if (!o) continue;
            const std::uint32_t source = leadingObjectId(o->attr("_modof"));
            d.clearObjectGeometry(s.faces, id);
            d.eraseObject(id);
            if (draw::Object* src = d.findObject(source)) src->f &= std::uint8_t(~draw::kObjectHidden);
        }
        for (std::uint32_t id : extras)
            if (draw::Object* o = d.findObject(id)) {
                o->removeAttr("_modof");
                o->removeAttr("_modsig");
                o->removeAttr("_modgen");
            }
        for (std::uint32_t source : lost) {
            if (d.findObject(source)) {
                d.clearObjectGeometry(s.faces, source);
                d.eraseObject(source);
            }
            modifierResults.erase(source);
        }
        publishKeepingSelection(s);
        changed = true;
        std::erase_if(work, [&](const ModifierWorkItem& item) {
            return std::find(lost.begin(), lost.end(), item.source) != lost.end();
        });
    }

    const bool wraps = std::any_of(work.begin(), work.end(),
                                   [](const ModifierWorkItem& item) { return hasEnabled(item.stack, "shrinkwrap"); });
    const std::uint64_t cloudHash = wraps ? app.cloudSampler.cloudStateHash() : 0;
    // A shrinkwrap reads the clouds: while clouds are being opened (a project's, after its drawing has landed) it
    // waits for them, rather than be made against the clouds open so far and made again once they have landed.
    const bool cloudsComing = wraps && (app.loader.running.load() || (app.loader.done.load() && app.loader.result) ||
                                        !app.cloudList.queuedOpens.empty());
    rebuildAwaited_ = false;
    for (ModifierWorkItem& item : work) {
        const bool shapeDependent = hasEnabled(item.stack, "shrinkwrap") || hasEnabled(item.stack, "boolean");
        bool moved = false;
        if (item.result != 0) {
            std::lock_guard editLock(s.editMutex);
            std::lock_guard stateLock(s.stateMutex);
            draw::Drawing& d = s.drawing;
            const draw::Object* result = d.findObject(item.result);
            draw::Object built;
            if (result && parsePlacement(result->attr("_modgen"), built)) {
                const std::array<double, 16> was = draw::objectMatrix4(built), is = draw::objectMatrix4(*result);
                double largest = 0;
                for (std::size_t i = 0; i < 16; ++i) largest = std::max(largest, std::fabs(was[i] - is[i]));
                if (largest > 1e-9) {
                    const glm::dmat4 delta = glm::make_mat4(is.data()) * glm::inverse(glm::make_mat4(was.data()));
                    draw::Transform transform;
                    for (int row = 0; row < 3; ++row)
                        for (int col = 0; col < 4; ++col) transform[std::size_t(row)][std::size_t(col)] = delta[col][row];
                    std::vector<std::uint32_t> entityIds, pointIds;
                    d.objectContents(item.source, &entityIds, &pointIds);
                    for (std::uint32_t id : entityIds)
                        if (const draw::Entity* e = d.findEntity(id)) pointIds.insert(pointIds.end(), e->pts.begin(), e->pts.end());
                    std::sort(pointIds.begin(), pointIds.end());
                    pointIds.erase(std::unique(pointIds.begin(), pointIds.end()), pointIds.end());
                    s.absorbLineEdits();
                    d.transformPoints(pointIds, transform);
                    publishKeepingSelection(s);
                    // The move is carried over: the next runs, before its rebuild lands, must not carry it again.
                    if (draw::Object* r = d.findObject(item.result)) r->setAttr("_modgen", formatPlacement(*r));
                    moved = changed = true;
                }
            }
        }

        std::unique_lock stateLock(s.stateMutex);
        std::unique_lock facesLock(s.facesMutex);
        draw::Drawing& d = s.drawing;
        if (!d.findObject(item.source)) continue;
        item.cloudHash = cloudHash;
        std::vector<std::uint32_t> partners;
        bool known = keptGeometrySignature(item.source) != nullptr;
        for (const Modifier& m : item.stack) {
            if (!m.on || m.kind != "boolean") continue;
            const std::uint32_t other = booleanPartnerId(m);
            known = known && keptGeometrySignature(other) != nullptr;
            if (other != 0 && other != item.source && d.findObject(other) &&
                std::find(partners.begin(), partners.end(), other) == partners.end())
                partners.push_back(other);
        }
        draw::Object* result = item.result ? d.findObject(item.result) : nullptr;
        // A missing result is made whatever its signature: one not at hand is worked out on the rebuild's worker
        // rather than over every face here (a stack that made nothing keeps its signature to wait for a change).
        if (!result && !known && !failedSignatures.count(item.source)) {
            if (cloudsComing && hasEnabled(item.stack, "shrinkwrap")) {
                if (rebuild_ && rebuild_->job.source == item.source) rebuildAwaited_ = true;
                continue;
            }
            changed |= rebuildModifierResult(item, std::nullopt, partners, selected, stateLock, facesLock);
            continue;
        }
        const std::uint64_t sig = stackSignature(item);
        const std::string sigText = std::to_string(sig);
        if (result && result->attr("_modsig") == sigText) {
            modifierResults[item.source] = item.result;
            continue;
        }
        if (result && moved && !shapeDependent) {
            result->setAttr("_modsig", sigText);
            result->setAttr("_modgen", formatPlacement(*result));
            modifierResults[item.source] = item.result;
            continue;
        }
        if (cloudsComing && hasEnabled(item.stack, "shrinkwrap")) {
            if (rebuild_ && rebuild_->job.source == item.source) rebuildAwaited_ = true;
            continue;
        }
        // A stack that made nothing from this very geometry makes nothing again: wait for a change.
        if (const auto failed = failedSignatures.find(item.source); failed != failedSignatures.end() && failed->second == sig)
            continue;
        changed |= rebuildModifierResult(item, sig, partners, selected, stateLock, facesLock);
    }
    // The rebuild on its way is for an object no longer stale (its stack gone, its result up to date again).
    if (!rebuildAwaited_) dropRebuild("its object no longer needs it");
    if (changed) {
        // The signatures kept for the drawing and faces as they are now hold after the count moves on.
        const std::uint64_t revision = s.facesRevision.fetch_add(1);
        if (signaturesKey == std::pair{s.drawingGeneration, revision}) signaturesKey.second = revision + 1;
        // As do faces linked to the drawing as it is now.
        std::lock_guard facesLock(s.facesMutex);
        if (s.faceSyncDrawingGeneration == std::int64_t(s.drawingGeneration) &&
            s.faceSyncFacesRevision == std::int64_t(revision))
            s.faceSyncFacesRevision = std::int64_t(revision + 1);
        s.editCounter.fetch_add(1);
    }
}

}  // namespace zelt
