#pragma once
// A concrete gravity dam sampled on a regular grid with Gaussian noise, optionally with a fixed set of defects
// and the noise-free surface samples with their normals as a truth file.
#include <string>

#include "synth/synth_params.h"
#include "synth/synth_progress.h"

namespace zelt {

std::uint16_t colour16(double fraction);
// The output path without its extension, with "_truth.csv" appended.
std::string damTruthPath(const std::string& lasPath);
// Samples the six surfaces give at this spacing (the defects add at most a few per cent).
double damSampleEstimate(double spacing);

bool writeDam(const std::string& path, const DamParams& params, const SynthProgress* progress, std::string* summary,
              std::string* error);

}  // namespace zelt
