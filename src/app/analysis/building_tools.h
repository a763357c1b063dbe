#pragma once
// The building extraction: its starter (the checks and the run's record), the worker's thread procedure and
// the finisher that draws the footprints on BUILDINGS, the roof lines on BUILDINGS_ROOF and the 3D models as
// the object "Buildings" on BUILDINGS_3D in one undo step. Started by the Beta tools panel's button and the
// assistant's run-tool "buildings"; the frame loop calls the finisher once a frame, last of the analysis tools.
#include "app/analysis/cloud_reading.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelt {

class App;
struct Face;
namespace draw {
class Drawing;
}

namespace buildings {
struct BuildingJob;
}  // namespace buildings
using BuildingJob = buildings::BuildingJob;

// What the drawing of a run counted, for its summary.
struct BuildingsDrawn {
    std::size_t objectsRemoved = 0, entitiesRemoved = 0;
    std::size_t footprints = 0, courtyards = 0;
    double builtArea = 0;  // m2: footprints minus courtyards
    std::uint64_t vertices = 0;
    std::size_t roofLines = 0;
    bool models = false;  // the 3D models are drawn
    std::size_t faces = 0;
    std::uint32_t objectId = 0;
};

class BuildingTools {
public:
    explicit BuildingTools(App& app);
    BuildingTools(const BuildingTools&) = delete;
    BuildingTools& operator=(const BuildingTools&) = delete;

    // Starts a run on the selected cloud, or writes its refusal to the status line.
    void makeBuildings();
    // Takes a finished run out of the slot and draws it (or reports why it failed).
    void finishBuildings();
    // The worker's thread procedure: the stages, timed, with what they throw turned into the error; done last.
    static void buildingJob(const std::shared_ptr<BuildingJob>& job);
    // The drawing edit of a finished run, inside one edit transaction (the faces locked throughout).
    void commitBuildings(const BuildingJob& job, BuildingsDrawn& drawn);
    void drawBuildings(draw::Drawing& drawing, std::vector<Face>& faces, const BuildingJob& job, BuildingsDrawn& drawn);
    // The status line of a drawn run.
    std::string summary(const BuildingJob& job, const BuildingsDrawn& drawn) const;

    bool anyJob() const { return job != nullptr; }

    std::shared_ptr<BuildingJob> job;  // the run going on, empty when none
    CloudReading reading;              // the cloud as that run read it: the finisher draws only on the same

private:
    App& app_;
};

}  // namespace zelt
