#pragma once
// What the Surfaces panel measures on the shared scene: the cut and fill between two surfaces (or a surface
// and a level datum), the section profiles of the selected surfaces along the selected lines, and the
// quantity report's rows of the whole model. Each copies under one mutex at a time; survey coordinates are the
// model's less the published global shift.
#include <string>
#include <vector>

#include "model/quantity_report.h"
#include "model/section_profile.h"
#include "model/tin_model.h"

namespace zelt {

class VrShared;

// The surfaces a volume can be measured on, in list order: every surface but the temporary preview mesh.
std::vector<int> volumeInputSurfaces(VrShared& shared);

// The volume between surface `existing` and surface `proposed`, or the datum plane at `datumZ` when proposed is
// -1. A spacing of 0 or less lets the grid method choose. False with the reason in error (also for an index that
// names no surface or the temporary preview mesh).
bool surfaceCutFill(VrShared& shared, int existing, int proposed, double datumZ, double spacing, VolumeResult& out,
                    std::string& error);

// The selected lines (in selection order) chained and the selected surfaces cut along them.
bool collectSectionProfiles(VrShared& shared, const std::vector<int>& surfaces, std::vector<SectionProfile>& profiles,
                            std::string& error);

// The report's surface, face, layer, point and object rows (the project texts, the date and the volumes are the
// caller's).
void gatherQuantityRows(VrShared& shared, QuantityReport& report);

}  // namespace zelt
