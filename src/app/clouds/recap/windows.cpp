// The ReCap export's windows and lines: the writer choice the project machinery shows, and in the Point cloud
// edit panel the replace question, the help, the indexer line with "Locate decap.exe...", progress and status.
#include <cmath>

#include <imgui.h>

#include "app/app.h"
#include "app/clouds/files/files.h"
#include "app/clouds/recap/export_jobs.h"
#include "app/clouds/recap/export_part.h"
#include "app/common/panel_service.h"
#include "scene/vr_shared.h"
#include "platform/utf8_path.h"
#include "cloud/recap/recap_import.h"
#include "ui/file_dialog.h"
#include "ui/file_dialog_kinds.h"
#include "ui/property_rows.h"
#include "ui/skin.h"

namespace zelt {

namespace {

const char* const kRecapHelp =
    "Writes the (edited) cloud as a ReCap project (.rcp + .rcs) that AutoCAD, Revit and Navisworks attach natively "
    "(POINTCLOUDATTACH). With Autodesk ReCap installed, the cloud is saved as LAS and indexed by ReCap's own "
    "decap.exe (Autodesk's bits produce the file). Without it -- or with the checkbox below -- ZELTA's built-in "
    "writer produces the .rcs itself: no Autodesk software needed. Exporting onto a project that is already there "
    "asks first, then replaces it whole (the .rcp and its \"Support\" scans).";

// The order of the three densities must stay that of the combo and of recapDensity, which the
// export turns into a spacing by shifting 1 left: 0, 1 and 2 give 1, 2 and 4.
const char* const kDensityHelp =
    "Point spacing of the written ReCap scan. Built-in writer only -- decap.exe does its own indexing.\n\n"
    "Full (default) -- every point, to the millimetre the RCS format stores; only exact duplicates are dropped. "
    "About the size ReCap's own import makes.\n\nBalanced -- one point per 2 mm. Visually identical at working "
    "zoom, smaller files.\n\nCompact -- one point per 4 mm for lightweight sharing.";

// The scan stores thousandths of the coordinates' own unit, so the spacings are 2 and 4 of those.
const char* const kDensityHelpFeet =
    "Point spacing of the written ReCap scan. Built-in writer only -- decap.exe does its own indexing.\n\n"
    "Full (default) -- every point, to the thousandth of a foot the RCS format stores; only exact duplicates are "
    "dropped. About the size ReCap's own import makes.\n\nBalanced -- one point per 0.002 ft. Visually identical "
    "at working zoom, smaller files.\n\nCompact -- one point per 0.004 ft for lightweight sharing.";

// The position applies to the next window begun, so call this directly before BeginPopupModal. It
// is set only as the window appears, which leaves the user free to move it afterwards; the pivot
// of 0.5 puts the window's middle, not its corner, at the centre.
void centreNext()
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
}


}  // namespace

// Must be called each frame while a target may be waiting. A filled recapTarget opens the
// question; Export moves the path to recapConfirmedTarget, where panelPreparations picks it up,
// and Cancel drops it.
void RecapExport::drawRecapWriterChoice()
{
    const char* id = "ReCap writer";
    // The filled target, not a click, opens the popup, so both answers must clear recapTarget;
    // otherwise the next frame would open it again.
    if (!recapTarget.empty() && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    centreNext();
    // EndPopup may be called only after a begin that returned true, hence the early return.
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted("Write this ReCap project with:");
    ImGui::TextDisabled("%s", recapTarget.c_str());
    ImGui::Spacing();
    // The choice is stored on the click, not on Export, so it survives Cancel and is preselected
    // for the next target.
    if (ImGui::RadioButton("Autodesk decap.exe", !recapUseBuiltIn)) recapUseBuiltIn = false;
    ImGui::TextDisabled("   Autodesk's own indexer produces the .rcs. The\n   reference route for client deliverables, and\n"
                        "   slower -- it re-reads the cloud through a LAS.");
    ImGui::Spacing();
    if (ImGui::RadioButton("ZELTA built-in writer", recapUseBuiltIn)) recapUseBuiltIn = true;
    ImGui::TextDisabled("   ZELTA writes the .rcs itself: near-instant, and\n   no Autodesk software involved.");
    if (recapUseBuiltIn) {
        ImGui::Spacing();
        ImGui::Indent(24);
        // The index is stored directly in recapDensity. Each item ends in a null, and the
        // literal's own terminator supplies the second null that closes the list.
        ui::propCombo("Export density", &recapDensity, "Full\0Balanced\0Compact\0");
        ui::helpMarker(app.shared.lengthText().feet() ? kDensityHelpFeet : kDensityHelp);
        ImGui::Unindent(24);
    }
    ImGui::Spacing();
    ImGui::Separator();
    if (ui::accentButton("Export##recapwriter", ImVec4(0.13f, 0.66f, 0.60f, 1), ImVec2(150, 0))) {
        recapConfirmedTarget = recapTarget;
        recapTarget.clear();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel##recapwriter", ImVec2(150, 0)) || escapeAnswersQuestion()) {
        recapTarget.clear();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The replace question runs off recapReplacePath, which panelPreparations fills when the confirmed
// target already holds a project. While it is filled, no further confirmed target is taken.
void RecapExport::drawPanelLines()
{
    const char* id = "Replace ReCap project?";
    // Reopens the question in any frame where it is unanswered but not open; answerReplace empties
    // the path and so ends this.
    if (!recapReplacePath.empty() && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    centreNext();
    if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        const std::filesystem::path rcp = pathFromUtf8(recapReplacePath);
        ImGui::TextUnformatted("A ReCap project of that name is already there.");
        ImGui::Spacing();
        ImGui::TextUnformatted("Exporting replaces it. Deleted first:");
        ImGui::Text("%s", recapReplacePath.c_str());
        ImGui::Text("%s\\", utf8Of(recap::supportFolder(rcp)).c_str());
        // The count and size were measured once when the question was raised, so drawing does not
        // walk the folder every frame.
        ImGui::TextUnformatted(recapReplaceSizeText(recapReplaceFiles, recapReplaceBytes).c_str());
        ImGui::TextUnformatted("The whole \"Support\" folder is replaced, including any scans\nthis export does not write "
                               "back. The old project is only set\naside and is deleted once the new one is written -- "
                               "if the\nexport fails, or the project is still open in ReCap /\nattached in AutoCAD "
                               "(which keeps it locked), the old files\nare restored untouched.");
        // Both answers are collected before either is acted on, so the Cancel button is still
        // drawn in the frame where Replace is clicked.
        const bool replace = ImGui::Button("Replace##recapreplace", ImVec2(160, 0));
        ImGui::SameLine();
        const bool cancel = ImGui::Button("Cancel##recapreplace", ImVec2(160, 0)) || escapeAnswersQuestion();
        if (replace || cancel) {
            ImGui::CloseCurrentPopup();
            // Clears recapReplacePath for either answer. On true it sets the old project aside and
            // starts the export; if setting aside fails, the reason becomes the status text and
            // nothing starts.
            answerReplace(replace);
        }
        ImGui::EndPopup();
    }
    if (recapIndexerPath.empty()) {
        ImGui::TextDisabled("Autodesk ReCap not found -- using ZELTA's built-in writer.");
        ui::helpMarker(kRecapHelp);
        ImGui::SameLine();
        if (ImGui::SmallButton("Locate decap.exe...")) {
            ui::FileDialogRequest request = ui::openCloudRequest();
            request.title = "Locate decap.exe";
            // The braced list copies the last filter before the assignment discards the old ones,
            // so reading from the same vector is fine. It needs at least one filter in the
            // request.
            request.filters = {request.filters.back()};  // all files
            // An empty path changes nothing. An accepted program fills recapIndexerPath, after
            // which the other branch is drawn and later save targets go through the writer choice.
            // The callback keeps this, so the export part must outlive the dialog.
            app.panelService->pickFile(std::move(request), [this](const std::string& path) {
                if (!path.empty()) acceptLocatedIndexer(path);
            });
        }
    } else {
        ImGui::TextDisabled("ReCap indexer: %s", recapIndexerPath.c_str());
        ui::helpMarker(kRecapHelp);
    }
    if (recapExportJob.busy.load()) {
        // The bar shows activity, not the share done: it fills once every 4 seconds, so at 6
        // seconds t is 1.5 and the bar stands at half.
        const double t = ImGui::GetTime() * 0.25;
        ImGui::ProgressBar(float(t - std::floor(t)), ImVec2(-1, 0), "ReCap indexing...");
    } else if (const std::string text = status(); !text.empty()) {
        // The text can contain a file path, so it goes through %s and a percent sign in it is not
        // read as a format.
        ImGui::TextWrapped("%s", text.c_str());
    }
}

}  // namespace zelt
