/*
 * Draws a two-row strip at the bottom left of the view: a frame rate chip and a point cloud chip
 * above, and a row of snap toggles below. Small helpers prepare the text and colour, and
 * drawStatusStrip places everything in a transparent child window each frame. Only the snap chips
 * react to a click.
 */
#include "app/view_status_strip.h"

#include <algorithm>
#include <cstdio>

#include <imgui.h>

#include "app/app.h"
#include "app/global_keys.h"

namespace zelt {
namespace {

const ImVec4 kGreen(0.30f, 0.75f, 0.40f, 1.0f), kYellow(0.85f, 0.72f, 0.25f, 1.0f), kRed(0.85f, 0.30f, 0.30f, 1.0f);
const ImVec4 kSlate(0.32f, 0.36f, 0.44f, 1.0f), kTeal(0.20f, 0.62f, 0.62f, 1.0f);

// ImGui shows the label up to the ## and uses the rest only for the item's identity, so the id
// passed in must start with ##.
bool chip(const std::string& text, const char* id, const ImVec4& colour)
{
    ImGui::PushStyleColor(ImGuiCol_Button, colour);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
    const bool clicked = ImGui::SmallButton((text + id).c_str());
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    return clicked;
}

}  // namespace

// Lengths are bytes, not characters. A 40 byte name is cut to 30 bytes plus three dots; if byte 30
// lies inside a multi-byte character the cut moves back, so no broken character is shown.
std::string chipCloudName(const std::string& name)
{
    if (name.size() <= 32) return name;
    std::size_t cut = 30;
    // Back to the start of a character: UTF-8 continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut) + "...";
}

// The total appears only when the source holds more than was loaded: 2500000 of 120000000 gives
// "2.50M of 120M pts". Equal counts, or a source of 0, show the loaded count alone. Overlong text
// is cut to fit the buffer.
std::string cloudChipText(const std::string& name, std::uint64_t loaded, std::uint64_t source)
{
    char text[160];
    if (source > loaded)
        std::snprintf(text, sizeof text, "%s  %.2fM of %.0fM pts", name.c_str(), double(loaded) / 1e6, double(source) / 1e6);
    else
        std::snprintf(text, sizeof text, "%s  %.2fM pts", name.c_str(), double(loaded) / 1e6);
    return text;
}

// Gives 0, 1 or 2, which the strip maps to green, yellow and red. The limits belong to the better
// colour: 90 is green, 89 yellow, 45 yellow, 44 red.
int fpsChipColour(float fps) { return fps >= 90.0f ? 0 : fps >= 45.0f ? 1 : 2; }

void drawStatusStrip(App& app, float left, float top, float width, float height)
{
    // Two rows of font height plus 6, the spacing between them, and 12 for the window padding
    // above and below. With a 13 pixel font and a spacing of 4 that is 54, so a view 114 pixels
    // high or less gets no strip.
    const float stripHeight = ImGui::GetFontSize() + 6.0f + 12.0f + ImGui::GetStyle().ItemSpacing.y + ImGui::GetFontSize() + 6.0f;
    if (width <= 160.0f || height <= stripHeight + 60.0f) return;
    ImGui::SetCursorScreenPos(ImVec2(left + 6.0f, top + height - stripHeight - 6.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 6));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const bool visible = ImGui::BeginChild("##statusOverlay", ImVec2(width - 12.0f, stripHeight), false,
                                           ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar |
                                               ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav);
    if (visible) {
        // Keeps the last rate measured while busy, so an idle program shows that number in slate.
        // Zero means none was measured yet, and the chip says "idle".
        static float remembered = 0.0f;
        // Counts as idle until 1.5 seconds have passed since the last idle wait, which keeps the
        // chip from flickering between the two looks.
        const bool idle = ImGui::GetTime() - app.frame.lastIdleWait < 1.5;
        char fps[48];
        if (idle) {
            if (remembered > 0) std::snprintf(fps, sizeof fps, "%.0f FPS", remembered);
            else std::snprintf(fps, sizeof fps, "idle");
            chip(fps, "##fpsPill", kSlate);
        } else {
            remembered = ImGui::GetIO().Framerate;
            std::snprintf(fps, sizeof fps, "%.0f FPS", remembered);
            const int c = fpsChipColour(remembered);
            chip(fps, "##fpsPill", c == 0 ? kGreen : c == 1 ? kYellow : kRed);
        }
        ImGui::SameLine();
        if (!app.current) {
            chip("no cloud", "##cloudPill", kSlate);
        } else {
            const int selected = app.cloudList.selectedCloud;
            // The selected index may be negative or past the end of the list; the chip then falls
            // back to the name "cloud".
            const bool inList = selected >= 0 && std::size_t(selected) < app.cloudList.clouds.size();
            const std::string name = chipCloudName(inList ? app.cloudList.clouds[std::size_t(selected)].name : "cloud");
            chip(cloudChipText(name, app.current->points.size(), app.current->filePoints), "##cloudPill", kTeal);
        }
        // The snap chips, one per object snap, right-aligned on a line of their own.
        ImGui::NewLine();
        // Room for 16 chips of 38 pixels with 15 gaps of 4, 668 in all. With the content ending at
        // 900 the row starts at 232; in a narrow strip the difference turns negative and the max
        // keeps the row at the left edge.
        const float row = 16 * 38.0f + 15 * 4.0f;
        ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - row));
        SnapState& snaps = app.commands.snaps;
        for (int i = 0; i < kSnapKinds; ++i) {
            // The index makes each chip's id distinct even if two codes were the same.
            ImGui::PushID(i);
            // Read before the button, so in the frame of a click the colour and the tooltip still
            // show the state before the toggle.
            const bool on = snaps.on[std::size_t(i)];
            ImGui::PushStyleColor(ImGuiCol_Button, on ? ImVec4(0.25f, 0.55f, 0.85f, 1.0f) : kSlate);
            ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
            char label[32];
            std::snprintf(label, sizeof label, "%s##snapchip", snapKinds()[std::size_t(i)].code);
            if (ImGui::Button(label, ImVec2(38.0f, ImGui::GetFontSize() + 6.0f)))
                app.shared.setStatus(toggleSnapKind(snaps, i));
            ImGui::PopStyleVar();
            ImGui::PopStyleColor();
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s snap -- %s\nClick to turn it %s", snapKinds()[std::size_t(i)].label, on ? "ON" : "off",
                                  on ? "off" : "on");
            ImGui::PopID();
            if (i + 1 < kSnapKinds) ImGui::SameLine(0.0f, 4.0f);
        }
    }
    // ImGui wants EndChild even when BeginChild returned false, so it stands outside the
    // condition, as do the two pops that match the pushes above.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
}

}  // namespace zelt
