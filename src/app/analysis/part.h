#pragma once
// The analysis part: the analysis tools (the height grid and contours, the roads and the vegetation classes, water,
// buildings) made with it, their settings and the settings' text in the project, the start of a tool by its
// run-tool name, and the Auto room plan. The Beta tools panel (beta_panel.h) shows the settings and the start
// buttons.
#include "app/app.h"
#include "analysis/analysis_settings.h"

#include <mutex>
#include <string>

namespace zelt {

class AnalysisJobs;
class BuildingTools;
class TerrainTools;
class WaterTools;

class AnalysisPart {
public:
    explicit AnalysisPart(App& app);
    AnalysisPart(const AnalysisPart&) = delete;
    AnalysisPart& operator=(const AnalysisPart&) = delete;

    // The tools' settings: copied into each job as it starts, saved with the project as "betaPanel".
    AnalysisSettings settings;
    std::string settingsText() const;
    void loadSettings(const std::string& text);
    // The settings text as the project keeps it ("betaPanel"), under its own mutex: written before every save
    // and read by the project writer; set by the project landing.
    void storeSettings();
    std::mutex storedMutex;
    std::string stored;

    PartPtr<TerrainTools> terrainPtr_;
    TerrainTools& terrain = *terrainPtr_;  // the height grid, contours and water level
    PartPtr<AnalysisJobs> jobsPtr_;
    AnalysisJobs& jobs = *jobsPtr_;  // the vegetation classes, the roads and their points
    PartPtr<WaterTools> waterPtr_;
    WaterTools& water = *waterPtr_;  // water detection, the water surface and the water points
    PartPtr<BuildingTools> buildingsPtr_;
    BuildingTools& buildings = *buildingsPtr_;  // the building footprints, roof lines and 3D models

    // Starts an analysis tool by its run-tool name, as its panel button does (a refusal on the status line).
    void startRunTool(const std::string& tool);
    // The room plan from the active work plane laid on a room's floor, drawn as one undo step (the 3D view's
    // context menu); the result or the refusal on the status line.
    void autoRoomPlan();

private:
    App& app_;
};

}  // namespace zelt
