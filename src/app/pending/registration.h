#pragma once
// Guided registration is not built yet: its log takes the lines the shell hands it and keeps none.
#include <string>

namespace zelt::pending {

struct Registration {
    void guidedLog(const std::string&) {}
};

}  // namespace zelt::pending
