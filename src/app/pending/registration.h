#pragma once
// Registration (guided, pair, batch, global search, alignment) is not built yet: its log takes the lines the
// shell hands it and keeps none, no registration job runs and its windows never open.
#include <string>
#include <vector>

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
    // The layout that places a folder's clouds side by side as they land: none yet, so they land where their
    // files put them and this sentence says so.
    std::string startFolderLayout(const std::vector<std::string>& /*files*/, int /*perRow*/)
    {
        return "Laying clouds out for registration is not available in this build -- they open where their files "
               "put them";
    }
};

}  // namespace zelt::pending
