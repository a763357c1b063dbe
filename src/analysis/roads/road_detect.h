#pragma once
// Road detection: the edges of the roads in a cloud from rough centre lines, as 3D polylines on the ground in
// the cloud's local frame. A pure function of its inputs, run on the caller's thread.
#include "analysis/box_sources.h"
#include "analysis/roads/road_records.h"
#include "cloud/octree/octree_format.h"

#include <string>
#include <vector>

namespace zelt::roads {

// The loaded points when given (readBox is then never called), else the cloud block by block through readBox.
// True when the run finished or was cancelled (result.cancelled); false with one sentence in error.
bool detect(const std::vector<Segment>& centreLines, const Params& params, const hgrid::BoxReader& readBox, Result& result,
            Progress* progress, std::string* error, const OctPoint* points, std::size_t pointCount);

}  // namespace zelt::roads
