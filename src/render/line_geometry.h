#pragma once
// The line layer of a 3D view frame: the drawing's line records (cached between frames under a key), the dimmed
// lines outside the open object, the hatch lines of hatched faces, the construction guides and the wire boxes.
// Vertices are 16 bytes, three floats relative to the selected cloud's origin and an RGBA8 colour, appended in
// that order into one buffer of at most kLineVertexCap vertices.
#include <array>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "cloud/octree/octree_format.h"
#include "render/section_slab.h"
#include "scene/face.h"
#include "scene/gradient.h"
#include "scene/layer.h"
#include "scene/line_record.h"

namespace zelt {

class VrShared;

inline constexpr std::size_t kLineVertexCap = 2097152;
inline constexpr int kMaxDashPeriods = 1500;

using LineVertex = OctPoint;

// The drawn pieces (t0, t1) along a record for its line type (0 solid, 1 dashed, 2 dotted, 3 dash-dot), its dash
// length and its phase along the entity. Drawn solid, as one piece (0, 1), when the pattern would repeat more
// than `maxPeriods` times. `out` is emptied first.
void dashPieces(const LineRecord& record, std::vector<std::pair<double, double>>& out, int maxPeriods);

// A world point minus the cloud's origin, subtracted in doubles.
glm::vec3 toCloudRelative(const double cloudOrigin[3], const glm::dvec3& world);

// Six (r, g, b, position) stops, sorted by position, the last one repeated; black to white when none are given.
std::array<glm::vec4, 6> packColourRamp(const std::vector<ColourStop>& stops);
// The stops of custom ramp `type` - 5 (the first ramp when out of range; black to white without any ramp).
std::vector<ColourStop> customRampStops(const std::vector<GradientPreset>& ramps, int type);
// The packed custom ramp the drawing lines use (taken under the shared ramp mutex): zero unless colouring by
// depth with a custom ramp type (5 and above).
std::array<glm::vec4, 6> drawingCustomRamp(VrShared& shared, bool byDepth, int rampType);

// Append two vertices unless that would pass kLineVertexCap; false when dropped.
bool addLineSegment(std::vector<LineVertex>& buffer, const glm::vec3& a, const glm::vec3& b, std::uint8_t r,
                    std::uint8_t g, std::uint8_t bl, std::uint8_t alpha = 255);
bool addDimmedLine(std::vector<LineVertex>& buffer, const glm::vec3& a, const glm::vec3& b);
// A segment of a hatched face in the face's (shaded) colour.
bool addHatchLine(std::vector<LineVertex>& buffer, const glm::vec3& a, const glm::vec3& b, std::uint8_t r,
                  std::uint8_t g, std::uint8_t bl, std::uint8_t alpha);

// What shapes the cached drawing lines.
struct DrawingLineInputs {
    const std::vector<LineRecord>* lines = nullptr;
    std::uint64_t lineGeneration = 0;
    const std::vector<std::int32_t>* selected = nullptr;  // record indices
    const std::vector<LayerInfo>* layers = nullptr;
    bool drawingShown = true;
    bool byDepth = false;
    std::int32_t rampType = 0;
    std::array<glm::vec4, 6> customRamp{};  // packed stops of a custom ramp type; zero unless used
    glm::mat4 viewBase{1.0f};               // view x cloud base
    double cloudOrigin[3] = {0, 0, 0};
    const std::vector<ClipSlab>* slabs = nullptr;
    // The run of `lines` the last publication replaced, when it replaced only one (else null or kNone).
    const LineRun* run = nullptr;
    // The frame's clip matrix (positions to clip space) and view size: the frame gets only the pieces that may
    // show in it. Null: every piece.
    const glm::mat4* clip = nullptr;
    int viewWidth = 0, viewHeight = 0;
};

struct LineCache {
    std::vector<LineVertex> vertices;
    std::uint64_t key = 0;
    bool valid = false;
    // What lets a publication that replaced one run of lines redraw that run alone: the key of everything but
    // the lines, the lines' generation and count, and the lines drawn, farthest first, with where each one's
    // vertices start; from `cutAt` on they were cut at the vertex cap or left out. `ordered` is false when that
    // order cannot be kept up (depth colours).
    struct Drawn {
        std::uint32_t index;
        float depth;
        std::uint32_t vertexStart;
    };
    std::vector<Drawn> drawn;
    // The buffers a run's redraw last let go, kept for the next one: fresh buffers of this size would each be
    // memory the system first hands over a page at a time.
    std::vector<LineVertex> spareVertices;
    std::vector<Drawn> spareDrawn;
    std::uint64_t sceneKey = 0, lineGeneration = 0;
    std::size_t lineCount = 0, cutAt = 0;
    bool ordered = false;
    std::uint64_t runRebuilds = 0;  // builds that redrew one replaced run alone
    // The pieces of `vertices` in the view the last frame drew, and the key of the view they were cut for (its
    // matrix and size): a frame that changes neither takes them as they are; whatever changes `vertices` clears
    // `inViewValid`.
    std::vector<LineVertex> inView;
    std::uint64_t inViewKey = 0;
    bool inViewValid = false;
    // The pieces are lent to the frame, moved rather than copied: the frame's first `inViewLent` vertices, until
    // takeBackLinesInView.
    std::size_t inViewLent = 0;
    bool lent = false;
};

std::uint64_t drawingLinesKey(const DrawingLineInputs& in);
// The part of the key that is not the lines themselves (the view, the selection, the layers, the slabs...).
std::uint64_t drawingLinesSceneKey(const DrawingLineInputs& in);

// Fills `cache` when its key is stale (farthest lines first, so the nearest ones are kept when the cap is
// reached) and puts it, or its pieces in view, at the start of `frame` (the pieces lent: the frame gives them
// back with takeBackLinesInView before it is cleared). Returns whether the cache was rebuilt.
bool buildDrawingLines(const DrawingLineInputs& in, LineCache& cache, std::vector<LineVertex>& frame);
// Its two halves, which take no turn: the cache brought up to the inputs (whether it was rebuilt), and the
// frame's copy of it.
bool updateDrawingLines(const DrawingLineInputs& in, LineCache& cache);
void drawingLinesFrame(const DrawingLineInputs& in, LineCache& cache, std::vector<LineVertex>& frame);
// The pieces in view lent to `frame`, taken back while its first vertices are still theirs (else they are cut
// again by the next frame).
void takeBackLinesInView(LineCache& cache, std::vector<LineVertex>& frame);

// The dimmed drawing outside the open object, grey and faint.
void appendDimmedLines(const std::vector<LineRecord>& dimmed, const std::vector<LayerInfo>& layers,
                       const double cloudOrigin[3], const std::vector<ClipSlab>& slabs,
                       std::vector<LineVertex>& frame);

// Which faces the object filter shows: mode 0 hides the listed ids, mode 1 (an object isolated) also hides id 0.
struct ObjectVisibility {
    int mode = 0;
    const std::unordered_set<std::uint32_t>* hidden = nullptr;
    bool shows(std::uint32_t objectId) const;
};
// The ids a frame's object filter hides: those hidden one by one and every object hidden by its own flag or a
// containing object's (so a modifier's source stays out of sight while its result stands in for it). Read with
// the drawing's locks held (edit, then state).
std::unordered_set<std::uint32_t> hiddenForFaces(const VrShared& shared);

void appendHatchLines(const std::vector<const std::vector<Face>*>& faceLists, const ObjectVisibility& visibility,
                      const std::vector<LayerInfo>& layers, const double cloudOrigin[3],
                      const std::vector<ClipSlab>& slabs, std::vector<LineVertex>& frame);

struct GuideLine {
    glm::dvec3 a{0.0}, b{0.0};
};
// Dashed guides; the dash follows the orbit distance, with at most 400 dashes along a guide.
void appendGuides(const std::vector<GuideLine>& guides, const glm::vec3& colour, float orbitDistance,
                  const double cloudOrigin[3], std::vector<LineVertex>& frame);

struct WireBox {
    std::array<glm::vec3, 8> corners{};  // relative to the selected cloud's origin
    std::uint8_t r = 255, g = 255, b = 255;
};
void appendWireBoxes(const std::vector<WireBox>& boxes, std::vector<LineVertex>& frame);

}  // namespace zelt
