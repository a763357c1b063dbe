#pragma once
// The synthetic-data window and its jobs are not built yet: no synthetic-data question is ever open.
namespace zelt::pending {

struct SyntheticData {
    void drawSynthModals() {}
};

}  // namespace zelt::pending
