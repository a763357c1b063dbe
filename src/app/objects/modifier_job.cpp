#include "app/objects/modifier_job.h"

#include <chrono>
#include <exception>
#include <new>
#include <system_error>

#include "core/thread_start.h"
#include "model/modifier_object.h"
#include "scene/object_members.h"

namespace zelt {

ModifierRebuildJob::~ModifierRebuildJob()
{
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
        if (ask_ == Ask::none || answered_) return;
        if (ask_ == Ask::outline)
            outlineAnswer_ = outline ? outline(askLo_, askHi_) : gen::CloudSampleOutline{};
        else
            sampleAnswer_ = sample ? sample(askLo_, askHi_) : gen::CloudSampleInput{};
        answered_ = true;
    }
    changed_.notify_all();
}

void ModifierRebuildJob::waitIdle(double seconds)
{
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                      [&] { return finished_.load() || (ask_ != Ask::none && !answered_); });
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
        if (!askFor(Ask::sample, lo, hi)) return std::make_shared<gen::CloudSample>();
        gen::CloudSampleInput in = std::move(sampleAnswer_);
        sampleAnswer_ = {};
        if (in.kept) return in.kept;
        auto made = std::make_shared<gen::CloudSample>();
        made->build(in.positions, in.cellSize);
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
    for (std::size_t i = 0; i < stack.size() && !cancel_.load(); ++i) {
        const Modifier& m = stack[i];
        const MeshGeom* other = nullptr;
        if (m.kind == "boolean") {
            const auto it = partners.find(booleanPartnerId(m));
            if (it != partners.end()) other = &it->second;
        }
        std::string error;
        bool refused = false;
        try {
            if (!m.apply(mesh, frame, other, clouds, &error, &refused))
                failures.push_back({std::string(m.displayName()) + ": " + error, refused});
        } catch (const std::exception& e) {
            stopped = "Modifiers: the rebuild stopped at step " + std::to_string(i + 1) + " (" + m.displayName() +
                      "): " + e.what() + "; the object is shown as it was.";
            break;
        }
    }
    madeNothing = mesh.verts.empty() || (mesh.faces.empty() && mesh.edges.empty());
    if (!cancel_.load() && stopped.empty() && !madeNothing) {
        try {
            records = meshRecords(mesh, layer, colour, kMeshFaceColour, room);
            // Worked out here, so that the publication of a new result does not read its records again.
            draw::Object placement;
            placement.pv = pivot;
            newObjectSignature = draw::signatureOfNewMembers(placement, records.lines, records.points);
        } catch (const std::bad_alloc&) {
            stopped = "Modifiers: there was not enough memory to write the result; the object is shown as it is.";
        }
    }
    mesh = MeshGeom();
    {
        std::lock_guard lock(mutex_);
        finished_.store(true);
    }
    changed_.notify_all();
}

}  // namespace zelt
