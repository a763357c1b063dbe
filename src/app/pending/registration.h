#pragma once
// Registration (guided, pair, batch, global search, alignment) is not built yet: its log takes the lines the
// shell hands it and keeps none, no registration job runs and its windows never open.
#include <string>

namespace zelt::pending {

struct Registration {
    void guidedLog(const std::string&) {}
    void pairJobPump() {}
    void batchPump() {}
    void globalSearchEnd() {}
    void pendingCloudLinks() {}
    void alignmentQueue() {}
    void guidedPumps() {}  // guided registration and its restore, residual colouring, bundle refinement
    void drawAlignmentResult() {}
    // The view menu's alignment and guided requests: nothing can take them yet, so they are refused.
    std::string queueAlignment(int /*moving*/, int /*target*/, int /*mode*/)
    {
        return "Alignment is not available in this build -- the clouds stay where they are";
    }
    std::string startGuided(int /*fixed*/, int /*moving*/)
    {
        return "The guided registration is not available in this build";
    }
};

}  // namespace zelt::pending
