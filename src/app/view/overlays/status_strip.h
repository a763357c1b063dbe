#pragma once
// The strip of chips over the bottom edge of the main 3D view: the redraw rate, the current cloud and how much
// of it is in memory, the current layer (a chip that picks another), the VR session's chips while it runs, the
// sixteen object snaps (each chip switches its snap) and a progress row for every running job.
#include <cstdint>
#include <string>

namespace zelt {

class App;

// A cloud name for a chip: longer than 32 bytes it is cut to at most 30 bytes, never inside a character, and
// "..." follows.
std::string chipCloudName(const std::string& name);
// "%s  %.2fM pts", or "%s  %.2fM of %.0fM pts" for a cloud loaded in part.
std::string cloudChipText(const std::string& name, std::uint64_t loaded, std::uint64_t source);
// The frame-rate chip's colour: 0 green at 90 or more, 1 yellow at 45 or more, 2 red below.
int fpsChipColour(float fps);

// The VR chips: the tool (index clamped to 0..9), the snap targets (bits V, L, M, C, P; "off" for none) and
// the frame chip's colour from the peak against the headset's period held to 4..40 ms (0 green, 1 yellow, 2 red).
const char* vrToolChipText(int tool);
std::string vrSnapChipText(std::uint32_t bits);
float clampedHeadsetPeriod(float periodMs);
int vrFrameChipColour(float peakMs, float periodMs);

// The strip's height for its lines of chips and the job rows (those with a detail take one more line).
struct StripRowMeasure {
    float fontSize = 13, itemSpacingY = 4, frameHeight = 19;
};
float statusStripHeight(const StripRowMeasure& m, bool twoChipLines, int rows, int rowsWithDetail, float measured);

// Draws the strip inside the main view image; nothing for an image too small to hold it. Returns the height it
// keeps free at the image's bottom (0 when not drawn).
float drawStatusStrip(App& app, float imageLeft, float imageTop, float imageWidth, float imageHeight);

}  // namespace zelt
