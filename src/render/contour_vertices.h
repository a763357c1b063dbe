#pragma once
// The contour line list the view draws, written a part at a time: minor contours first, then major ones, two
// 16-byte vertices a segment relative to the contour origin, so a large set can go up over several frames.
#include <cstddef>
#include <cstdint>

namespace zelt {

struct ContourLines;
struct OctPoint;

struct ContourVertexCounts {
    std::uint64_t minor = 0, major = 0;
};

// Where the next part starts: the pass (0 minor, 1 major), the line in it and the segment of that line.
struct ContourVertexCursor {
    int pass = 0;
    std::size_t line = 0;
    std::uint32_t segment = 0;
};

// The vertices the whole list holds. A line of fewer than two points, or one whose range runs past the point
// list (a damaged set), gives none.
ContourVertexCounts countContourVertices(const ContourLines& set);

// Writes the next whole segments from the cursor on into out, at most `room` vertices (rounded down to an even
// count), and moves the cursor past them; returns how many were written (0 once the list is done).
std::size_t writeContourVertices(const ContourLines& set, ContourVertexCursor& cursor, OctPoint* out, std::size_t room);

}  // namespace zelt
