#pragma once
// Clouds whose shape is a formula: a coloured helix, a 2.5D height field and a ground sheet with points planted
// above and below it (the answer to noise removal in the classification).
#include <string>

#include "synth/synth_params.h"
#include "synth/synth_progress.h"

namespace zelt {

bool makeHelixTestCloud(const std::string& path, unsigned count, std::string* error);
bool makeHeightFieldTestCloud(const std::string& path, unsigned count, std::string* error);

bool writeHelixSample(const std::string& path, int count, std::string* summary, std::string* error);
bool writeHeightFieldSample(const std::string& path, int count, std::string* summary, std::string* error);
bool writeGroundSheet(const std::string& path, const GroundSheetParams& params, const SynthProgress* progress,
                      std::string* summary, std::string* error);

}  // namespace zelt
