#pragma once
// The automatic push of the drawing to the live CAD link: a change hash of everything the export carries, and a
// wait of 500 ms after the last change so that continuous drawing pushes once, when it pauses.
#include <cstdint>

namespace zelt {

struct DrawingRevisions {
    std::uint64_t layers = 0;
    std::uint64_t dimensions = 0;
    std::uint64_t lines = 0;     // the line generation
    std::uint64_t faces = 0;     // faces and hatches are exported too: their edits must push as well
    std::uint64_t surfaces = 0;
};

// 64-bit wrap-around arithmetic; every revision moves the hash.
std::uint64_t cadPushHash(const DrawingRevisions& r);

class CadPushDebounce {
public:
    static constexpr double kDelaySeconds = 0.5;
    // Returns true when the drawing should be pushed now (the caller pushes and the hash counts as pushed).
    bool update(std::uint64_t hash, double nowSeconds);
    std::uint64_t lastPushed() const { return lastPushed_; }

private:
    std::uint64_t lastPushed_ = ~0ull;
    std::uint64_t pending_ = ~0ull;
    double changeTime_ = 0;
};

}  // namespace zelt
