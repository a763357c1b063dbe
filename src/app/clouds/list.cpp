// The App's cloud list: landing a finished load, selecting and reloading a slot, and what the 3D view draws.
#include <cmath>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/clouds/files/files.h"
#include "app/clouds/list.h"
#include "app/clouds/scan_grids.h"
#include "app/common/view_cloud_service.h"
#include "app/common/project_service.h"
#include "app/common/work_services.h"
#include "app/document/document.h"
#include "cad/dxf_system_note.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "cloud/cloud_reorigin.h"
#include "cloud/load_reuse.h"
#include "platform/utf8_path.h"
#include "platform/notes.h"

namespace zelt {

namespace {

std::string displayNameOf(const std::string& path)
{
    const std::u8string file = pathFromUtf8(path).filename().u8string();
    return file.empty() ? path : std::string(file.begin(), file.end());
}

// "EPSG 2903 in US survey feet", or the system's name in quotes when it has no EPSG code.
std::string systemInWords(const CoordinateSystem& system)
{
    const std::string named = system.epsg != 0 ? "EPSG " + std::to_string(system.epsg) : "\"" + system.name + "\"";
    const std::string unit = lengthUnitWords(system.horizontal);
    if (!unit.empty()) return named + " in " + unit;
    return system.horizontalUnit.empty() ? named : named + " in " + system.horizontalUnit;
}

}  // namespace

int CloudList::slotIndexForId(std::uint64_t id) const
{
    for (std::size_t i = 0; i < clouds.size(); ++i)
        if (clouds[i].id == id) return int(i);
    return -1;
}

int CloudList::loadedSlotForId(std::uint64_t id) const
{
    for (std::size_t i = 0; i < clouds.size(); ++i)
        if (clouds[i].id == id && clouds[i].octree) return int(i);
    return -1;
}

void CloudList::selectCloud(int index)
{
    if (index == selectedCloud) return;
    // A gesture under way ends where it stands, baked and undoable, before the selection moves on.
    if (gestureCloud >= 0) finishCloudGesture(true);
    // Hidden classes are the current cloud's: its points come back before another cloud takes its place.
    if (selectedCloud >= 0 && std::size_t(selectedCloud) < clouds.size())
        app.document.releaseClassVisibility(app.shared, clouds[std::size_t(selectedCloud)].octree);
    // So are the class colours: the cloud gets its own colours back before the backup could serve another.
    app.document.setClassColouring(app.shared, app.cloudList.current, false, true);
    const std::uint64_t previousId = selectedCloudId();
    if (index < 0 || std::size_t(index) >= clouds.size()) {
        selectedCloud = -1;
        app.cloudList.current = std::make_shared<LoadedOctree>();
        currentCloudPath.clear();
        app.viewCloudService->currentCloudChanged(previousId);
        return;
    }
    selectedCloud = index;
    const CloudSlot& slot = clouds[std::size_t(index)];
    app.cloudList.current = slot.octree ? slot.octree : std::make_shared<LoadedOctree>();
    currentCloudPath = slot.sourcePath;
    app.viewCloudService->currentCloudChanged(previousId);
}

void CloudList::addLoadedCloud(std::shared_ptr<LoadedOctree> cloud, const std::string& path)
{
    const std::uint64_t target = loadTargetSlotId;
    loadTargetSlotId = 0;
    if (!cloud) return;
    // A duplicate has no octree folder of its own: its files are the original's until the project is saved.
    if (path.size() >= 6 && path.find("::copy") != std::string::npos) cloud->sourcePath.clear();
    note("cloud lands (%zu open): %s, %zu points", clouds.size(), path.c_str(), cloud->points.size());
    farCloudWarning.clear();
    const std::string name = displayNameOf(path);

    // A reload lands in the slot it was started for (by id: duplicated clouds can share a path); a load that
    // was not started as a reload takes over the first slot with its path.
    int reload = -1;
    if (target != 0) reload = slotIndexForId(target);
    if (reload < 0)
        for (std::size_t i = 0; i < clouds.size(); ++i)
            if (clouds[i].sourcePath == path) {
                reload = int(i);
                break;
            }
    // A reload is no cloud joining: one that states no system was named when it came.
    const std::string otherSystem = reload >= 0 && cloud->coordinateSystem.empty()
                                        ? std::string()
                                        : otherSystemSentence(name, cloud->coordinateSystem);

    // The offset the cloud receives: a reload keeps its slot's shift; a far cloud of a project with a global
    // shift takes that shift.
    double offset[3] = {0, 0, 0};
    bool shiftGiven = false;
    const auto waitingLine = pendingStateLines.find(path);
    if (reload >= 0) {
        for (int a = 0; a < 3; ++a) offset[a] = clouds[std::size_t(reload)].shift[a];
    } else if (waitingLine != pendingStateLines.end()) {
        // An opened project's cloud comes back with the shift its line names; the line itself is applied below.
        CloudSlot scratch;
        StateLineTables scratchTables;
        if (zelt::applyCloudStateLine(waitingLine->second, scratch, scratchTables))
            for (int a = 0; a < 3; ++a) offset[a] = scratch.shift[a];
    } else if (auto given = pendingShifts.find(path); given != pendingShifts.end()) {
        for (int a = 0; a < 3; ++a) offset[a] = given->second[std::size_t(a)];
        pendingShifts.erase(given);
        shiftGiven = true;
    } else if (app.shared.globalShiftSet.load() != 0) {
        const double g[3] = {app.shared.globalShift[0].load(), app.shared.globalShift[1].load(), app.shared.globalShift[2].load()};
        const bool nonZero = g[0] != 0 || g[1] != 0 || g[2] != 0;
        if (nonZero && std::max(std::fabs(cloud->cloudMin[0]), std::fabs(cloud->cloudMin[1])) > 10000.0) {
            for (int a = 0; a < 3; ++a) offset[a] = g[a];
            shiftGiven = true;
        }
    }
    for (int a = 0; a < 3; ++a) cloud->cloudMin[a] += offset[a];

    // Every cloud shares the first cloud's float frame.
    const bool first = clouds.empty() || (reload == 0 && clouds.size() == 1);
    if (!first) {
        const std::size_t ref = (reload == 0 && clouds.size() >= 2) ? 1 : 0;
        if (const auto& refCloud = clouds[ref].octree) {
            const double origin[3] = {refCloud->cloudMin[0], refCloud->cloudMin[1], refCloud->cloudMin[2]};
            const double distance = reoriginCloudPoints(*cloud, origin);
            if (distance > 50000.0) {
                const LengthText lengths = app.shared.lengthText();
                char text[256];
                std::snprintf(text, sizeof text,
                              "'%s' sits %s from the first cloud's origin -- positions are 32-bit, so it "
                              "resolves to about %s here.",
                              name.c_str(), lengths.longLength(distance, 1).c_str(),
                              float32ResolutionText(distance, lengths).c_str());
                farCloudWarning = text;
            }
        }
    }

    if (reload >= 0) {
        CloudSlot& slot = clouds[std::size_t(reload)];
        slot.octree = cloud;
        slot.octreeFolder = cloud->sourcePath;
        if (!slot.nameSet) slot.name = name;
        slot.savedColours.clear();
        slot.coloursReplaced = false;
        if (reload == selectedCloud) {
            app.cloudList.current = cloud;
            currentCloudPath = slot.sourcePath;
            app.viewCloudService->currentCloudReplaced();
        } else {
            app.document.pointEdits.forgetStash(slot.id);  // its edits were of the points just replaced
            selectCloud(reload);
        }
    } else {
        CloudSlot slot;
        slot.octree = cloud;
        slot.octreeFolder = cloud->sourcePath;
        slot.sourcePath = path;
        slot.name = name;
        if (const auto kept = reservedIds.find(path); kept != reservedIds.end()) {
            slot.id = kept->second;
            reservedIds.erase(kept);
        } else {
            slot.id = nextCloudId++;
        }
        if (shiftGiven)
            for (int a = 0; a < 3; ++a) slot.shift[a] = offset[a];
        for (int a = 0; a < 3; ++a) slot.pivot[a] = 0.5 * (double(cloud->boundsMin[a]) + double(cloud->boundsMax[a]));
        slot.layer = 0;
        bool lineApplied = false;
        if (waitingLine != pendingStateLines.end()) {
            bool visible = true;
            lineApplied = applyCloudStateLine(waitingLine->second, slot, &visible);
            if (lineApplied) slot.style.visible = visible;
            pendingStateLines.erase(waitingLine);
        }
        takeSideFiles(slot);
        if (auto layer = pendingLayers.find(path); layer != pendingLayers.end()) {
            slot.layer = findOrAddLayer(layer->second);
            pendingLayers.erase(layer);
        }
        clouds.push_back(std::move(slot));
        // A new slot at the index that is selected (the previous selection was removed) must still be taken.
        if (selectedCloud == int(clouds.size()) - 1) selectedCloud = -1;
        selectCloud(int(clouds.size()) - 1);
        // The line's Transform is brought to the points once the cloud is in its place.
        if (lineApplied) applyCloudTransform(int(clouds.size()) - 1, false);
        // A cloud far from the open ones is offered a shift onto them (not one a project or a job placed).
        // Its precision note outlasts the messages that follow (kept once the question keeps its coordinates); a
        // project's cloud says it in the project's open report.
        if (!farCloudWarning.empty() && !shiftGiven && !lineApplied) app.cloudFiles.offerShiftForFarCloud(int(clouds.size()) - 1);
        else if (!farCloudWarning.empty() && !lineApplied) app.projectService->keepNote(farCloudWarning);
        if (auto wish = stateLineTables.pendingPointFilters.find(path); wish != stateLineTables.pendingPointFilters.end()) {
            const PendingPointFilter filter = wish->second;
            stateLineTables.pendingPointFilters.erase(wish);
            applyPendingPointFilter(int(clouds.size()) - 1, filter);
        }
    }
    // A folder opened for registration lays its clouds out as they land.
    if (reload < 0 && folderLayout.active && folderLayout.files.count(path))
        layOutForRegistration(int(clouds.size()) - 1);
    if (!otherSystem.empty()) otherSystemNotes += (otherSystemNotes.empty() ? "" : "\n") + otherSystem;
    const LengthUnit unitBefore = app.shared.lengthUnit.load();
    takeProjectLengthUnit();
    // A project whose clouds stated no system reads its lengths in metres; the first cloud in feet turns every
    // text and field to feet, and what was typed keeps its number: the user is told in the notes too.
    const LengthUnit unitNow = app.shared.lengthUnit.load();
    if (clouds.size() > 1 && isFeet(unitBefore) != isFeet(unitNow)) {
        const CloudSlot* first = firstCloudWithSystem();
        const std::string unitSentence =
            "The project's lengths are now in " + std::string(lengthUnitWords(unitNow)) + " (as " +
            (first ? first->name : name) + " states), no longer in " +
            (isFeet(unitBefore) ? lengthUnitWords(unitBefore) : "metres") +
            ": values typed before keep their numbers, which now read in " + lengthUnitWords(unitNow) + ".";
        otherSystemNotes += (otherSystemNotes.empty() ? "" : "\n") + unitSentence;
        app.projectService->keepNote(unitSentence);  // a pack's save of the new cloud replaces the open report
    }
    lastLandedName = reload >= 0 ? clouds[std::size_t(reload)].name : name;
    announceOpened = true;
    app.scanGrids.attachScanGridsOnLoad(reload >= 0 ? reload : int(clouds.size()) - 1);
}

void CloudList::reloadCloudSlot(int index)
{
    if (index < 0 || std::size_t(index) >= clouds.size() || app.loader.running.load()) return;
    CloudSlot& slot = clouds[std::size_t(index)];
    if (!slot.octree) return;
    for (int a = 0; a < 3; ++a) slot.position[a] = slot.rotation[a] = 0;
    slot.scale = 1.0;
    slot.pose = kIdentityPose;
    app.loader.reuse = reuseForReload(*slot.octree);
    loadTargetSlotId = slot.id;
    loadCloud(slot.sourcePath);
}

std::uint64_t CloudList::loadedPointTotal() const
{
    std::uint64_t total = 0;
    for (const CloudSlot& slot : clouds)
        if (slot.octree) total += slot.octree->points.size();
    return total;
}

int CloudList::loadedCloudCount() const
{
    int n = 0;
    for (const CloudSlot& slot : clouds)
        if (slot.octree) ++n;
    return n;
}

void CloudList::reportOpenedClouds()
{
    if (!announceOpened || app.loader.running.load() || app.loader.done.load() || !queuedOpens.empty()) return;
    announceOpened = false;
    const int count = loadedCloudCount();
    const std::string& name = app.projectService->name().empty() ? lastLandedName : app.projectService->name();
    char text[512];
    std::snprintf(text, sizeof text, "%s %s -- %d cloud%s, %.1f M points", app.projectService->recovered() ? "Recovered" : "Opened",
                  name.c_str(), count, plural(count), double(loadedPointTotal()) / 1e6);
    std::string status = text;
    // Why a cloud came in part stays readable under the report.
    if (lastLoadInPart && !lastLoadOutcome.empty()) status += "\n" + lastLoadOutcome;
    if (!farCloudWarning.empty()) status += "\n" + farCloudWarning;
    if (!otherSystemNotes.empty()) status += "\n" + otherSystemNotes;
    otherSystemNotes.clear();
    const std::string unopened = app.projectService->unopenedCloudsReport();
    if (!unopened.empty()) status += "\n" + unopened;
    const std::string mended = app.projectService->openNotesLine();
    if (!mended.empty()) status += "\n" + mended;
    // A modifier step refused while the clouds came in stays readable too.
    const std::string refusals = app.modifierNotes->refusalsLine();
    if (!refusals.empty()) status += "\n" + refusals;
    app.shared.setStatus(status);
}

std::vector<DrawnCloud> CloudList::drawnClouds()
{
    std::vector<DrawnCloud> out;
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        const CloudSlot& slot = clouds[i];
        if (!slot.octree || !slot.style.visible || !layerVisibleOf(slot.layer)) continue;
        out.push_back({slot.octree, slot.id, slot.pose, slot.style, int(i) == selectedCloud});
    }
    return out;
}

std::uint64_t CloudList::selectedCloudId() const
{
    return selectedCloud >= 0 && std::size_t(selectedCloud) < clouds.size() ? clouds[std::size_t(selectedCloud)].id : 0;
}

const CloudSlot* CloudList::firstCloudWithSystem() const
{
    for (const CloudSlot& slot : clouds)
        if (slot.octree && !slot.octree->coordinateSystem.empty()) return &slot;
    return nullptr;
}

CoordinateSystem CloudList::projectCoordinateSystem() const
{
    const CloudSlot* slot = firstCloudWithSystem();
    return slot ? slot->octree->coordinateSystem : CoordinateSystem{};
}

ResultSystem CloudList::systemOfSource(std::uint64_t cloudId) const
{
    const int index = cloudId != 0 ? slotIndexForId(cloudId) : -1;
    if (index < 0 || !clouds[std::size_t(index)].octree) return {projectCoordinateSystem(), {}};
    const CloudSlot& slot = clouds[std::size_t(index)];
    ResultSystem out{slot.octree->coordinateSystem, {}};
    if (out.system.empty() && firstCloudWithSystem()) out.statesNone = slot.name;
    return out;
}

ResultSystem CloudList::systemOfObjects(const std::vector<std::uint32_t>& objectIds) const
{
    std::uint64_t source = 0;
    {
        std::lock_guard lock(app.shared.stateMutex);
        for (const std::uint32_t id : objectIds)
            if (const draw::Object* o = app.shared.drawing.findObject(id); o && o->sourceCloud != 0) {
                source = o->sourceCloud;
                break;
            }
    }
    return systemOfSource(source);
}

ResultSystem CloudList::systemOfDrawing() const
{
    std::uint64_t source = 0;
    {
        std::lock_guard lock(app.shared.stateMutex);
        for (const draw::Object& o : app.shared.drawing.objects)
            if (o.sourceCloud != 0) {
                source = o.sourceCloud;
                break;
            }
    }
    if (source == 0) {
        std::lock_guard lock(app.shared.contoursMutex);
        if (app.shared.contours) source = app.shared.contours->sourceCloud;
    }
    return systemOfSource(source);
}

ResultSystem CloudList::systemOfShownClouds()
{
    ResultSystem out;
    bool stated = false, differ = false, noneShown = false;
    for (const DrawnCloud& shown : drawnClouds()) {
        ResultSystem own = systemOfSource(shown.id);
        if (own.system.empty()) {
            noneShown = true;
            if (out.statesNone.empty()) out.statesNone = std::move(own.statesNone);
        } else if (!stated) {
            out.system = std::move(own.system);
            stated = true;
        } else if (own.system.wkt != out.system.wkt) {
            differ = true;
        }
    }
    if (noneShown || differ) out.system = {};
    out.mixed = differ && out.statesNone.empty();
    return out;
}

std::string ResultSystem::noSystemNote() const
{
    if (mixed) return " (the clouds shown state different coordinate systems)";
    return statesNone.empty() ? std::string() : dxfSystemNote({}, {}, statesNone);
}

LengthUnit CloudList::projectLengthUnit() const
{
    if (const CloudSlot* slot = firstCloudWithSystem()) return slot->octree->coordinateSystem.horizontal;
    // No cloud states a system: the unit a cloud states alone.
    for (const CloudSlot& slot : clouds)
        if (slot.octree && slot.octree->coordinateSystem.horizontal != LengthUnit::unstated)
            return slot.octree->coordinateSystem.horizontal;
    return LengthUnit::unstated;
}

void CloudList::takeProjectLengthUnit() { app.shared.lengthUnit.store(projectLengthUnit()); }

std::string CloudList::otherSystemSentence(const std::string& name, const CoordinateSystem& system) const
{
    const CloudSlot* first = firstCloudWithSystem();
    if (!first) return "";
    const CoordinateSystem& project = first->octree->coordinateSystem;
    if (system.empty())
        return name + " states no coordinate system; the project is in " + systemInWords(project) + " (as " +
               first->name + " states), and the cloud's numbers are taken as they are.";
    const bool sameSystem = system.epsg != 0 ? system.epsg == project.epsg : system.name == project.name;
    if (sameSystem && system.horizontal == project.horizontal) return "";
    return name + " states " + systemInWords(system) + "; the project is in " + systemInWords(project) + " (as " +
           first->name + " states), and the cloud's numbers are taken as they are, not converted.";
}

}  // namespace zelt
