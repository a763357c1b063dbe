#pragma once
// The guided registration, the global search and the alignment queue are not built yet: the guided log takes
// the lines the shell hands it and keeps none, and none of these jobs runs.
#include <string>

namespace zelt::pending {

struct Registration {
    void guidedLog(const std::string&) {}
    void globalSearchEnd() {}
    void alignmentQueue() {}
    void guidedPumps() {}  // guided registration and its restore, residual colouring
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
