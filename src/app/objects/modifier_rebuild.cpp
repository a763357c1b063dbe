// A stale or missing result made again: the source's stack evaluated with no lock held, then written into the
// result object (its id, layer, colour and flags kept) or into a new one beside the source.
#include "app/objects/modifiers.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/app.h"
#include "app/objects/edits.h"
#include "app/objects/modifier_job.h"
#include "app/project/flow.h"
#include "scene/vr_shared.h"
#include "model/modifier_object.h"
#include "model/object_mesh.h"
#include "scene/object_batch.h"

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

ObjectModifiers::~ObjectModifiers() = default;

bool ObjectModifiers::rebuildRunning() const { return rebuild_ != nullptr || held_ != nullptr || !dropped_.empty(); }

void ObjectModifiers::waitForRebuild(double seconds)
{
    if (held_) return;  // the next run puts it in
    if (rebuild_) rebuild_->job.waitIdle(seconds);
    for (const std::unique_ptr<RebuildInFlight>& given : dropped_) given->job.join();  // each stops at its next step
}

void ObjectModifiers::dropRebuild(const char* why)
{
    if (!rebuild_) return;
    std::fprintf(stderr, "[modifiers] the rebuild of object %u was given up (%s): nothing of it was written\n",
                 rebuild_->job.source, why);
    rebuild_->job.cancel();
    dropped_.push_back(std::move(rebuild_));
}

void ObjectModifiers::tendRebuilds()
{
    std::erase_if(dropped_, [](const std::unique_ptr<RebuildInFlight>& r) { return r->job.finished(); });
    if (!rebuild_ || !rebuild_->job.waitingForClouds()) return;
    // A sample the worker indexed serves the next requests, here as in the worker.
    ModifierRebuildJob& job = rebuild_->job;
    if (job.builtSample && job.builtFrom.hash == app.cloudStateHash()) {
        app.keepCloudSample(job.builtSample, job.builtFrom);
        job.builtSample = nullptr;
    }
    job.answerClouds([this](const glm::dvec3& lo, const glm::dvec3& hi) { return app.outlineCloud(lo, hi); },
                     [this](const glm::dvec3& lo, const glm::dvec3& hi) { return app.cloudSampleInput(lo, hi); });
}

void ObjectModifiers::measureRebuildFrames(double now)
{
    if (!rebuildGaps.counting()) return;
    if (!rebuild_ && !rebuildsLanded_) {  // given up with nothing landed: nothing to report
        rebuildGaps = FrameGaps{};
        return;
    }
    rebuildGaps.frame(now);
    if (rebuild_ || held_ || !rebuildsLanded_) return;
    std::fprintf(stderr,
                 "[modifiers] results rebuilt over %d frames (%.1f s), longest frame gap %.0f ms; the longest "
                 "writing took %.0f ms, its publication %.0f ms\n",
                 rebuildGaps.frames, rebuildGaps.seconds(), rebuildGaps.longest * 1000.0, longestWriting_.writing * 1000.0,
                 longestWriting_.publication * 1000.0);
    rebuildGaps = FrameGaps{};
    longestWriting_ = {};
    rebuildsLanded_ = false;
}

bool ObjectModifiers::rebuildModifierResult(const ModifierWorkItem& item, std::uint64_t signature,
                                            const std::map<std::uint32_t, MeshGeom>& partners, std::uint32_t selected,
                                            std::unique_lock<std::mutex>& stateLock,
                                            std::unique_lock<std::mutex>& facesLock)
{
    VrShared& s = app.shared;
    // Asked before the job starts, before its result is written and during the writing: a close given up for
    // leaves no mark, and the next run starts it afresh.
    const auto closing = [this] { return app.project.quitPending() || (closePending && closePending()); };
    const auto unlock = [&] {
        if (facesLock.owns_lock()) facesLock.unlock();
        if (stateLock.owns_lock()) stateLock.unlock();
    };
    if (rebuild_ && rebuild_->job.source == item.source) {
        if (rebuild_->job.signature != signature) {
            dropRebuild("its object or what it reads changed meanwhile");
        } else if (!rebuild_->job.finished()) {
            unlock();
            if (closing()) {
                dropRebuild("a close waits");
                return false;
            }
            rebuildAwaited_ = true;
            return false;
        } else {
            unlock();
            std::unique_ptr<RebuildInFlight> done = std::move(rebuild_);
            done->job.join();
            if (closing()) {
                std::fprintf(stderr, "[modifiers] the rebuild of object %u was given up (a close waits): nothing of "
                             "it was written\n", item.source);
                return false;
            }
            rebuildsLanded_ = true;
            const bool changed = landRebuild(item, *done, selected);
            if (!held_ || !landInOneRun) return changed;
            finishHeldLanding();
            return false;
        }
    }
    // One rebuild at a time: the others follow in the pump's order as it lands.
    if (rebuild_ || closing()) {
        unlock();
        return false;
    }
    auto next = std::make_unique<RebuildInFlight>();
    ModifierRebuildJob& job = next->job;
    job.source = item.source;
    job.signature = signature;
    job.stack = item.stack;
    job.partners = partners;
    job.lengths = s.lengthText();
    if (const draw::Object* source = s.drawing.findObject(item.source)) {
        job.mesh = objectMesh(s.drawing, s.faces, item.source);
        job.frame = objectModifierFrame(*source);
        next->name = source->nm;
        std::memcpy(job.layer, source->li, sizeof job.layer - 1);
        job.colour = source->rgba;
        // Room ahead of the records for what the drawing holds, and an eighth more for what it gains meanwhile.
        const auto more = [](std::size_t n) { return n + n / 8 + 1024; };
        job.room = {more(s.drawing.points.size()), more(s.drawing.entities.size()), more(s.faces.size())};
        next->flags = source->f;
        next->parent = source->pa;
        next->pivot = source->pv;
        job.pivot = source->pv;
    }
    unlock();
    if (!rebuildGaps.counting()) rebuildGaps.begin(runStarted_);
    std::string why;
    if (!job.start(why)) {
        // Without a thread the stack waits for a change before it is tried again; the source stays as it is.
        const std::string text = "Modifiers: the rebuild could not start (" + why + "); the object is shown as it was.";
        modifierErrors[item.source] = text;
        failedSignatures[item.source] = signature;
        s.setStatus(text);
        return false;
    }
    rebuild_ = std::move(next);
    rebuildAwaited_ = true;
    return false;
}

bool ObjectModifiers::landRebuild(const ModifierWorkItem& item, RebuildInFlight& done, std::uint32_t selected)
{
    VrShared& s = app.shared;
    const auto closing = [this] { return app.project.quitPending() || (closePending && closePending()); };
    ModifierRebuildJob& job = done.job;
    const std::uint64_t signature = job.signature;
    if (job.builtSample && job.builtFrom.hash == app.cloudStateHash()) app.keepCloudSample(job.builtSample, job.builtFrom);
    job.builtSample = nullptr;
    if (!job.stopped.empty()) {
        modifierErrors[item.source] = job.stopped;
        failedSignatures[item.source] = signature;
        s.setStatus(job.stopped);
        return false;
    }
    const std::string& name = done.name;
    const char* layer = job.layer;
    const draw::Rgba colour = job.colour;
    const std::uint8_t flags = done.flags;
    const std::uint32_t parent = done.parent;
    const glm::dvec3 pivot = done.pivot;
    bool failed = false;
    refusedSources.erase(item.source);
    for (const ModifierStepFailure& f : job.failures) {
        modifierErrors[item.source] = f.text;
        failed = true;
        // A step refused for what it would take comes from what the user asked for: say so where it is seen.
        if (f.refused) {
            s.setStatus(f.text);
            refusedSources.insert(item.source);
        } else {
            refusedSources.erase(item.source);
        }
    }
    if (!failed) modifierErrors.erase(item.source);

    if (job.madeNothing) {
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

    const double writingStarted = steadySeconds();
    {
        std::lock_guard edit(s.editMutex);
        std::lock_guard state(s.stateMutex);
        std::lock_guard faces(s.facesMutex);
        draw::Drawing& d = s.drawing;
        s.absorbLineEdits();
        d.hiddenIds = s.hiddenIds;
        const std::vector<std::uint32_t> kept = s.selectedEntityIds();
        std::vector<std::uint32_t> lineIds, pointIds;
        std::vector<Face> madeFaces;  // put in with the publication, in the next run
        std::uint32_t newResult = 0;
        std::size_t firstFace = s.faces.size();
        bool written = true;
        try {
            if (item.result != 0 && d.findObject(item.result)) {
                d.clearObjectGeometry(s.faces, item.result);
                firstFace = s.faces.size();
                d.openObject = item.result;
                writeMeshRecords(d, madeFaces, std::move(job.records), item.result, nullptr, &lineIds, &pointIds);
                newResult = item.result;
            } else {
                // The records name the object they are made for as they go in, with their local coordinates in
                // it; the object follows them, as the next id.
                d.openObject = d.findObject(parent) ? parent : 0;
                const std::uint32_t resultId = d.nextId + job.records.ids;
                const std::size_t lineCount = job.records.lines.size(), pointCount = job.records.points.size();
                if (!writeMeshRecords(d, madeFaces, std::move(job.records), resultId, &pivot, &lineIds, &pointIds))
                    lineIds.clear();
                // A new result's writing is taken out again whole (an old result's geometry has gone by now).
                if (closing()) {
                    removeWritten(d, s.faces, lineIds, pointIds, firstFace);
                    return false;
                }
                if (!lineIds.empty())
                    newResult = draw::addObjectOverNewMembers(d, *d.findEntity(lineIds.front()), name.c_str(), pivot);
                if (draw::Object* made = newResult ? d.findObject(newResult) : nullptr) {
                    d.expectSignature(newResult, lineCount, pointCount, job.newObjectSignature);
                    std::memcpy(made->li, layer, sizeof made->li);
                    made->rgba = colour;
                    made->f = std::uint8_t(flags & ~(draw::kObjectHidden | draw::kObjectLocked));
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
        // Its signature comes with its faces: a drawing taken between the two runs (an undo step's) holds a result
        // that the pump makes again rather than one without faces that it takes as up to date.
        if (draw::Object* made = newResult ? d.findObject(newResult) : nullptr) {
            made->setAttr("_modof", std::to_string(item.source));
            modifierResults[item.source] = newResult;
        }
        held_ = std::make_unique<HeldLanding>(HeldLanding{std::move(madeFaces), std::move(lineIds), std::move(pointIds),
                                                          signature, item.source, newResult, item.result, selected,
                                                          steadySeconds() - writingStarted});
    }
    // Nothing the view or the signatures read has changed yet: the faces and the publication follow.
    return false;
}

void ObjectModifiers::finishHeldLanding()
{
    VrShared& s = app.shared;
    const std::unique_ptr<HeldLanding> held = std::move(held_);
    double published = 0;
    {
        std::lock_guard edit(s.editMutex);
        std::lock_guard state(s.stateMutex);
        std::lock_guard faces(s.facesMutex);
        draw::Drawing& d = s.drawing;
        s.absorbLineEdits();
        const std::vector<std::uint32_t> kept = s.selectedEntityIds();
        const std::size_t firstFace = s.faces.size();
        try {
            draw::appendTaking(s.faces, held->faces);
            if (draw::Object* made = held->result ? d.findObject(held->result) : nullptr)
                made->setAttr("_modsig", std::to_string(held->signature));
        } catch (const std::bad_alloc&) {
            // As when the memory runs out during the writing: what was written goes again, the source shows for
            // itself, and the stack waits for a change.
            try {
                if (held->result != held->itemResult && d.findObject(held->result)) {
                    d.eraseObject(held->result);
                    modifierResults.erase(held->source);
                }
                removeWritten(d, s.faces, held->lineIds, held->pointIds, firstFace);
            } catch (const std::bad_alloc&) {
            }
            const std::string text =
                "Modifiers: there was not enough memory to write the result; the object is shown as it is.";
            modifierErrors[held->source] = text;
            failedSignatures[held->source] = held->signature;
            if (draw::Object* source = d.findObject(held->source)) source->f &= std::uint8_t(~draw::kObjectHidden);
            s.setStatus(text);
        }
        published = steadySeconds();
        s.publishDrawing();
        if (held->writing > longestWriting_.writing) longestWriting_ = {held->writing, steadySeconds() - published};
        s.selectEntities(kept);
        if (draw::Object* made = held->result ? d.findObject(held->result) : nullptr)
            made->setAttr("_modgen", formatPlacement(*made));
    }
    rebuildsLanded_ = true;
    s.facesRevision.fetch_add(1);
    s.editCounter.fetch_add(1);
    if (held->selected != 0 && (held->selected == held->itemResult || held->selected == held->source)) {
        const auto it = modifierResults.find(held->source);
        if (it != modifierResults.end() && it->second != 0) app.objectEdits.selectObject(it->second);
    }
}

}  // namespace zelt
