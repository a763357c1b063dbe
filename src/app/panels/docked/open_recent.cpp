// The Open panel's grid of recent projects: a tile with the project's picture (or a plain tile while it is being
// read, or when it has none) and its name; a click marks the project for Load, a second click unmarks it.
// Projects no longer on disk are dropped from the list.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <imgui.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/gpu/gpu_context.h"
#include "app/project/flow.h"
#include "core/plural.h"
#include "platform/utf8_path.h"
#include "scene/vr_shared.h"
#include "ui/recent_list.h"

namespace zelt {

namespace {

// Lays the recent projects out as square tiles and turns a click into the picked list that Load
// opens. Each pass first gives the recent list to recentThumbs, then asks it for each path's tile
// and whether the file is on disk. Missing paths are collected while the grid is drawn and taken
// off the list after it, when nothing is iterating over it any more. recentThumbnailGpu provides
// the callbacks through which thumbnail textures are created, destroyed and waited for.
constexpr float kTileWidth = 150;
const ImVec4 kMarkColour(0.16f, 0.72f, 0.85f, 1.0f);

// The text cut from its end, with "...", until it fits the width.
std::string fittedCaption(std::string text, float width)
{
    // Text that fits comes back without dots. Otherwise the dots are part of the measured width,
    // and the cut stops at size 1, so in a very narrow tile the caption can still be wider than
    // asked.
    if (ImGui::CalcTextSize(text.c_str()).x <= width) return text;
    while (text.size() >= 2 && ImGui::CalcTextSize((text + "...").c_str()).x > width) text.pop_back();
    return text + "...";
}

}  // namespace

// The callbacks hold App by reference, so it must outlive whoever keeps them.
RecentThumbnails::Gpu recentThumbnailGpu(App& app)
{
    return {[&app](const std::uint8_t* rgba, int w, int h, ui::UiImage& out, std::string& error) {
                // Until the UI renderer is ready this returns false without trying, and error
                // stays as it was.
                return app.gpu.uiRendererReady() && app.gpu.createUiImage(rgba, w, h, out, error);
            },
            [&app](ui::UiImage& image) { app.gpu.destroyUiImage(image); },
            [&app] { app.gpu.waitForDeviceIdle(); }};
}

void CloudList::drawRecentProjects()
{
    ImGui::Separator();
    ImGui::TextDisabled("Recent projects");
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Every project carries a 256 x 256 picture of the view it was saved from. Click one to open it.\n\n"
                          "Projects saved before this build have none until they are saved again, and so does one saved "
                          "with no cloud open -- they show as plain tiles. What is read is kept in a `thumbcache` folder "
                          "beside the program; deleting it costs nothing but a re-read.");
    const std::vector<std::string>& recent = app.project.recentProjects;
    // Runs before the empty-list return, so recentThumbs also learns that the list has become
    // empty, and before the tileFor and onDisk calls below.
    recentThumbs.update(recent);
    if (!recentThumbs.startError.empty()) app.shared.setStatus(recentThumbs.startError);
    if (recent.empty()) {
        ImGui::TextDisabled("No projects opened yet.");
        return;
    }
    // Takes the rest of the panel, but at least 140 pixels, so a short panel does not squeeze the
    // grid to nothing.
    const float height = std::max(ImGui::GetContentRegionAvail().y, 140.0f);
    std::vector<std::string> missing;
    if (ImGui::BeginChild("##openv2recent", ImVec2(-1, height), true)) {
        const ImGuiStyle& style = ImGui::GetStyle();
        // Counts how many 150-pixel tiles fit with their spacing: 700 pixels wide with spacing 8
        // gives 708 / 158, so 4 columns, which the table then stretches over the width. A narrow
        // panel still gets one.
        const int columns = std::max(1, int((std::max(ImGui::GetContentRegionAvail().x, 48.0f) + style.ItemSpacing.x) /
                                            (style.ItemSpacing.x + kTileWidth)));
        if (ImGui::BeginTable("##openv2grid", columns, ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoSavedSettings)) {
            for (const std::string& path : recent) {
                ImGui::TableNextColumn();
                // The buttons share their labels from tile to tile, so the path is what keeps
                // their ImGui ids apart.
                ImGui::PushID(path.c_str());
                const RecentThumbnails::Tile* tile = recentThumbs.tileFor(path);
                const bool exists = recentThumbs.onDisk(path);
                // Only noted here: changing the recent list now would invalidate the loop running
                // over it.
                if (!exists) missing.push_back(path);
                const float q = std::max(ImGui::GetContentRegionAvail().x, 24.0f);
                ImGui::BeginDisabled(!exists || app.project.projectOpening);
                // A tile is marked only when it is the sole pick, so a list of several files marks
                // none, even if this path is in it.
                const bool marked = openPicked.size() == 1 && openPicked.front().path == path;
                bool clicked = false;
                if (tile && tile->hasPicture) {
                    // Only the resting colour is made transparent; the hover and pressed colours
                    // still show around the picture.
                    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
                    clicked = ImGui::Button("##thumb", ImVec2(q, q));
                    ImGui::PopStyleColor();
                    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
                    // Keeps at least 8 pixels of picture: at the smallest tile of 24 the padding
                    // can be no more than 8 a side.
                    const float pad = std::min(style.FramePadding.x, (q - 8) / 2);
                    ImGui::GetWindowDrawList()->AddImage(tile->image.texture, ImVec2(a.x + pad, a.y + pad),
                                                         ImVec2(b.x - pad, b.y - pad));
                } else {
                    // No tile yet shows "..."; a tile without a picture shows "no preview".
                    clicked = ImGui::Button(tile ? "no preview##thumb" : "...##thumb", ImVec2(q, q));
                }
                if (marked)
                    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                                        ImGui::GetColorU32(kMarkColour), style.FrameRounding, 0, 3.0f);
                if (clicked) {
                    // Either way the whole list is replaced, so files picked with Browse are
                    // dropped by a click here.
                    if (marked) setPickedFiles({});
                    else setPickedFiles({path});
                }
                ImGui::EndDisabled();
                if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                    ImGui::SetTooltip("%s%s\n\n%s", path.c_str(), exists ? "" : "   (missing)",
                                      marked ? "Marked -- press Load to open it (click again to unmark)."
                                             : "Click to mark it, then press Load.");
                const std::string caption = fittedCaption(utf8Of(pathFromUtf8(path).stem()), q);
                if (exists) ImGui::TextUnformatted(caption.c_str());
                else ImGui::TextDisabled("%s", caption.c_str());
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
    }
    ImGui::EndChild();
    if (!missing.empty()) {
        // recent refers to this same vector, so its old entries are gone from here on; missing
        // holds its own copies for the message.
        app.project.recentProjects = ui::forgetRecentEntries(app.project.recentProjectsPath, missing,
                                                             std::size_t(app.project.recentProjectsMax));
        char text[160];
        std::snprintf(text, sizeof text, "%zu recent project%s no longer on disk %s dropped from the list.", missing.size(),
                      plural(missing.size()), plural(missing.size(), "was", "were"));
        app.shared.setStatus(text);
    }
}

}  // namespace zelt
