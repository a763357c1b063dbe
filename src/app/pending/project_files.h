#pragma once
// The ReCap writer choice is not built yet (no ReCap export asks for it): the window never opens.

namespace zelt::pending {

struct ProjectFiles {
    void drawRecapWriterChoice() {}
};

}  // namespace zelt::pending
