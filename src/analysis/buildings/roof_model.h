#pragma once
// The roof model of one footprint: the block's roof faces copied onto the footprint's model grid and cleaned,
// traced into a partition graph and fitted into planar faces over shared corners, retried with straight lines
// given up where the check finds a problem; a flat roof when no consistent model comes of it.
#include "analysis/buildings/outline_block.h"
#include "analysis/buildings/roof_geometry.h"
#include "analysis/buildings/roof_records.h"
#include "analysis/buildings/run_records.h"

#include <functional>
#include <vector>

namespace zelt::buildings {

// Test seam: a replacement for the model check and a look at each attempt's flags (pass 1 or 2).
struct RoofModelProbe {
    std::function<bool(const RoofModel&, double, std::vector<std::int32_t>*)> check;
    std::function<void(int pass, const RoofAttemptFlags&)> attempt;
};

// True when the model holds a model (with faces, or flat); false when the footprint cannot be modelled.
bool buildRoofModel(const RoofGridView& view, const Footprint& footprint, const std::vector<Ring>& courtyards,
                    double fallbackHeight, const BuildingParams& params, BuildingStats& stats, RoofModel& model,
                    const RoofModelProbe* probe = nullptr);

}  // namespace zelt::buildings
