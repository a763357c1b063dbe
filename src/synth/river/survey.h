#pragma once
// One river survey from settings to files: the valley is built, the strips are flown on worker threads and
// the returns streamed into the LAS 1.2 file, then the trajectory and truth files are written beside it. Every
// file is written under a temporary name and replaces its target only when complete; a failed or cancelled
// run leaves no half-written file (an older file of the same name stays as it was).
#include <cstdint>
#include <string>

#include "synth/river/params.h"
#include "synth/synth_progress.h"

namespace zelt::synth::river {

// Returns whether the LAS and every requested side file were written; the error text says why not
// ("cancelled", "cannot create <path>", "write failed (disk full?): <path>", ...).
bool writeRiverSurvey(const std::string& path, const Params& settings, const SynthProgress* progress,
                      std::string* summary, std::string* error);

// Tests lower the most points a run may write (LAS 1.2 counts to 4294967295) to reach the limit with a small
// survey; 0 restores it.
void setSurveyPointLimitForTesting(std::uint64_t limit);

// The path without its extension: the last "." after the last separator and what follows it are cut.
std::string surveyBasePath(const std::string& path);

}  // namespace zelt::synth::river
