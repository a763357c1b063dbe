#include "scene/polygon.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace zelt {

void closestPointsOfLines(const glm::vec3& p0, const glm::vec3& d0, const glm::vec3& p1, const glm::vec3& d1,
                          glm::vec3& c0, glm::vec3& c1)
{
    const glm::vec3 w = p0 - p1;
    const float a = glm::dot(d0, d0), b = glm::dot(d0, d1), c = glm::dot(d1, d1);
    const float d = glm::dot(d0, w), e = glm::dot(d1, w);
    const float den = a * c - b * b;
    const float s = std::fabs(den) > 1e-9f ? (b * e - c * d) / den : 0.0f;
    const float t = c > 1e-9f ? (b * s + e) / c : 0.0f;
    c0 = p0 + s * d0;
    c1 = p1 + t * d1;
}

void closestPointsOfSegments(const glm::vec3& a0, const glm::vec3& a1, const glm::vec3& b0, const glm::vec3& b1,
                             glm::vec3& c0, glm::vec3& c1)
{
    const glm::vec3 d1 = a1 - a0, d2 = b1 - b0, r = a0 - b0;
    const float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
    auto clamp01 = [](float x) { return std::clamp(x, 0.0f, 1.0f); };
    float s = 0.0f, t = 0.0f;
    if (a <= 1e-9f && e <= 1e-9f) {
        c0 = a0;
        c1 = b0;
        return;
    }
    if (a <= 1e-9f) {
        s = 0.0f;
        t = clamp01(f / e);
    } else {
        const float c = glm::dot(d1, r);
        if (e <= 1e-9f) {
            t = 0.0f;
            s = clamp01(-c / a);
        } else {
            const float b = glm::dot(d1, d2);
            const float den = a * e - b * b;
            s = den > 1e-9f ? clamp01((b * f - c * e) / den) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = clamp01(-c / a);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = clamp01((b - c) / a);
            }
        }
    }
    c0 = a0 + s * d1;
    c1 = b0 + t * d2;
}

glm::dvec3 newellNormal(const std::vector<glm::dvec3>& polygon)
{
    if (polygon.size() < 3) return {0.0, 0.0, 1.0};
    glm::dvec3 n(0.0);
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const glm::dvec3& pi = polygon[i];
        const glm::dvec3& pj = polygon[i == 0 ? polygon.size() - 1 : i - 1];
        n.x += (pj.y - pi.y) * (pj.z + pi.z);
        n.y += (pj.z - pi.z) * (pj.x + pi.x);
        n.z += (pj.x - pi.x) * (pj.y + pi.y);
    }
    const double len = glm::length(n);
    if (!(len > 1e-12) || !std::isfinite(len)) return {0.0, 0.0, 1.0};
    return n / len;
}

namespace {

struct P2 {
    double x, y;
};

double cross(const P2& o, const P2& a, const P2& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double dist2(const P2& a, const P2& b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// The vertices that can block an ear (those that are not strictly convex), bucketed on a uniform grid.
class BlockerGrid {
public:
    BlockerGrid(const std::vector<P2>& pts, std::size_t expected) : pts_(pts)
    {
        lo_ = hi_ = pts.front();
        for (const P2& p : pts) {
            lo_.x = std::min(lo_.x, p.x), lo_.y = std::min(lo_.y, p.y);
            hi_.x = std::max(hi_.x, p.x), hi_.y = std::max(hi_.y, p.y);
        }
        side_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(static_cast<double>(expected))));
        const double w = std::max(hi_.x - lo_.x, 1e-300), h = std::max(hi_.y - lo_.y, 1e-300);
        sx_ = side_ / w;
        sy_ = side_ / h;
        cells_.resize(side_ * side_);
    }
    void add(std::uint32_t node) { cells_[cellOf(pts_[node].x, sx_, lo_.x) + side_ * cellOf(pts_[node].y, sy_, lo_.y)].push_back(node); }
    template <class Fn>
    bool any(const P2& a, const P2& b, const P2& c, Fn&& fn) const
    {
        const std::size_t x0 = cellOf(std::min({a.x, b.x, c.x}), sx_, lo_.x), x1 = cellOf(std::max({a.x, b.x, c.x}), sx_, lo_.x);
        const std::size_t y0 = cellOf(std::min({a.y, b.y, c.y}), sy_, lo_.y), y1 = cellOf(std::max({a.y, b.y, c.y}), sy_, lo_.y);
        for (std::size_t y = y0; y <= y1; ++y)
            for (std::size_t x = x0; x <= x1; ++x)
                for (std::uint32_t node : cells_[x + side_ * y])
                    if (fn(node)) return true;
        return false;
    }

private:
    std::size_t cellOf(double v, double scale, double origin) const
    {
        const double c = (v - origin) * scale;
        if (!(c > 0.0)) return 0;
        return std::min(side_ - 1, static_cast<std::size_t>(c));
    }
    const std::vector<P2>& pts_;
    P2 lo_{}, hi_{};
    std::size_t side_ = 1;
    double sx_ = 1.0, sy_ = 1.0;
    std::vector<std::vector<std::uint32_t>> cells_;
};

}  // namespace

std::vector<std::uint32_t> triangulatePolygon3d(const std::vector<glm::dvec3>& polygon, const glm::dvec3& normal)
{
    std::vector<std::uint32_t> out;
    const std::size_t n = polygon.size();
    if (n < 3) return out;
    if (n == 3) return {0, 1, 2};

    glm::dvec3 nn = normal;
    const double nl = glm::length(nn);
    nn = (nl > 1e-12 && std::isfinite(nl)) ? nn / nl : glm::dvec3(0, 0, 1);
    const glm::dvec3 h = std::fabs(nn.z) < 0.9 ? glm::dvec3(0, 0, 1) : glm::dvec3(1, 0, 0);
    const glm::dvec3 u = glm::normalize(glm::cross(h, nn));
    const glm::dvec3 v = glm::cross(nn, u);

    // Working list in counter-clockwise order: node k holds polygon index order[k].
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    std::vector<P2> flat(n);
    for (std::size_t i = 0; i < n; ++i) flat[i] = {glm::dot(polygon[i], u), glm::dot(polygon[i], v)};
    double area2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const P2& a = flat[i];
        const P2& b = flat[(i + 1) % n];
        area2 += a.x * b.y - a.y * b.x;
    }
    if (!(std::fabs(area2) >= 1e-18)) return out;  // degenerate in this projection (or not a number)
    if (area2 < 0) std::reverse(order.begin(), order.end());
    std::vector<P2> pts(n);
    for (std::size_t k = 0; k < n; ++k) pts[k] = flat[order[k]];

    std::vector<std::uint32_t> prev(n), next(n);
    for (std::size_t k = 0; k < n; ++k) {
        prev[k] = static_cast<std::uint32_t>((k + n - 1) % n);
        next[k] = static_cast<std::uint32_t>((k + 1) % n);
    }
    std::vector<char> removed(n, 0), inGrid(n, 0);
    auto notConvex = [&](std::uint32_t k) { return !(cross(pts[prev[k]], pts[k], pts[next[k]]) > 0); };
    std::size_t blockers = 0;
    for (std::uint32_t k = 0; k < n; ++k) blockers += notConvex(k);
    BlockerGrid grid(pts, std::max<std::size_t>(blockers, 1));
    for (std::uint32_t k = 0; k < n; ++k)
        if (notConvex(k)) grid.add(k), inGrid[k] = 1;

    auto isEar = [&](std::uint32_t k) {
        const std::uint32_t a = prev[k], c = next[k];
        const P2 &pa = pts[a], &pb = pts[k], &pc = pts[c];
        if (!(cross(pa, pb, pc) > 0)) return false;
        return !grid.any(pa, pb, pc, [&](std::uint32_t r) {
            if (removed[r] || r == a || r == k || r == c || !notConvex(r)) return false;
            const P2& q = pts[r];
            if (dist2(q, pa) <= 1e-12 || dist2(q, pb) <= 1e-12 || dist2(q, pc) <= 1e-12) return false;
            const double e0 = cross(pa, pb, q), e1 = cross(pb, pc, q), e2 = cross(pc, pa, q);
            const bool hasNeg = e0 < 0 || e1 < 0 || e2 < 0;
            const bool hasPos = e0 > 0 || e1 > 0 || e2 > 0;
            return !(hasNeg && hasPos);  // inside or on the triangle
        });
    };

    std::size_t remaining = n;
    std::uint32_t ear = 0, stop = 0;
    const std::size_t limit = n * n + 8;
    for (std::size_t step = 0; remaining > 3 && step < limit; ++step) {
        const std::uint32_t a = prev[ear], c = next[ear];
        if (isEar(ear)) {
            out.push_back(order[a]);
            out.push_back(order[ear]);
            out.push_back(order[c]);
            removed[ear] = 1;
            next[a] = c;
            prev[c] = a;
            --remaining;
            for (std::uint32_t k : {a, c})
                if (!inGrid[k] && notConvex(k)) grid.add(k), inGrid[k] = 1;
            // Walk on past the new neighbour rather than starting over: keeps the scan linear and the
            // triangles from fanning out of one corner.
            ear = stop = next[c];
            continue;
        }
        ear = next[ear];
        if (ear == stop) break;  // a whole round without an ear
    }
    if (remaining == 3) {
        const std::uint32_t k = ear;
        out.push_back(order[prev[k]]);
        out.push_back(order[k]);
        out.push_back(order[next[k]]);
    } else if (out.empty()) {
        for (std::size_t i = 1; i + 1 < n; ++i) {
            out.push_back(0);
            out.push_back(static_cast<std::uint32_t>(i));
            out.push_back(static_cast<std::uint32_t>(i + 1));
        }
    }
    return out;
}

}  // namespace zelt
