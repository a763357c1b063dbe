#pragma once
// The profile sheet: section runs drawn flat for a DXF file, station along X, elevation above a datum (times a
// vertical exaggeration) along Y, with a labelled grid on "GRID", one polyline per run on the surface's layer
// with "_PROF" appended, and a title on "TITLE".
#include <string>
#include <vector>

#include "cad/dxf_export_data.h"
#include "core/length_text.h"
#include "model/section_profile.h"

namespace zelt {

struct ProfileSheetSettings {
    double verticalExaggeration = 1.0;
    double stationStep = 10.0;
    double elevationStep = 1.0;
    double textHeight = 0.5;
    double sheetDatum = 0.0;
    bool autoDatum = true;
    std::string title;
    LengthText lengths;  // the unit the title names
};

// Empties the data first; fails only when no run has a point.
bool drawSectionProfile(const std::vector<SectionProfile>& profiles, const ProfileSheetSettings& settings,
                        DxfExportData& data, std::string* error = nullptr);

}  // namespace zelt
