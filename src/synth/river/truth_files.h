#pragma once
// What the scene really is, beside the LAS: "_truth.dxf" (truth polylines and flown lines), "_truth.json"
// (settings, point statistics, water, strips, roads, buildings) and "_trees.csv". CR LF line ends, fixed-point
// numbers, world x and y. Each file is written under a temporary name and replaces the target only when
// complete; a failure gives "cannot write <path>".
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "synth/river/flight_plan.h"

namespace zelt::synth::river {

struct Scene;
class HeightGrid;

std::string truthDxfText(const Scene& scene, const std::vector<Strip>& strips, const HeightGrid& flightGround);
std::string truthJsonText(const Scene& scene, const std::vector<Strip>& strips, std::uint64_t points,
                          const std::array<std::uint64_t, 32>& byClass, const std::array<std::uint64_t, 5>& byReturn);
std::string treesCsvText(const Scene& scene);

bool writeTruthDxf(const std::string& path, const Scene& scene, const std::vector<Strip>& strips,
                   const HeightGrid& flightGround, std::string* error);
bool writeTruthJson(const std::string& path, const Scene& scene, const std::vector<Strip>& strips,
                    std::uint64_t points, const std::array<std::uint64_t, 32>& byClass,
                    const std::array<std::uint64_t, 5>& byReturn, std::string* error);
bool writeTreesCsv(const std::string& path, const Scene& scene, std::string* error);

// A text as a JSON string: a backslash before every double quote and backslash, nothing else escaped.
std::string jsonQuoted(const std::string& text);

}  // namespace zelt::synth::river
