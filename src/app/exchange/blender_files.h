#pragma once
// The pieces of the Blender link's folder protocol that both directions share: buffer blocks and the range
// pairs pointing into them, buffer names, the acknowledgement text, the session identifier, the origin rounding
// and the settings file's text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/json_value.h"

namespace zelt {

struct BlenderLinkState;

// Appends the bytes at the buffer's end, then zero bytes up to a multiple of 4; the offset they start at.
std::size_t appendBlock(std::string& buffer, const void* bytes, std::size_t size);

// A pair [offset, count] of non-negative whole numbers whose elements lie inside the buffer (checked without
// overflow); start points at the first element.
bool readRangePair(const std::string& buffer, const JsonValue& value, std::size_t elementSize, const char** start,
                   std::size_t* count);

// A "bin" value that names a file in the link folder itself: no separator, no drive, not "." or "..".
bool plainBufferName(const std::string& name);

// "zelta_ack.json"'s one line.
std::string zeltaAckText(const std::string& session, std::uint64_t takenSeq, const std::string& takenSession,
                         double wallSeconds, unsigned long pid);

// 12 lowercase hexadecimal characters from a 64-bit Mersenne Twister seeded from the random device and the tick
// count.
std::string newLinkSession();

// To the nearest multiple of step, halves away from zero.
double roundToStep(double value, double step);

// The settings file "zelta_blender.txt": its text, and its values applied (clamped) to the state.
std::string blenderSettingsText(const BlenderLinkState& state);
void applyBlenderSettingsText(const std::string& text, BlenderLinkState& state);

}  // namespace zelt
