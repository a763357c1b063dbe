#pragma once
// One VR session from set-up to teardown, run on the session thread.
#include <string>

namespace zelt {

struct LoadedOctree;
class VrShared;

// Returns true when the session ran and ended (for any reason), false when set-up failed; then *error (when
// given) holds one sentence that begins in lower case.
bool runXrViewer(const LoadedOctree& cloud, float initialSize, float pointSize, VrShared& shared, std::string* error);

}  // namespace zelt
