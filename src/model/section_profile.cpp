/*
 * Turns selected line segments into one ordered chain, cuts surfaces along it and writes the
 * resulting station and elevation points as CSV. The chain from checkSectionChain is the input of
 * cutSectionProfile, which visits its legs in order and has cutSegment turn the triangles of a
 * surface into loose pieces. Each leg's pieces are shifted by the plan length of the legs before
 * it, so one station axis runs through all bends. chainPieces then links the pieces into runs by
 * matching end points. Nothing is kept between calls.
 */
#include "model/section_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/refusal.h"
#include "model/mesh_exchange_file.h"
#include "model/mesh_exchange_text.h"
#include "model/quantity_report.h"

namespace zelt {

// Merges segment ends into nodes, counts the segments at each node, then walks from a free end
// using each segment once. The segments may come in any order and direction. A lone segment skips
// all this and keeps its own direction.
bool checkSectionChain(const std::vector<SectionSegment>& segments, std::vector<glm::dvec3>& chain, std::string* error)
{
    chain.clear();
    if (segments.empty()) return refuse(error, "select the section line(s) first");
    if (segments.size() == 1) {
        chain = {segments[0].a, segments[0].b};
        return true;
    }
    std::vector<glm::dvec3> nodes;
    // Returns the index of the first node within 0.001 of the point, or adds the point as a new
    // node. The limit 1e-6 is a squared distance, and elevation counts, so lines that cross in
    // plan at different heights do not join. The first point seen gives the node its coordinates.
    auto nodeOf = [&nodes](const glm::dvec3& p) {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const glm::dvec3 d = nodes[i] - p;
            if (d.x * d.x + d.y * d.y + d.z * d.z <= 1e-6) return i;
        }
        nodes.push_back(p);
        return nodes.size() - 1;
    };
    struct Edge {
        std::size_t a, b;
        bool used;
    };
    std::vector<Edge> edges;
    for (const SectionSegment& s : segments) {
        const std::size_t a = nodeOf(s.a), b = nodeOf(s.b);
        // Both ends on one node would make an edge that leads nowhere in the walk below.
        if (a == b) return refuse(error, "a selected section line has zero length");
        edges.push_back({a, b, false});
    }
    // A node with degree 1 is a free end and one with degree 2 lies inside the chain.
    std::vector<int> degree(nodes.size(), 0);
    for (const Edge& e : edges) ++degree[e.a], ++degree[e.b];
    for (int d : degree)
        if (d > 2) return refuse(error, "the section line must be a simple chain (no branches)");
    // The value nodes.size() means that no start was found yet. A free end of the first segment is
    // preferred, so the first selected line sets the direction where it can. For B-C, A-B, C-D the
    // first segment has no free end, and the search finds A, giving A, B, C, D.
    std::size_t start = nodes.size();
    if (degree[edges[0].a] == 1) start = edges[0].a;
    else if (degree[edges[0].b] == 1) start = edges[0].b;
    else
        for (std::size_t i = 0; i < nodes.size() && start == nodes.size(); ++i)
            if (degree[i] == 1) start = i;
    // Every node has degree 1 or 2 here, so without a free end the segments can only form closed
    // loops.
    if (start == nodes.size()) return refuse(error, "the section line must be an open chain, not a closed loop");
    chain.push_back(nodes[start]);
    std::size_t current = start;
    // One step per segment: a walk that runs out of unused edges early has left some in a separate
    // part, which the degree test cannot notice.
    for (std::size_t step = 0; step < edges.size(); ++step) {
        auto it = std::find_if(edges.begin(), edges.end(),
                               [current](const Edge& e) { return !e.used && (e.a == current || e.b == current); });
        if (it == edges.end()) {
            chain.clear();
            return refuse(error, "the selected lines do not form one connected chain");
        }
        it->used = true;
        current = it->a == current ? it->b : it->a;
        chain.push_back(nodes[current]);
    }
    return true;
}

namespace {

// One triangle's cut as two (station, elevation) ends, with s0 not above s1.
struct Piece {
    double s0, z0, s1, z1;
};

// Cuts the surface with the vertical plane through p and q and keeps what lies between them. Only
// the plan positions of p and q matter; their elevations are not used.
void cutSegment(const SectionSurface& surface, const glm::dvec3& p, const glm::dvec3& q, double offset,
                std::vector<Piece>& pieces)
{
    const double length = std::hypot(q.x - p.x, q.y - p.y);
    if (length < 1e-9) return;
    const double ux = (q.x - p.x) / length, uy = (q.y - p.y) / length;
    const std::size_t nv = surface.vertices.size() / 3;
    auto vertex = [&](std::uint32_t i) { return &surface.vertices[3 * std::size_t(i)]; };
    for (std::size_t t = 0; t + 2 < surface.triangles.size(); t += 3) {
        const std::uint32_t idx[3] = {surface.triangles[t], surface.triangles[t + 1], surface.triangles[t + 2]};
        // A triangle with an index beyond the vertices is left out and the rest of the surface is
        // still cut.
        if (idx[0] >= nv || idx[1] >= nv || idx[2] >= nv) continue;
        double side[3];
        for (int k = 0; k < 3; ++k) {
            const double* v = vertex(idx[k]);
            // Signed plan distance of the vertex from the line, positive to the left when looking
            // from p to q.
            side[k] = ux * (v[1] - p.y) - uy * (v[0] - p.x);
        }
        double st[2], el[2];
        int crossings = 0;
        for (int k = 0; k < 3 && crossings < 2; ++k) {
            const int m = (k + 1) % 3;
            // Zero counts with the negative side. For a mesh edge lying exactly on the line, the
            // triangle on its left yields the edge and the one on its right yields nothing, so a
            // shared edge is not cut twice. The test also keeps the divisor below from being zero.
            if ((side[k] > 0) == (side[m] > 0)) continue;
            const double* a = vertex(idx[k]);
            const double* b = vertex(idx[m]);
            // Fraction of the way from a to b at which the distance reaches zero: distances 2 and
            // -6 give 2 / 8 = 0.25.
            const double u = side[k] / (side[k] - side[m]);
            const double x = a[0] + u * (b[0] - a[0]), y = a[1] + u * (b[1] - a[1]);
            st[crossings] = (x - p.x) * ux + (y - p.y) * uy;
            el[crossings] = a[2] + u * (b[2] - a[2]);
            ++crossings;
        }
        if (crossings != 2) continue;
        double a = st[0], za = el[0], b = st[1], zb = el[1];
        if (a > b) std::swap(a, b), std::swap(za, zb);
        if (b < 0 || a > length) continue;
        // Clips the piece to the leg, moving elevations along the slope. With length 4, a piece
        // from (-2, 10) to (6, 14) first becomes (0, 11) to (6, 14), then (0, 11) to (4, 13). The
        // second step may use the changed a and za because they still lie on the same line.
        if (b - a > 1e-12) {
            if (a < 0) {
                za = za + (zb - za) * (0 - a) / (b - a);
                a = 0;
            }
            if (b > length) {
                zb = za + (zb - za) * (length - a) / (b - a);
                b = length;
            }
        } else {
            // An almost upright piece has no station span to divide by, so only its stations are
            // clamped.
            a = std::clamp(a, 0.0, length);
            b = std::clamp(b, 0.0, length);
        }
        pieces.push_back({a + offset, za, b + offset, zb});
    }
}

// Grows each run greedily from the first unused piece, adding pieces at either end until none
// fits. Each added piece can cost another pass over all pieces.
std::vector<SectionRun> chainPieces(const std::vector<Piece>& pieces, double totalLength)
{
    // The joining distance is 1e-6 plus a billionth of the section length, so 2e-6 for 1000. It is
    // squared because joins compares squared distances.
    const double t = std::max(totalLength * 1e-9, 1e-9) + 1e-6;
    const double tol = t * t;
    auto joins = [tol](const std::pair<double, double>& a, const std::pair<double, double>& b) {
        const double ds = a.first - b.first, dz = a.second - b.second;
        return ds * ds + dz * dz <= tol;
    };
    std::vector<char> used(pieces.size(), 0);
    std::vector<SectionRun> runs;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (used[i]) continue;
        used[i] = 1;
        const Piece& first = pieces[i];
        // A piece that is a single point cannot start a run.
        if (std::fabs(first.s1 - first.s0) < 1e-12 && std::fabs(first.z1 - first.z0) < 1e-12) continue;
        SectionRun run{{first.s0, first.z0}, {first.s1, first.z1}};
        bool grew = pieces.size() >= 2;
        // Passes repeat because a piece skipped earlier may fit the end that a later piece has
        // just added.
        while (grew) {
            grew = false;
            for (std::size_t j = 0; j < pieces.size(); ++j) {
                if (used[j]) continue;
                const std::pair<double, double> a{pieces[j].s0, pieces[j].z0}, b{pieces[j].s1, pieces[j].z1};
                // Only the far end of a piece is added, since its near end already stands in the
                // run.
                if (joins(a, run.back())) run.push_back(b);
                else if (joins(b, run.back())) run.push_back(a);
                else if (joins(b, run.front())) run.insert(run.begin(), a);
                else if (joins(a, run.front())) run.insert(run.begin(), b);
                else continue;
                used[j] = 1;
                grew = true;
            }
        }
        // The direction of growth depends on the piece that came first, so the run is turned to
        // begin at its lower station.
        if (run.front().first > run.back().first) std::reverse(run.begin(), run.end());
        runs.push_back(std::move(run));
    }
    // Runs that start at the same station keep the order they were found in, which keeps the run
    // numbers in the CSV repeatable.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const SectionRun& a, const SectionRun& b) { return a.front().first < b.front().first; });
    return runs;
}

}  // namespace

// Gives one profile per surface in the order received, with no runs where the chain misses the
// surface.
bool cutSectionProfile(const std::vector<SectionSurface>& surfaces, const std::vector<glm::dvec3>& chain,
                       std::vector<SectionProfile>& profiles, std::string* error)
{
    profiles.clear();
    if (chain.size() < 2) return refuse(error, "section line too short");
    if (surfaces.empty()) return refuse(error, "select a 3D surface first");
    double total = 0;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) total += std::hypot(chain[i + 1].x - chain[i].x, chain[i + 1].y - chain[i].y);
    for (const SectionSurface& s : surfaces) {
        std::vector<Piece> pieces;
        double offset = 0;
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            const double length = std::hypot(chain[i + 1].x - chain[i].x, chain[i + 1].y - chain[i].y);
            // The same limit as in cutSegment, so a leg that is not cut adds no station either.
            // After legs of 30 and 20, the second leg covers stations 30 to 50.
            if (length < 1e-9) continue;
            cutSegment(s, chain[i], chain[i + 1], offset, pieces);
            offset += length;
        }
        profiles.push_back({s.name, s.layer, s.rgba, chainPieces(pieces, total)});
    }
    return true;
}

// Run numbers start at 1 again for each profile.
bool writeSectionProfileCsv(const std::string& path, const std::vector<SectionProfile>& profiles, std::string* error)
{
    std::string text = "surface,layer,run,station_m,elevation_m\n";
    bool any = false;
    for (const SectionProfile& p : profiles) {
        const std::string head = csvField(p.name) + "," + csvField(p.layer) + ",";
        for (std::size_t r = 0; r < p.runs.size(); ++r)
            for (const auto& [station, elevation] : p.runs[r]) {
                text += head + std::to_string(r + 1) + ",";
                appendFixedDigits(text, station, 4);
                text += ',';
                appendFixedDigits(text, elevation, 4);
                text += '\n';
                any = true;
            }
    }
    // Checked before writing, so a section without points leaves an existing file as it was.
    if (!any) return refuse(error, "the section does not cross any selected surface");
    return writeExchangeFile(path, text, error, "write failed");
}

}  // namespace zelt
