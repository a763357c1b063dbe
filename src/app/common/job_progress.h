#pragma once
// One line of the status bar's job list: the parts that run jobs list theirs, the project machinery gathers them
// every frame.
#include <string>

namespace zelt {

struct JobProgressEntry {
    const char* title = "";
    float fraction = 0;
    std::string detail;
};

}  // namespace zelt
