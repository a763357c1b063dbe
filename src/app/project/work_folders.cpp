// Clouds of a project whose octree is built in a work folder: the save-first rule for an unsaved project, the
// registry of work-folder clouds, saving a newly built cloud into the project, and releasing the work folders
// once the clouds are read from the project pack.
#include <algorithm>
#include <cctype>
#include <system_error>

#include <imgui.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/panel_service.h"
#include "app/project/flow.h"
#include "cloud/cloud_loader.h"
#include "scene/vr_shared.h"
#include "app/clouds/files/files.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "cloud/octree/octree_source.h"
#include "cloud/pack/pack_reader.h"
#include "cloud/scans/work_folders.h"
#include "core/text_case.h"

namespace zelt {

namespace fs = std::filesystem;

// Both the extension and the file itself must agree: a path ending in .ZELTA counts, because the
// extension is lowered first, but a file of that name that is no pack does not. An unsaved project
// has an empty path and is never a pack.
bool ProjectFlow::projectIsPack() const
{
    if (projectPath.empty()) return false;
    return lowerExtension(pathFromUtf8(projectPath)) == ".zelta" && pack::isPackFile(projectPath);
}

bool ProjectFlow::saveRunning() const { return projectSaveRunning || packSave != nullptr || reportingSave != nullptr; }

// Keeps one open at a time: a second request replaces the continuation and folder of the first.
// For a cloud path /scans/a.las the folder kept is /scans; an empty path keeps an empty folder.
bool ProjectFlow::requestSaveFirst(std::function<void()> continuation, const std::string& cloudPath)
{
    if (projectIsPack()) return false;
    pendingCloudFolder = cloudPath.empty() ? std::string() : utf8Of(pathFromUtf8(cloudPath).parent_path());
    pendingCloudContinuation = std::move(continuation);
    saveFirstModal = true;
    saveFirstWaiting = false;
    return true;
}

// Redirects the usual octree folder to a fresh work folder, so a later build lands there, and
// records both paths for releaseCloudWorkDirs.
void ProjectFlow::registerCloudSource(const std::string& sourcePath, bool force)
{
    // A source already registered keeps its work folder even with force, so a build under way
    // never has its mapping changed.
    if (sourcePath.empty() || cloudWorkDirs.count(sourcePath) || !projectIsPack()) return;
    // A cloud the project pack holds is read from the pack: nothing is built, so nothing is saved into it again.
    if (const auto held = cloudSourceFor(sourcePath); !force && held && held->isPack()) return;
    const fs::path d = octreeDirForSource(pathFromUtf8(sourcePath));
    if (d.empty()) return;
    std::error_code ec;
    // An octree that exists already is used as it is.
    if (!force && fs::exists(d / "metadata.json", ec)) return;
    const fs::path w = uniqueWorkName(d.parent_path(), utf8Of(d.filename()));
    mapCloudToOctree(d, w);
    cloudWorkDirs[sourcePath] = {utf8Of(d), utf8Of(w)};
}

// Returns the path of a .las inside a new work folder, and that path is also the registry key. The
// base is the preferred folder if it exists, otherwise the project's folder, otherwise empty.
std::string ProjectFlow::newWorkCloudPath(const std::string& preferredFolder, const std::string& stem)
{
    cleanWorkDirsOnce();
    std::error_code ec;
    fs::path base;
    if (!preferredFolder.empty() && fs::is_directory(pathFromUtf8(preferredFolder), ec)) base = pathFromUtf8(preferredFolder);
    else if (!projectPath.empty()) base = pathFromUtf8(projectPath).parent_path();
    const fs::path w = uniqueWorkName(base, stem + ".octree");
    fs::create_directories(w, ec);
    const std::string result = utf8Of(w / (stem + ".las"));
    // The empty octreeDir tells releaseCloudWorkDirs that no mapping was made here, so there is
    // none to undo.
    cloudWorkDirs[result] = {std::string(), utf8Of(w)};
    return result;
}

void ProjectFlow::drawSaveFirstModal()
{
    const char* title = "Save the project first";
    // The flag stays true until a button or key answers, so the popup is opened again if it was
    // closed by other means.
    if (saveFirstModal && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted("Point clouds are kept inside the project file (.zelta).");
    ImGui::TextWrapped("Save the project once, and the cloud opens: its octree is built in a temporary folder and "
                       "saved into the project -- no .octree folder is left anywhere.");
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.13f, 0.66f, 0.60f, 1.0f));
    const bool save = ImGui::Button("Save project...##savefirst", ImVec2(170, 0)) ||
                      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter));
    ImGui::PopStyleColor();
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel##savefirst", ImVec2(120, 0)) ||
                        escapeAnswersQuestion();
    // saveRequested is raised together with saveFirstWaiting: saveNewCloudIntoProject would
    // otherwise find no save under way and drop the open as not saved.
    if (save) {
        saveFirstWaiting = true;
        saveFirstModal = false;
        saveRequested = true;
        ImGui::CloseCurrentPopup();
    } else if (cancel) {
        saveFirstModal = false;
        pendingCloudContinuation = nullptr;
        pendingCloudFolder.clear();
        app.shared.setStatus("Not opened: a point cloud opens into a saved project.");
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Meant to be called repeatedly: each call either finds its conditions met and acts, or leaves the
// flags for a later one. The first half resumes the open kept by requestSaveFirst, the second
// saves newly built clouds.
void ProjectFlow::saveNewCloudIntoProject()
{
    // The save may still be asking where in the file dialog.
    if (saveFirstWaiting && !saveRequested && !saveRunning() && !app.panelService->fileDialogOpen()) {
        saveFirstWaiting = false;
        // Taken out and cleared before it runs, because the open may itself call requestSaveFirst
        // and store a new continuation, which clearing afterwards would lose.
        std::function<void()> open = std::move(pendingCloudContinuation);
        pendingCloudContinuation = nullptr;
        // Whether the save succeeded is read from its result: after a cancelled dialog or a failed
        // first save the project is still no pack.
        if (projectIsPack()) {
            if (open) open();
        } else if (open) {
            app.shared.setStatus("Not opened: the project was not saved.");
        }
    }
    if (newCloudSavePending) {
        // Not behind the quit question either: the save's window would take the question's place.
        const bool idle = !saveRunning() && !app.loader.running.load() && !app.loader.done.load() && app.cloudList.queuedOpens.empty() &&
                          !saveRequested && !saveFirstModal && !saveFirstWaiting && !quitPending();
        // The flag stays set while anything is busy, so several clouds opened in a row end in one
        // save after the last.
        if (!idle) return;
        newCloudSavePending = false;
        if (projectIsPack()) {
            app.shared.setStatus("Saving the new cloud into the project...");
            if (packSaveStart) packSaveStart(projectPath, 1);
        }
    }
}

void ProjectFlow::releaseCloudWorkDirs()
{
    for (auto it = cloudWorkDirs.begin(); it != cloudWorkDirs.end();) {
        const std::string& s = it->first;
        const CloudSlot* slot = nullptr;
        for (const CloudSlot& c : app.cloudList.clouds)
            if (c.sourcePath == s) {
                slot = &c;
                break;
            }
        // A cloud still loading or queued may have no slot yet, but its work folder is needed all
        // the same.
        const bool inUse = (app.loader.running.load() && app.loader.path == s) ||
                           std::find(app.cloudList.queuedOpens.begin(), app.cloudList.queuedOpens.end(), s) != app.cloudList.queuedOpens.end();
        const bool fromPack = slot && slot->octree && slot->octree->source && slot->octree->source->isPack();
        // An entry goes when its cloud is neither listed nor on its way in, or when its octree is
        // read from the pack. A listed cloud still reading its work folder, or without an octree,
        // keeps its entry.
        if (!((!slot && !inUse) || fromPack)) {
            ++it;
            continue;
        }
        // The mapping goes before the folder, so the usual path no longer leads to files being
        // deleted.
        if (!it->second.octreeDir.empty()) unmapCloudOctree(pathFromUtf8(it->second.octreeDir));
        std::error_code ec;
        const fs::path work = pathFromUtf8(it->second.workDir);
        fs::remove_all(work, ec);
        removeWorkFolderIfEmpty(work);
        // erase returns the next entry, so this path must not advance the iterator again; s refers
        // to the erased key and is invalid from here.
        it = cloudWorkDirs.erase(it);
    }
}

}  // namespace zelt
