#pragma once
// The land-use codes of the 2 m land-use map.
#include <cstdint>

namespace zelt::synth::river {

enum LandUse : std::uint8_t {
    Pasture = 0, Woodland, RiverWoods, Plantation, Orchard, RowCrop, FieldCrop, TallCrop, Plowed, Scrub, Town,
    WetMeadow, SandBar, Channel
};

}  // namespace zelt::synth::river
