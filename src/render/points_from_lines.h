#pragma once
// Selecting the cloud points inside an outline of drawn lines: the selected lines are closed into a loop as for a
// face, the loop is projected as the view sees it now, and the points inside go through the polygon selection.
#include <string>

#include "render/screen_selection.h"

namespace zelt {

struct LoadedOctree;
class VrShared;

// `view` projects the cloud's relative coordinates; `cloudOrigin` is the world position of the cloud's zero.
// Returns the status text (empty when the cloud or the view is empty and nothing was done).
std::string pointsFromLines(VrShared& shared, const LoadedOctree& cloud, const ScreenProjection& view,
                            const PointSection& section, const double cloudOrigin[3], int mode);

}  // namespace zelt
