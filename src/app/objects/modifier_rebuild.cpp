// A stale or missing result made again: the source's stack evaluated and written into a copy of the drawing on a
// worker (into the result object, its id, layer, colour and flags kept, or into a new one beside the source), and
// the copy put in by the pump while the drawing is still the one it was made from.
#include "app/objects/modifiers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>

#include "app/app.h"
#include "app/clouds/cloud_sampler.h"
#include "app/objects/edits.h"
#include "app/objects/modifier_job.h"
#include "app/common/project_service.h"
#include "core/release_on_thread.h"
#include "scene/vr_shared.h"
#include "model/modifier_object.h"
#include "scene/object_batch.h"

namespace zelt {

ObjectModifiers::~ObjectModifiers() { app.modifierNotes.unbind(*this); }

bool ObjectModifiers::rebuildRunning() const { return rebuild_ != nullptr || !dropped_.empty() || snapshotComing_; }

void ObjectModifiers::waitForRebuild(double seconds)
{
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
    if (job.builtSample && job.builtFrom.hash == app.cloudSampler.cloudStateHash()) {
        app.cloudSampler.keepCloudSample(job.builtSample, job.builtFrom);
        job.builtSample = nullptr;
    }
    job.answerClouds([this](const glm::dvec3& lo, const glm::dvec3& hi) { return app.cloudSampler.outlineCloud(lo, hi); },
                     [this](const glm::dvec3& lo, const glm::dvec3& hi) { return app.cloudSampler.cloudSampleInput(lo, hi); });
}

void ObjectModifiers::keepMadeAgain(const ModifierRebuildJob& job)
{
    keptStack_ = job.evaluated;
    keptStackSource_ = job.source;
}

void ObjectModifiers::measureRebuildFrames(double now)
{
    if (!rebuildGaps.counting()) return;
    if (!rebuild_ && !rebuildsLanded_) {  // given up with nothing landed: nothing to report
        rebuildGaps = FrameGaps{};
        return;
    }
    rebuildGaps.frame(now);
    if (rebuild_ || !rebuildsLanded_) return;
    std::fprintf(stderr,
                 "[modifiers] results rebuilt over %d frames (%.1f s), longest frame gap %.0f ms; the longest "
                 "writing took %.0f ms, its publication %.0f ms; the pump's longest run %.0f ms\n",
                 rebuildGaps.frames, rebuildGaps.seconds(), rebuildGaps.longest * 1000.0, longestWriting_.writing * 1000.0,
                 longestWriting_.publication * 1000.0, longestPumpRun_ * 1000.0);
    rebuildGaps = FrameGaps{};
    longestWriting_ = {};
    longestPumpRun_ = 0;
    rebuildsLanded_ = false;
}

bool ObjectModifiers::rebuildModifierResult(const ModifierWorkItem& item, std::optional<std::uint64_t> signature,
                                            const std::vector<std::uint32_t>& partners, std::uint32_t selected,
                                            std::unique_lock<std::mutex>& stateLock,
                                            std::unique_lock<std::mutex>& facesLock)
{
    VrShared& s = app.shared;
    // Asked before the job starts, before its result is written and during the writing: a close given up for
    // leaves no mark, and the next run starts it afresh.
    const auto closing = [this] { return app.projectService->quitPending() || (closePending && closePending()); };
    const auto unlock = [&] {
        if (facesLock.owns_lock()) facesLock.unlock();
        if (stateLock.owns_lock()) stateLock.unlock();
    };
    if (rebuild_ && rebuild_->job.source == item.source) {
        const ModifierRebuildJob& going = rebuild_->job;
        // A signature the worker works out is read once it has finished; until then the stack's text tells.
        const bool stale = going.stackText != item.stackText ||
                           (signature && (going.finished() || going.signatureKnown) && going.signature != *signature);
        if (stale) {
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
            const bool changed = landRebuild(item, *done, selected, !signature);
            // The drawing as it was (the job's copy holds it now) goes off this thread.
            releaseOnThread(std::move(done));
            return changed;
        }
    }
    // One rebuild at a time: the others follow in the pump's order as it lands.
    if (rebuild_ || closing()) {
        unlock();
        return false;
    }
    // The drawing's snapshot and the faces' copy are made over the runs before: a drawing of a million records, or
    // as many faces, would hold a frame.
    std::shared_ptr<std::vector<Face>> facesThen;
    if (s.snapshotDrawingInSlicesLocked(snapshotSliceRecords)) facesThen = s.copyFacesInSlicesLocked(snapshotSliceFaces);
    snapshotComing_ = !facesThen;
    if (snapshotComing_) {
        unlock();
        return false;
    }
    auto next = std::make_unique<RebuildInFlight>();
    ModifierRebuildJob& job = next->job;
    job.source = item.source;
    job.signature = signature.value_or(0);
    job.signatureKnown = signature.has_value();
    job.stackText = item.stackText;
    job.cloudHash = item.cloudHash;
    job.facesRevision = s.facesRevision.load();
    job.stack = item.stack;
    job.partnerIds = partners;
    if (keptStack_ && keptStackSource_ == item.source) job.kept = keptStack_;
    keptStack_.reset();
    job.lengths = s.lengthText();
    job.result = item.result;
    if (const draw::Object* source = s.drawing.findObject(item.source)) {
        job.frame = objectModifierFrame(*source);
        job.name = source->nm;
        std::memcpy(job.layer, source->li, sizeof job.layer - 1);
        job.colour = source->rgba;
        // Room ahead of the records for what the drawing holds.
        const auto more = [](std::size_t n) { return n + n / 8 + 1024; };
        job.room = {more(s.drawing.points.size()), more(s.drawing.entities.size()), more(s.faces.size())};
        job.flags = source->f;
        job.parent = source->pa;
        job.pivot = source->pv;
    }
    // The drawing and the faces the source's mesh is read from and the result written into, with what the
    // publication gives the drawing; its line records are made from it unless the headset's edits wait (absorbed
    // here).
    job.before = s.snapshotDrawingLocked();
    job.facesCountBefore = facesThen->size();
    job.facesBefore = std::move(facesThen);
    next->generation = s.drawingGeneration;
    job.openObject = std::uint32_t(s.openObjectId.load());
    job.selectedObject = std::uint32_t(s.selectedObjectId.load());
    job.hiddenIds = s.hiddenIds;
    job.dashScale = std::max(s.ltScale.load(), 0.001f);
    job.linesBefore = s.lines.size();
    unlock();
    if (!rebuildGaps.counting()) rebuildGaps.begin(runStarted_);
    std::string why;
    if (!job.start(why)) {
        // Without a thread the stack waits for a change before it is tried again; the source stays as it is.
        const std::string text = "Modifiers: the rebuild could not start (" + why + "); the object is shown as it was.";
        modifierErrors[item.source] = text;
        if (signature) {
            failedSignatures[item.source] = *signature;
        } else {
            std::lock_guard state(s.stateMutex);
            std::lock_guard faces(s.facesMutex);
            failedSignatures[item.source] = stackSignature(item);
        }
        s.setStatus(text);
        return false;
    }
    rebuild_ = std::move(next);
    rebuildAwaited_ = true;
    return false;
}

bool ObjectModifiers::landRebuild(const ModifierWorkItem& item, RebuildInFlight& done, std::uint32_t selected,
                                  bool unchecked)
{
    VrShared& s = app.shared;
    ModifierRebuildJob& job = done.job;
    const bool landedBefore = rebuildsLanded_;
    rebuildsLanded_ = true;
    const std::uint64_t signature = job.signature;
    if (job.builtSample && job.builtFrom.hash == app.cloudSampler.cloudStateHash()) app.cloudSampler.keepCloudSample(job.builtSample, job.builtFrom);
    job.builtSample = nullptr;
    if (job.stackRun) ++stacksRun;
    // Without a signature to compare, what the job read must be as it was: else it is made again.
    if (unchecked && (done.generation != s.drawingGeneration || job.facesRevision != s.facesRevision.load() ||
                      job.cloudHash != item.cloudHash)) {
        std::fprintf(stderr, "[modifiers] the drawing changed while the result of object %u was made: made again\n",
                     item.source);
        keepMadeAgain(job);
        rebuildsLanded_ = landedBefore;
        return false;
    }
    if (!job.stopped.empty()) {
        modifierErrors[item.source] = job.stopped;
        failedSignatures[item.source] = signature;
        s.setStatus(job.stopped);
        return false;
    }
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

    if (job.writingFailed) {
        // The memory ran out while the result was written: the drawing is as it was, the source shows for itself,
        // and the stack waits for a change before it is tried again.
        const std::string text = "Modifiers: there was not enough memory to write the result; the object is shown as it is.";
        modifierErrors[item.source] = text;
        failedSignatures[item.source] = signature;
        std::lock_guard edit(s.editMutex);
        std::lock_guard state(s.stateMutex);
        s.absorbLineEdits();
        if (draw::Object* source = s.drawing.findObject(item.source)) source->f &= std::uint8_t(~draw::kObjectHidden);
        const std::vector<std::uint32_t> kept = s.selectedEntityIds();
        s.publishDrawing();
        s.selectEntities(kept);
        s.setStatus(text);
        return true;
    }
    const double putStarted = steadySeconds();
    bool asMade = false;
    {
        std::lock_guard edit(s.editMutex);
        std::lock_guard state(s.stateMutex);
        std::lock_guard faces(s.facesMutex);
        s.absorbLineEdits();
        asMade = job.wrote && done.generation == s.drawingGeneration &&
                 s.lineGeneration.load() == s.drawingGeneration && s.isSnapshotLocked(job.before.get()) &&
                 job.openObject == std::uint32_t(s.openObjectId.load()) &&
                 job.selectedObject == std::uint32_t(s.selectedObjectId.load()) && job.hiddenIds == s.hiddenIds &&
                 job.dashScale == std::max(s.ltScale.load(), 0.001f) && job.linesBefore == s.lines.size();
        if (asMade) {
            // The one put-in: the geometry it replaces leaves the faces, the drawing the job wrote comes in with
            // the line records it made, and its faces follow.
            const bool facesAsTaken = job.facesRevision == s.facesRevision.load();
            const bool facesInSync = facesAsTaken && job.facesLinked &&
                                     s.faceSyncDrawingGeneration == std::int64_t(done.generation) &&
                                     s.faceSyncFacesRevision == std::int64_t(job.facesRevision);
            if (job.facesMade && facesAsTaken && s.faces.size() == job.facesCountBefore) {
                // The list the worker made from the faces' copy: the faces as they were go off with the job.
                s.faces.swap(*job.facesBefore);
            } else {
                if (job.replacedFaces) std::erase_if(s.faces, std::cref(*job.replacedFaces));
                if (job.facesMade) {  // the result's faces are behind the rest of the worker's list
                    std::vector<Face>& list = *job.facesBefore;
                    job.faces.assign(std::make_move_iterator(list.begin() + std::ptrdiff_t(job.resultFacesAt)),
                                     std::make_move_iterator(list.end()));
                }
                facesMovedInPutIns += job.faces.size();
                draw::appendTaking(s.faces, job.faces);
            }
            s.putMadeDrawingLocked(nullptr, job.written, *job.change, &job.lines, std::move(job.weldIndex));
            s.facesRevision.fetch_add(1);
            if (facesInSync) {
                s.faceSyncDrawingGeneration = std::int64_t(s.drawingGeneration);
                s.faceSyncFacesRevision = std::int64_t(s.facesRevision.load());
            }
            // The worker worked out the signatures of what the result reads as the put-in leaves them.
            if (facesAsTaken && !job.signaturesAfter.empty()) {
                geometrySignatures.clear();
                signaturesKey = {s.drawingGeneration, s.facesRevision.load()};
                for (const auto& [id, sig] : job.signaturesAfter) geometrySignatures[id] = sig;
            }
        }
    }
    if (!asMade) {
        // An edit (a line drawn, an undo, the headset's lines) came while the result was written: the pump's next
        // run makes it again from the drawing as it is then.
        std::fprintf(stderr, "[modifiers] the drawing changed while the result of object %u was written: made again\n",
                     item.source);
        keepMadeAgain(job);
        rebuildsLanded_ = landedBefore;
        return false;
    }
    if (job.writingSeconds > longestWriting_.writing) longestWriting_ = {job.writingSeconds, steadySeconds() - putStarted};
    if (job.writtenResult != 0) modifierResults[item.source] = job.writtenResult;
    if (selected != 0 && (selected == item.result || selected == item.source) && job.writtenResult != 0)
        app.objectEdits.selectObject(job.writtenResult);
    return true;
}

}  // namespace zelt
