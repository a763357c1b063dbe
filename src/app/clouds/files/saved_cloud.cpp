// A cloud saved as LAS is taken over by the session: the slot then describes the saved file (its source, name and a
// neutral transform), its station and point-name records are written beside the new file, its crops are re-expressed
// over the new file's coordinates, and the saved file is reported with the question whether to rebuild an octree it
// already had. A rebuilt octree reloads the cloud once no other load runs.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/project_service.h"
#include "app/document/document.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "app/clouds/files/files.h"
#include "cloud/cloud_bake.h"
#include "cloud/e57/e57_convert.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "core/text_case.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "ui/file_locations.h"

#include <imgui.h>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace zelt {

namespace fs = std::filesystem;

// Adds the shift, applies the pose and takes the shift off again, so a point in the old file's
// coordinates lands where the saved file holds it. Elements 12 to 14 are the translation of a
// column-major matrix. With an identity pose the two shifts cancel: x = 5 with a shift of 100 goes
// to 105 and back to 5.
PoseMatrix savedFileFromOldFile(const PoseMatrix& pose, const double shift[3])
{
    PoseMatrix in = kIdentityPose, out = kIdentityPose;
    for (int a = 0; a < 3; ++a) {
        in[std::size_t(12 + a)] = shift[a];
        out[std::size_t(12 + a)] = -shift[a];
    }
    return multiplyPoses(out, multiplyPoses(pose, in));
}

// A point of the new file is first taken back to the old file by the inverse, then through the old
// matrix, so each point keeps the clip position it had when the crop was drawn. The matrix
// oldToNew must be invertible.
void carryCropOver(CropRecord& record, const PoseMatrix& oldToNew)
{
    const glm::dmat4 m = glm::make_mat4(record.fileToClip.data()) * glm::inverse(glm::make_mat4(oldToNew.data()));
    const double* v = glm::value_ptr(m);
    for (std::size_t k = 0; k < 16; ++k) record.fileToClip[k] = v[k];
}

CloudFiles::CloudFiles(App& owner) : app(owner) {}

// Meant to be called on each frame: a wanted popup waits until no popup is open at any level,
// since opening one over another could close it. ImGui hashes the id with the current window's id
// stack, so this call and BeginPopupModal must be made from the same place.
void openWhenNoOtherPopup(const char* id, bool wanted)
{
    if (wanted && !ImGui::IsPopupOpen(id) && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        ImGui::OpenPopup(id);
}

// Must be called between the begin and end of the popup, because it asks about the current window.
// The frame on which the window appears is skipped, so the key press that led to it does not also
// answer it, and a held key counts once.
bool escapeAnswersQuestion()
{
    return !ImGui::IsWindowAppearing() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
}

// The position applies to the next window begun, so this goes directly before BeginPopupModal. The
// pivot of 0.5 puts the window's middle, not its corner, at the centre, and the appearing
// condition lets the user drag it afterwards.
void centreNextModal()
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
}

namespace {

bool enterPressed()
{
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter));
}

// The station record beside a source: an E57's is beside its converted LAS.
fs::path stationRecordOf(const std::string& sourcePath)
{
    fs::path base = pathFromUtf8(sourcePath);
    if (lowerExtension(base) == ".e57") base = e57::cachedCloudPath(base);
    // The suffix is added to the whole file name, not swapped for the extension: scan.las gives
    // scan.las.station.txt. savedCloudHandOver names the new record the same way, so a later save
    // finds it.
    base += ".station.txt";
    return base;
}

// The fourth coordinate of 1 lets the matrix's translation act on the point.
glm::dvec3 apply(const PoseMatrix& m, double x, double y, double z)
{
    return glm::dvec3(glm::make_mat4(m.data()) * glm::dvec4(x, y, z, 1.0));
}

}  // namespace

// Only stores the outcome; savedCloudHandOver does the work when it is next called.
void CloudFiles::takeSavedCloud(const std::string& path, bool ok, const std::string& error)
{
    savedResult = {true, ok, path, error};
}

void CloudFiles::savedCloudHandOver()
{
    if (!savedResult.waiting) return;
    // Copied and cleared before anything else, so one outcome is handled once, also when the
    // failure branch returns early.
    const SavedCloudResult r = savedResult;
    savedResult = {};
    CloudList& list = app.cloudList;
    if (!r.ok) {
        list.saveMessage = "Save failed: " + r.error;
        return;
    }
    const fs::path saved = pathFromUtf8(r.path);
    list.currentCloudPath = r.path;
    list.pushRecentFile(r.path);
    app.projectService->registerCloudSource(r.path, true);
    const int index = list.selectedCloud;
    const bool repointed = index >= 0 && std::size_t(index) < list.clouds.size() && list.clouds[std::size_t(index)].octree;
    if (repointed) {
        CloudSlot& slot = list.clouds[std::size_t(index)];
        const LoadedOctree& cloud = *slot.octree;
        // Taken before the pose is reset further down, as the stations and the crops both need the
        // old transform. The old sourcePath is likewise still needed to find the station record,
        // so it is replaced only after that has been read.
        const PoseMatrix oldToNew = savedFileFromOldFile(slot.pose, slot.shift);

        // The scanner positions, in the saved file's coordinates.
        std::string text, error;
        std::ostringstream stations;
        // A record that cannot be read is no error: nothing is collected and no new record is
        // written.
        if (platform::readWholeFile(stationRecordOf(slot.sourcePath), text, error)) {
            std::istringstream in(text);
            double p[3];
            // Reads numbers in threes whatever the line breaks, and stops at the first text that
            // is not a number or at an incomplete triple.
            while (in >> p[0] >> p[1] >> p[2]) {
                const glm::dvec3 q = apply(oldToNew, p[0], p[1], p[2]);
                char line[160];
                std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", q.x, q.y, q.z);
                stations << line;
            }
        }
        fs::path stationFile = saved;
        stationFile += ".station.txt";
        if (!stations.str().empty() && !platform::replaceFileAtomically(stationFile, stations.str(), error))
            std::fprintf(stderr, "[cloud] station record not written: %s\n", error.c_str());

        slot.sourcePath = r.path;
        // A name marked as set is kept; otherwise the slot is named after the saved file without
        // its extension.
        if (!slot.nameSet) slot.name = utf8Of(saved.stem());
        // The crops were drawn over the old file: re-expressed over the saved one, where the same points lie.
        PointEditHistory& h = app.document.pointEdits.current;
        for (CropRecord& c : h.crops) carryCropOver(c, oldToNew);
        // The redo records move too, or redoing a crop after the save would cut in the old file's
        // coordinates.
        for (CropRecord& c : h.cropRedoRecords) carryCropOver(c, oldToNew);
        // The pose is in the points already: the saved file holds them where they are.
        for (int a = 0; a < 3; ++a) slot.position[a] = slot.rotation[a] = 0;
        slot.scale = 1.0;
        // Leaving the old pose here would move the points a second time. The shift is not reset,
        // and the point names below still use it.
        slot.pose = kIdentityPose;

        if (!slot.pointNames.empty()) {
            std::string names = "# ZELTA point names for " + utf8Of(saved.filename()) + "  (x y z name)\n";
            for (const PointName& n : slot.pointNames) {
                char line[160];
                // Names are held relative to cloudMin, so it is added back and the shift taken off
                // to get file coordinates: 2.5 with a minimum of 1000 and a shift of 400 is
                // written as 602.5000.
                std::snprintf(line, sizeof line, "%.4f %.4f %.4f ", n.x + cloud.cloudMin[0] - slot.shift[0],
                              n.y + cloud.cloudMin[1] - slot.shift[1], n.z + cloud.cloudMin[2] - slot.shift[2]);
                // The name is joined outside the fixed buffer, so its length is not limited by it.
                names += line + n.name + "\n";
            }
            fs::path namesFile = saved;
            namesFile += ".names";
            if (!platform::replaceFileAtomically(namesFile, names, error))
                std::fprintf(stderr, "[cloud] point names not written: %s\n", error.c_str());
        }
    }
    app.document.pointEdits.current.pointsEdited = false;
    app.document.pointEdits.current.classesEdited = false;
    // Without an open cloud to re-point, the project still references what it did.
    list.saveMessage = repointed ? "Cloud saved; the project now references it."
                                 : "Cloud saved as " + utf8Of(saved.filename()) + "; no open cloud was re-pointed to it.";
    savedPointCount = 0;
    if (index >= 0 && std::size_t(index) < list.clouds.size() && list.clouds[std::size_t(index)].octree)
        for (const OctPoint& p : list.clouds[std::size_t(index)].octree->points) savedPointCount += std::isnan(p.x) ? 0 : 1;
    // A path that is not empty is what makes drawCloudSavedWindows open its first window.
    savedCloudPath = r.path;
    savedRepointed = repointed;
    std::error_code ec;
    const fs::path octree = octreePathFor(saved);
    // With the error code, a failed check counts as no octree instead of throwing, and the empty
    // string then keeps the second question from being asked.
    octreeToUpdate = fs::exists(octree, ec) ? utf8Of(octree) : std::string();
}

// Two questions in a row, driven by strings: savedCloudPath opens the first, and its OK button
// hands octreeToUpdate to octreeUpdatePath, which opens the second. Clearing a string is what
// keeps its window from opening again on the next frame.
void CloudFiles::drawCloudSavedWindows()
{
    openWhenNoOtherPopup("Cloud saved", !savedCloudPath.empty());
    centreNextModal();
    if (ImGui::BeginPopupModal("Cloud saved", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("Point cloud saved as LAS.");
        ImGui::TextDisabled("%s", savedCloudPath.c_str());
        ImGui::Text("%llu points written.", static_cast<unsigned long long>(savedPointCount));
        ImGui::TextDisabled("%s", savedRepointed ? "The project now references this file."
                                                 : "No open cloud was re-pointed to it: the project references what it did.");
        if (!octreeToUpdate.empty()) ImGui::TextDisabled("An octree built from it also needs updating.");
        ImGui::Spacing();
        if (ImGui::Button("OK", ImVec2(160, 0)) || enterPressed()) {
            savedCloudPath.clear();
            octreeUpdatePath = std::move(octreeToUpdate);
            // A moved-from string may hold anything, so it is cleared explicitly.
            octreeToUpdate.clear();
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }

    openWhenNoOtherPopup("Update octree?", !octreeUpdatePath.empty());
    centreNextModal();
    if (ImGui::BeginPopupModal("Update octree?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        std::error_code ec;
        // Looked up on each frame the window is drawn, so the text follows what is on disk at that
        // moment.
        if (fs::exists(pathFromUtf8(octreeUpdatePath), ec)) {
            ImGui::TextUnformatted("An octree built from this cloud already exists:");
            ImGui::TextDisabled("%s", octreeUpdatePath.c_str());
            ImGui::TextUnformatted("It no longer matches the LAS you just saved.");
        } else {
            ImGui::TextUnformatted("The saved LAS has no octree yet:");
            ImGui::TextDisabled("%s", octreeUpdatePath.c_str());
            ImGui::TextUnformatted("Build one now, and the cloud reloads from it.");
        }
        ImGui::Spacing();
        ImGui::BeginDisabled(octreeRebuild.running.load() != 0);
        if (ImGui::Button("Rebuild octree", ImVec2(160, 0))) {
            startOctreeRebuild(app.cloudList.currentCloudPath, octreeUpdatePath);
            // The path went into the call by reference, so it can be cleared only after the call
            // has returned.
            octreeUpdatePath.clear();
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Button("Keep old octree", ImVec2(160, 0))) {
            octreeUpdatePath.clear();
            rebuiltLasPath.clear();  // no reload follows an earlier rebuild
            reloadAfterRebuild.clear();
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

void CloudFiles::startOctreeRebuild(const std::string& lasPath, const std::string& octreeFolder)
{
    if (!octreeRebuild.beforeSwap)
        octreeRebuild.beforeSwap = [](const std::filesystem::path& las, const std::filesystem::path& folder) {
            ui::copyNamesSidecar(las, folder);
        };
    // The zelt:: prefix picks the free function; without it the name would mean this method. When
    // the start is refused, the fields below keep describing the earlier rebuild.
    if (!zelt::startOctreeRebuild(octreeRebuild, lasPath, octreeFolder)) return;
    rebuiltLasPath = lasPath;
    rebuildingFolder = octreeFolder;
    // Remembers which loaded clouds came from this folder before the rebuild; octreeBeingRebuilt
    // uses the serials to tell them from clouds loaded later.
    cloudsBeforeRebuild.clear();
    for (const CloudSlot& slot : app.cloudList.clouds)
        if (slot.octree && slot.octreeFolder == octreeFolder) cloudsBeforeRebuild.insert(slot.octree->serial.value());
}

// True for a slot of the rebuilt folder while the rebuild runs, and afterwards, once the folder is
// replaced, for as long as the slot holds a cloud loaded before it. The empty folder is ruled out
// first, since it would match a rebuildingFolder that was never set.
bool CloudFiles::octreeBeingRebuilt(const CloudSlot& slot) const
{
    if (!slot.octree || slot.octreeFolder.empty() || slot.octreeFolder != rebuildingFolder) return false;
    if (octreeRebuild.running.load()) return true;
    return octreeRebuild.replaced.load() && cloudsBeforeRebuild.count(slot.octree->serial.value()) != 0;
}

// The reload comes first because it needs the result, which the OK button in drawOctreeUpdated
// sets back to zero.
void CloudFiles::landOctreeRebuild()
{
    reloadRebuiltCloud();
    drawOctreeUpdated();
}

void CloudFiles::reloadRebuiltCloud()
{
    const int r = octreeRebuild.result.load();
    // The result belongs to the rebuild of one LAS: a result of another (older) rebuild reloads nothing.
    if (r != 0 && !rebuiltLasPath.empty()) {
        if (r == 1 && octreeRebuild.resultLasPath() == rebuiltLasPath) reloadAfterRebuild = rebuiltLasPath;
        // The result stays set until the user presses OK, so clearing the path makes this step act
        // on it once.
        rebuiltLasPath.clear();
    }
    // A load running now would land over the reload: the rebuilt cloud waits for it to end.
    if (!reloadAfterRebuild.empty() && !app.loader.running.load()) {
        const std::string path = std::move(reloadAfterRebuild);
        // The request is dropped before the search, so it is not tried again when no slot has this
        // path.
        reloadAfterRebuild.clear();
        auto& clouds = app.cloudList.clouds;
        for (std::size_t i = 0; i < clouds.size(); ++i)
            if (clouds[i].sourcePath == path) {
                // Only the first slot with this path is reloaded, and the loop ends here without
                // touching the list again.
                app.cloudList.reloadCloudSlot(int(i));
                break;
            }
    }
}

void CloudFiles::drawOctreeUpdated()
{
    OctreeRebuildState& rebuild = octreeRebuild;
    const int r = rebuild.result.load();

    openWhenNoOtherPopup("Octree updated", r != 0);
    centreNextModal();
    if (ImGui::BeginPopupModal("Octree updated", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        const std::string status = rebuild.statusText();
        const int shown = rebuild.result.load();
        if (shown == 2) ImGui::TextColored(ImVec4(1, 0.5f, 0.4f, 1), "Octree update FAILED.");
        else ImGui::TextUnformatted("Octree updated from the saved LAS.");
        ImGui::TextDisabled("%s", status.c_str());
        if (shown == 1) ImGui::TextDisabled("The cloud is reloading from it.");
        ImGui::Spacing();
        if (ImGui::Button("OK", ImVec2(160, 0)) || enterPressed()) {
            // Without this reset the result would open the window again on the next frame.
            rebuild.result.store(0);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

}  // namespace zelt
