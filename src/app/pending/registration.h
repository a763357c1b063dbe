#pragma once
// The guided registration is not built yet: the guided log takes the lines the shell hands it and keeps none,
// and it does not run (its alignment jobs are the registration part's).
#include <string>

namespace zelt::pending {

struct Registration {
    void guidedLog(const std::string&) {}
    void guidedPumps() {}  // guided registration and its restore
    // The view menu's guided request: nothing can take it yet, so it is refused.
    std::string startGuided(int /*fixed*/, int /*moving*/)
    {
        return "The guided registration is not available in this build";
    }
};

}  // namespace zelt::pending
