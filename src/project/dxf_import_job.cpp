/*
 * Runs a DXF import on a worker thread over a copy of the drawing and keeps the result for the UI
 * thread. start launches run, which wraps work; work calls enter before each step to publish its
 * name and see a cancel. Inputs must be set before start, and outputs read only after finished()
 * is true.
 */
#include "project/dxf_import_job.h"

#include <exception>
#include <system_error>

#include "core/thread_start.h"
#include "project/dxf_import_apply.h"
#include "scene/vr_shared.h"

namespace zelt {

const int DxfImportJob::kSteps = kDxfEditSteps + 5;

// Cancelling first keeps the wait to the current step; destroying a thread not yet joined would
// end the program.
DxfImportJob::~DxfImportJob()
{
    cancel();
    join();
}

bool DxfImportJob::start(std::string& why)
{
    try {
        thread_ = startThread([this] { run(); });
    } catch (const std::system_error& e) {
        why = std::string("the DXF import could not start: no thread (") + e.what() + ")";
        return false;
    }
    return true;
}

void DxfImportJob::join()
{
    if (thread_.joinable()) thread_.join();
}

std::string DxfImportJob::stepName() const
{
    std::lock_guard lock(stepMutex_);
    return step_;
}

bool DxfImportJob::enter(const char* step)
{
    {
        std::lock_guard lock(stepMutex_);
        // Compares pointers, so steps are passed as their shared constants. Entering a step counts
        // the one before it as done: the last starts at 15 of 16.
        if (step_ != step) stepsDone_.fetch_add(step == kWeldStep ? 0 : 1);
        step_ = step;
    }
    if (cancel_.load()) return false;
    // Called with the lock released, so the hook may call stepName; it may also cancel, hence the
    // second check.
    if (beforeStep) beforeStep(step);
    return !cancel_.load();
}

void DxfImportJob::work()
{
    // The same order as the edit transaction: the drawing takes the object fields, the edit runs, the points'
    // layers are set and the linked copies matched, so the result is what that edit leaves.
    if (!enter(kWeldStep)) return;
    const draw::Drawing plain = dxfPlainLinesDrawing(*import);
    auto made = std::make_shared<draw::Drawing>(*before);
    made->openObject = openObject;
    made->selectedObject = selectedObject;
    made->hiddenIds = hiddenIds;
    if (!dxfImportEdit(*made, *import, plain, replace, [this](const char* step) { return enter(step); })) return;
    if (!enter(kTidyStep)) return;
    made->fixPointLayers();
    if (!enter(kSyncStep)) return;
    made->syncLinkedCopies();
    if (!enter(kCompareStep)) return;
    auto found = std::make_shared<draw::DrawingDelta>(
        draw::DrawingDelta::between(*before, *made, nullptr, draw::AfterRecords::Left));
    if (!enter(kLinesStep)) return;
    // The drawing's second copy and its weld index are made beside the line records.
    std::thread copy = startThread([&] {
        live = *made;
        weldIndex = std::make_unique<draw::PointWeldIndex>(*made, kDrawingWeldTolerance);
    });
    try {
        lines = LineRecordEmitter::run(*made, found->entitiesAt(), found->entitiesTo(), dashScale, replace ? 0 : linesBefore);
        if (found->entitiesAt() == 0 && found->entitiesTo() == made->entities.size()) {
            snapIndex = std::make_shared<DrawingSnapIndex>();
            snapIndex->make(lines.lines, *made);
        }
    } catch (...) {
        // The copying thread uses this function's locals, so it must end before the exception
        // leaves.
        copy.join();
        throw;
    }
    copy.join();
    // Handed over only now, so a cancelled job leaves both null.
    change = std::move(found);
    after = std::move(made);
    stepsDone_.store(kSteps);
}

void DxfImportJob::run()
{
    try {
        work();
    } catch (const std::exception& e) {
        stopped = "The DXF import stopped while " + stepName() + ": " + e.what() + "; the drawing is as it was.";
    } catch (...) {
        stopped = "The DXF import stopped while " + stepName() + "; the drawing is as it was.";
    }
    if (!stopped.empty()) {
        after.reset();
        change.reset();
        weldIndex.reset();
        snapIndex.reset();
        live = draw::Drawing{};
    }
    // Stored last: whoever sees it true also sees the outputs written before it.
    finished_.store(true);
}

}  // namespace zelt
