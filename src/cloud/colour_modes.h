#pragma once
// Colours computed from a cloud's points in place of their stored RGB: by normal (the facing direction as a
// hue, the steepness as a saturation) and by height (a 256-entry colour table between two heights). The
// stored RGB is kept aside in the cloud's colour backup (3 bytes a point) so it can be put back exactly; every
// change of mode passes through the stored colours first, so the backup always holds the file's colours.
#include <array>
#include <cstdint>

#include "cloud/loaded_octree.h"

namespace zelt {

inline constexpr std::uint8_t kColourModeStored = 0;  // also by normal, with a full backup
inline constexpr std::uint8_t kColourModeHeight = 6;

struct NormalColourSettings {
    float hueOffset = 0;      // degrees
    float strength = 1.0f;    // how hard the steepness drives the saturation
    float brightness = 1.0f;
    bool flatSurfacesWhite = true;
};

// The colour of a normal (not necessarily unit): hue from its direction in the plane (+Y red, +X at 90
// degrees), saturation from its steepness; grey (128, 128, 128) for a zero normal.
std::array<std::uint8_t, 3> normalColour(double x, double y, double z, const NormalColourSettings& settings);
bool colourBackupFull(const LoadedOctree& cloud);
// Copies the backup into the points when it is full, empties it, stored mode; true when colours came back.
bool restoreStoredColours(LoadedOctree& cloud);
// False (unchanged) without points or one normal a point.
bool colourByNormal(LoadedOctree& cloud, const NormalColourSettings& settings);
// Heights are absolute (origin added); an end below the start turns the table round. Hidden (NaN) points
// keep their colour. From `first` to `end` only, growing the backup, when keepStored is set for points that
// arrive later.
void colourByHeight(LoadedOctree& cloud, const std::array<std::uint8_t, 768>& table, double start, double end);
void colourPointsByHeight(LoadedOctree& cloud, std::size_t first, std::size_t end,
                          const std::array<std::uint8_t, 768>& table, double start, double stop, bool keepStored);

}  // namespace zelt
