/*
 * Builds one footprint's roof by trying a fitted model repeatedly and falling back to a flat roof.
 * The rings are brought into the grid's local frame, the grid and its graph are built once, and
 * the attempts that follow differ in their flags, which workOffProblems changes from the corners
 * the check reports. The caller's model is written when an attempt is accepted or by the flat
 * fallback.
 */
#include "analysis/buildings/roof_model.h"

#include "analysis/buildings/mesh_building.h"
#include "analysis/buildings/roof_flat.h"
#include "analysis/buildings/roof_graph.h"
#include "analysis/buildings/roof_model_grid.h"

#include <algorithm>
#include <cmath>

namespace zelt::buildings {

namespace {

// What a failed attempt's problem corners change for the next: the chain through a corner gives up its straight
// line, then its simplification step by step; the vertices at its ends (and the vertex at the corner) stay put.
bool workOffProblems(const RoofGraph& g, const RoofCornerOwners& owners, const std::vector<std::int32_t>& problems,
                     RoofAttemptFlags& flags)
{
    // Stays false when nothing was left to give up; the caller then stops, since another attempt
    // would run with the same flags.
    bool changed = false;
    auto pin = [&](std::int32_t v) {
        if (v >= 0 && !flags.pinned[v]) {
            flags.pinned[v] = 1;
            changed = true;
        }
    };
    auto loosen = [&](std::int32_t ci) {
        const RoofChain& chain = g.chains[ci];
        // Chains against the outside are left alone, and so are their end vertices unless a
        // problem corner names one or an inner chain ends there.
        if (chain.left < 0 || chain.right < 0) return;
        if (flags.noLine[ci]) {
            if (flags.weight[ci] > 0) {
                // The weight runs 1, 0.5, 0.25, 0, so with the line given up first a chain can be
                // loosened four times. Several problem corners on one chain take several of these
                // steps in one call.
                flags.weight[ci] = flags.weight[ci] > 0.3 ? flags.weight[ci] / 2 : 0;
                changed = true;
            }
        } else {
            flags.noLine[ci] = 1;
            changed = true;
        }
        pin(chain.start);
        pin(chain.end);
    };
    for (std::int32_t corner : problems) {
        if (corner < 0 || std::size_t(corner) >= owners.chain.size()) continue;
        if (owners.chain[corner] >= 0) loosen(owners.chain[corner]);
        const std::int32_t v = owners.vertex[corner];
        if (v >= 0) {
            pin(v);
            for (std::int32_t ci : g.vertices[v].chains) loosen(ci);
        }
    }
    return changed;
}

}  // namespace

bool buildRoofModel(const RoofGridView& view, const Footprint& footprint, const std::vector<Ring>& courtyards,
                    double fallbackHeight, const BuildingParams& params, BuildingStats& stats, RoofModel& model,
                    const RoofModelProbe* probe)
{
    const Point2 origin{view.x0, view.y0};
    std::vector<Ring> rings{localRing(footprint.points, origin)};
    if (rings[0].size() < 3) return false;
    double outlineArea = signedArea(rings[0]);
    if (std::abs(outlineArea) < 1e-6) return false;
    // The outline runs counter-clockwise and the courtyards clockwise, so areas add up with their
    // signs: an outline of 100 and a courtyard of 12 give a net area of 100 - 12 = 88.
    if (outlineArea < 0) {
        std::reverse(rings[0].begin(), rings[0].end());
        outlineArea = -outlineArea;
    }
    double netArea = outlineArea;
    for (const Ring& courtyard : courtyards) {
        Ring ring = localRing(courtyard, origin);
        if (ring.size() < 3) continue;
        double area = signedArea(ring);
        if (std::abs(area) < 1e-6) continue;
        if (area > 0) {
            std::reverse(ring.begin(), ring.end());
            area = -area;
        }
        netArea += area;
        rings.push_back(std::move(ring));
    }
    auto flat = [&](double z) { return flatRoofFallback(rings, origin, netArea, z, stats, model); };

    if (view.labels.empty() || view.heights.empty() || view.planes.empty()) return flat(fallbackHeight);
    ModelGrid grid;
    double z0 = fallbackHeight;
    switch (buildModelGrid(view, rings, fallbackHeight, params, grid, z0)) {
    case ModelGridOutcome::FlatAtFallback: return flat(fallbackHeight);
    case ModelGridOutcome::FlatAtMedian: return flat(z0);
    case ModelGridOutcome::Cleaned: break;
    }
    RoofGraph graph;
    // z0 now holds the median height under the footprint, or still the fallback height where none
    // was measured.
    if (!buildRoofGraph(grid, graph) || !pairOutlineLoops(graph, rings)) return flat(z0);

    std::vector<OutlineRing> outlines(rings.size());
    for (std::size_t r = 0; r < rings.size(); ++r) outlines[r].assign(rings[r]);
    const RoofFitInput input{&rings, &outlines, &params, view.x0, view.y0};
    RoofAttemptFlags flags;
    flags.pinned.assign(graph.vertices.size(), 0);
    flags.noLine.assign(graph.chains.size(), 0);
    flags.weight.assign(graph.chains.size(), 1.0);

    for (int pass = 1; pass <= 2; ++pass) {
        // The second pass starts with everything already given up, so workOffProblems can change
        // nothing and the pass makes a single attempt.
        if (pass == 2) {
            flags.pinned.assign(graph.vertices.size(), 1);
            flags.noLine.assign(graph.chains.size(), 1);
            flags.weight.assign(graph.chains.size(), 0.0);
        }
        for (int attempt = 0; attempt < 16; ++attempt) {
            if (probe && probe->attempt) probe->attempt(pass, flags);
            RoofModel scratch;
            RoofCornerOwners owners;
            std::vector<std::int32_t> problems;
            if (buildRoofFaces(graph, input, flags, scratch, owners)) {
                const bool accepted = probe && probe->check ? probe->check(scratch, netArea, &problems)
                                                            : checkRoofModel(scratch, netArea, &problems);
                if (accepted) {
                    model = std::move(scratch);
                    return true;
                }
            }
            // When buildRoofFaces fails, the problem list is empty, which ends the pass at once.
            if (problems.empty() || !workOffProblems(graph, owners, problems, flags)) break;
        }
    }
    return flat(z0);
}

}  // namespace zelt::buildings
