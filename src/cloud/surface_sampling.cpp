#include "cloud/surface_sampling.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace zelt {
namespace {

using Key = std::array<std::int64_t, 3>;

struct Tri {
    double a[3], b[3], c[3], n[3];
    int k = 2;
};

// The triangle's corners and normal and the axis it faces most; false for a degenerate or invalid one.
bool triangleAt(const std::vector<double>& v, const std::vector<std::uint32_t>& t, std::size_t i, Tri& out)
{
    const std::size_t count = v.size() / 3;
    const std::uint32_t ia = t[3 * i], ib = t[3 * i + 1], ic = t[3 * i + 2];
    if (ia >= count || ib >= count || ic >= count) return false;
    for (int d = 0; d < 3; ++d) out.a[d] = v[3 * ia + d], out.b[d] = v[3 * ib + d], out.c[d] = v[3 * ic + d];
    const double e1[3] = {out.b[0] - out.a[0], out.b[1] - out.a[1], out.b[2] - out.a[2]};
    const double e2[3] = {out.c[0] - out.a[0], out.c[1] - out.a[1], out.c[2] - out.a[2]};
    out.n[0] = e1[1] * e2[2] - e1[2] * e2[1];
    out.n[1] = e1[2] * e2[0] - e1[0] * e2[2];
    out.n[2] = e1[0] * e2[1] - e1[1] * e2[0];
    const double ax = std::fabs(out.n[0]), ay = std::fabs(out.n[1]), az = std::fabs(out.n[2]);
    out.k = (ax <= az && ay <= az) ? 2 : (ax <= ay ? 1 : 0);
    return std::fabs(out.n[out.k]) > 1e-12;
}

double projectedArea(const std::vector<double>& v, const std::vector<std::uint32_t>& t)
{
    double area = 0;
    Tri tri;
    for (std::size_t i = 0; i < t.size() / 3; ++i)
        if (triangleAt(v, t, i, tri)) area += std::fabs(tri.n[tri.k]) / 2;
    return area;
}

Key millimetreKey(const double* p)
{
    return {std::int64_t(std::round(p[0] / 0.001)), std::int64_t(std::round(p[1] / 0.001)),
            std::int64_t(std::round(p[2] / 0.001))};
}

}  // namespace

std::size_t CellKeyHash::operator()(const Key& k) const noexcept
{
    std::uint64_t h = std::uint64_t(k[0]) * 0x9E3779B97F4A7C15ull;
    h ^= (h << 6) + (h >> 2) + std::uint64_t(k[1]) * 0xC2B2AE3D27D4EB4Full;
    h ^= (h << 6) + (h >> 2) + std::uint64_t(k[2]) * 0x165667B19E3779F9ull;
    return std::size_t(h);
}

double estimateSurfaceSamples(const std::vector<double>& vertices, const std::vector<std::uint32_t>& triangles,
                              double spacing)
{
    if (!(spacing > 0)) return 0;
    return projectedArea(vertices, triangles) / (spacing * spacing);
}

bool sampleSurfaceGrid(const std::vector<double>& vertices, const std::vector<std::uint32_t>& triangles, double s,
                       std::size_t maxPoints, std::vector<double>& out, std::string& error)
{
    out.clear();
    if (!(s > 0)) {
        error = "the spacing must be above 0";
        return false;
    }
    const double estimate = projectedArea(vertices, triangles) / (s * s);
    if (!(estimate > 0)) {
        error = "the surface has no area";
        return false;
    }
    if (estimate > 1.05 * double(maxPoints)) {
        char text[160];
        std::snprintf(text, sizeof text, "that would be about %.1f M points (%.1f M at most) -- choose a larger spacing",
                      estimate / 1e6, double(maxPoints) / 1e6);
        error = text;
        return false;
    }
    out.reserve(std::size_t(estimate * 1.1) * 3);
    Tri t;
    for (std::size_t i = 0; i < triangles.size() / 3; ++i) {
        if (!triangleAt(vertices, triangles, i, t)) continue;
        const int k = t.k, u = (k + 1) % 3, v = (k + 2) % 3;
        const double* corner[3] = {t.a, t.b, t.c};
        // Each edge from its lexicographically smaller end, with the opposite corner's side and the tie value
        // that hands a point on a shared edge to exactly one of its two triangles.
        struct Edge {
            double su, sv, eu, ev, opposite;
            double tie;
        } edges[3];
        for (int e = 0; e < 3; ++e) {
            const double* p = corner[e];
            const double* q = corner[(e + 1) % 3];
            const double* o = corner[(e + 2) % 3];
            const bool pFirst = p[u] < q[u] || (p[u] == q[u] && p[v] <= q[v]);
            const double* st = pFirst ? p : q;
            const double* en = pFirst ? q : p;
            Edge& g = edges[e];
            g.su = st[u], g.sv = st[v], g.eu = en[u], g.ev = en[v];
            const double co = (o[v] - g.sv) * (g.eu - g.su) - (o[u] - g.su) * (g.ev - g.sv);
            g.opposite = co > 0 ? 1 : -1;
            g.tie = g.ev > g.sv ? -1 : 1;
        }
        auto passes = [&](const Edge& g, double pu, double pv, double oppositeC) {
            const double c = (pv - g.sv) * (g.eu - g.su) - (pu - g.su) * (g.ev - g.sv);
            if (c > 0) return oppositeC > 0;
            if (c < 0) return !(oppositeC > 0);
            return g.tie == g.opposite;
        };
        double oppositeC[3];
        for (int e = 0; e < 3; ++e) {
            const double* o = corner[(e + 2) % 3];
            const Edge& g = edges[e];
            oppositeC[e] = (o[v] - g.sv) * (g.eu - g.su) - (o[u] - g.su) * (g.ev - g.sv);
        }
        const double minU = std::min({t.a[u], t.b[u], t.c[u]}), maxU = std::max({t.a[u], t.b[u], t.c[u]});
        const double minV = std::min({t.a[v], t.b[v], t.c[v]}), maxV = std::max({t.a[v], t.b[v], t.c[v]});
        const std::int64_t i0 = std::int64_t(std::ceil(minU / s)), i1 = std::int64_t(std::floor(maxU / s));
        const std::int64_t j0 = std::int64_t(std::ceil(minV / s)), j1 = std::int64_t(std::floor(maxV / s));
        for (std::int64_t ii = i0; ii <= i1; ++ii)
            for (std::int64_t jj = j0; jj <= j1; ++jj) {
                const double pu = double(ii) * s, pv = double(jj) * s;
                if (!passes(edges[0], pu, pv, oppositeC[0]) || !passes(edges[1], pu, pv, oppositeC[1]) ||
                    !passes(edges[2], pu, pv, oppositeC[2]))
                    continue;
                if (out.size() / 3 >= maxPoints) {
                    error = "too many points -- choose a larger spacing";
                    out.clear();
                    return false;
                }
                double p[3];
                p[u] = pu, p[v] = pv;
                p[k] = t.a[k] - ((pu - t.a[u]) * t.n[u] + (pv - t.a[v]) * t.n[v]) / t.n[k];
                out.insert(out.end(), p, p + 3);
            }
    }
    if (out.empty()) {
        error = "the spacing is wider than the surface: no grid point falls inside it";
        return false;
    }
    return true;
}

void sampleSegments(const std::vector<double>& segments, double spacing, std::vector<double>& out)
{
    const double step = std::max(spacing, 0.001);
    for (std::size_t i = 0; i + 6 <= segments.size(); i += 6) {
        const double* p = &segments[i];
        const double* q = p + 3;
        const double length = std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) +
                                        (q[2] - p[2]) * (q[2] - p[2]));
        const double c = std::ceil(length / step - 1e-9);
        const std::int64_t n = c >= 2 ? std::int64_t(c) : 1;
        for (std::int64_t k = 0; k <= n; ++k) {
            const double f = double(k) / double(n);
            for (int d = 0; d < 3; ++d) out.push_back(p[d] + f * (q[d] - p[d]));
        }
    }
}

std::size_t mergeDuplicatePoints(const std::vector<double>& linePoints, const std::vector<double>& gridPoints,
                                 double quantum, bool mergeGrid, std::vector<double>& out)
{
    out.clear();
    out.reserve(linePoints.size() + gridPoints.size());
    std::unordered_set<Key, CellKeyHash> seen;
    for (std::size_t i = 0; i + 3 <= linePoints.size(); i += 3)
        if (seen.insert(millimetreKey(&linePoints[i])).second) out.insert(out.end(), &linePoints[i], &linePoints[i] + 3);
    const std::size_t lineKept = out.size() / 3;
    const double h = std::max(quantum, 0.001);
    auto cellOf = [h](const double* p) {
        return Key{std::int64_t(std::floor(p[0] / h)), std::int64_t(std::floor(p[1] / h)), std::int64_t(std::floor(p[2] / h))};
    };
    std::unordered_map<Key, std::vector<std::size_t>, CellKeyHash> cells;
    for (std::size_t i = 0; i < lineKept; ++i) cells[cellOf(&out[3 * i])].push_back(i);
    std::unordered_set<Key, CellKeyHash> gridSeen;
    for (std::size_t i = 0; i + 3 <= gridPoints.size(); i += 3) {
        const double* p = &gridPoints[i];
        const Key c = cellOf(p);
        bool near = false;
        for (std::int64_t dx = -1; dx <= 1 && !near; ++dx)
            for (std::int64_t dy = -1; dy <= 1 && !near; ++dy)
                for (std::int64_t dz = -1; dz <= 1 && !near; ++dz) {
                    const auto it = cells.find(Key{c[0] + dx, c[1] + dy, c[2] + dz});
                    if (it == cells.end()) continue;
                    for (std::size_t l : it->second) {
                        const double* q = &out[3 * l];
                        const double d2 = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                          (p[2] - q[2]) * (p[2] - q[2]);
                        if (d2 <= h * h) {
                            near = true;
                            break;
                        }
                    }
                }
        if (near) continue;
        if (mergeGrid && !gridSeen.insert(millimetreKey(p)).second) continue;
        out.insert(out.end(), p, p + 3);
    }
    return (linePoints.size() + gridPoints.size()) / 3 - out.size() / 3;
}

std::string surfaceCloudStem(const std::string& label)
{
    std::string stem;
    for (unsigned char c : label)
        stem += (std::isalnum(c) && c < 128) || c == '-' ? char(c) : '_';
    while (!stem.empty() && stem.back() == '_') stem.pop_back();
    if (stem.empty()) stem = "surface";
    return stem + "_points";
}

}  // namespace zelt
