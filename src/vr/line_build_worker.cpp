/*
 * Copies a build's inputs into members, builds tubes and thin lines from them on the thread and
 * swaps the results out. The calls go start, finished, take; keeping to that order means the two
 * threads do not use the lists at once.
 */
#include "vr/line_build_worker.h"

#include "vr/drawing_lines.h"

namespace zelt {

bool VrLineBuildWorker::start(const VrLineInputs& in, std::mutex& recordsMutex, std::uint64_t recordsGeneration)
{
    if (thread_.busy()) return false;
    source_ = in.records;
    sourceMutex_ = &recordsMutex;
    sourceGeneration_ = recordsGeneration;
    selection_ = in.selection ? *in.selection : std::vector<std::int32_t>{};
    layers_ = in.layers ? *in.layers : std::vector<LayerInfo>{};
    slabs_ = in.slabs ? *in.slabs : std::vector<ClipSlab>{};
    in_ = in;
    // Each list pointer is turned to the member copy, while a null one stays null, so the build
    // still sees which lists were absent.
    in_.records = in.records ? &records_ : nullptr;
    in_.selection = in.selection ? &selection_ : nullptr;
    in_.layers = in.layers ? &layers_ : nullptr;
    in_.slabs = in.slabs ? &slabs_ : nullptr;
    return thread_.start([this] { run(); });
}

void VrLineBuildWorker::run()
{
    if (beforeBuild) beforeBuild();
    // The records are copied here, not in the frame that started the build: tens of megabytes for a big drawing.
    if (source_) {
        std::lock_guard lock(*sourceMutex_);
        // Size is compared too, so a list of another length is copied again even under the same
        // generation.
        if (!recordsCopied_ || recordsGeneration_ != sourceGeneration_ || records_.size() != source_->size()) {
            records_.assign(source_->begin(), source_->end());
            recordsGeneration_ = sourceGeneration_;
            recordsCopied_ = true;
        }
    }
    buildLineGeometry(in_, tubes_, thin_);
}

void VrLineBuildWorker::take(std::vector<VrVertex>& tubes, std::vector<VrVertex>& thin)
{
    thread_.join();
    std::swap(tubes, tubes_);
    std::swap(thin, thin_);
}

}  // namespace zelt
