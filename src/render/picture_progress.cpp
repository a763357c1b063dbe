#include "render/picture_progress.h"

#include <algorithm>
#include <cstdlib>

namespace zelt {
namespace {

// Runs that continue each other (the same look, the next points) made one, so that a run split or joined
// differently from one frame to the next is still the same drawing.
void appendRun(std::vector<PictureRun>& out, const PictureRun& r)
{
    if (r.count == 0) return;
    if (!out.empty() && out.back().look == r.look && out.back().first + out.back().count == r.first) {
        out.back().count += r.count;
        return;
    }
    out.push_back(r);
}

}  // namespace

std::uint64_t testPicturePoints()
{
    static const std::uint64_t points = [] {
        const char* text = std::getenv("ZELTA_TEST_PICTURE_POINTS");
        return text ? std::strtoull(text, nullptr, 10) : 0ull;
    }();
    return points;
}

PictureStep PictureProgress::next(std::uint64_t key, const std::vector<PictureRun>& runs, std::uint64_t budget)
{
    std::vector<PictureRun> order;
    order.reserve(runs.size());
    for (const PictureRun& r : runs) appendRun(order, r);
    std::uint64_t total = 0;
    for (const PictureRun& r : order) total += r.count;

    // What was drawn must be where this frame's order begins: every run but the last the same, the last one
    // at least as long.
    bool continues = valid_ && key == key_ && drawn_.size() <= order.size();
    for (std::size_t i = 0; continues && i < drawn_.size(); ++i) {
        const PictureRun &a = drawn_[i], &b = order[i];
        const bool last = i + 1 == drawn_.size();
        continues = a.look == b.look && a.first == b.first && (last ? a.count <= b.count : a.count == b.count);
    }
    PictureStep step;
    step.restart = !continues;
    step.from = continues ? done_ : 0;
    step.to = budget == 0 || budget >= total - step.from ? total : step.from + budget;
    step.total = total;

    frames_ = continues ? frames_ + 1 : 1;
    valid_ = true;
    key_ = key;
    done_ = step.to;
    total_ = total;
    drawn_.clear();
    std::uint64_t left = done_;
    for (const PictureRun& r : order) {
        if (left == 0) break;
        PictureRun cut = r;
        cut.count = std::uint32_t(std::min<std::uint64_t>(r.count, left));
        drawn_.push_back(cut);
        left -= cut.count;
    }
    return step;
}

}  // namespace zelt
