#pragma once
// A read DXF made into a drawing on a thread of its own: the drawing as it was when the job started, copied,
// with the import's records added step by step as the edit on the live drawing adds them, and what the result
// differs from that drawing by. The worker never touches the live drawing: the UI thread puts the result in as
// one edit once the job has finished (a cancelled or failed job leaves nothing to put in).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cad/drawing_snap_index.h"
#include "cad/dxf_reader.h"
#include "scene/drawing.h"
#include "scene/drawing_delta.h"
#include "scene/line_record_emit.h"

namespace zelt {

class DxfImportJob {
public:
    DxfImportJob() = default;
    ~DxfImportJob();  // cancels and waits
    DxfImportJob(const DxfImportJob&) = delete;
    DxfImportJob& operator=(const DxfImportJob&) = delete;

    // Inputs, set before start. The drawing's object fields (open, selected, hidden) as the edit would see them.
    std::shared_ptr<const draw::Drawing> before;
    std::shared_ptr<const DxfImport> import;
    bool replace = false;
    std::uint32_t openObject = 0, selectedObject = 0;
    std::unordered_set<std::uint32_t> hiddenIds;
    float dashScale = 1.0f;  // the line records' dash scale as the publication takes it
    std::size_t linesBefore = 0;  // the drawing's line records now
    // Called on the worker before each step with its name (tests stop or fail a step here).
    std::function<void(const char* step)> beforeStep;

    // Outputs, read once finished and not stopped: the drawing made, twice (one copy to become the drawing, the
    // other the undo step's and the scene's snapshot), and what it differs from `before` by, leaving its records
    // to `after`.
    std::shared_ptr<draw::Drawing> after;
    draw::Drawing live;
    std::shared_ptr<draw::DrawingDelta> change;
    // The line records of the entities the change brings, as the publication of `after` makes them.
    LineRecordRun lines;
    // The weld index of `after`'s points, which the landing hands to the drawing.
    std::unique_ptr<draw::PointWeldIndex> weldIndex;
    // When the records cover every entity (an import into an empty drawing): the snap index of `after` and those
    // records, which the landing hands to the drawing view.
    std::shared_ptr<DrawingSnapIndex> snapIndex;
    // A step that threw: the sentence naming it.
    std::string stopped;

    // Starts the worker; false with the sentence when no thread could be had.
    bool start(std::string& why);
    bool finished() const { return finished_.load(); }
    // Stops the worker at its next step.
    void cancel() { cancel_.store(true); }
    bool cancelled() const { return cancel_.load(); }
    // The step running now, and how far the steps are (0 to 1).
    std::string stepName() const;
    float progress() const { return float(stepsDone_.load()) / float(kSteps); }
    void join();

    // The steps besides the edit's own: before it, and after it.
    static constexpr const char* kWeldStep = "welding the plain lines";
    static constexpr const char* kTidyStep = "setting the points' layers";
    static constexpr const char* kSyncStep = "matching the linked copies";
    static constexpr const char* kCompareStep = "comparing with the drawing as it was";
    static constexpr const char* kLinesStep = "making the line records";
    static const int kSteps;

private:
    void run();
    void work();
    // Asked before each step: names it; false once cancelled.
    bool enter(const char* step);
    std::thread thread_;
    std::atomic<bool> finished_{false}, cancel_{false};
    std::atomic<int> stepsDone_{0};
    mutable std::mutex stepMutex_;
    const char* step_ = kWeldStep;
};

}  // namespace zelt
