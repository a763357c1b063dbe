#pragma once
// What the loops leave a wing off by. A wing joined to the rest of the block by two pairs, one of them fitted a few
// centimetres off, is laid by the solve between what the two pairs say: each is left apart by its share of their
// disagreement, many of its fit's sigmas, while each alone stays under the line a solved station may lie off. The
// truth may lie where either pair puts the wing, so what the solve leaves the pairs apart, summed around the loop,
// is what the wing's stations may be off by.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "registration/placement_spread.h"

namespace zelt {

// What holds a station past the pairs the solve leaves within kOffTheLoopsSigmas of their sigmas: the pairs off
// their loops that join its group (the stations those pairs within their sigmas join to it) to the rest, by their
// indices, and what the solve leaves them apart, summed.
struct HeldOffTheLoops {
    std::vector<std::size_t> pairs;
    double metres = 0, degrees = 0;
};

// Per station: empty for one the pairs within their sigmas join to a reference station, or one `blocked` (its
// pairs are no evidence either). `misfits` holds what the solve leaves each pair off its fit, `sigmas` the pair's
// sigma, both by the same index (stations by index; pairs naming a station outside the lists are ignored).
std::vector<HeldOffTheLoops> heldOffTheLoops(const std::vector<SpreadEdge>& misfits, const std::vector<SpreadEdge>& sigmas,
                                             const std::vector<std::uint8_t>& reference,
                                             const std::vector<std::uint8_t>& blocked);

// True when what holds it leaves a station farther off than a solved station may lie.
bool heldFartherOffThanSolved(const HeldOffTheLoops& held);

}  // namespace zelt
