// The "Decode ASCII point cloud" dialog: the first lines of a text cloud, its separator, decimal comma,
// header lines, column roles and value ranges; Import stores the settings and opens the cloud with them.
#include <algorithm>
#include <cstdio>
#include <cfloat>
#include <cstring>

#include <imgui.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/project_service.h"
#include "cloud/cloud_loader.h"
#include "scene/vr_shared.h"
#include "app/clouds/files/files.h"
#include "cloud/formats/ascii_layout.h"
#include "platform/utf8_path.h"
#include "ui/panel_window.h"
#include "ui/property_rows.h"
#include "ui/skin.h"

namespace zelt {

// Decides whether opening this path stops here. True means the open ends: the file was refused,
// the dialog was prepared or preparing it failed. False lets the open go on, for a file that is no
// text cloud or one that Import has just confirmed.
bool CloudList::textImportWanted(const std::string& path)
{
    if (!ascii::isTextCloud(pathFromUtf8(path))) return false;
    // Text clouds of one stem share their derived files: the one whose conversion is there keeps it.
    if (const std::string owner = ascii::convertedFilesOwner(pathFromUtf8(path)); !owner.empty()) {
        const std::string text = ascii::convertedFilesTakenText(pathFromUtf8(path), owner);
        std::fprintf(stderr, "[cloud] %s\n", text.c_str());
        app.shared.setStatus(text);
        // A refused open also uses up the confirmation, so a later open of the same file cannot
        // skip the dialog.
        if (path == textImport.confirmedPath) textImport.confirmedPath.clear();
        return true;
    }
    // Import puts the path here before it calls doLoadCloud, so that one open passes without
    // asking.
    if (path == textImport.confirmedPath) {
        textImport.confirmedPath.clear();  // once: the next open of the file shows the dialog again
        return false;
    }
    std::string message;
    // When prepare fails only the status line changes; the answer is still true, so the file is
    // not opened without settings.
    if (!textImport.prepare(path, message)) app.shared.setStatus(message);
    return true;
}

void CloudList::drawTextCloudImport()
{
    TextCloudImport& t = textImport;
    // With t.open false but the popup still open the code goes on, so that BeginPopupModal gets to
    // close it.
    if (!t.open && !ImGui::IsPopupOpen(kTextImportPopup)) return;
    if (t.open && !ImGui::IsPopupOpen(kTextImportPopup)) {
        // Opened over another question it would close that one unanswered: it waits for the answer.
        if (ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return;
        ImGui::OpenPopup(kTextImportPopup);
        // An auto-sized window knows its size only after its content has been laid out, so the
        // centre is forced for four frames, not one.
        t.centreFrames = 4;
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowSizeConstraints(ImVec2(820, 0), ImVec2(FLT_MAX, FLT_MAX));
    ui::centerNextWindow(true);
    if (t.centreFrames > 0) {
        --t.centreFrames;
        ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                                ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    }
    if (!ImGui::BeginPopupModal(kTextImportPopup, &t.open, ImGuiWindowFlags_AlwaysAutoResize)) return;

    const float h = vp->WorkSize.y;
    const float reserve = 2 * ImGui::GetFrameHeightWithSpacing() + 6 * ImGui::GetTextLineHeightWithSpacing();
    // A work height of 1000 gives min(800, 700) = 700 less the reserve; at 2400 the 35 % share,
    // 840, takes over. The result never falls below 160, however small the window is.
    const float bodyHeight = std::max(std::max(std::min(0.8f * h, 700.0f), 0.35f * h) - reserve, 160.0f);
    // The body keeps the buttons on screen: it scrolls beyond its height.
    ImGui::BeginChild("##asciiBody", ImVec2(880, bodyHeight), false);

    ImGui::TextUnformatted(utf8Of(pathFromUtf8(t.path).filename()).c_str());
    ImGui::SameLine();
    ImGui::TextDisabled("   %.1f MB, about %.1f M lines", double(t.sample.fileSize) / 1048576.0,
                        double(t.sample.estimatedLines) / 1e6);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("Tell ZELTA how each line is laid out. The guess below comes from the first lines; fix what is "
                       "wrong, then Import. A 'Name' column labels each point in the 3D view (View 3D > Point names).");
    ImGui::PopStyleColor();

    // A reference: the widgets edit the settings that are previewed below and that Import copies
    // to the loader.
    ascii::DecoderSettings& s = t.settings;
    ImGui::BeginChild("##asciiRaw", ImVec2(-1, 66), true, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PushFont(ImGui::GetIO().Fonts->Fonts[0]);
    for (std::size_t i = 0; i < std::min<std::size_t>(5, t.sample.lines.size()); ++i) {
        // Skipped lines are grey: with skip = 2 the lines numbered 1 and 2, whose indices are 0
        // and 1.
        const ImVec4 colour = std::int32_t(i) < s.skip ? ImVec4(0.55f, 0.6f, 0.7f, 1) : ImVec4(0.85f, 0.88f, 0.92f, 1);
        ImGui::TextColored(colour, "%3d  %s", int(i + 1), t.sample.lines[i].c_str());
    }
    ImGui::PopFont();
    ImGui::EndChild();

    // Collects changes from all the inputs so that the layout is guessed once, after the last of
    // them. The |= form still calls every widget, which || would not.
    bool reguess = false;
    reguess |= ui::propCombo("Separator", &t.separatorChoice, "Space / tab\0Tab\0Comma\0Semicolon\0Other\0");
    if (t.separatorChoice == 4) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(40);
        reguess |= ImGui::InputText("##asciiCustomSep", t.customSeparator, sizeof t.customSeparator);
    }
    // Runs on every frame, ahead of the guess and of the first use of s.sep below.
    t.applySeparatorChoice();
    reguess |= ImGui::Checkbox("Merge repeated separators##asciiMerge", &s.merge);
    ui::helpMarker("On: 'a  b' (two spaces) is two cells. Off: an empty cell between two separators counts -- what a "
                   "CSV with blank fields needs.");
    ImGui::SameLine();
    // With a comma as the separator "1,5" is already two cells, so it cannot also be a decimal
    // number.
    ImGui::BeginDisabled(s.sep == ',');
    reguess |= ImGui::Checkbox("Decimal comma (1,5)##asciiComma", &s.comma);
    ImGui::EndDisabled();
    ui::propLabel("Header lines to skip");
    ImGui::SetNextItemWidth(120);
    // The field accepts typed negative numbers, hence the clamp to 0 before the guess uses it.
    if (ImGui::InputInt("##asciiSkip", &s.skip, 1, 100)) {
        s.skip = std::max(s.skip, 0);
        reguess = true;
    }
    ui::helpMarker("Lines at the top that are not points (a title, column names, a count). Grey in the raw view above.");
    // Comes before previewRows, so the rows drawn in this frame are split with the same settings.
    if (reguess) ascii::guessAsciiLayout(t.sample, s);

    std::vector<std::vector<std::string_view>> rows;
    const int count = t.previewRows(rows);
    ImGui::TextDisabled("Columns (%d) -- choose what each one is:", count);
    static const char* const presets[4] = {"X Y Z", "X Y Z R G B", "X Y Z I", "X Y Z I R G B"};
    for (int p = 0; p < 4; ++p) {
        ImGui::SameLine();
        if (ImGui::SmallButton(presets[p])) t.applyPreset(p);
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("Guess again")) ascii::guessAsciiLayout(t.sample, s);
    // Placed after the preset and guess buttons, so that roles has one entry per previewed column
    // whatever they left. The table indexes it without a check; added columns start as Ignore.
    s.roles.resize(std::size_t(count), ascii::Ignore);

    // ImGui asserts that a table has at least one column, so an empty preview draws none.
    if (count > 0) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float tableHeight = 6 * ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFrameHeight() + 4 * style.CellPadding.y;
        const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollX |
                                      ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingFixedFit;
        if (ImGui::BeginTable("##asciiCols", count, flags, ImVec2(-1, tableHeight))) {
            for (int c = 0; c < count; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, 96);
            // Keeps the row of role combos in view while the sample rows scroll.
            ImGui::TableSetupScrollFreeze(0, 1);
            ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
            for (int c = 0; c < count; ++c) {
                ImGui::TableSetColumnIndex(c);
                std::int32_t& role = s.roles[std::size_t(c)];
                // Relies on X, Y and Z being consecutive values. The answer is kept in a constant
                // because the combo may change the role between the push and the pop of the
                // colour, which must stay paired.
                const bool coordinate = role >= ascii::X && role <= ascii::Z;
                if (coordinate) ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.16f, 0.32f, 0.22f, 1));
                char id[32];
                std::snprintf(id, sizeof id, "##p_Column %d", c + 1);
                ImGui::SetNextItemWidth(-FLT_MIN);
                // The combo needs an index within its ten names; the role itself is written only
                // when the user picks one.
                int value = std::clamp(int(role), 0, 9);
                if (ui::reportedCombo(id, &value, ascii::roleNames, 10)) role = value;
                if (coordinate) ImGui::PopStyleColor();
            }
            for (const auto& row : rows) {
                ImGui::TableNextRow();
                // A row may have fewer cells than the widest one; its missing columns stay blank.
                for (int c = 0; c < count && std::size_t(c) < row.size(); ++c) {
                    ImGui::TableSetColumnIndex(c);
                    // A string_view has no terminating zero, which the "%s" format needs, so the
                    // cell is copied.
                    const std::string cell(row[std::size_t(c)]);
                    if (s.roles[std::size_t(c)] == ascii::Ignore) ImGui::TextDisabled("%s", cell.c_str());
                    else ImGui::TextUnformatted(cell.c_str());
                }
            }
            ImGui::EndTable();
        }
    }
    // The items are separate literals because "\0" directly followed by a digit would be read as
    // one longer octal escape, and the separator would be lost.
    if (t.hasRole(ascii::R)) ui::propCombo("Colour range", &s.color, "Auto\0" "0-255\0" "0-1\0" "0-65535\0");
    if (t.hasRole(ascii::Intensity))
        ui::propCombo("Intensity range", &s.inten, "Auto\0" "0-255\0" "0-1\0" "0-65535\0" "-2048..2047\0");
    ImGui::EndChild();

    bool ready = false;
    const std::string status = t.statusLine(ready);
    ImGui::TextColored(ready ? ImVec4(0.5f, 0.9f, 0.6f, 1) : ImVec4(1.0f, 0.6f, 0.4f, 1), "%s", status.c_str());
    // Only a pack project builds the octree in a work folder; otherwise it is made beside the file.
    if (app.projectService->projectIsPack())
        ImGui::TextDisabled("The decoded points go into the project file; nothing of ZELTA's is left next to your data.");
    else
        ImGui::TextDisabled("The decoded points are kept in an octree folder beside the file.");
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    // A running load blocks Import as well, since Import overwrites the settings held by the
    // loader.
    ImGui::BeginDisabled(!ready || app.loader.running.load());
    const bool import = ui::accentButton("Import##ascii", ui::paletteColour(ui::Palette::Green), ImVec2(half, 0));
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel##ascii", ImVec2(half, 0)) || escapeAnswersQuestion();
    if (import) {
        // The settings are written by the conversion, into the octree folder the cloud gets by then: written
        // here they would make that folder beside the data before a project's work folder is registered.
        app.loader.asciiSettings = s;
        app.loader.asciiSettingsPath = t.path;
        // Must be set before doLoadCloud, or textImportWanted would prepare the dialog again
        // instead of letting the file through.
        t.confirmedPath = t.path;
        currentCloudPath = t.path;
        t.open = false;
        ImGui::CloseCurrentPopup();
        // The popup is ended before the load starts, so doLoadCloud runs outside its window; the
        // return keeps EndPopup from being called twice.
        ImGui::EndPopup();
        doLoadCloud();
        return;
    }
    // Neither the loader's settings nor confirmedPath is touched here, so cancelling opens
    // nothing.
    if (cancel) {
        t.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace zelt
