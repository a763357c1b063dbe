/*
 * Runs one rebuild of an object's modifier stack on a worker thread, with the result left in the
 * job's fields for another thread to publish. The worker signs the inputs, reuses the kept
 * evaluation when its signature matches or else runs the steps on a mesh, then turns the mesh into
 * drawing records and writes them into a private copy of the drawing. The two threads talk only
 * through a request and its answer, the cancel flag and the finished flag, with `mutex_` and
 * `changed_` behind them. The results are there to be read once the job is finished.
 */
#include "app/objects/modifier_job.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <system_error>

#include "core/frame_gaps.h"
#include "core/thread_start.h"
#include "model/modifier_object.h"
#include "model/object_mesh.h"
#include "scene/face_link.h"
#include "scene/object_batch.h"
#include "scene/object_members.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// Xors each byte in before multiplying, and relies on unsigned 64-bit wraparound. Empty text gives
// the start value.
std::uint64_t fnv1a(const std::string& text)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

}  // namespace

// Folds together what the stack's outcome depends on, so that equal signatures let an evaluation
// be reused. The whole stack text goes in, switched-off steps included, but only switched-on
// booleans bring in their partner's geometry. `geometry` is a callback because run() calls this
// for the drawing before the write and again for the one after it.
std::uint64_t modifierStackSignature(const std::function<std::uint64_t(std::uint32_t)>& geometry, std::uint32_t source,
                                     const std::string& stackText, const std::vector<Modifier>& stack,
                                     std::uint64_t cloudHash)
{
    std::uint64_t sig = combineHash(geometry(source), fnv1a(stackText));
    for (const Modifier& m : stack)
        if (m.on && m.kind == "boolean") sig = combineHash(sig, geometry(booleanPartnerId(m)));
    // Without a switched-on shrinkwrap the cloud hash stays out, so a change to the clouds does
    // not outdate such a stack.
    for (const Modifier& m : stack)
        if (m.on && m.kind == "shrinkwrap") sig = combineHash(sig, cloudHash);
    return sig;
}

ModifierRebuildJob::~ModifierRebuildJob()
{
    // Cancel comes first: a worker waiting for a cloud answer would otherwise never wake, and the
    // join would block for good.
    cancel();
    join();
}

bool ModifierRebuildJob::start(std::string& why)
{
    try {
        thread_ = startThread([this] { run(); });
        return true;
    } catch (const std::system_error& e) {
        why = std::string("the modifier thread could not start: ") + e.what();
    } catch (const std::bad_alloc&) {
        why = "there was not enough memory to start it";
    }
    // No worker will ever set this now, and waitIdle() would sit out its full timeout without it.
    finished_.store(true);
    return false;
}

void ModifierRebuildJob::join()
{
    if (thread_.joinable()) thread_.join();
}

bool ModifierRebuildJob::waitingForClouds()
{
    std::lock_guard lock(mutex_);
    return ask_ != Ask::none && !answered_;
}

void ModifierRebuildJob::cancel()
{
    {
        std::lock_guard lock(mutex_);
        // The flag is atomic, yet it is set under the mutex: otherwise the worker could test it,
        // miss the store, and go to sleep just after the notification had passed.
        cancel_.store(true);
    }
    changed_.notify_all();
}

void ModifierRebuildJob::answerClouds(
    const std::function<gen::CloudSampleOutline(const glm::dvec3&, const glm::dvec3&)>& outline,
    const std::function<gen::CloudSampleInput(const glm::dvec3&, const glm::dvec3&)>& sample)
{
    {
        std::lock_guard lock(mutex_);
        // A call with nothing asked, or with the question already answered, changes nothing. The
        // callbacks below run with `mutex_` held, so cancel() waits until they return; an empty
        // callback gives an empty answer.
        if (ask_ == Ask::none || answered_) return;
        if (ask_ == Ask::outline)
            outlineAnswer_ = outline ? outline(askLo_, askHi_) : gen::CloudSampleOutline{};
        else
            sampleAnswer_ = sample ? sample(askLo_, askHi_) : gen::CloudSampleInput{};
        answered_ = true;
    }
    changed_.notify_all();
}

// Returns when the job has finished, when it needs a cloud answer, or when the time is up. It does
// not say which, so the caller has to look.
void ModifierRebuildJob::waitIdle(double seconds)
{
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                      [&] { return finished_.load() || (ask_ != Ask::none && !answered_); });
}

// Fills the existing result object again, or makes a new one when there is none, and then derives
// the delta, the line records and the weld index from the finished copy. Each early return on
// cancel leaves `wrote` false, which makes run() discard everything written here.
void ModifierRebuildJob::write()
{
    draw::Drawing& d = written;
    d = *before;
    d.hiddenIds = hiddenIds;
    std::vector<std::uint32_t> lineIds, pointIds;
    if (result != 0 && d.findObject(result)) {
        replacedFaces = draw::objectFaces(d, result);
        std::vector<Face> none;  // the faces are taken out of the list where it is kept
        d.clearObjectGeometry(none, result);
        d.openObject = result;
        writeMeshRecords(d, faces, std::move(records), result, nullptr, &lineIds, &pointIds);
        writtenResult = result;
    } else {
        // The records name the object they are made for as they go in, with their local coordinates in it; the
        // object follows them, as the next id.
        d.openObject = d.findObject(parent) ? parent : 0;
        // With `nextId` 100 and 12 ids in the records, the records take 100 to 111 and the object
        // is expected at 112.
        const std::uint32_t resultId = d.nextId + records.ids;
        // Counted before the records are moved away below; expectSignature() needs both numbers
        // afterwards.
        const std::size_t lineCount = records.lines.size(), pointCount = records.points.size();
        if (!writeMeshRecords(d, faces, std::move(records), resultId, &pivot, &lineIds, &pointIds)) lineIds.clear();
        if (!lineIds.empty())
            writtenResult = draw::addObjectOverNewMembers(d, *d.findEntity(lineIds.front()), name.c_str(), pivot);
        if (draw::Object* made = writtenResult ? d.findObject(writtenResult) : nullptr) {
            d.expectSignature(writtenResult, lineCount, pointCount, newObjectSignature);
            std::memcpy(made->li, layer, sizeof made->li);
            made->rgba = colour;
            made->f = std::uint8_t(flags & ~(draw::kObjectHidden | draw::kObjectLocked));
        } else {
            // No object could hold it: what was written for it goes again, or every run would add a copy.
            d.removeEntities(lineIds);
            std::vector<std::uint32_t> left;
            for (std::uint32_t id : pointIds)
                if (d.findPoint(id)) left.push_back(id);
            // Removing the lines may have taken some of the points along, so only ids that are
            // still found are erased.
            d.eraseIds(left);
            faces.clear();
            writtenResult = 0;
        }
    }
    if (draw::Object* s = d.findObject(source)) s->f |= draw::kObjectHidden;
    draw::Object* made = writtenResult ? d.findObject(writtenResult) : nullptr;
    if (made) {
        // applyModifiers() finds the result object by comparing this text with the source's id.
        made->setAttr("_modof", std::to_string(source));
        made->setAttr("_modsig", std::to_string(signature));
    }
    if (cancel_.load()) return;
    // As the publication leaves it: its object fields, its linked copies matched.
    d.openObject = d.findObject(openObject) ? openObject : 0;
    d.selectedObject = selectedObject;
    d.syncLinkedCopies();
    // Formatted after the sync, so the text holds the placement the object ends up with.
    if (made) made->setAttr("_modgen", formatPlacement(*made));
    if (cancel_.load()) return;
    auto found = std::make_shared<draw::DrawingDelta>(
        draw::DrawingDelta::between(*before, d, nullptr, draw::AfterRecords::Left));
    if (cancel_.load()) return;
    // The weld index is made beside the line records.
    const auto makeWeldIndex = [&] { weldIndex = std::make_unique<draw::PointWeldIndex>(d, kDrawingWeldTolerance); };
    std::thread weld;
    try {
        weld = startThread(makeWeldIndex);
    } catch (const std::system_error&) {
        // Without a second thread the index is built here first. When there is one, it reads `d`
        // alongside the emitter, so `d` must not change until the join.
        makeWeldIndex();
    }
    try {
        // A run of a quarter of the entities or more: every entity's records, which the publication takes whole
        // rather than move the others' to put the run in among them.
        const bool whole = 4 * found->entitiesTo() >= d.entities.size();
        // With 1000 entities, a run of 250 gives 1000 >= 1000 and everything is emitted; 249 gives
        // 996, and only the run is.
        lines = whole ? LineRecordEmitter::run(d, 0, d.entities.size(), dashScale)
                      : LineRecordEmitter::run(d, found->entitiesAt(), found->entitiesTo(), dashScale, linesBefore);
    } catch (...) {
        // Destroying a joinable std::thread ends the program, so it is joined before the exception
        // goes on.
        if (weld.joinable()) weld.join();
        throw;
    }
    if (weld.joinable()) weld.join();
    change = std::move(found);
    wrote = true;
}

gen::CloudSource ModifierRebuildJob::workerClouds()
{
    // Asks the UI thread and waits for its answer; a cancelled job gets none.
    const auto askFor = [this](Ask what, const glm::dvec3& lo, const glm::dvec3& hi) {
        std::unique_lock lock(mutex_);
        ask_ = what;
        askLo_ = lo;
        askHi_ = hi;
        answered_ = false;
        changed_.notify_all();
        changed_.wait(lock, [&] { return answered_ || cancel_.load(); });
        const bool got = answered_;
        // Closing the request makes a late answerClouds() return early, so the stored answer can
        // be read after the lock is released.
        ask_ = Ask::none;
        answered_ = false;
        return got;
    };
    gen::CloudSource clouds;
    clouds.lengths = lengths;
    clouds.outline = [this, askFor](const glm::dvec3& lo, const glm::dvec3& hi) {
        return askFor(Ask::outline, lo, hi) ? outlineAnswer_ : gen::CloudSampleOutline{};
    };
    clouds.sample = [this, askFor](const glm::dvec3& lo, const glm::dvec3& hi) -> std::shared_ptr<const gen::CloudSample> {
        // A cancelled request gives an empty sample, not a null pointer.
        if (!askFor(Ask::sample, lo, hi)) return std::make_shared<gen::CloudSample>();
        gen::CloudSampleInput in = std::move(sampleAnswer_);
        sampleAnswer_ = {};
        if (in.kept) return in.kept;
        auto made = std::make_shared<gen::CloudSample>();
        made->build(in.positions, in.cellSize);
        // The positions are dropped once the sample is built, so `builtFrom` keeps the rest of the
        // input without them.
        in.positions = {};
        builtSample = made;
        builtFrom = std::move(in);
        return made;
    };
    return clouds;
}

void ModifierRebuildJob::run()
{
    const gen::CloudSource clouds = workerClouds();
    static const std::vector<Face> kNoFaces;
    const std::vector<Face>& facesThen = facesBefore ? *facesBefore : kNoFaces;
    if (before && facesBefore) {
        try {
            if (!signatureKnown) {
                signature = modifierStackSignature(
                    [&](std::uint32_t id) { return objectGeometrySignature(*before, facesThen, id); }, source, stackText,
                    stack, cloudHash);
            }
            if (kept && kept->signature == signature) {
                // With `evaluated` set, the step loop below is skipped and the earlier failures
                // are reported again.
                evaluated = kept;
                failures = kept->failures;
            } else if (!cancel_.load()) {
                mesh = objectMesh(*before, facesThen, source);
                for (std::uint32_t id : partnerIds) partners[id] = objectMesh(*before, facesThen, id);
            }
        } catch (const std::bad_alloc&) {
            stopped = "Modifiers: there was not enough memory to write the result; the object is shown as it is.";
        }
    }
    kept.reset();
    for (std::size_t i = 0; !evaluated && i < stack.size() && !cancel_.load() && stopped.empty(); ++i) {
        const Modifier& m = stack[i];
        const MeshGeom* other = nullptr;
        if (m.kind == "boolean") {
            const auto it = partners.find(booleanPartnerId(m));
            if (it != partners.end()) other = &it->second;
        }
        std::string error;
        bool refused = false;
        try {
            // A step that returns false is noted and the next one carries on with the mesh; an
            // exception ends the whole rebuild.
            if (!m.apply(mesh, frame, other, clouds, &error, &refused))
                failures.push_back({std::string(m.displayName()) + ": " + error, refused});
        } catch (const std::exception& e) {
            stopped = "Modifiers: the rebuild stopped at step " + std::to_string(i + 1) + " (" + m.displayName() +
                      "): " + e.what() + "; the object is shown as it was.";
            break;
        }
    }
    partners.clear();
    if (!evaluated && !cancel_.load() && stopped.empty()) {
        stackRun = true;
        try {
            evaluated = std::make_shared<const EvaluatedStack>(EvaluatedStack{signature, std::move(mesh), failures});
        } catch (const std::bad_alloc&) {
            stopped = "Modifiers: there was not enough memory to write the result; the object is shown as it is.";
        }
    }
    // The mesh may have been moved from. Emptied, it stands in when there is no evaluation, and
    // `madeNothing` comes out true.
    mesh = MeshGeom();
    const MeshGeom& made = evaluated ? evaluated->mesh : mesh;
    // Vertices alone do not count: 8 of them with no edge or face make nothing.
    madeNothing = made.verts.empty() || (made.faces.empty() && made.edges.empty());
    if (!cancel_.load() && stopped.empty() && !madeNothing) {
        try {
            records = meshRecords(made, layer, colour, kMeshFaceColour, room);
            // Worked out here, so that the publication of a new result does not read its records again.
            draw::Object placement;
            placement.pv = pivot;
            newObjectSignature = draw::signatureOfNewMembers(placement, records.lines, records.points);
        } catch (const std::bad_alloc&) {
            stopped = "Modifiers: there was not enough memory to write the result; the object is shown as it is.";
        }
    }
    if (!cancel_.load() && stopped.empty() && !madeNothing && before && facesBefore) {
        const double started = steadySeconds();
        try {
            write();
            if (wrote && !cancel_.load()) {
                // The put-in takes the replaced faces out of the list and puts the result's behind it.
                const auto replaced = [&](const Face& f) { return replacedFaces && (*replacedFaces)(f); };
                const auto after = [&](std::uint32_t id) {
                    const std::uint64_t sig = objectGeometrySignature(written, facesThen, replaced, faces, id);
                    signaturesAfter.emplace_back(id, sig);
                    return sig;
                };
                // Called for its side effect: `after` records the new signature of the source and
                // of each switched-on boolean partner. The returned value is not needed.
                modifierStackSignature(after, source, stackText, stack, cloudHash);
                if (result == 0 && writtenResult != 0 && !written.lastSyncMovedPoints() &&
                    !facesWantCornerSearch(facesThen)) {
                    std::uint64_t distanceTests = 0;
                    FacePointIndex(written, facesWantCornerSearch(faces)).link(faces, distanceTests);
                    facesLinked = true;
                }
                // The face list the put-in swaps in while the faces are still the ones copied.
                std::vector<Face>& list = *facesBefore;
                if (replacedFaces) std::erase_if(list, std::cref(*replacedFaces));
                resultFacesAt = list.size();
                draw::appendTaking(list, faces);
                facesMade = true;
            }
        } catch (const std::bad_alloc&) {
            writingFailed = true;
        }
        // Reached on a cancel as well as on lack of memory. `evaluated` is not touched, so a
        // finished evaluation outlives a failed write.
        if (writingFailed || !wrote) {
            wrote = false;
            written = draw::Drawing{};
            change.reset();
            lines = LineRecordRun{};
            weldIndex.reset();
            std::vector<Face>().swap(faces);  // lets go of the storage too, as `= {}` would not
            replacedFaces.reset();
            facesMade = false;
            writtenResult = 0;
            signaturesAfter.clear();
        }
        writingSeconds = steadySeconds() - started;
    }
    {
        std::lock_guard lock(mutex_);
        // Set last, after every result field, and under the mutex so that waitIdle() cannot miss
        // it.
        finished_.store(true);
    }
    changed_.notify_all();
}

}  // namespace zelt
