#pragma once
// The survey's LAS 1.2 header, point format 3 (34-byte records with GPS time and colour), no variable-length
// records, written once with placeholders and again with the final counts and bounds.
#include <array>
#include <cstdint>

namespace zelt::synth::river {

inline constexpr std::size_t kSurveyHeaderSize = 227;

// The 227 header bytes; counts above 4294967295 are stored as 4294967295.
std::array<unsigned char, kSurveyHeaderSize> surveyLasHeader(std::uint64_t points,
                                                             const std::array<std::uint64_t, 5>& byReturn,
                                                             const std::array<double, 3>& offset,
                                                             const std::array<double, 3>& minimum,
                                                             const std::array<double, 3>& maximum);

}  // namespace zelt::synth::river
