/*
 * Finds the point under a click in two stages: Tester::test gathers points within the cursor
 * radius into a Search, and nearestVisibleCloudPoint chooses among them once the nearest camera
 * distance is final. Where node ranges are usable, nodes are projected as cubes, sorted front to
 * back and searched until the rest lie behind the hit, first on the calling thread, then on
 * workers. Each worker fills its own Search, merged after the parallel call, so the search itself
 * takes no lock. Streamed nodes come last, checked against the depth found so far.
 */
#include "render/nearest_visible.h"

#include "cloud/loaded_octree.h"
#include "core/parallel.h"

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

struct Candidate {
    float screen2;
    float camera;
    glm::vec3 p;
};

// The fixed 0.05 rules up to a distance of 2.5, the 2 % beyond it: 1 gives 0.05, 10 gives 0.2.
float depthTolerance(float v) { return std::max(0.05f, 0.02f * v); }

struct Search {
    std::vector<Candidate> list;
    float nearestDepth = 1e30f;
    float nearestCamera = 1e30f;
};

struct Tester {
    const PickInput& in;
    glm::mat4 mvp;
    float r2;

    void test(const OctPoint* points, std::uint64_t count, Search& s) const
    {
        for (std::uint64_t i = 0; i < count; ++i) {
            const OctPoint& p = points[i];
            if (std::isnan(p.x)) continue;
            const glm::vec3 q(p.x, p.y, p.z);
            if (!in.section.contains(q)) continue;
            const glm::vec4 c = mvp * glm::vec4(q, 1.0f);
            // Negated so that a NaN w is refused together with points at or behind the eye.
            if (!(c.w > 1e-5f)) continue;
            const float sx = (c.x / c.w * 0.5f + 0.5f) * in.view.width, sy = (c.y / c.w * 0.5f + 0.5f) * in.view.height;
            const float h = (sx - in.cursor.x) * (sx - in.cursor.x) + (sy - in.cursor.y) * (sy - in.cursor.y);
            if (h > r2) continue;
            s.nearestDepth = std::min(s.nearestDepth, c.z / c.w);
            const float cam = glm::length(glm::vec3(in.model * glm::vec4(q, 1.0f)) - in.eye);
            const float v = s.nearestCamera;
            // The running minimum only falls, so this limit is never tighter than the final one. A
            // point dropped here would fail at the end too; some kept here will fail later.
            if (cam > v + depthTolerance(v)) continue;
            s.nearestCamera = std::min(v, cam);
            s.list.push_back({h, cam, q});
            const std::size_t n = s.list.size();
            // Prunes when the length hits a power of two from 4096 up, so a list that stays long
            // is swept at 8192, then 16384, not at each push.
            if (n >= 4096 && (n & (n - 1)) == 0) {
                const float limit = s.nearestCamera + depthTolerance(s.nearestCamera);
                std::erase_if(s.list, [&](const Candidate& k) { return k.camera > limit; });
            }
        }
    }
};

struct CubeRect {
    glm::vec2 lo{1e30f}, hi{-1e30f};
    float minDepth = 1e30f;
    bool behind = false;
};

// Bounds the cube on screen by its eight corners. The bits of k pick the side per axis: k = 5 is
// max x, min y, max z. With a corner at or behind the eye the division by w gives no usable
// rectangle, so callers must look at `behind` before the other fields.
CubeRect projectCube(const glm::mat4& mvp, const float min[3], float size, const ScreenProjection& view)
{
    CubeRect r;
    for (int k = 0; k < 8; ++k) {
        const glm::vec3 corner(min[0] + ((k & 1) ? size : 0.0f), min[1] + ((k & 2) ? size : 0.0f),
                               min[2] + ((k & 4) ? size : 0.0f));
        const glm::vec4 c = mvp * glm::vec4(corner, 1.0f);
        if (c.w <= 1e-5f) {
            r.behind = true;
            return r;
        }
        const glm::vec2 s((c.x / c.w * 0.5f + 0.5f) * view.width, (c.y / c.w * 0.5f + 0.5f) * view.height);
        r.lo = glm::min(r.lo, s);
        r.hi = glm::max(r.hi, s);
        r.minDepth = std::min(r.minDepth, c.z / c.w);
    }
    return r;
}

bool underCursor(const CubeRect& r, const PickInput& in)
{
    return in.cursor.x >= r.lo.x - in.radius && in.cursor.x <= r.hi.x + in.radius && in.cursor.y >= r.lo.y - in.radius &&
           in.cursor.y <= r.hi.y + in.radius;
}

void searchInParallel(const Tester& t, const OctPoint* points, std::uint64_t n, Search& main)
{
    const std::uint64_t threads = parallelWorkerCount(n);
    if (threads <= 1) {
        t.test(points, n, main);
        return;
    }
    std::vector<Search> parts(threads);
    parallelFor(n, threads, [&](std::uint64_t chunk, std::uint64_t begin, std::uint64_t end) {
        t.test(points + begin, end - begin, parts[chunk]);
    });
    // nearestCamera is not merged: main keeps its looser value, and the final pass takes the true
    // minimum from the joined list.
    for (const Search& s : parts) {
        main.list.insert(main.list.end(), s.list.begin(), s.list.end());
        main.nearestDepth = std::min(main.nearestDepth, s.nearestDepth);
    }
}

}  // namespace

bool nearestVisibleCloudPoint(const LoadedOctree& cloud, const PickInput& in, glm::vec3& out)
{
    if (in.view.width < 1 || in.view.height < 1 || !(in.radius >= 0)) return false;
    const Tester tester{in, in.view.mvp, in.radius * in.radius};
    Search main;
    main.list.reserve(64);
    const std::uint64_t n = cloud.points.size();
    if (cloud.loadedNodes.empty() || in.resampled) {
        searchInParallel(tester, cloud.points.data(), n, main);
    } else {
        struct NodeRef {
            std::uint64_t first, count;
            float depth;
        };
        std::vector<NodeRef> nodes;
        for (const LoadedNode& node : cloud.loadedNodes) {
            if (node.count == 0 || node.first >= n) continue;
            const CubeRect r = projectCube(in.view.mvp, node.min, node.size, in.view);
            const std::uint64_t count = std::min<std::uint64_t>(node.count, n - node.first);  // never past the points
            // This depth sorts first and passes the depth limits below, so a node reaching behind
            // the eye is searched rather than judged by a partial rectangle.
            if (r.behind) nodes.push_back({node.first, count, -1e30f});
            else if (underCursor(r, in)) nodes.push_back({node.first, count, r.minDepth});
        }
        std::stable_sort(nodes.begin(), nodes.end(), [](const NodeRef& a, const NodeRef& b) { return a.depth < b.depth; });
        std::size_t k = 0;
        std::uint64_t tested = 0;
        for (; k < nodes.size(); ++k) {
            if (nodes[k].depth > main.nearestDepth + 0.002f) {
                k = nodes.size();  // every remaining node lies behind the hit
                break;
            }
            // Past this many points the nodes left go to the workers below.
            if (tested >= 131072) break;
            tester.test(cloud.points.data() + nodes[k].first, nodes[k].count, main);
            tested += nodes[k].count;
        }
        if (k < nodes.size()) {
            // Fixed before the workers start, as they do not see each other's hits. With 200000
            // points remaining, at most 3 threads are used (200000 / 65536).
            const float bound = main.nearestDepth + 0.002f;
            std::uint64_t remaining = 0;
            for (std::size_t i = k; i < nodes.size(); ++i) remaining += nodes[i].count;
            const std::uint64_t threads =
                std::max<std::uint64_t>(1, std::min<std::uint64_t>(hardwareThreads(), remaining / 65536));
            std::vector<Search> parts(threads);
            parallelFor(nodes.size() - k, threads, [&](std::uint64_t chunk, std::uint64_t begin, std::uint64_t end) {
                for (std::uint64_t i = k + begin; i < k + end; ++i)
                    if (nodes[i].depth <= bound) tester.test(cloud.points.data() + nodes[i].first, nodes[i].count, parts[chunk]);
            });
            for (const Search& s : parts) {
                main.list.insert(main.list.end(), s.list.begin(), s.list.end());
                main.nearestDepth = std::min(main.nearestDepth, s.nearestDepth);
            }
        }
    }
    if (in.hasStreamed && in.forEachStreamed) {
        glm::mat4 toCloud(1.0f);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) toCloud[c][r] = float(in.streamTransform[std::size_t(4 * c + r)]);
        const glm::mat4 cubeMvp = in.view.mvp * toCloud;
        in.forEachStreamed([&](const OctNode& node, const std::vector<OctPoint>& points) {
            const CubeRect r = projectCube(cubeMvp, node.min, node.size, in.view);
            if (!r.behind && (!underCursor(r, in) || r.minDepth > main.nearestDepth + 0.002f)) return;
            tester.test(points.data(), points.size(), main);
        });
    }
    if (main.list.empty()) return false;
    // With the nearest candidate at 10 the limit is 10.2, so one at 10.15 and 1 pixel from the
    // cursor beats the one at 10 that is 3 pixels away. On equal screen distance the earlier in
    // the list wins.
    float e = 1e30f;
    for (const Candidate& c : main.list) e = std::min(e, c.camera);
    const float limit = e + depthTolerance(e);
    const Candidate* best = nullptr;
    for (const Candidate& c : main.list)
        if (c.camera <= limit && (!best || c.screen2 < best->screen2)) best = &c;
    out = best->p;
    return true;
}

}  // namespace zelt
