// "Build octree?": asked before a picked cloud file is converted, with what is built, where, and the disk room.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/project_service.h"
#include "scene/vr_shared.h"
#include "app/clouds/opening/build_octree_text.h"
#include "app/clouds/files/files.h"
#include "cloud/formats/ascii_layout.h"
#include "cloud/formats/cloud_formats.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"

#include <imgui.h>

#include <cstdio>
#include <filesystem>

namespace zelt {

namespace fs = std::filesystem;

namespace {

bool octreeComplete(const fs::path& folder)
{
    std::error_code ec;
    for (const char* name : {"metadata.json", "hierarchy.bin", "points.bin"})
        if (!fs::is_regular_file(folder / name, ec)) return false;
    return true;
}

}  // namespace

bool CloudFiles::askBuildOctree(const std::string& path)
{
    if (path.empty() || app.projectService->cloudSourceFor(path)) return false;  // a cloud kept in the pack is built
    // A pack project builds the octree in its work folder: the folder is registered before it is looked at.
    app.projectService->registerCloudSource(path, false);
    const fs::path source = pathFromUtf8(path);
    const fs::path folder = octreeDirForSource(source);
    // A text cloud that finds another file of its stem's conversion there is not built: its open says why.
    if (folder.empty() || octreeComplete(folder) || (ascii::isTextCloud(source) && !ascii::convertedFilesAreFor(source)))
        return false;
    buildOctreeSource = path;
    buildEstimatePoints = sourcePointCount(source);  // from the header, or a scan of a text cloud
    buildEstimateBytes = zelt::buildEstimateBytes(buildSourceKindOf(path), buildEstimatePoints);
    std::error_code ec;
    const fs::path holder = pathFromUtf8(path).parent_path();
    const auto space = fs::space(holder.empty() ? fs::path(".") : holder, ec);
    buildFreeBytes = ec ? -1.0 : double(space.available);
    const BuildOctreeText t = buildOctreeText(path, buildEstimatePoints, buildEstimateBytes, buildFreeBytes);
    std::fprintf(stderr, "[cloud] Build octree? %s -- %s %s\n", path.c_str(), t.size.c_str(), t.space.c_str());
    return true;
}

void CloudFiles::drawBuildOctreeQuestion()
{
    const char* id = "Build octree?";
    openWhenNoOtherPopup(id, !buildOctreeSource.empty());
    centreNextModal();
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (buildOctreeSource.empty()) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const std::string source = buildOctreeSource;
    const BuildOctreeText t = buildOctreeText(source, buildEstimatePoints, buildEstimateBytes, buildFreeBytes);
    // The texts wrap at one width, so that the question keeps its shape whatever the file's name.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetFontSize() * 34);
    ImGui::TextUnformatted(t.intro.c_str());
    ImGui::Spacing();
    if (app.projectService->buildsInWorkFolder(source)) {
        ImGui::TextUnformatted("It is built in ZELTA's working folder, then saved into the project file -- nothing is "
                               "left beside your file:");
        ImGui::TextDisabled("%s", app.projectService->filePath().c_str());
    } else {
        ImGui::TextUnformatted("It will be built next to the file:");
        ImGui::TextDisabled("%s", utf8Of(octreeDirForSource(pathFromUtf8(source))).c_str());
    }
    ImGui::Spacing();
    if (!t.size.empty()) {
        ImGui::TextUnformatted(t.size.c_str());
        ImGui::TextDisabled("%s", t.note.c_str());
        if (t.spaceLevel == 2) ImGui::TextColored(ImVec4(1, 0.45f, 0.4f, 1), "%s", t.space.c_str());
        else if (t.spaceLevel == 1) ImGui::TextColored(ImVec4(1, 0.75f, 0.3f, 1), "%s", t.space.c_str());
        else if (!t.space.empty()) ImGui::TextUnformatted(t.space.c_str());
    } else {
        ImGui::TextDisabled("%s", t.note.c_str());
    }
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    const bool build = ImGui::Button("Build octree", ImVec2(160, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter));
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", ImVec2(160, 0)) || escapeAnswersQuestion();
    if (build) {
        buildOctreeSource.clear();
        app.cloudList.currentCloudPath = source;
        app.cloudList.doLoadCloud();
        app.shared.setStatus("Opening " + utf8Of(pathFromUtf8(source).filename()));
        ImGui::CloseCurrentPopup();
    } else if (cancel) {
        buildOctreeSource.clear();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace zelt
