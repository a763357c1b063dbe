/*
 * Turns a contour set into line-list vertices in two passes over the same lines, minor ones and
 * then major ones. Counting and writing both ask one helper for a line's segments, so their totals
 * agree while the set is unchanged. The writer keeps its place in the caller's cursor, which
 * therefore belongs to one set and must start afresh when that set changes.
 */
#include "render/contour_vertices.h"

#include "cloud/octree/octree_format.h"
#include "scene/contour_lines.h"

namespace zelt {
namespace {

// The segments a line gives in the view's list (none for a line it leaves out).
std::uint32_t segmentsOf(const ContourLines& set, const ContourLine& line)
{
    // Widening first before the addition keeps the sum from wrapping round and passing the range
    // test.
    if (line.count < 2 || std::uint64_t(line.first) + line.count > set.points.size()) return 0;
    // Four points give 4 segments when closed (the last joins point 3 to point 0) and 3 when open.
    return line.closed ? line.count : line.count - 1;
}

bool inPass(const ContourLine& line, int pass) { return (line.major != 0) == (pass == 1); }

}  // namespace

ContourVertexCounts countContourVertices(const ContourLines& set)
{
    ContourVertexCounts n;
    for (const ContourLine& line : set.lines) (line.major ? n.major : n.minor) += 2ull * segmentsOf(set, line);
    return n;
}

std::size_t writeContourVertices(const ContourLines& set, ContourVertexCursor& cursor, OctPoint* out, std::size_t room)
{
    std::size_t written = 0;
    for (; cursor.pass < 2; ++cursor.pass, cursor.line = 0) {
        for (; cursor.line < set.lines.size(); ++cursor.line, cursor.segment = 0) {
            const ContourLine& line = set.lines[cursor.line];
            if (!inPass(line, cursor.pass)) continue;
            const std::uint32_t segments = segmentsOf(set, line);
            for (; cursor.segment < segments; ++cursor.segment) {
                // With room for 5, two segments (4 vertices) are written; returning here skips the
                // loops' increments, so the next call resumes at the third.
                if (written + 2 > room) return written;
                // The modulo only matters on a closed line's last segment, where it leads back to
                // point 0.
                for (std::uint32_t end : {cursor.segment, (cursor.segment + 1) % line.count}) {
                    const ContourPoint& p = set.points[line.first + end];
                    OctPoint& v = out[written++];
                    v = OctPoint{};
                    v.x = p.x;
                    v.y = p.y;
                    v.z = line.elevation;
                    v.r = v.g = v.b = v.a = 255;
                }
            }
        }
    }
    return written;
}

}  // namespace zelt
