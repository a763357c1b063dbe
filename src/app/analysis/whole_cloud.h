#pragma once
// The analysis part's reading of the selected cloud straight from its files: the WholeIO the height grid,
// contour, water-level and building starters hand to their jobs.
#include "analysis/whole_cloud_io.h"

#include <string>

namespace zelt {

class App;

// The selected cloud's files with its unsaved edits and its pose: false with one sentence when it cannot be
// read from disk (the partial-load message, an unsaved resample, the edits that cannot be kept, an unknown
// file frame, an octree that cannot be read).
bool waterIoFor(App& app, water::WholeIO& io, std::string* error);

}  // namespace zelt
