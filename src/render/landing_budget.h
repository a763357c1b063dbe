#pragma once
// A cloud's landing draws coarse to fine, so that no frame of it draws more than an ordinary frame of the cloud:
// while its upload runs a frame draws only its coarsest levels within a point budget; once the upload has ended
// each frame draws at least four times as many points and at least one level more, and after a few frames the
// whole picture, whatever the cloud. Captures and orthophoto tiles draw everything and leave the landing as it is.
#include <cstdint>

namespace zelt {

struct BudgetOutcome;

// The points a frame of a landing draws while its upload runs.
constexpr std::uint64_t kLandingFramePoints = 1'000'000;
// The frames after the upload that may draw a part of the picture; the next one draws it whole.
constexpr int kLandingRefineFrames = 4;
// A budget that leaves nothing out.
constexpr std::uint64_t kNoPointLimit = ~std::uint64_t(0);

class LandingRefinement {
public:
    // The cloud's upload starts: its frames draw within the first budget.
    void start()
    {
        budget_ = kLandingFramePoints;
        framesAfterUpload_ = 0;
    }
    // The point budget of the cloud's next ordinary frame; 0 once the landing is over (no limit).
    std::uint64_t budget() const { return budget_; }
    bool refining() const { return budget_ > 0; }
    // After an ordinary frame of the cloud drawn with `budget()`: while the upload runs the budget stays; after it
    // the budget grows, and it ends at the first frame that left nothing out. The frame after the
    // `kLandingRefineFrames`-th one draws without a limit, so the landing ends with it at the latest.
    void afterFrame(const BudgetOutcome& outcome, bool uploading);
    int framesAfterUpload() const { return framesAfterUpload_; }

private:
    std::uint64_t budget_ = 0;
    int framesAfterUpload_ = 0;
};

// The budget of a landing's next frame after one drawn with `budget`: four times as many points and at least one
// level more; the whole picture (no limit) once that would be half of it or more, 0 when nothing was left out.
std::uint64_t nextLandingBudget(std::uint64_t budget, const BudgetOutcome& outcome);

}  // namespace zelt
