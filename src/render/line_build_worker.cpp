#include "render/line_build_worker.h"

namespace zelt {

namespace {

// The build the inputs ask of the cache redraws one replaced run alone (or tries to).
bool asksOneRun(const DrawingLineInputs& in, const LineCache& cache)
{
    const LineRun* run = in.run;
    if (!run || run->fromGeneration == LineRun::kNone || !cache.valid || !cache.ordered || in.byDepth ||
        run->fromGeneration != cache.lineGeneration || in.lineGeneration != cache.lineGeneration + 1 ||
        run->comeEnd < run->first || drawingLinesSceneKey(in) != cache.sceneKey)
        return false;
    const std::size_t count = in.lines->size();
    if (run->first > run->goneEnd || run->goneEnd > cache.lineCount || run->comeEnd > count ||
        count - run->comeEnd != cache.lineCount - run->goneEnd)
        return false;
    // A selected line at or past the run makes it a whole build.
    if (in.selected)
        for (std::int32_t id : *in.selected)
            if (id >= 0 && std::uint32_t(id) >= run->first) return false;
    return true;
}

}  // namespace

bool LineBuildWorker::worthAWorker(const DrawingLineInputs& in, const LineCache& cache) const
{
    if (!in.lines || !in.drawingShown || (cache.valid && drawingLinesKey(in) == cache.key)) return false;
    const std::size_t work = asksOneRun(in, cache) ? std::size_t(in.run->comeEnd - in.run->first) : in.lines->size();
    return work >= linesOnAWorker;
}

bool LineBuildWorker::start(const DrawingLineInputs& in, const LineCache& cache, SharedSource<LineRecord> lines)
{
    if (thread_.busy() || !in.lines) return false;
    // The copy of the last build is kept while the lines stay the same (a camera move, a selection).
    if (linesCopied_ && (linesGeneration_ != in.lineGeneration || lines_.size() != in.lines->size()))
        linesCopied_ = false;
    source_ = std::move(lines);
    if (in.selected) selected_.assign(in.selected->begin(), in.selected->end());
    else selected_.clear();
    layers_ = in.layers ? *in.layers : std::vector<LayerInfo>{};
    slabs_ = in.slabs ? *in.slabs : std::vector<ClipSlab>{};
    run_ = in.run ? *in.run : LineRun{};
    in_ = in;
    in_.lines = &lines_;
    in_.selected = &selected_;
    in_.layers = &layers_;
    in_.slabs = &slabs_;
    in_.run = in.run ? &run_ : nullptr;
    in_.clip = nullptr;  // the frame's pieces are picked by the frame that takes the cache
    // A run's redraw merges into the cache as it is; a whole build needs nothing of it. Into the buffers of the
    // cache taken last time, which keep their room. Its vertices (some 2 M of them, over 30 MB) are copied on the
    // worker, while the frames only read the cache.
    copyFrom_ = nullptr;
    if (asksOneRun(in, cache)) {
        copyFrom_ = &cache;
        cache_.key = cache.key;
        cache_.valid = cache.valid;
        cache_.sceneKey = cache.sceneKey;
        cache_.lineGeneration = cache.lineGeneration;
        cache_.lineCount = cache.lineCount;
        cache_.cutAt = cache.cutAt;
        cache_.ordered = cache.ordered;
    } else {
        cache_.valid = false;
    }
    cache_.runRebuilds = cache.runRebuilds;
    cacheCopied_.store(copyFrom_ == nullptr);
    const bool started = thread_.start([this] {
        if (copyFrom_) {
            cache_.vertices.assign(copyFrom_->vertices.begin(), copyFrom_->vertices.end());
            cache_.drawn.assign(copyFrom_->drawn.begin(), copyFrom_->drawn.end());
            copyFrom_ = nullptr;
            cacheCopied_.store(true);
            cacheCopied_.notify_all();
        }
        if (beforeBuild) beforeBuild();
        whole_ = linesCopied_ || copyInRuns(source_, lines_);
        linesCopied_ = whole_;
        linesGeneration_ = in_.lineGeneration;
        if (whole_) updateDrawingLines(in_, cache_);
    });
    if (!started) copyFrom_ = nullptr, cacheCopied_.store(true);
    return started;
}

void LineBuildWorker::letGoOfCache() const
{
    cacheCopied_.wait(false);
}

bool LineBuildWorker::take(LineCache& cache, glm::mat4& orderedFor)
{
    thread_.join();
    source_ = {};
    if (!whole_) return false;
    std::swap(cache, cache_);
    cache.inViewValid = false;  // the pieces in view were cut from other vertices
    cache.lent = false;
    orderedFor = in_.viewBase;
    return true;
}

}  // namespace zelt
