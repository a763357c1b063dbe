#include "render/line_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include <glm/geometric.hpp>
#include <xxhash.h>

#include "core/checksum.h"
#include "core/parallel.h"
#include "render/layer_lookup.h"
#include "scene/hatch.h"
#include "scene/vr_shared.h"
#include "render/cache_key.h"
#include "render/colour_ramp.h"
#include "render/list_or_empty.h"
#include "render/lines_in_view.h"

namespace zelt {

namespace {

std::uint8_t toByte(float c) { return std::uint8_t(std::clamp(c * 255.0f, 0.0f, 255.0f)); }

LineVertex vertex(const glm::vec3& p, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    LineVertex v;
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.r = r;
    v.g = g;
    v.b = b;
    v.a = a;
    return v;
}

// The depth colouring of the drawing lines: the ramp and the distance range of the lines drawn.
struct DepthRamp {
    int type = 0;
    const std::array<glm::vec4, 6>* stops = nullptr;
    float minimum = 0, range = 0;
};

// One vertex of the cached drawing lines; by depth its colour is the ramp's, the nearest lines at the ramp's end.
void addDrawingLineVertex(std::vector<LineVertex>& cache, const DepthRamp& ramp, const glm::vec3& p, float distance,
                          const std::uint8_t rgb[3], bool byDepth, std::uint8_t alpha)
{
    std::uint8_t col[3] = {rgb[0], rgb[1], rgb[2]};
    if (byDepth) {
        const float b = ramp.range > 1e-6f ? std::clamp((distance - ramp.minimum) / ramp.range, 0.0f, 1.0f) : 0.0f;
        const glm::vec3 rc = colourRamp(ramp.type, 1.0f - b, *ramp.stops);
        col[0] = toByte(rc.r), col[1] = toByte(rc.g), col[2] = toByte(rc.b);
    }
    cache.push_back(vertex(p, col[0], col[1], col[2], alpha));
}

bool hasRoomForPair(const std::vector<LineVertex>& buffer) { return buffer.size() + 2 <= kLineVertexCap; }

// Whole or clipped into the parts inside the slabs.
template <class Emit>
void forEachPart(const std::vector<ClipSlab>& slabs, const glm::vec3& a, const glm::vec3& b,
                 std::vector<std::pair<float, float>>& parts, Emit&& emit)
{
    if (slabs.empty()) {
        emit(a, b);
        return;
    }
    clipSegmentToSlabs(slabs, a, b, parts);
    for (const auto& [s0, s1] : parts) emit(a + s0 * (b - a), a + s1 * (b - a));
}

using cachekey::hashValue;

}  // namespace

void dashPieces(const LineRecord& record, std::vector<std::pair<double, double>>& out, int maxPeriods)
{
    static const double dashed[] = {1.0, 0.5};
    static const double dotted[] = {0.06, 0.34};
    static const double dashDot[] = {1.0, 0.25, 0.06, 0.25};
    out.clear();
    const double* pattern = nullptr;
    int count = 0;
    switch (record.dashStyle) {
    case 1: pattern = dashed, count = 2; break;
    case 2: pattern = dotted, count = 2; break;
    case 3: pattern = dashDot, count = 4; break;
    default: break;
    }
    const double dash = record.dashLength;
    const double length = glm::length(record.b - record.a);
    const double period = pattern ? std::accumulate(pattern, pattern + count, 0.0) * dash : 0.0;
    if (!pattern || !(dash > 0.0) || !(length > 0.0) || !(length / period <= double(maxPeriods))) {
        out.emplace_back(0.0, 1.0);
        return;
    }
    double g = std::fmod(double(record.dashPhase), period);
    if (g < 0.0) g += period;
    int h = 0;
    for (int guard = 0; guard < 2 * count && g >= pattern[h] * dash; ++guard) {
        g -= pattern[h] * dash;
        h = (h + 1) % count;
    }
    double left = std::max(pattern[h] * dash - g, 0.0);
    double pos = 0.0;
    while (pos < length) {
        const double len = std::min(left, length - pos);
        if (h % 2 == 0 && len > 0.0) out.emplace_back(pos / length, (pos + len) / length);
        pos += len;
        h = (h + 1) % count;
        left = pattern[h] * dash;
    }
}

glm::vec3 toCloudRelative(const double cloudOrigin[3], const glm::dvec3& world)
{
    return glm::vec3(float(world.x - cloudOrigin[0]), float(world.y - cloudOrigin[1]),
                     float(world.z - cloudOrigin[2]));
}

std::array<glm::vec4, 6> packColourRamp(const std::vector<ColourStop>& stops)
{
    std::vector<ColourStop> s = stops;
    if (s.empty()) s = {ColourStop{0, 0, 0, 0}, ColourStop{1, 1, 1, 1}};
    std::stable_sort(s.begin(), s.end(), [](const ColourStop& a, const ColourStop& b) { return a.pos < b.pos; });
    if (s.size() > 6) s.resize(6);
    std::array<glm::vec4, 6> out;
    for (std::size_t i = 0; i < 6; ++i) {
        const ColourStop& c = s[std::min(i, s.size() - 1)];
        out[i] = glm::vec4(c.r, c.g, c.b, c.pos);
    }
    return out;
}

std::vector<ColourStop> customRampStops(const std::vector<GradientPreset>& ramps, int type)
{
    if (ramps.empty()) return {ColourStop{0, 0, 0, 0}, ColourStop{1, 1, 1, 1}};
    const int index = type - 5;
    if (index < 0 || std::size_t(index) >= ramps.size()) return ramps.front().stops;
    return ramps[std::size_t(index)].stops;
}

std::array<glm::vec4, 6> drawingCustomRamp(VrShared& shared, bool byDepth, int rampType)
{
    if (!byDepth || rampType < 5) return {};
    std::lock_guard<std::mutex> lock(shared.rampMutex);
    return packColourRamp(customRampStops(shared.gradientPresets, rampType));
}

bool addLineSegment(std::vector<LineVertex>& buffer, const glm::vec3& a, const glm::vec3& b, std::uint8_t r,
                    std::uint8_t g, std::uint8_t bl, std::uint8_t alpha)
{
    if (!hasRoomForPair(buffer)) return false;
    buffer.push_back(vertex(a, r, g, bl, alpha));
    buffer.push_back(vertex(b, r, g, bl, alpha));
    return true;
}

bool addDimmedLine(std::vector<LineVertex>& buffer, const glm::vec3& a, const glm::vec3& b)
{
    return addLineSegment(buffer, a, b, 150, 150, 158, 70);
}

bool addHatchLine(std::vector<LineVertex>& buffer, const glm::vec3& a, const glm::vec3& b, std::uint8_t r,
                  std::uint8_t g, std::uint8_t bl, std::uint8_t alpha)
{
    return addLineSegment(buffer, a, b, r, g, bl, alpha);
}

namespace {

// Everything the cached lines follow but the lines themselves.
std::uint64_t sceneKeyOf(const DrawingLineInputs& in)
{
    std::uint64_t h = kFnv1a64Start;
    h = fnv1a64(&in.viewBase[0][0], sizeof(float) * 16, h);
    hashValue(h, std::uint64_t(in.selected ? in.selected->size() : 0));
    if (in.selected)
        for (std::int32_t id : *in.selected) hashValue(h, std::uint32_t(id));
    if (in.layers)
        for (const LayerInfo& l : *in.layers) {
            h = fnv1a64(l.name, h);
            const std::uint8_t bytes[4] = {l.r, l.g, l.b, std::uint8_t(l.visible ? 1 : 0)};
            h = fnv1a64(bytes, 4, h);
        }
    hashValue(h, std::uint8_t(in.drawingShown ? 1 : 0));
    hashValue(h, std::uint8_t(in.byDepth ? 1 : 0));
    hashValue(h, in.rampType);
    h = fnv1a64(in.customRamp.data(), sizeof(glm::vec4) * 6, h);
    h = fnv1a64(in.cloudOrigin, sizeof(double) * 3, h);
    if (in.slabs)
        for (const ClipSlab& s : *in.slabs) h = fnv1a64(&s, sizeof s, h);
    return h;
}

std::uint64_t keyOf(std::uint64_t sceneKey, const DrawingLineInputs& in)
{
    std::uint64_t h = sceneKey;
    hashValue(h, in.lineGeneration);
    hashValue(h, std::uint64_t(in.lines ? in.lines->size() : 0));
    return h;
}

// Draws the lines of a build: which are drawn and how far they lie, and each one's vertices.
struct LineBuild {
    const DrawingLineInputs& in;
    const std::vector<LineRecord>& lines;
    const LayerLookup layers;
    const std::vector<ClipSlab>& slabs;
    std::vector<std::uint8_t> selected;
    glm::vec4 zRow;
    std::vector<std::pair<double, double>> pieces;
    std::vector<std::pair<float, float>> parts;

    explicit LineBuild(const DrawingLineInputs& i)
        : in(i), lines(listOrEmpty(i.lines)), layers(listOrEmpty(i.layers)), slabs(listOrEmpty(i.slabs)),
          selected(lines.size(), 0), zRow(i.viewBase[0][2], i.viewBase[1][2], i.viewBase[2][2], i.viewBase[3][2])
    {
        for (std::int32_t id : listOrEmpty(i.selected))
            if (id >= 0 && std::size_t(id) < lines.size()) selected[std::size_t(id)] = 1;
    }
    float distance(const glm::vec3& p) const { return -glm::dot(zRow, glm::vec4(p, 1.0f)); }
    // Whether line k is drawn at all, with its ends' distances.
    bool drawn(std::size_t k, float& da, float& db) const
    {
        const LineRecord& r = lines[k];
        if (r.construction && !selected[k]) return false;
        if (!layers.shows(r.layer, sizeof r.layer)) return false;
        da = distance(toCloudRelative(in.cloudOrigin, r.a));
        db = distance(toCloudRelative(in.cloudOrigin, r.b));
        return true;
    }
    // Line k's vertices onto `out`; false when the cap cut them.
    bool emit(std::size_t k, const DepthRamp& ramp, std::vector<LineVertex>& out)
    {
        const LineRecord& r = lines[k];
        struct {
            glm::vec3 a, b;
            float da, db;
        } c;
        c.a = toCloudRelative(in.cloudOrigin, r.a);
        c.b = toCloudRelative(in.cloudOrigin, r.b);
        c.da = distance(c.a);
        c.db = distance(c.b);
        const bool isSelected = selected[k] != 0;
        const LayerInfo* layer = layers.find(r.layer, sizeof r.layer);
        std::uint8_t rgb[3] = {r.colour[0], r.colour[1], r.colour[2]};
        if (layer && !r.ownColour) rgb[0] = layer->r, rgb[1] = layer->g, rgb[2] = layer->b;
        if (isSelected) rgb[0] = 0, rgb[1] = 230, rgb[2] = 255;
        const std::uint8_t alpha = isSelected ? 255 : r.colour[3];
        const bool depthColour = in.byDepth && !isSelected;
        bool full = false;
        auto push = [&](const glm::vec3& p, float d) { addDrawingLineVertex(out, ramp, p, d, rgb, depthColour, alpha); };
        auto pair = [&](const glm::vec3& p0, float d0, const glm::vec3& p1, float d1) {
            if (!hasRoomForPair(out)) {
                full = true;
                return;
            }
            push(p0, d0);
            push(p1, d1);
        };
        dashPieces(r, pieces, kMaxDashPeriods);
        for (const auto& [t0, t1] : pieces) {
            if (full) break;
            const glm::vec3 p0 = c.a + float(t0) * (c.b - c.a), p1 = c.a + float(t1) * (c.b - c.a);
            const float d0 = c.da + float(t0) * (c.db - c.da), d1 = c.da + float(t1) * (c.db - c.da);
            if (slabs.empty()) {
                pair(p0, d0, p1, d1);
                continue;
            }
            clipSegmentToSlabs(slabs, p0, p1, parts);
            for (const auto& [s0, s1] : parts) {
                if (full) break;
                pair(p0 + s0 * (p1 - p0), d0 + s0 * (d1 - d0), p0 + s1 * (p1 - p0), d0 + s1 * (d1 - d0));
            }
        }
        return !full;
    }
};

// The vertices of the lines `order` lists, in its order, made in runs by this thread and the pool's free workers
// (four runs a thread, so that a worker the machine holds back keeps this thread waiting for one small run at
// most), each run with a build of its own (the builds' look-ups and scratch are not shared), each line's vertices
// as emitting it alone gives them.
struct LinesAhead {
    std::vector<LineVertex> vertices;   // one line's after another
    std::vector<std::uint32_t> starts;  // where each line's begin, and one more: where the last one made ends
    // The line a run cut at the vertex cap on its own, which is longer than what it holds; no line after it is
    // made (each of them lies past the cap, wherever its run would start). npos when every line is whole.
    std::size_t cut = std::size_t(-1);
};
// False, nothing made, for a list too short to split.
bool emitInRuns(const DrawingLineInputs& in, const std::vector<LineCache::Drawn>& order, const DepthRamp& ramp,
                LinesAhead& out)
{
    const std::uint64_t threads = parallelWorkerCount(std::uint64_t(order.size()) * 8);
    if (threads <= 1) return false;
    struct Run {
        std::vector<LineVertex> vertices;
        std::vector<std::uint32_t> starts;
        bool whole = true;
    };
    std::vector<Run> runs(4 * threads);
    parallelForFromCaller(order.size(), runs.size(), [&](std::uint64_t r, std::uint64_t begin, std::uint64_t end) {
        LineBuild build(in);
        Run& run = runs[r];
        run.starts.reserve(end - begin);
        for (std::uint64_t i = begin; i < end && run.whole; ++i) {
            run.starts.push_back(std::uint32_t(run.vertices.size()));
            run.whole = build.emit(order[i].index, ramp, run.vertices);
        }
    });
    std::size_t total = 0;
    for (const Run& run : runs) total += run.vertices.size();
    out.vertices.clear();
    out.vertices.reserve(total);
    out.starts.clear();
    out.starts.reserve(order.size() + 1);
    out.cut = std::size_t(-1);
    for (const Run& run : runs) {
        const std::uint64_t base = out.vertices.size();
        for (std::uint32_t at : run.starts) out.starts.push_back(std::uint32_t(base + at));
        out.vertices.insert(out.vertices.end(), run.vertices.begin(), run.vertices.end());
        if (!run.whole) {
            out.cut = out.starts.size() - 1;
            break;
        }
    }
    out.starts.push_back(std::uint32_t(out.vertices.size()));
    return true;
}

// Farthest first, and among lines as far the earlier one first (what a stable sort by distance gives).
bool drawnBefore(const LineCache::Drawn& x, const LineCache::Drawn& y)
{
    return x.depth > y.depth || (x.depth == y.depth && x.index < y.index);
}

// The cache after a publication that replaced one run of lines: the lines outside the run keep their vertices
// and their place in the order, the run's lines are drawn and merged in. False, the cache untouched, when
// that cannot give what a whole build gives.
bool rebuildRun(const DrawingLineInputs& in, std::uint64_t sceneKey, LineCache& cache)
{
    const LineRun* run = in.run;
    if (!run || run->fromGeneration == LineRun::kNone || !cache.valid || !cache.ordered || in.byDepth ||
        !in.drawingShown || sceneKey != cache.sceneKey || run->fromGeneration != cache.lineGeneration ||
        in.lineGeneration != cache.lineGeneration + 1)
        return false;
    const std::size_t count = listOrEmpty(in.lines).size();
    if (run->first > run->goneEnd || run->goneEnd > cache.lineCount || run->first > run->comeEnd ||
        run->comeEnd > count || count - run->comeEnd != cache.lineCount - run->goneEnd)
        return false;
    // A selected line at or past the run would change its colour or its index.
    for (std::int32_t id : listOrEmpty(in.selected))
        if (id >= 0 && std::uint32_t(id) >= run->first) return false;
    LineBuild build(in);
    std::vector<LineCache::Drawn> added;
    for (std::uint32_t k = run->first; k < run->comeEnd; ++k) {
        float da = 0, db = 0;
        if (!build.drawn(k, da, db)) continue;
        if (std::isnan(da + db)) return false;
        added.push_back({k, da + db, 0});
    }
    std::stable_sort(added.begin(), added.end(),
                     [](const LineCache::Drawn& x, const LineCache::Drawn& y) { return x.depth > y.depth; });

    const std::int64_t moved = std::int64_t(run->comeEnd) - std::int64_t(run->goneEnd);
    const DepthRamp ramp{in.rampType, &in.customRamp, 0.0f, 0.0f};
    // The run's lines made ahead on several threads, where no line of the last build was cut and every vertex
    // fits: nothing is then cut either, and each line's vertices are those emitting it here gives.
    LinesAhead ahead;
    const bool addedAhead = cache.cutAt >= cache.drawn.size() && emitInRuns(in, added, ramp, ahead) &&
                            ahead.cut == std::size_t(-1) &&
                            cache.vertices.size() + ahead.vertices.size() <= kLineVertexCap;
    std::vector<LineVertex> vertices = std::move(cache.spareVertices);
    vertices.clear();
    vertices.reserve(std::min(kLineVertexCap, cache.vertices.size() + 2 * added.size()));
    std::vector<LineCache::Drawn> drawn = std::move(cache.spareDrawn);
    drawn.clear();
    drawn.reserve(cache.drawn.size() + added.size());
    // Once a line was cut at the cap no later one is drawn, as in a whole build.
    bool full = false;
    std::size_t cutAt = std::size_t(-1);
    // The kept lines' vertices are copied a stretch at a time.
    std::size_t copyFrom = 0, copyTo = 0;
    auto flush = [&] {
        vertices.insert(vertices.end(), cache.vertices.begin() + std::ptrdiff_t(copyFrom),
                        cache.vertices.begin() + std::ptrdiff_t(copyTo));
        copyFrom = copyTo;
    };
    auto emitFresh = [&](std::uint32_t index, float depth, std::size_t addedAt = std::size_t(-1)) {
        flush();
        drawn.push_back({index, depth, std::uint32_t(vertices.size())});
        if (full) return;
        if (addedAhead && addedAt != std::size_t(-1)) {
            vertices.insert(vertices.end(), ahead.vertices.begin() + ahead.starts[addedAt],
                            ahead.vertices.begin() + ahead.starts[addedAt + 1]);
            return;
        }
        if (!build.emit(index, ramp, vertices)) {
            full = true;
            cutAt = drawn.size() - 1;
        }
    };
    std::size_t next = 0;
    for (std::size_t i = 0; i < cache.drawn.size(); ++i) {
        LineCache::Drawn kept = cache.drawn[i];
        const std::size_t from = kept.vertexStart;
        const std::size_t to = i + 1 < cache.drawn.size() ? cache.drawn[i + 1].vertexStart : cache.vertices.size();
        if (kept.index >= run->first && kept.index < run->goneEnd) continue;
        if (kept.index >= run->goneEnd) kept.index = std::uint32_t(std::int64_t(kept.index) + moved);
        while (next < added.size() && drawnBefore(added[next], kept)) {
            emitFresh(added[next].index, added[next].depth, next);
            ++next;
        }
        // A line the last build cut at the cap, or left out past it, is drawn afresh.
        if (i >= cache.cutAt) {
            emitFresh(kept.index, kept.depth);
            continue;
        }
        if (copyTo != from) {
            flush();
            copyFrom = copyTo = from;
        }
        kept.vertexStart = std::uint32_t(vertices.size() + (copyTo - copyFrom));
        drawn.push_back(kept);
        if (full) continue;
        const std::size_t room = kLineVertexCap - kept.vertexStart;
        if (to - from <= room) {
            copyTo = to;
        } else {
            // Its pairs up to the cap, as a whole build cuts it.
            copyTo = from + (room & ~std::size_t(1));
            full = true;
            cutAt = drawn.size() - 1;
        }
    }
    flush();
    while (next < added.size()) {
        emitFresh(added[next].index, added[next].depth, next);
        ++next;
    }
    if (vertices.size() > kLineVertexCap) return false;
    cache.cutAt = full ? cutAt : drawn.size();
    std::swap(cache.vertices, vertices);
    std::swap(cache.drawn, drawn);
    cache.spareVertices = std::move(vertices);
    cache.spareDrawn = std::move(drawn);
    ++cache.runRebuilds;
    return true;
}

}  // namespace

std::uint64_t drawingLinesKey(const DrawingLineInputs& in) { return keyOf(sceneKeyOf(in), in); }
std::uint64_t drawingLinesSceneKey(const DrawingLineInputs& in) { return sceneKeyOf(in); }

bool updateDrawingLines(const DrawingLineInputs& in, LineCache& cache)
{
    const std::uint64_t sceneKey = sceneKeyOf(in);
    const std::uint64_t key = keyOf(sceneKey, in);
    const bool fresh = cache.valid && cache.key == key && cache.vertices.size() <= kLineVertexCap;
    if (!fresh && !rebuildRun(in, sceneKey, cache)) {
        cache.vertices.clear();
        cache.drawn.clear();
        LineBuild build(in);
        const std::vector<LineRecord>& lines = build.lines;

        // A line's ends and distances are worked out again when it is drawn, the same way: a candidate is only
        // its index and sort key (and where its vertices start), as millions of lines would otherwise hold 40
        // bytes each twice over (the list and the sort's buffer) while the frame is built.
        std::vector<LineCache::Drawn>& candidates = cache.drawn;
        float minimum = 0.0f, maximum = 0.0f;
        bool ordered = !in.byDepth;
        if (in.drawingShown) {
            candidates.reserve(lines.size());
            for (std::size_t k = 0; k < lines.size(); ++k) {
                float da = 0, db = 0;
                if (!build.drawn(k, da, db)) continue;
                if (candidates.empty()) minimum = maximum = da;
                minimum = std::min({minimum, da, db});
                maximum = std::max({maximum, da, db});
                if (std::isnan(da + db)) ordered = false;
                candidates.push_back({std::uint32_t(k), da + db, 0});
            }
        }
        const float range = maximum - minimum;
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const LineCache::Drawn& x, const LineCache::Drawn& y) { return x.depth > y.depth; });
        const DepthRamp ramp{in.rampType, &in.customRamp, minimum, range};
        cache.cutAt = candidates.size();
        LinesAhead ahead;
        if (emitInRuns(in, candidates, ramp, ahead)) {
            // Joined in order as one walk emits them: a line that passes the cap keeps the pairs before it, and
            // it and every line after it are drawn afresh next time.
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                candidates[i].vertexStart = std::uint32_t(cache.vertices.size());
                if (cache.cutAt != candidates.size()) continue;
                if (i + 1 >= ahead.starts.size()) {  // past what the runs made (not met: those lie past the cap)
                    if (!build.emit(candidates[i].index, ramp, cache.vertices)) cache.cutAt = i;
                    continue;
                }
                const std::size_t from = ahead.starts[i], count = ahead.starts[i + 1] - from;
                const std::size_t room = kLineVertexCap - cache.vertices.size();
                const bool whole = count <= room && i != ahead.cut;
                const std::size_t taken = whole ? count : std::min(count, room & ~std::size_t(1));
                cache.vertices.insert(cache.vertices.end(), ahead.vertices.begin() + std::ptrdiff_t(from),
                                      ahead.vertices.begin() + std::ptrdiff_t(from + taken));
                if (!whole) cache.cutAt = i;
            }
        } else {
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                candidates[i].vertexStart = std::uint32_t(cache.vertices.size());
                if (cache.cutAt == candidates.size() && !build.emit(candidates[i].index, ramp, cache.vertices))
                    cache.cutAt = i;  // cut at the cap: it and every line after it are drawn afresh next time
            }
        }
        if (!ordered) {
            candidates.clear();
            candidates.shrink_to_fit();
        }
        cache.ordered = ordered;
    }
    cache.key = key;
    cache.valid = true;
    cache.sceneKey = sceneKey;
    cache.lineGeneration = in.lineGeneration;
    cache.lineCount = listOrEmpty(in.lines).size();
    if (!fresh) cache.inViewValid = false;
    return !fresh;
}

void drawingLinesFrame(const DrawingLineInputs& in, LineCache& cache, std::vector<LineVertex>& frame)
{
    frame.clear();
    if (cache.lent) cache.lent = false, cache.inViewValid = false;  // never given back
    if (!in.clip) {
        frame.assign(cache.vertices.begin(), cache.vertices.end());
        return;
    }
    // Some 2 M vertices are not cut to the view again by every frame: the pieces are kept while the view and
    // the cache stay (a build of the cache lets them go).
    struct {
        glm::mat4 clip;
        std::int32_t width, height;
    } key{*in.clip, in.viewWidth, in.viewHeight};
    const std::uint64_t inViewKey = XXH3_64bits(&key, sizeof key);
    if (!cache.inViewValid || cache.inViewKey != inViewKey) {
        cache.inView.clear();
        appendPiecesInView(cache.vertices, *in.clip, in.viewWidth, in.viewHeight, cache.inView);
        cache.inViewKey = inViewKey;
        cache.inViewValid = true;
    }
    // Some 32 MB: moved into the frame, and back once it is drawn.
    frame.swap(cache.inView);
    cache.inViewLent = frame.size();
    cache.lent = true;
}

void takeBackLinesInView(LineCache& cache, std::vector<LineVertex>& frame)
{
    if (!cache.lent) return;
    cache.lent = false;
    if (frame.size() < cache.inViewLent) {
        cache.inViewValid = false;
        return;
    }
    frame.resize(cache.inViewLent);
    frame.swap(cache.inView);
    frame.clear();
}

bool buildDrawingLines(const DrawingLineInputs& in, LineCache& cache, std::vector<LineVertex>& frame)
{
    const bool rebuilt = updateDrawingLines(in, cache);
    drawingLinesFrame(in, cache, frame);
    return rebuilt;
}

void appendDimmedLines(const std::vector<LineRecord>& dimmed, const std::vector<LayerInfo>& layers,
                       const double cloudOrigin[3], const std::vector<ClipSlab>& slabs,
                       std::vector<LineVertex>& frame)
{
    const LayerLookup lookup(layers);
    std::vector<std::pair<float, float>> parts;
    for (const LineRecord& r : dimmed) {
        if (!lookup.shows(r.layer, sizeof r.layer)) continue;
        forEachPart(slabs, toCloudRelative(cloudOrigin, r.a), toCloudRelative(cloudOrigin, r.b), parts,
                    [&frame](const glm::vec3& a, const glm::vec3& b) { addDimmedLine(frame, a, b); });
    }
}

bool ObjectVisibility::shows(std::uint32_t objectId) const
{
    const bool isHidden = hidden && hidden->count(objectId) != 0;
    if (mode == 1) return objectId != 0 && !isHidden;
    return objectId == 0 || !isHidden;
}

std::unordered_set<std::uint32_t> hiddenForFaces(const VrShared& shared)
{
    std::unordered_set<std::uint32_t> hidden = shared.hiddenIds;
    const draw::Drawing& d = shared.drawing;
    for (const draw::Object& o : d.objects) {
        // The parent chain is walked a bounded number of steps, as a damaged file may hold a loop.
        std::uint32_t id = o.id;
        for (int step = 0; step < 64 && id != 0; ++step) {
            const draw::Object* at = d.findObject(id);
            if (!at) break;
            if (at->f & draw::kObjectHidden) {
                hidden.insert(o.id);
                break;
            }
            id = at->pa;
        }
    }
    return hidden;
}

void appendHatchLines(const std::vector<const std::vector<Face>*>& faceLists, const ObjectVisibility& visibility,
                      const std::vector<LayerInfo>& layers, const double cloudOrigin[3],
                      const std::vector<ClipSlab>& slabs, std::vector<LineVertex>& frame)
{
    const LayerLookup lookup(layers);
    std::vector<HatchSegment> segments;
    std::vector<std::pair<float, float>> parts;
    for (const std::vector<Face>* list : faceLists) {
        if (!list) continue;
        for (const Face& face : *list) {
            if (!face.hatch || face.vertices.size() <= 2 || !visibility.shows(face.objectId)) continue;
            const LayerInfo* layer = lookup.find(face.layer, sizeof face.layer);
            if (layer && !layer->visible) continue;
            const float shade = face.fill ? 0.55f : 1.0f;
            std::uint8_t rgb[3] = {face.colour[0], face.colour[1], face.colour[2]};
            if (face.colourByLayer && layer) rgb[0] = layer->r, rgb[1] = layer->g, rgb[2] = layer->b;
            for (std::uint8_t& c : rgb) c = std::uint8_t(float(c) * shade);
            const std::uint8_t alpha = face.colour[3];
            segments.clear();
            hatchLines(face, segments, 2000);
            for (const HatchSegment& s : segments)
                forEachPart(slabs, toCloudRelative(cloudOrigin, s.a), toCloudRelative(cloudOrigin, s.b), parts,
                            [&](const glm::vec3& a, const glm::vec3& b) {
                                addHatchLine(frame, a, b, rgb[0], rgb[1], rgb[2], alpha);
                            });
        }
    }
}

void appendGuides(const std::vector<GuideLine>& guides, const glm::vec3& colour, float orbitDistance,
                  const double cloudOrigin[3], std::vector<LineVertex>& frame)
{
    auto channel = [](float c) { return std::uint8_t(std::lround(255.0f * std::clamp(c, 0.0f, 1.0f))); };
    const std::uint8_t r = channel(colour.r), g = channel(colour.g), b = channel(colour.b);
    for (const GuideLine& guide : guides) {
        const glm::dvec3 a = glm::dvec3(toCloudRelative(cloudOrigin, guide.a));
        const glm::dvec3 v = glm::dvec3(toCloudRelative(cloudOrigin, guide.b)) - a;
        const double length = glm::length(v);
        if (length < 1e-6) continue;
        const glm::dvec3 u = v / length;
        double dash = std::max(double(orbitDistance) * 0.02, 0.01);
        double period = 2.0 * dash;
        if (length / (2.0 * dash) > 400.0) {
            dash = length / 800.0;
            period = length / 400.0;
        }
        // Counted, not accumulated, so rounding cannot add a stray dash at the end.
        const double tolerance = period * 1e-9;
        for (std::size_t k = 0;; ++k) {
            const double s = double(k) * period;
            if (s >= length - tolerance) break;
            if (!addLineSegment(frame, glm::vec3(a + s * u), glm::vec3(a + std::min(s + dash, length) * u), r, g, b))
                break;
        }
    }
}

void appendWireBoxes(const std::vector<WireBox>& boxes, std::vector<LineVertex>& frame)
{
    static const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const WireBox& box : boxes)
        for (const auto& e : edges)
            addLineSegment(frame, box.corners[std::size_t(e[0])], box.corners[std::size_t(e[1])], box.r, box.g, box.b);
}

}  // namespace zelt
