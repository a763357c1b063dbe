#pragma once
// The strip of chips over the bottom edge of the main 3D view: the redraw rate, the current cloud and how much
// of it is in memory, and the sixteen object snaps (each chip switches its snap).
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

// Draws the strip inside the main view image; nothing for an image too small to hold it.
void drawStatusStrip(App& app, float imageLeft, float imageTop, float imageWidth, float imageHeight);

}  // namespace zelt
