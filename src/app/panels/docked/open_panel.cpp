// The "Open" panel: files picked through the program's file dialog, the picked list, the load settings with
// the estimate of what fits in memory, the Load button that starts the open flow, the last autosave and the
// recent projects.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <imgui.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/gpu/gpu_context.h"
#include "app/panels/host.h"
#include "app/project/flow.h"
#include "cloud/cloud_loader.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "platform/utf8_path.h"
#include "platform/memory_info.h"
#include "project/autosave_text.h"
#include "ui/file_dialog_kinds.h"
#include "ui/property_rows.h"

namespace zelt {

namespace {

// Draws the panel for choosing what to load, keeping the picked list, the join tick and the load
// settings in CloudList members between passes. The file dialog and the recent tiles both fill the
// picked list through setPickedFiles, and nothing loads until Load calls openLoadPicked. The
// settings rows write straight into those members, and the estimate under them is worked out from
// sampled memory figures. Something already loading blocks Load but not Browse, while the autosave
// button depends on its file being on disk and no project being opened. The recent grid comes last
// because it takes whatever height is left.
const ImVec4 kBlue(0.30f, 0.52f, 0.90f, 1), kGreen(0.27f, 0.66f, 0.35f, 1), kTeal(0.13f, 0.66f, 0.60f, 1),
    kOrange(0.88f, 0.53f, 0.18f, 1);

// The hover colour is the base made 15 % brighter, while the pressed colour stays the style's own.
// The height of 0 lets ImGui use its normal button height.
bool accentButton(const char* label, const ImVec4& colour, float width)
{
    ImGui::PushStyleColor(ImGuiCol_Button, colour);
    // With kBlue the blue channel becomes 0.90 * 1.15 = 1.035; ImGui saturates channels when it
    // packs a colour, so there is no clamp here.
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(colour.x * 1.15f, colour.y * 1.15f, colour.z * 1.15f, 1));
    const bool pressed = ImGui::Button(label, ImVec2(width, 0));
    ImGui::PopStyleColor(2);
    return pressed;
}

// The next text goes on the line beside the last item when it fits the panel there, else on a line of its own.
void besideIfItFits(const char* text)
{
    const float width = ImGui::CalcTextSize(text).x;
    // SameLine has to come before the measurement, so that the available width is what remains to
    // the right of the last item. NewLine then undoes it: with 80 pixels left and a text 120 wide,
    // the text starts a line below.
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
}

// Follows the last item on its line. The text is passed through "%s" because a help text may hold
// a percent sign, as kStreamHelp does, which would otherwise be read as a format.
void helpMarker(const char* text)
{
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

constexpr const char* kJoinHelp =
    "Ticked, Load brings a project INTO the one that is open: its point clouds are added to the ones already here, at "
    "the positions its own project gave them, with their bundle connections, and its lines, faces, 3D surfaces, "
    "dimensions and control points are added to this drawing (a layer with the same name receives them). Its settings, "
    "camera, layout and work planes are not taken.\n\nUnticked, the project REPLACES the open one -- and if that one "
    "has unsaved changes, you are asked to save it first.";

constexpr const char* kPickHelp =
    "Ctrl+click or Shift+click in the picker to take several files at once.\n\nIt offers everything ZELTA can open: "
    "octree metadata.json, LAS / LAZ, E57, PLY, PTS / PTX, ReCap (.rcp / .rcs), text clouds (.txt / .xyz / .csv / "
    ".asc), ZELTA projects (.zelta, and the legacy .json) and DXF drawings.\n\nLoad opens the whole list: a project on "
    "its own, or every cloud one after another (with the question about laying them out for registration), plus the "
    "first drawing.\n\nFiles dropped on the ZELTA window do both at once. A folder dropped on it means the clouds "
    "inside it.";

// Describes the modes in the order of the guards array in drawOpenDialog; its one or two VRAM
// copies match the bytes per point chosen there.
constexpr const char* kGuardHelp =
    "How much of a cloud the loader will take, on top of your point budget. When it bites, the octree streams a "
    "coarser overview and the load message says WHICH limit bound and with what numbers.\n\nVR-safe -- fits free RAM, "
    "and fits VRAM TWICE. A VR session runs on its own Vulkan device and uploads its OWN copy of the cloud, so "
    "budgeting one copy would let you open a cloud that cannot then start VR.\n\n2D only (default) -- fits free RAM, "
    "and VRAM ONCE. Roughly DOUBLES the cloud you can open on the desktop. \xE2\x9A\xA0 A VR session may then fail to "
    "allocate its own copy; if you want VR on a cloud this big, reload on VR-safe first.\n\nOff -- only the point budget "
    "above applies. \xE2\x9A\xA0 Nothing stops you asking for more than the machine has: expect heavy paging, a failed "
    "upload, or a crash. It is here because the estimates are conservative and only you know what else is running.\n\n"
    "The guard measures FREE RAM, not total, so closing other applications raises it.";

constexpr const char* kStreamHelp =
    "On: a cloud the memory guard cannot load whole loads a working set (about 30 % of the graphics card's memory) "
    "that every tool works on, and the rest of it is read from disk where you look and dropped where you do not, so "
    "every point shows. The streamed points are for the eye only: selection, deletion, classification and the other "
    "tools reach the working set (Point cloud edit > Full detail loads a region of it completely). Read at the next "
    "load. Off: such a cloud loads as big an overview as the memory guard allows, and nothing streams.";

}  // namespace

void CloudList::drawOpenDialog()
{
    const bool busy = app.panelHost.anythingLoading || app.loader.running.load();
    if (accentButton("Browse...", kBlue, 170)) {
        // The callback captures this, so the CloudList must still exist when it runs. An empty
        // path list leaves the earlier picks as they were.
        app.panelHost.pickFiles(ui::openAnyRequest(), [this](const std::vector<std::string>& paths) {
            if (paths.empty()) return;
            setPickedFiles(paths);
            // Comes after setPickedFiles because the message for a single file takes its name from
            // the new openPicked; three files give "3 files picked".
            app.shared.setStatus(paths.size() == 1 ? openPicked.front().name + " picked"
                                                   : std::to_string(paths.size()) + " files picked");
        });
    }
    ImGui::SameLine();
    const bool canLoad = !openPicked.empty() && !busy;
    ImGui::BeginDisabled(!canLoad);
    if (accentButton("Load", kGreen, 150)) openLoadPicked();
    ImGui::EndDisabled();
    // A disabled item reports no hover unless AllowWhenDisabled is given, and this tooltip is only
    // for the disabled state. When the list is empty and something is loading too, the loading
    // message wins.
    if (!canLoad && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", busy ? "Something is already loading."
                                     : "Pick a file first: Browse..., or a recent project below.");
    ImGui::SameLine();
    ImGui::Checkbox("Join", &openJoin);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kJoinHelp);
    helpMarker(kPickHelp);
    ImGui::Separator();

    if (openPicked.empty()) {
        ImGui::TextDisabled("Nothing picked yet.");
    } else {
        ImGui::Text("%d file%s picked", int(openPicked.size()), plural(openPicked.size()));
        // The box is as tall as its list up to six rows: 2 files give 2 rows, 40 give 6 and a
        // scroll bar. The extra 10 pixels leave room for the child's padding.
        const float rows = float(std::min<std::size_t>(std::max<std::size_t>(openPicked.size(), 1), 6));
        if (ImGui::BeginChild("##openv2list", ImVec2(-1, rows * ImGui::GetTextLineHeightWithSpacing() + 10), true)) {
            for (const PickedFile& f : openPicked) {
                ImGui::TextUnformatted(f.name.c_str());
                // Asked before the kind and size are drawn, so only the name shows the full path.
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.path.c_str());
                ImGui::SameLine();
                // A negative size stands for one that is not known, and then only the kind is
                // shown.
                if (f.sizeMb >= 0)
                    ImGui::TextDisabled("   %s   %.1f MB", f.kind.c_str(), f.sizeMb);
                else
                    ImGui::TextDisabled("   %s", f.kind.c_str());
            }
        }
        // ImGui needs EndChild whatever BeginChild returned, so it stays outside the if.
        ImGui::EndChild();
    }

    ImGui::PushStyleColor(ImGuiCol_Header, ImVec4(kTeal.x * 0.6f, kTeal.y * 0.6f, kTeal.z * 0.6f, 1));
    const bool settingsOpen = ImGui::CollapsingHeader("Load settings", ImGuiTreeNodeFlags_DefaultOpen);
    // Popped before the settings are drawn, so that the teal stays on this header; that is why the
    // open state is kept in a variable.
    ImGui::PopStyleColor();
    if (settingsOpen) {
        ImGui::SliderInt("Detail (LOD)", &loadDetailPercent, 1, 100, "%d%%");
        // Typed values too: the field shows the budget the load uses.
        ImGui::SliderInt("Point budget", &loadBudgetMillions, 1, 5000, "%d M",
                         ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp);
        // The index in this array is what loadMemoryGuard stores, and the estimate below tests for
        // 0 and 2, so the order must not change.
        const char* guards[] = {"VR-safe", "2D only", "Off"};
        ui::reportedCombo("Memory guard", &loadMemoryGuard, guards, 3);
        helpMarker(kGuardHelp);
        // Sampled every few seconds: a line that changed every frame would keep an idle window drawing.
        static double ram = 0, heap = 0, sampledAt = -100;
        if (ImGui::GetTime() - sampledAt > 5.0) {
            sampledAt = ImGui::GetTime();
            ram = double(platform::physicalMemory().availableBytes);
            heap = double(app.gpu.largestVramHeapBytes());
        }
        // With neither figure known there is no estimate line at all, not even for the guard being
        // off.
        if (ram > 0 || heap > 0) {
            char line[192];
            if (loadMemoryGuard == 2) {
                std::snprintf(line, sizeof line, "   guard off - budget %d M points", loadBudgetMillions);
            } else {
                // VR-safe counts two copies of each point in VRAM, so 32 bytes instead of 16. With
                // an 8 GiB heap, 90 % of it gives about 483M points at 16 bytes and 242M at 32.
                const double perPoint = loadMemoryGuard == 0 ? 32 : 16;
                // RAM is counted at 18 bytes a point over 90 % of what is free: 16 GiB free gives
                // about 859M points. The guard choice does not change this half.
                std::snprintf(line, sizeof line, "   RAM %.1f GB free -> %.0fM   |   VRAM %.1f GB -> %.0fM",
                              ram / 1073741824.0, ram * 0.9 / 18 / 1e6, heap / 1073741824.0,
                              heap * 0.9 / perPoint / 1e6);
            }
            ImGui::TextDisabled("%s", line);
        }
        ImGui::Checkbox("Stream the detail of clouds too big to load whole", &loadStreamDetail);
        helpMarker(kStreamHelp);
    }

    // The last autosave of any project, with what tells it apart from the open project's files.
    {
        const AutosaveSettings& a = app.project.autosave;
        std::error_code ec;
        // The overload with an error code makes a failed lookup count as not there instead of
        // throwing. The empty name is tested first, so no path is built from it.
        const bool exists = !a.lastFile.empty() && std::filesystem::exists(pathFromUtf8(a.lastFile), ec);
        ImGui::BeginDisabled(!exists || app.project.projectOpening);
        if (ImGui::Button("Load last autosave", ImVec2(170, 0))) app.project.openLastAutosave();
        ImGui::EndDisabled();
        // Three cases: no autosave recorded, a path that exists, and a path whose file is gone.
        // The last sentence needs a recorded path, so it does not appear beside "No autosave yet."
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s\n\nOpens the last autosave in place of the open project (unsaved changes ask first). It "
                              "opens as the project it is a copy of, marked recovered: Save project (Ctrl+S) then writes "
                              "it over that project.%s",
                              a.lastFile.empty() ? "No autosave yet." : a.lastFile.c_str(),
                              !a.lastFile.empty() && !exists ? "\n\nThe file is no longer on disk." : "");
        // The label and its marks are told to the automation, which reads whether they show whole.
        const std::string label = app.project.lastAutosaveLabel();
        besideIfItFits(label.c_str());
        ImGui::TextDisabled("%s", label.c_str());
        ui::reportLastText(label.c_str());
        if (app.project.lastAutosaveIsOtherProject()) {
            besideIfItFits("another project");
            ui::colouredTextItem(kOrange, "another project");
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("This autosave is a copy of %s, not of the open project.",
                                  utf8Of(pathFromUtf8(a.lastOf).filename()).c_str());
        }
        // Both files must exist before their times are compared. The margin of 2 keeps nearly
        // equal times from being marked: against an autosave at 100, a project at 102 shows
        // nothing and one at 103 shows the mark.
        if (exists && !a.lastOf.empty() && std::filesystem::exists(pathFromUtf8(a.lastOf), ec) &&
            fileTimeUnix(a.lastOf) > fileTimeUnix(a.lastFile) + 2) {
            besideIfItFits("older than the project");
            ui::colouredTextItem(kOrange, "older than the project");
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s was saved after this autosave: the project is the newer work.",
                                  utf8Of(pathFromUtf8(a.lastOf).filename()).c_str());
        }
    }
    drawRecentProjects();
}

}  // namespace zelt
