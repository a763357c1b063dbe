#pragma once
// One picture of many points drawn over several frames: while nothing but the points still to come changes
// between frames, each frame keeps what the earlier ones drew into the targets and draws only the next points
// of the picture's drawing order; any other change starts the picture again from its first points.
#include <cstdint>
#include <vector>

namespace zelt {

// A run of points drawn alike: `look` tells apart what draws them (pipeline, buffer, push block).
struct PictureRun {
    std::uint64_t look = 0;
    std::uint32_t first = 0, count = 0;
};

// The points of the frame's drawing order to draw now, [from, to) of `total`; `restart`: the targets are
// cleared first.
struct PictureStep {
    bool restart = true;
    std::uint64_t from = 0, to = 0, total = 0;
};

class PictureProgress {
public:
    // This frame's part of the picture. `runs` is the whole picture's drawing order, `key` everything else the
    // targets' content depends on. The frame continues the last one when the key is the same and the runs begin
    // with what was drawn; it then draws at most `budget` points more (0: no limit).
    PictureStep next(std::uint64_t key, const std::vector<PictureRun>& runs, std::uint64_t budget);
    // The frames the picture has been drawn over so far.
    int frames() const { return frames_; }
    // Whether the last step drew the picture to its end.
    bool complete() const { return !valid_ || done_ == total_; }
    // The targets were drawn over: the next frame starts again.
    void forget() { valid_ = false; }

private:
    bool valid_ = false;
    std::uint64_t key_ = 0, done_ = 0, total_ = 0;
    int frames_ = 0;
    std::vector<PictureRun> drawn_;  // the runs drawn so far, the last one cut where the drawing stopped
};

// ZELTA_TEST_PICTURE_POINTS, read once: the points a frame adds to a picture, fixed for the window tests so that a
// picture is spread over frames on any machine; 0 (the view sizes it) when unset or not a number.
std::uint64_t testPicturePoints();

}  // namespace zelt
