/*
 * Turns one block into footprints, roof models and roof lines appended to the run's lists. Roof
 * faces are looked for first; when the block has too few points, the grid is too large or no face
 * is found, the whole block is outlined and given a flat roof. Otherwise the houses are cut from
 * the faces, their models are built from a view of the same grid, and only then are the footprints
 * moved into the run's list.
 */
#include "analysis/buildings/roof_stage.h"

#include "analysis/buildings/house_split.h"
#include "analysis/buildings/roof_faces.h"
#include "analysis/buildings/roof_lines.h"
#include "analysis/buildings/roof_model.h"

#include <algorithm>
#include <cmath>

namespace zelt::buildings {

namespace {

// With an even count this is the upper of the two middle heights: of 4 points, the third lowest.
// No points give 0.
double medianZ(const std::vector<PointXYZ>& points)
{
    if (points.empty()) return 0;
    std::vector<float> z;
    z.reserve(points.size());
    for (const PointXYZ& p : points) z.push_back(p[2]);
    std::nth_element(z.begin(), z.begin() + std::ptrdiff_t(z.size() / 2), z.end());
    return z[z.size() / 2];
}

// The owner is compared as an index into this same list, so `from` only skips earlier entries and
// does not shift the numbering.
std::vector<Ring> courtyardsOf(const std::vector<Footprint>& list, std::size_t from, std::int32_t owner)
{
    std::vector<Ring> rings;
    for (std::size_t k = from; k < list.size(); ++k)
        if (list[k].courtyard && list[k].owner == owner) rings.push_back(list[k].points);
    return rings;
}

// The block as one building with a flat roof at the height (a model only when `withModel`).
void emitUnsplitBlock(const BuildingBlock& block, const BuildingParams& params, BuildingStats& stats,
                      std::vector<Footprint>& footprints, std::vector<RoofModel>* models, double height, bool withModel)
{
    // What outlineBlock appends starts here, so footprints of earlier blocks get no second model.
    const std::size_t first = footprints.size();
    outlineBlock(block, params, stats, footprints);
    if (!models) return;
    for (std::size_t k = first; k < footprints.size(); ++k) {
        if (footprints[k].courtyard || !withModel) continue;
        RoofModel model;
        if (!footprints[k].flatRoofModel(courtyardsOf(footprints, first, std::int32_t(k)), height, model)) continue;
        model.footprint = std::int32_t(k);
        models->push_back(std::move(model));
        ++stats.flatRoofs;
    }
}

}  // namespace

void analyseBlockRoof(const BuildingBlock& block, const std::vector<PointXYZ>& points, const BuildingParams& params,
                      BuildingStats& stats, std::vector<Footprint>& footprints, std::vector<RoofLine>& roofLines,
                      std::vector<RoofModel>* roofModels)
{
    // With bld3D off the list counts as absent, which also lets a block skip the face search when
    // splitting and roof lines are off too.
    std::vector<RoofModel>* models = params.bld3D ? roofModels : nullptr;
    if ((!params.bldRoofSplit && !params.bldRoofLines && !models) || points.size() < 50) {
        emitUnsplitBlock(block, params, stats, footprints, models, medianZ(points), !points.empty());
        return;
    }
    RoofGrid grid;
    RoofFaces faces;
    switch (findRoofFaces(block, points, params, stats, grid, faces)) {
    case RoofFacesOutcome::TooLarge:
        emitUnsplitBlock(block, params, stats, footprints, models, medianZ(points), true);
        return;
    case RoofFacesOutcome::NoFace:
        emitUnsplitBlock(block, params, stats, footprints, models, faces.medianTop, true);
        return;
    case RoofFacesOutcome::Found: break;
    }
    BlockHouses houses = houseFootprints(grid, faces, block, params, stats);
    // Taken before anything is appended, it turns an index among this block's houses into one in
    // the run's list: with 10 footprints already there, house 2 becomes 12.
    const auto offset = std::int32_t(footprints.size());
    if (models) {
        const RoofGridView view = roofGridView(grid, faces);
        // This has to run before the footprints are moved out below: courtyardsOf still needs
        // their rings, and owners that count from the block's own first house.
        for (std::size_t k = 0; k < houses.footprints.size(); ++k) {
            const Footprint& f = houses.footprints[k];
            if (f.courtyard) continue;
            RoofModel model;
            if (!buildRoofModel(view, f, courtyardsOf(houses.footprints, 0, std::int32_t(k)), faces.medianTop, params,
                                stats, model))
                continue;
            model.footprint = offset + std::int32_t(k);
            models->push_back(std::move(model));
        }
    }
    for (Footprint& f : houses.footprints) {
        f.area = std::abs(signedArea(f.points));
        f.owner += offset;
        footprints.push_back(std::move(f));
    }
    if (params.bldRoofLines) roofLinesOfBlock(grid, faces, houses.boundaries, stats, roofLines);
}

}  // namespace zelt::buildings
