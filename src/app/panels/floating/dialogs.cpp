// Dropped files, the "Project info" dialog and the "GUI colours" window.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/panels/host.h"
#include "app/project/flow.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "platform/utf8_path.h"
#include "ui/recent_list.h"
#include "ui/skin.h"
#include "app/common/text.h"

#include "app/common/services.h"
#include "core/text_case.h"
#include "platform/atomic_file.h"
#include "ui/imgui_glue/window_appearing.h"

#include <imgui.h>

#include <cmath>
#include <cstring>

namespace zelt {
namespace {

// One labelled single-line field of the project info dialog.
void projectInfoField(const char* label, char* buffer, std::size_t size, float labelColumn)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine(labelColumn);
    ImGui::SetNextItemWidth(-1);
    std::string id = std::string("##meta") + label;
    ImGui::InputText(id.c_str(), buffer, size);
}

bool sameColour(const ImVec4& a, const ImVec4& b)
{
    return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f &&
           std::fabs(a.w - b.w) < 1e-6f;
}

}  // namespace

void PanelHost::takeDroppedFiles()
{
    std::vector<std::string> dropped = zelt::takeDroppedFiles();
    if (dropped.empty()) return;
    std::vector<std::string> files = collectDroppedFiles(dropped);
    if (files.empty()) {
        app.shared.setStatus("Nothing ZELTA can open was in what you dropped.");
        return;
    }
    openPickedFiles(files, "dropped");
}

void PanelHost::openPickedFiles(const std::vector<std::string>& files, const char* how)
{
    pickedFiles = files;
    app.cloudList.setPickedFiles(files);
    setPanelShown("Open", true);
    dock.focusPanel("Open");
    if (anythingLoading) {
        app.shared.setStatus(std::to_string(files.size()) + " file(s) " + how +
                             " -- press Load when what is loading now has finished.");
    } else {
        app.cloudList.openLoadPicked();
    }
}

void PanelHost::pickFile(ui::FileDialogRequest request, std::function<void(const std::string&)> done)
{
    // The folders of earlier picks, shared with the other running copies through the recent-folders file.
    fileDialog.setRecentFolders(ui::loadRecentList(recentFoldersPath, kRecentFoldersMax));
    fileDialog.open(std::move(request), [this, done = std::move(done)](const std::string& path) {
        if (!path.empty())
            ui::pushRecentEntry(recentFoldersPath, utf8Of(pathFromUtf8(path).parent_path()), kRecentFoldersMax);
        if (done) done(path);
    });
}

void PanelHost::pickFiles(ui::FileDialogRequest request, std::function<void(const std::vector<std::string>&)> done)
{
    fileDialog.setRecentFolders(ui::loadRecentList(recentFoldersPath, kRecentFoldersMax));
    fileDialog.openMany(std::move(request), [this, done = std::move(done)](const std::vector<std::string>& paths) {
        if (!paths.empty())
            ui::pushRecentEntry(recentFoldersPath, utf8Of(pathFromUtf8(paths.front()).parent_path()), kRecentFoldersMax);
        if (done) done(paths);
    });
}

void ProjectFlow::drawProjectInfoDialog()
{
    if (projectInfoOpen && !ImGui::IsPopupOpen("Project info##projinfo")) ImGui::OpenPopup("Project info##projinfo");
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(560, 0), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal("Project info##projinfo", nullptr, ImGuiWindowFlags_NoSavedSettings)) return;
    ImGui::TextWrapped("Free-text project details, saved inside the project file. They head every exported report "
                       "and drawing title block (quantities, profiles, orthophoto captions). Older projects load "
                       "with the fields empty.");
    float column = ImGui::CalcTextSize("Job number").x + 16.0f;
    projectInfoField("Project", projectInfo.project, sizeof projectInfo.project, column);
    projectInfoField("Client", projectInfo.client, sizeof projectInfo.client, column);
    projectInfoField("Site", projectInfo.site, sizeof projectInfo.site, column);
    projectInfoField("Job number", projectInfo.jobNumber, sizeof projectInfo.jobNumber, column);
    projectInfoField("Surveyor", projectInfo.surveyor, sizeof projectInfo.surveyor, column);
    ImGui::TextUnformatted("Notes");
    ImGui::InputTextMultiline("##metaNotes", projectInfo.notes, sizeof projectInfo.notes,
                              ImVec2(-1, ImGui::GetTextLineHeight() * 3 + ImGui::GetStyle().FramePadding.y * 2));
    if (ImGui::Button("Close", ImVec2(140, 0))) {
        projectInfoOpen = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    ImGui::TextDisabled("They are saved with the project.");
    ImGui::EndPopup();
}

void PanelHost::applySkin() { ui::applySkin(ui::skinState().skin); }

bool PanelHost::saveGuiColours()
{
    std::string error;
    if (!platform::replaceFileAtomically(guiColoursPath, ui::formatGuiColours(guiColours), error, platform::processTempSuffix())) {
        std::fprintf(stderr, "[ui] %s\n", error.c_str());
        app.shared.setStatus(error);
        return false;
    }
    return true;
}

void PanelHost::drawGuiColoursWindow()
{
    if (!guiColoursOpen || !ui::windowMayAppear("GUI colours")) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                            ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(520, 620), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("GUI colours", &guiColoursOpen)) {
        ImGui::End();
        return;
    }
    ImGui::TextWrapped("Every colour the GUI draws with. Changes are live, and kept in zelta_colors.txt beside the exe.");
    ImGui::SetNextItemWidth(-ImGui::CalcTextSize("Clear").x - ImGui::GetStyle().FramePadding.x * 4);
    ImGui::InputTextWithHint("##colfilter", "filter by name", colourFilter, sizeof colourFilter);
    ImGui::SameLine();
    if (ImGui::Button("Clear##colfilterclear")) colourFilter[0] = '\0';
    if (ImGui::Button("Reset everything##colresetall", ImVec2(180, 0))) {
        guiColours = ui::GuiColours{};
        applySkin();
        saveGuiColours();
    }
    ImGui::SameLine();
    ImGui::TextDisabled("(back to the skin's own colours)");
    std::string filter = lowerAscii(colourFilter);
    float footer = ImGui::GetFrameHeightWithSpacing() * 2;
    ImGui::BeginChild("##colbody", ImVec2(0, -footer), true);
    const ImGuiColorEditFlags flags = ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_AlphaBar;
    if (ImGui::CollapsingHeader("ZELTA palette")) {
        ImGui::TextDisabled("The section headers' rails and the accent buttons.");
        const auto& defaults = ui::paletteDefaults();
        for (std::size_t i = 0; i < defaults.size(); ++i) {
            if (!containsLowered(filter, defaults[i].name)) continue;
            ImGui::PushID(int(i));
            ImGui::ColorEdit4("##pc", &guiColours.palette[i].x, flags);
            if (ImGui::IsItemDeactivatedAfterEdit()) saveGuiColours();
            ImGui::SameLine();
            ImGui::TextUnformatted(defaults[i].name);
            if (!sameColour(guiColours.palette[i], defaults[i].defaultValue)) {
                ImGui::SameLine();
                if (ImGui::SmallButton("Reset")) {
                    guiColours.palette[i] = defaults[i].defaultValue;
                    saveGuiColours();
                }
            }
            ImGui::PopID();
        }
    }
    if (ImGui::CollapsingHeader("ImGui colours")) {
        ImGui::TextDisabled("Text, windows, frames, buttons, headers, tabs, docking, plots, tables.");
        ImGuiStyle& style = ImGui::GetStyle();
        for (int i = 0; i < ImGuiCol_COUNT; ++i) {
            const char* name = ImGui::GetStyleColorName(i);
            if (!containsLowered(filter, name)) continue;
            ImGui::PushID(i);
            if (ImGui::ColorEdit4("##ic", &style.Colors[i].x, flags)) guiColours.setOverride(name, style.Colors[i]);
            if (ImGui::IsItemDeactivatedAfterEdit()) saveGuiColours();
            ImGui::SameLine();
            ImGui::TextUnformatted(name);
            bool overridden = false;
            for (const auto& o : guiColours.imgui) overridden |= o.name == name;
            if (overridden) {
                ImGui::SameLine();
                if (ImGui::SmallButton("Reset")) {
                    guiColours.dropOverride(name);
                    applySkin();
                    saveGuiColours();
                }
            }
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
    int changed = int(guiColours.imgui.size());
    ImGui::Text("%d ImGui colour%s changed", changed, plural(changed));
    if (ImGui::Button("Close##colclose", ImVec2(120, 0))) guiColoursOpen = false;
    ImGui::End();
}

}  // namespace zelt
