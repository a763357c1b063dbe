#pragma once
// The synthetic scan job: the world is built, stations are planned and scanned, and the folder receives one LAS
// per station, job.json and scans.csv with the true and perturbed poses, and on request the noise-free
// reference cloud and the model as OBJ.
#include <string>
#include <vector>

#include "synth/scan_sim.h"
#include "synth/scanjob_params.h"
#include "synth/synth_params.h"
#include "synth/synth_progress.h"

namespace zelt {

std::string matrixJson(const Mat3& rotation, Vec3 translation);
// Points the reference cloud of the model gets at this spacing (the expected value of the sampling).
double referencePointEstimate(const ScanJobModel& model, double spacing);

// The model sampled without noise, about one point per spacing squared of surface, in the true world (the
// origin added): intensity from the reflectance, colour and class from the surface kind.
void sampleReferenceCloud(const ScanJobModel& model, double spacing, Vec3 origin, std::uint32_t seed,
                          std::vector<ScanPoint>& points);

bool writeScanJob(const std::string& folder, const ScanJobParams& params, const SynthProgress* progress,
                  std::string* summary, std::string* error, std::vector<std::string>* files);

}  // namespace zelt
