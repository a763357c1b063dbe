#pragma once
// Building footprints, roofs and models are not built yet: the building job never finishes.
namespace zelt::pending {

struct Buildings {
    void finishBuildings() {}
};

}  // namespace zelt::pending
