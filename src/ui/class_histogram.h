#pragma once
// The classes of the cloud points selected in the 3D view, counted once per selection and cloud: the
// Properties overview shows them every frame, and a selection of millions of points must not be walked each
// time the panel is drawn.
#include <array>
#include <cstdint>

namespace zelt {
struct LoadedOctree;
class VrShared;
}  // namespace zelt

namespace zelt::ui {

struct ClassHistogram {
    std::array<std::uint64_t, 256> counts{};
    // What the counts were taken for: the shared selection generation and the cloud's serial (0: none).
    std::uint64_t generation = 0;
    std::uint64_t cloud = 0;
    bool counted = false;

    // Counts again when the selection or the cloud differs from the keys; true when it counted. A point past
    // the cloud's class array counts as class 0; mask bytes past the cloud's points are not points.
    bool refresh(VrShared& shared, const LoadedOctree* current);
};

}  // namespace zelt::ui
