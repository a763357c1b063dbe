#include "vr/line_build_worker.h"

#include "core/thread_start.h"
#include "vr/drawing_lines.h"

#include <system_error>

namespace zelt {

VrLineBuildWorker::~VrLineBuildWorker()
{
    if (thread_.joinable()) thread_.join();
}

bool VrLineBuildWorker::start(const VrLineInputs& in, std::mutex& recordsMutex, std::uint64_t recordsGeneration)
{
    if (thread_.joinable()) return false;
    source_ = in.records;
    sourceMutex_ = &recordsMutex;
    sourceGeneration_ = recordsGeneration;
    selection_ = in.selection ? *in.selection : std::vector<std::int32_t>{};
    layers_ = in.layers ? *in.layers : std::vector<LayerInfo>{};
    slabs_ = in.slabs ? *in.slabs : std::vector<ClipSlab>{};
    in_ = in;
    in_.records = in.records ? &records_ : nullptr;
    in_.selection = in.selection ? &selection_ : nullptr;
    in_.layers = in.layers ? &layers_ : nullptr;
    in_.slabs = in.slabs ? &slabs_ : nullptr;
    done_.store(false);
    try {
        thread_ = startThread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void VrLineBuildWorker::run()
{
    if (beforeBuild) beforeBuild();
    // The records are copied here, not in the frame that started the build: tens of megabytes for a big drawing.
    if (source_) {
        std::lock_guard lock(*sourceMutex_);
        if (!recordsCopied_ || recordsGeneration_ != sourceGeneration_ || records_.size() != source_->size()) {
            records_.assign(source_->begin(), source_->end());
            recordsGeneration_ = sourceGeneration_;
            recordsCopied_ = true;
        }
    }
    buildLineGeometry(in_, tubes_, thin_);
    done_.store(true);
}

void VrLineBuildWorker::take(std::vector<VrVertex>& tubes, std::vector<VrVertex>& thin)
{
    if (thread_.joinable()) thread_.join();
    std::swap(tubes, tubes_);
    std::swap(thin, thin_);
    done_.store(false);
}

}  // namespace zelt
