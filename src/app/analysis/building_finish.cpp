// The building extraction's finisher: a finished run's footprints, roof lines and 3D models into the drawing in
// one undo step, replacing what the run before drew, and its one-line summary.
#include "app/analysis/building_tools.h"
#include "analysis/buildings/job_record.h"

#include "app/app.h"
#include "app/analysis/part.h"
#include "analysis/analysis_settings.h"
#include "app/clouds/list.h"
#include "cad/cad_console.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "analysis/output_layers.h"
#include "model/mesh_geom.h"
#include "scene/undo_stack.h"
#include "ui/property_rows.h"
#include "app/common/undo_label.h"
#include "app/document/document.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace zelt {

namespace {

constexpr const char* kPrefix = "Buildings: ";
// The property that marks the object as drawn by a run. The next run finds its predecessor by this
// key, so changing it would leave models in older drawings unreplaced.
constexpr const char* kMarkKey = "_bld3d";
constexpr const char* kObjectName = "Buildings";

bool onLayer(const char* layer, const std::string& name)
{
    // Layer fields are compared over 31 characters at most. A longer name never matches, since its
    // first 31 characters could equal those of another layer.
    return std::strncmp(layer, name.c_str(), 31) == 0 && name.size() <= 31;
}

// printf into a field of `size` characters (the terminator included); a longer text is cut.
template <class... Args>
std::string field(std::size_t size, const char* format, Args... args)
{
    // The size counts the terminator: 96 leaves room for 95 characters. The arguments go to
    // snprintf as they are, so strings must be passed as c_str() and the types must fit the
    // format.
    std::vector<char> text(size);
    std::snprintf(text.data(), size, format, args...);
    return text.data();
}

// A negative setting counts as 0; cast directly, it would turn into a huge limit.
std::size_t modelLimit(const AnalysisSettings& s) { return std::size_t(std::max(s.bld3DMax, 0)); }

}  // namespace

// Does nothing until the job reports done, so it can be called repeatedly. The failure,
// changed-cloud and locked-layer checks all come before the first edit, so a run that stops at one
// of them leaves the drawn buildings alone.
void BuildingTools::finishBuildings()
{
    if (!job || !job->done.load()) return;
    // The job is taken out of the member first, so its result is handled once and the early
    // returns below leave no finished job behind.
    const std::shared_ptr<BuildingJob> run = std::move(job);
    job.reset();
    const CloudReading read = std::exchange(reading, CloudReading{});
    if (!run->ok) {
        const std::string why = run->error == "cancelled" ? "cancelled -- nothing was drawn." : run->error;
        app_.shared.setStatus(kPrefix + why);
        return;
    }
    if (!cloudStillAsRead(app_, read)) return app_.shared.setStatus(kPrefix + std::string(kCloudChangedText));
    CloudList& list = app_.cloudList;
    if (!list.takeOutputLayers({kBuildingsOutput}, kBuildingsLockedText)) return;
    if (!run->roofLines.empty()) list.takeOutputLayers({kBuildingsRoofOutput}, "");
    BuildingsDrawn drawn;
    // The models are drawn all together or not at all: with a limit of 100 000 faces, a run of 100
    // 001 draws none, and the summary says so. The limit is the setting as it stands now, not as
    // it was when the run began.
    drawn.models = !run->meshes.empty() && run->meshFaces <= modelLimit(app_.analysis.settings);
    if (drawn.models) list.takeOutputLayers({kBuildings3dOutput, kBuildings3dRoofOutput}, "");

    // The drawing and the faces are both saved before the commit, which erases from both; the undo
    // step needs the pair as it was.
    const std::shared_ptr<const draw::Drawing> before = app_.shared.snapshotDrawing();
    std::vector<Face> facesBefore;
    {
        // The block releases the mutex before commitBuildings, which locks it again; held across
        // that call, it would deadlock.
        std::lock_guard lock(app_.shared.facesMutex);
        facesBefore = app_.shared.faces;
    }
    commitBuildings(*run, drawn);
    app_.shared.facesRevision.fetch_add(1);
    const std::uint64_t serial = app_.document.history.topSerial();
    recordDrawingUndoWithFaces(app_.shared, app_.document.history, before, std::move(facesBefore), nullptr);
    labelNewUndoStep(app_.document.history, serial, "Trace the buildings");
    // The summary comes last because its counts are filled in while drawing.
    app_.shared.setStatus(summary(*run, drawn));
}

void BuildingTools::commitBuildings(const BuildingJob& run, BuildingsDrawn& drawn)
{
    app_.shared.editDrawing([&](draw::Drawing& d, const std::vector<std::uint32_t>&) {
        // Held for the whole of drawBuildings, since the models' faces and the drawing's objects
        // refer to each other and have to change together.
        std::lock_guard lock(app_.shared.facesMutex);
        drawBuildings(d, app_.shared.faces, run, drawn);
        return true;
    });
}

void BuildingTools::drawBuildings(draw::Drawing& d, std::vector<Face>& faces, const BuildingJob& run,
                                  BuildingsDrawn& drawn)
{
    // What an earlier run drew: its object (marked by the property, whatever its name now) with its faces, and
    // the loose entities on the two footprint layers.
    std::vector<std::uint32_t> oldObjects;
    // The ids are collected first because erasing changes the list being walked.
    for (const draw::Object& o : d.objects)
        if (!o.attr(kMarkKey).empty()) oldObjects.push_back(o.id);
    for (const std::uint32_t id : oldObjects) {
        if (!d.findObject(id)) continue;  // inside an earlier one, erased with it
        faces.erase(std::remove_if(faces.begin(), faces.end(), [id](const Face& f) { return f.objectId == id; }), faces.end());
        d.eraseObject(id);
        ++drawn.objectsRemoved;
    }
    std::vector<std::uint32_t> oldEntities;
    // Only entities outside any object (ob 0) are taken; a footprint that was put into an object
    // stays.
    for (const draw::Entity& e : d.entities)
        if (e.ob == 0 && (onLayer(e.li, kBuildingsOutput.name) || onLayer(e.li, kBuildingsRoofOutput.name)))
            oldEntities.push_back(e.id);
    if (!oldEntities.empty()) d.removeEntities(oldEntities);
    drawn.entitiesRemoved = oldEntities.size();

    // No object is open while the new entities are made, and the one that was open is put back at
    // the end. A return added in between would lose it.
    const std::uint32_t openObject = d.openObject;
    d.openObject = 0;
    const double* o = run.origin;

    const char* footprintLayer = kBuildingsOutput.name.c_str();
    const std::uint8_t* footprintColour = kBuildingsOutput.colour.data();
    for (const buildings::Footprint& f : run.footprints) {
        if (f.points.size() < 3) continue;
        std::vector<std::uint32_t> ids;
        ids.reserve(f.points.size());
        // The run's coordinates are relative to its origin: 500 000 plus 12.25 gives 500 012.25.
        // Every corner takes the footprint's one ground height, so the ring is level.
        for (const buildings::Point2& p : f.points)
            ids.push_back(d.createPoint(glm::dvec3(o[0] + p[0], o[1] + p[1], o[2] + f.groundZ), footprintLayer, footprintColour));
        if (!d.addPolyline(ids, true, footprintLayer, footprintColour)) continue;
        // A courtyard is a hole in the built area: a footprint of 400 with a courtyard of 60
        // counts as 340.
        if (f.courtyard) {
            ++drawn.courtyards;
            drawn.builtArea -= f.area;
        } else {
            ++drawn.footprints;
            drawn.builtArea += f.area;
        }
        drawn.vertices += f.points.size();
    }

    const char* roofLayer = kBuildingsRoofOutput.name.c_str();
    const std::uint8_t* roofColour = kBuildingsRoofOutput.colour.data();
    for (const buildings::RoofLine& line : run.roofLines) {
        if (line.points.size() < 2) continue;
        std::vector<std::uint32_t> ids;
        for (const auto& p : line.points)
            ids.push_back(d.createPoint(glm::dvec3(o[0] + p[0], o[1] + p[1], o[2] + p[2]), roofLayer, roofColour));
        if (d.addPolyline(ids, false, roofLayer, roofColour)) ++drawn.roofLines;
    }

    if (drawn.models) {
        MeshGeom mesh;
        std::vector<std::uint8_t> kinds;
        glm::dvec3 lo(std::numeric_limits<double>::infinity()), hi(-std::numeric_limits<double>::infinity());
        for (const buildings::BuildingMesh& m : run.meshes) {
            // The buildings are joined into one mesh, so each one's vertex numbers are shifted:
            // after 8 vertices, the next building's vertex 3 becomes 11.
            const std::int32_t base = std::int32_t(mesh.verts.size());
            for (const auto& v : m.vertices) {
                const glm::dvec3 p(o[0] + v[0], o[1] + v[1], o[2] + v[2]);
                mesh.verts.push_back(p);
                lo = glm::min(lo, p), hi = glm::max(hi, p);
            }
            for (std::size_t k = 0; k < m.faces.size(); ++k) {
                // A skipped face adds neither a face nor a kind, which keeps the two lists in step
                // for the layer choice below.
                if (m.faces[k].size() < 3) continue;
                std::vector<std::int32_t> face;
                for (const std::uint32_t i : m.faces[k]) face.push_back(base + std::int32_t(i));
                mesh.faces.push_back(std::move(face));
                kinds.push_back(k < m.kinds.size() ? m.kinds[k] : std::uint8_t(buildings::kOuterWall));
            }
        }
        const char* layer = kBuildings3dOutput.name.c_str();
        // The new faces begin here: with 120 already present and 30 added, they are 120 to 149,
        // and the earlier ones are not touched.
        const std::size_t firstFace = faces.size();
        std::vector<std::uint32_t> lineIds, pointIds;
        meshToDrawing(d, faces, mesh, layer, kBuildings3dOutput.colour, kBuildings3dOutput.colour, &lineIds, &pointIds);
        drawn.faces = faces.size() - firstFace;
        // Matching by position relies on meshToDrawing appending the faces in the mesh's order.
        // Roof faces are moved to the roof layer; the others keep the layer they were made on.
        for (std::size_t k = 0; k < drawn.faces && k < kinds.size(); ++k) {
            Face& f = faces[firstFace + k];
            if (kinds[k] != buildings::kRoofFace) continue;
            std::memset(f.layer, 0, sizeof f.layer);
            std::strncpy(f.layer, kBuildings3dRoofOutput.name.c_str(), sizeof f.layer - 1);
            f.colour = kBuildings3dRoofOutput.colour;
        }
        if (!lineIds.empty() || !pointIds.empty()) {
            // The pivot is the middle of the plan at the lowest height: x 10 to 30, y 0 to 40 and
            // z 5 to 12 give (20, 20, 5).
            const glm::dvec3 pivot((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, lo.z);
            drawn.objectId = d.createObject(lineIds, {}, kObjectName, pivot);
            if (draw::Object* made = d.findObject(drawn.objectId)) {
                std::memset(made->li, 0, sizeof made->li);
                std::strncpy(made->li, layer, sizeof made->li - 1);
                made->setAttr(kMarkKey, "1");
                made->sourceCloud = reading.slotId;
                // The faces get the object's id, by which the next run finds and erases them
                // together with it.
                for (std::size_t k = firstFace; k < faces.size(); ++k) faces[k].objectId = drawn.objectId;
            }
        }
    }
    d.openObject = openObject;
}

// Each optional clause is built on its own and stays empty when it does not apply, so the final
// format can take them all without a case for each combination.
std::string BuildingTools::summary(const BuildingJob& run, const BuildingsDrawn& drawn) const
{
    const buildings::BuildingStats& s = run.stats;
    const buildings::BuildingParams& p = run.params;
    const std::string replaced =
        drawn.entitiesRemoved ? field(96, ", %zu from before replaced", drawn.entitiesRemoved) : std::string();
    // With no footprint on ground to borrow from, they stand at the run's lowest building point.
    const bool anyGround = std::any_of(run.footprints.begin(), run.footprints.end(),
                                       [](const buildings::Footprint& f) { return !f.courtyard && f.hasGround; });
    const std::string noGround =
        s.withoutGround ? field(200, anyGround ? "; %llu with no ground near took a neighbour's height"
                                               : "; %llu with no ground near stand at the lowest building point",
                                (unsigned long long)s.withoutGround)
                        : std::string();
    const std::string roofs =
        p.bldRoofSplit || p.bldRoofLines
            ? field(240, "; roofs: %llu faces, %llu blocks split into houses, %zu lines on %s (%llu ridges, %llu valleys, %llu steps)",
                    (unsigned long long)s.roofFaces, (unsigned long long)s.blocksSplit, drawn.roofLines,
                    kBuildingsRoofOutput.name.c_str(), (unsigned long long)s.ridges, (unsigned long long)s.valleys,
                    (unsigned long long)s.steps)
            : std::string();
    std::string models;
    if (p.bld3D) {
        const std::size_t limit = modelLimit(app_.analysis.settings);
        // The same limit test as when drawing, so the text tells models left out for their size
        // from a run that made none.
        if (!run.meshes.empty() && run.meshFaces > limit)
            models = field(400, "; 3D models LEFT OUT: %zu buildings are %s faces, more than At most (%s) -- raise it, or trace a smaller cloud",
                           run.meshes.size(), ui::fmtThousands(run.meshFaces).c_str(), ui::fmtThousands(limit).c_str());
        else if (drawn.models)
            models = field(400, "; 3D models: %zu buildings, %s faces, the object Buildings on %s (%llu with a flat roof%s)",
                           run.meshes.size(), ui::fmtThousands(drawn.faces).c_str(), kBuildings3dOutput.name.c_str(),
                           (unsigned long long)s.flatRoofs,
                           run.meshesNotClosed ? ", some left out: their mesh did not close" : "");
        else
            models = "; no 3D model could be made";
    }
    const LengthText lengths = app_.shared.lengthText();
    // The unit conversion acts on the format before the numbers go in, so the clauses and the
    // cloud's name pass through unaltered. The arguments must keep the order of the format's
    // fields.
    return field(
        1400,
        lengths("Buildings: %zu footprint%s and %zu courtyard%s on BUILDINGS (Ctrl+Z undoes%s) -- %s built, %s points; "
                "%llu smaller than %.0f m2 left out%s%s%s; from %s cells of %s (%.1f s)")
            .c_str(),
        drawn.footprints, plural(drawn.footprints), drawn.courtyards, plural(drawn.courtyards), replaced.c_str(),
        lengths.largeArea(drawn.builtArea, 2).c_str(), ui::fmtThousands(drawn.vertices).c_str(),
        (unsigned long long)s.smallLeftOut, p.bldMinArea, noGround.c_str(), roofs.c_str(), models.c_str(), ui::fmtThousands(s.cells).c_str(),
        run.cloudName.c_str(), run.seconds);
}

}  // namespace zelt
