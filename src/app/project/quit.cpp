// The quit flow: a close request becomes a question only when something would be lost; the saved state that
// the question compares with is taken once the loads of a project have landed.
#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/common/chrome_services.h"
#include "app/project/flow.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace zelt {

bool ProjectFlow::hasUnsavedChanges()
{
    return stateChangedSinceSaved() || anyCloudHasUnsavedEdits() || app.fullDetail.parkedEditsExist();
}

namespace {
constexpr std::uint64_t kChangedMark = 0x5A5A5A5A5A5A5A5Aull;  // makes the saved state differ from any state
}  // namespace

std::uint64_t ProjectFlow::readMark() const
{
    // A recovered project, or one the reader had to mend, counts as changed, so quitting asks to save it.
    return projectRecovered || projectReadMended ? kChangedMark : 0ull;
}

void ProjectFlow::landCloud(const std::function<void()>& landing)
{
    const bool follow = !savedStateHasClouds && !stateChangedSinceSaved();
    landing();
    if (follow) takeSavedState();
}

void ProjectFlow::noteSavedStateWhenSettled()
{
    if (!noteSavedState || app.frameClock->loadingNow()) return;
    noteSavedState = false;
    // A change the user made to the document while the clouds came in stays a change once they are in.
    const bool changedWhileLoading = !savedStateHasClouds && stateChangedSinceSaved();
    savedStateHasClouds = true;
    takeSavedState(changedWhileLoading ? kChangedMark : readMark());
    noteAutosaveSavedState();
}

void ProjectFlow::saveAndQuit()
{
    quitAfterSave = true;
    saveAsRequested = true;
}

void ProjectFlow::quitSaveLanded(bool saved)
{
    if (!quitAfterSave) return;
    quitAfterSave = false;
    if (saved) requestClose();
}

void ProjectFlow::quitDiscardingChanges()
{
    // The parked point edits belong to the project file; quitting without saving drops them.
    app.fullDetail.removeParkedEditsFile();
    requestClose();
}

std::string ProjectFlow::autosaveLine() const
{
    if (!autosave.on) return "Autosave is off (View > Autosave).";
    if (autosave.lastFile.empty()) return {};
    return "Last autosave: " + lastAutosaveLabel() + " (Open > Load last autosave).";
}

void ProjectFlow::drawModalDialogs()
{
    // A close asked for while the save's window may show waits until that save has landed: the question and
    // that window are both modal at the top level, and each would close the other at its opening, the question
    // with the close request. The landed save then decides whether anything is left unsaved.
    if (quitRequested && !saveWindowMayShow()) {
        quitRequested = false;
        if (!hasUnsavedChanges())
            requestClose();
        else
            ImGui::OpenPopup("Exit ZELTA?##exit");
    }
    quitQuestionOpen = ImGui::BeginPopupModal("Exit ZELTA?##exit", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    if (quitQuestionOpen) {
        const char* question = "Quit ZELTA? Unsaved changes will be lost.";
        ImGui::TextUnformatted(question);
        std::string line = autosaveLine();
        if (!line.empty()) ImGui::TextDisabled("%s", line.c_str());
        ImGui::Spacing();
        // The buttons share the width of the texts above: sized from the room left in a window that fits its
        // content, they would widen it a little every frame. Whole pixels: three fractional widths can add up to
        // a pixel more or less from frame to frame.
        const ImGuiStyle& style = ImGui::GetStyle();
        const float textWidth = std::max(ImGui::CalcTextSize(question).x, ImGui::CalcTextSize(line.c_str()).x);
        const float width = std::floor((std::max(textWidth, 360.0f) - 2 * style.ItemSpacing.x) / 3.0f);
        if (ImGui::Button("Save and quit##exitsave", ImVec2(width, 0))) {
            ImGui::CloseCurrentPopup();
            saveAndQuit();
        }
        ImGui::SameLine();
        if (ImGui::Button("Quit", ImVec2(width, 0))) {
            ImGui::CloseCurrentPopup();
            quitDiscardingChanges();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(width, 0))) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

}  // namespace zelt
