/*
 * Lays out the LAS 1.2 public header byte by byte in memory, leaving zero wherever no field is
 * set. Its size is fixed, so a header made at the end of a run can overwrite the placeholder made
 * at the start.
 */
#include "synth/river/survey_las.h"

#include <algorithm>
#include <cstring>

namespace zelt::synth::river {
namespace {

// Copies bytes because fields such as those at 105 and 107 are not aligned for their type. LAS is
// little-endian, so this relies on a host of the same byte order.
template <class T>
void put(unsigned char* at, T v)
{
    std::memcpy(at, &v, sizeof v);
}

// Caps a count that does not fit instead of letting it wrap: 4294967296 would otherwise be stored
// as 0.
std::uint32_t saturated(std::uint64_t v) { return std::uint32_t(std::min<std::uint64_t>(v, 4294967295ull)); }

}  // namespace

std::array<unsigned char, kSurveyHeaderSize> surveyLasHeader(std::uint64_t points,
                                                             const std::array<std::uint64_t, 5>& byReturn,
                                                             const std::array<double, 3>& offset,
                                                             const std::array<double, 3>& minimum,
                                                             const std::array<double, 3>& maximum)
{
    std::array<unsigned char, kSurveyHeaderSize> h{};
    std::memcpy(h.data(), "LASF", 4);
    h[24] = 1;
    h[25] = 2;
    // A neutral system name: the sensor is simulated.
    const char system[] = "Survey LiDAR (synthetic)";
    // The terminator is left out; the zeroed array already pads the field.
    std::memcpy(h.data() + 26, system, sizeof system - 1);
    const char software[] = "ZELTA synth_river";
    std::memcpy(h.data() + 58, software, sizeof software - 1);
    // A fixed creation date: the same settings give the same bytes on any day.
    put<std::uint16_t>(h.data() + 90, 314);
    put<std::uint16_t>(h.data() + 92, 2026);
    put<std::uint16_t>(h.data() + 94, 227);
    // The points start right where the header ends, with no variable length records between them.
    put<std::uint32_t>(h.data() + 96, 227);
    put<std::uint32_t>(h.data() + 100, 0);
    h[104] = 3;
    // Point format 3 has records of 34 bytes, which must match what the chunks write.
    put<std::uint16_t>(h.data() + 105, 34);
    put<std::uint32_t>(h.data() + 107, saturated(points));
    for (int r = 0; r < 5; ++r) put<std::uint32_t>(h.data() + 111 + 4 * r, saturated(byReturn[std::size_t(r)]));
    // Coordinates are stored as integers in millimetres from the offset.
    for (int a = 0; a < 3; ++a) put<double>(h.data() + 131 + 8 * a, 0.001);
    for (int a = 0; a < 3; ++a) put<double>(h.data() + 155 + 8 * a, offset[std::size_t(a)]);
    for (int a = 0; a < 3; ++a) {
        // LAS puts the maximum before the minimum on each axis.
        put<double>(h.data() + 179 + 16 * a, maximum[std::size_t(a)]);
        put<double>(h.data() + 187 + 16 * a, minimum[std::size_t(a)]);
    }
    return h;
}

}  // namespace zelt::synth::river
