// Object placements from moved points: a translation or a similarity that explains every move, else a change
// of the object's content.
#include "scene/object_fit.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <glm/geometric.hpp>

#include "scene/drawing.h"
#include "scene/object_members.h"

namespace zelt::draw {

void jacobiEigen(int n, const double* symmetric, double* eigenvalues, double* eigenvectors)
{
    double a[4][4] = {}, v[4][4] = {};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            a[i][j] = symmetric[i * n + j];
            v[i][j] = i == j ? 1.0 : 0.0;
        }
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0.0;
        for (int j = 0; j < n; ++j)
            for (int k = j + 1; k < n; ++k) off += a[j][k] * a[j][k];
        if (off < 1e-30) break;
        for (int j = 0; j < n; ++j)
            for (int k = j + 1; k < n; ++k) {
                if (std::fabs(a[j][k]) < 1e-300) continue;
                const double theta = (a[k][k] - a[j][j]) / (2 * a[j][k]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int i = 0; i < n; ++i) {  // columns
                    const double aj = a[i][j], ak = a[i][k];
                    a[i][j] = c * aj - s * ak;
                    a[i][k] = c * ak + s * aj;
                }
                for (int i = 0; i < n; ++i) {  // rows
                    const double aj = a[j][i], ak = a[k][i];
                    a[j][i] = c * aj - s * ak;
                    a[k][i] = c * ak + s * aj;
                }
                for (int i = 0; i < n; ++i) {
                    const double vj = v[i][j], vk = v[i][k];
                    v[i][j] = c * vj - s * vk;
                    v[i][k] = c * vk + s * vj;
                }
            }
    }
    for (int i = 0; i < n; ++i) {
        eigenvalues[i] = a[i][i];
        for (int j = 0; j < n; ++j) eigenvectors[i * n + j] = v[i][j];
    }
}

bool fitSimilarity(const std::vector<glm::dvec3>& p, const std::vector<glm::dvec3>& q, const Mat3& prior, Mat3& r,
                   double& s, glm::dvec3& t)
{
    const std::size_t n = std::min(p.size(), q.size());
    if (n == 0) return false;
    glm::dvec3 cp(0.0), cq(0.0);
    for (std::size_t k = 0; k < n; ++k) cp += p[k] / double(n), cq += q[k] / double(n);
    double sp = 0, sq = 0;
    for (std::size_t k = 0; k < n; ++k) {
        sp += glm::dot(p[k] - cp, p[k] - cp);
        sq += glm::dot(q[k] - cq, q[k] - cq);
    }
    if (!(sp >= 1e-18)) return false;
    s = std::sqrt(sq / sp);
    double cov[9] = {};
    for (std::size_t k = 0; k < n; ++k) {
        const glm::dvec3 d = p[k] - cp;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) cov[i * 3 + j] += d[i] * d[j];
    }
    double ev[3], vec[9];
    jacobiEigen(3, cov, ev, vec);
    int i1 = 0;
    for (int i = 1; i < 3; ++i)
        if (ev[i] > ev[i1]) i1 = i;
    double l2 = -1e300;
    for (int i = 0; i < 3; ++i)
        if (i != i1) l2 = std::max(l2, ev[i]);
    l2 = std::max(l2, 0.0);
    if (l2 < 1e-10 * ev[i1]) {
        const glm::dvec3 d(vec[0 * 3 + i1], vec[1 * 3 + i1], vec[2 * 3 + i1]);
        glm::dvec3 e(0.0);
        for (std::size_t k = 0; k < n; ++k) e += (q[k] - cq) * glm::dot(p[k] - cp, d);
        if (!(glm::length(e) >= 1e-18)) return false;
        e = glm::normalize(e);
        const glm::dvec3 d2 = glm::normalize(multiply(prior, d));
        r = multiply(rotationBetween(d2, e), prior);
    } else {
        double S[3][3] = {};
        for (std::size_t k = 0; k < n; ++k) {
            const glm::dvec3 a = p[k] - cp, b = q[k] - cq;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) S[i][j] += a[i] * b[j];
        }
        const double xx = S[0][0], xy = S[0][1], xz = S[0][2], yx = S[1][0], yy = S[1][1], yz = S[1][2],
                     zx = S[2][0], zy = S[2][1], zz = S[2][2];
        const double m[16] = {xx + yy + zz, yz - zy, zx - xz, xy - yx,
                              yz - zy, xx - yy - zz, xy + yx, zx + xz,
                              zx - xz, xy + yx, -xx + yy - zz, yz + zy,
                              xy - yx, zx + xz, yz + zy, -xx - yy + zz};
        double ev4[4], vec4[16];
        jacobiEigen(4, m, ev4, vec4);
        int best = 0;
        for (int i = 1; i < 4; ++i)
            if (ev4[i] > ev4[best]) best = i;
        double w = vec4[0 * 4 + best], x = vec4[1 * 4 + best], y = vec4[2 * 4 + best], z = vec4[3 * 4 + best];
        const double len = std::sqrt(w * w + x * x + y * y + z * z);
        if (!(len > 0)) return false;
        w /= len, x /= len, y /= len, z /= len;
        r = {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
              {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
              {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
    }
    t = cq - s * multiply(r, cp);
    return true;
}

bool fitObjectPlacements(Drawing& d, const MemberTable& members, const std::vector<char>& skip,
                         std::vector<char>& placed, const FlatLookup<Object>& objectAt)
{
    constexpr std::uint32_t kNone = FlatLookup<Object>::kNone;
    std::vector<Object>& objects = d.objects;
    std::vector<DrawPoint>& points = d.points;
    const std::size_t n = objects.size();
    bool changed = false;
    // Frames as the phase found them (by the record an id finds, as every look-up below), made when first
    // needed: objects left out need none. Only an object with a parent is read again (by its ancestors' fits;
    // with every id its own, the record a child's id finds is that child), so only such frames are kept: a fit
    // of many objects with no parent keeps none.
    // (A fit writes only its own object, and parents go first: a frame is always read before its object's
    // own fit, so a late frame equals one taken up front.)
    constexpr std::uint32_t kNoFrame = 0xFFFFFFFFu;
    std::vector<std::uint32_t> keptAt;  // by store position, made when the first frame is kept
    std::vector<ObjectFrame> kept;
    auto frameAt = [&](std::size_t i) -> ObjectFrame {
        if (objects[i].pa == 0 && objectAt.idsUnique()) return objectFrame(objects[i]);
        if (keptAt.empty()) keptAt.assign(n, kNoFrame);
        if (keptAt[i] == kNoFrame) keptAt[i] = std::uint32_t(kept.size()), kept.push_back(objectFrame(objects[i]));
        return kept[keptAt[i]];
    };
    auto depthOf = [&](std::uint32_t id) {
        int depth = 0;
        for (const Object* o = objectAt.find(id); o && o->pa != 0 && depth < 64; o = objectAt.find(o->pa)) ++depth;
        return depth;
    };
    std::vector<std::pair<int, std::uint32_t>> order;
    order.reserve(n);
    // Only the objects whose fit is not left out: the sort is as long as what changed.
    for (const Object& o : objects)
        if (const std::uint32_t at = objectAt.position(o.id); at != kNone && !skip[at])
            order.push_back({depthOf(o.id), o.id});
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The subtree of an object in breadth-first order, as store positions, each object once.
    std::vector<std::uint32_t> tree, inTree(n, 0);
    std::uint32_t treeStamp = 0;
    auto subtree = [&](std::size_t root) {
        tree.assign(1, static_cast<std::uint32_t>(root));
        if (members.children(root).empty()) return;
        ++treeStamp;
        inTree[root] = treeStamp;
        for (std::size_t i = 0; i < tree.size(); ++i)
            for (std::uint32_t c : members.children(tree[i])) {
                const std::uint32_t cp = objectAt.position(objects[c].id);
                if (cp == kNone || inTree[cp] == treeStamp) continue;
                inTree[cp] = treeStamp;
                tree.push_back(cp);
            }
    };
    auto localsFromWorld = [&](std::size_t x, const ObjectFrame& f, bool all) {
        for (std::uint32_t i : members.points(x)) {
            DrawPoint& p = points[i];
            if (!all && (p.f & kPointLocalValid)) continue;
            p.lc = f.worldToLocal(p.p);
            p.f |= kPointLocalValid;
        }
    };
    auto refresh = [&](std::size_t x) {
        const ObjectFrame f = objectFrame(objects[x]);
        for (std::uint32_t i : members.points(x)) {
            DrawPoint& p = points[i];
            if (p.f & kPointLocalValid) {
                const glm::dvec3 w = f.localToWorld(p.lc);
                if (isFinite(w)) p.p = w;
            } else {
                p.lc = f.worldToLocal(p.p);
                p.f |= kPointLocalValid;
            }
        }
    };
    std::vector<glm::dvec3> bs, cs;
    for (const auto& [depth, id] : order) {
        (void)depth;
        const std::uint32_t px = objectAt.position(id);
        if (px == kNone || skip[px]) continue;
        Object* x = &objects[px];
        const ObjectFrame fx = frameAt(px);
        if (d.openObject != 0 && d.isInObject(id, d.openObject)) {
            localsFromWorld(px, fx, true);
            continue;
        }
        bs.clear();
        cs.clear();
        // Room for the object's own points at once: a large mesh's lists are not grown through copies.
        bs.reserve(members.points(px).size());
        cs.reserve(members.points(px).size());
        for (std::uint32_t i : members.points(px))
            if (points[i].f & kPointLocalValid) bs.push_back(points[i].lc), cs.push_back(points[i].p);
        subtree(px);
        for (std::size_t k = 1; k < tree.size(); ++k) {
            const ObjectFrame fd = frameAt(tree[k]);
            for (std::uint32_t i : members.points(tree[k]))
                if (points[i].f & kPointLocalValid) {
                    bs.push_back(fx.worldToLocal(fd.localToWorld(points[i].lc)));
                    cs.push_back(points[i].p);
                }
        }
        if (bs.empty()) {
            localsFromWorld(px, fx, true);
            continue;
        }
        const Mat3 a = fx.linear();
        double size = 0.0, e0 = 0.0;
        for (std::size_t k = 0; k < bs.size(); ++k) {
            size = std::max(size, glm::length(bs[k]));
            e0 = std::max(e0, glm::length(multiply(a, bs[k]) + fx.pivot - cs[k]));
        }
        size *= std::max({std::fabs(fx.s.x), std::fabs(fx.s.y), std::fabs(fx.s.z)});
        if (e0 <= 1e-6) {
            localsFromWorld(px, fx, false);
            continue;
        }
        const double tol = 1e-4 + 1e-5 * size;
        glm::dvec3 t(0.0);
        for (std::size_t k = 0; k < bs.size(); ++k) t += (cs[k] - multiply(a, bs[k])) / double(bs.size());
        double et = 0.0;
        for (std::size_t k = 0; k < bs.size(); ++k) et = std::max(et, glm::length(multiply(a, bs[k]) + t - cs[k]));
        if (et <= tol && isFinite(t)) {
            x->pv = t;
            refresh(px);
            changed = true;
            placed[px] = 1;
            continue;
        }
        bool taken = false;
        double bestScore = -1e300;
        Mat3 bestR{};
        double bestS = 0;
        glm::dvec3 bestT(0.0), bestScale(1.0);
        if (bs.size() >= 2) {
            for (int hyp = 0; hyp < 4; ++hyp) {
                glm::dvec3 sPrime = fx.s;
                if (hyp > 0) sPrime[hyp - 1] = -sPrime[hyp - 1];
                std::vector<glm::dvec3> src(bs.size());
                for (std::size_t k = 0; k < bs.size(); ++k) src[k] = sPrime * bs[k];
                Mat3 rh;
                double sh = 0;
                glm::dvec3 th;
                if (!fitSimilarity(src, cs, fx.r, rh, sh, th) || !(sh > 0)) continue;
                double err = 0.0;
                for (std::size_t k = 0; k < bs.size(); ++k)
                    err = std::max(err, glm::length(sh * multiply(rh, src[k]) + th - cs[k]));
                if (!(err <= tol)) continue;
                double score = 0.0;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) score += rh[i][j] * fx.r[i][j];
                if (!taken || score > bestScore + 1e-9) {
                    taken = true;
                    bestScore = score;
                    bestR = rh;
                    bestS = sh;
                    bestT = th;
                    bestScale = sh * sPrime;
                }
            }
        }
        if (taken && isFinite(bestT) && isFinite(bestScale)) {
            (void)bestS;
            x->rt = eulerDegFromRotation(bestR);
            x->sc = bestScale;
            x->pv = bestT;
            refresh(px);
            changed = true;
            placed[px] = 1;
        } else {
            localsFromWorld(px, fx, true);
        }
    }
    return changed;
}

}  // namespace zelt::draw
