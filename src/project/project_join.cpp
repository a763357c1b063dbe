/*
 * Supplies the calculations and sentences needed to join one project to another. A cloud's source
 * path leads to its octree folder, whose metadata text gives a centre; drawn items give theirs
 * through a bounding box. The difference of two centres can then be rounded into a shift. The
 * functions keep no state between calls, and a centre that cannot be found comes back as an empty
 * optional.
 */
#include "project/project_join.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cloud/octree/octree_paths.h"
#include "core/plural.h"
#include "core/text_case.h"
#include "platform/utf8_path.h"
#include "project/project_document.h"

namespace zelt {
namespace {

// Three numbers after the first "[" that follows the quoted key.
bool readTriple(const std::string& text, const char* key, double (&out)[3])
{
    const std::size_t at = text.find(std::string("\"") + key + "\"");
    if (at == std::string::npos) return false;
    const std::size_t bracket = text.find('[', at);
    if (bracket == std::string::npos) return false;
    // sscanf also accepts words such as nan and inf, so the finite test is needed to reject them.
    // On failure, out may already be partly overwritten.
    return std::sscanf(text.c_str() + bracket + 1, "%lf , %lf , %lf", &out[0], &out[1], &out[2]) == 3 &&
           std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

struct Box {
    // Starts inside out, so the first point added sets both ends, and lo above hi means that
    // nothing was added.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    template <class V>
    void add(const V& p)
    {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], double(p[a]));
            hi[a] = std::max(hi[a], double(p[a]));
        }
    }
};

}  // namespace

std::filesystem::path cloudOctreeFolder(const std::string& sourcePath)
{
    const std::filesystem::path p = pathFromUtf8(sourcePath);
    if (p.filename() == "metadata.json") return p.parent_path();
    if (lowerExtension(p) == ".octree") return p;
    const std::filesystem::path converted = octreeDirForSource(p);
    return converted.empty() ? octreePathFor(p) : converted;
}

std::optional<Centre3> centreFromOctreeMetadata(const std::string& text)
{
    if (text.size() <= 9) return std::nullopt;
    double lo[3], hi[3];
    if (!readTriple(text, "cloudMin", lo) || !readTriple(text, "cloudMax", hi)) return std::nullopt;
    return Centre3{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
}

std::optional<Centre3> joinedDrawingCentre(const JoinStore& store)
{
    Box box;
    for (const LineRecord& l : store.lines) {
        box.add(l.a);
        box.add(l.b);
    }
    for (const Face& f : store.faces)
        for (const auto& v : f.vertices) box.add(v);
    for (const Surface3d& s : store.surfaces)
        for (const auto& v : s.vertices) box.add(v);
    // Points fill the three axes together, so testing one axis is enough to detect an empty box.
    // The result is the middle of the box, not the mean of the points: x values 0, 1 and 10 give
    // 5.
    if (box.lo[0] > box.hi[0]) return std::nullopt;
    return Centre3{(box.lo[0] + box.hi[0]) / 2, (box.lo[1] + box.hi[1]) / 2, (box.lo[2] + box.hi[2]) / 2};
}

Centre3 roundedJoinShift(const Centre3& delta)
{
    Centre3 out{};
    // A delta of 1234.6 becomes 1230, and 5 becomes 10 because std::round takes halves away from
    // zero. For -3 the rounding leaves -0, which the added 0.0 turns into 0.
    for (int a = 0; a < 3; ++a) out[a] = std::round(delta[a] / 10.0) * 10.0 + 0.0;  // + 0.0: no "-0" in the fields
    return out;
}

std::string joinDistanceQuestion(const std::string& fileName, double distance, const LengthText& lengths)
{
    return fileName + " is " + lengths.longLength(distance, 1) + " from the project that is open.";
}

std::string joinReport(const std::string& fileName, std::size_t drawnItems, int cloudsOpening, bool shifted,
                       bool someWereOpen)
{
    char text[320];
    std::snprintf(text, sizeof text, "Joined %s: %zu drawn item%s, %d cloud%s opening%s%s.", fileName.c_str(),
                  drawnItems, plural(drawnItems), cloudsOpening, plural(cloudsOpening),
                  shifted ? ", all of it shifted" : "", someWereOpen ? " (the ones already open were left as they are)" : "");
    return text;
}

}  // namespace zelt
