#pragma once
// Painted edge lines. A line painted along the asphalt's side lies on the carriageway, but an airborne survey's
// footprint smears it into the shoulder beside it: against a gravel shoulder it reads about as bright as the
// gravel, so the surface's intensity alone would end the road at the line's inner side. Along a chain the
// intensities just beyond where the surface changes tell such a line: a strip of a marking's width brighter than
// the verge that follows it.
#include "analysis/roads/ground_grid.h"

#include <vector>

namespace zelt::roads {

struct SurfaceChange {
    int first = 0;      // the first sample (from the strip's edge k0 outward) unlike the road's surface; N when none
    int lineWidth = 0;  // samples from first on that are a painted edge line (road); 0 when there is none
    // Samples shoulderStart .. shoulderEnd - 1 are a bright shoulder that the opened intensity layer does not
    // show (not road); both 0 when there is none.
    int shoulderStart = 0, shoulderEnd = 0;
};

// One side (sign +1 left, -1 right) of a chain: per station, where the surface stops being the road's, how wide
// a painted edge line there is and where a bright shoulder beyond it lies. surface is the road's intensity per
// station (NaN where unknown), startSample the sample each station's look outward starts from (past a raised
// strip, else 0); samples is N.
std::vector<SurfaceChange> surfaceChanges(const HeightGrid& grid, const Params& params, const std::vector<Station>& stations,
                                          const std::vector<double>& surface, const std::vector<int>& startSample,
                                          int samples, int sign);

}  // namespace zelt::roads
