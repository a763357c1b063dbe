/*
 * Draws the panel that mirrors the headset view, and holds the sums and the status text it needs.
 * Each frame draw takes the current picture from a callback and the frame size from VrShared, then
 * shows a failure message, the picture with its overlay bars, or a placeholder. In each case it
 * stores the width it would like the mirror to have, so the request follows the panel's size.
 * Settings and clicks go back through atomics in VrShared, while the frame size and the layer list
 * are read under their own mutexes.
 */
#include "ui/vr_mirror_panel.h"

#include "scene/layer_table.h"
#include "scene/vr_shared.h"
#include "ui/property_rows.h"
#include "ui/virtual_vr_drive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelt::ui {

// Fits the frame to the free width first and, if that is too tall, to the free height, keeping its
// proportions. A 1000 x 1000 frame in 800 x 400 first becomes 800 x 800, then 400 x 400 with an
// offset of 200. Without a free height only the width limits it, and a missing size gives the
// default placement.
MirrorPlacement placeMirrorPicture(float freeWidth, float freeHeight, int frameWidth, int frameHeight)
{
    MirrorPlacement p;
    if (frameWidth <= 0 || frameHeight <= 0 || freeWidth <= 0) return p;
    p.width = freeWidth;
    p.height = freeWidth * float(frameHeight) / float(frameWidth);
    if (freeHeight > 0 && p.height > freeHeight) {
        p.height = freeHeight;
        p.width = float(frameWidth) * freeHeight / float(frameHeight);
    }
    p.offsetX = std::max(0.0f, (freeWidth - p.width) * 0.5f);
    return p;
}

int requestedMirrorWidth(float drawnWidth)
{
    // Rounding to steps of 64 keeps the request steady while the panel is resized by a few pixels.
    // A width of 800 is 12.5 steps, rounded to 13, so 832 is asked for; 0 gives the minimum of 64.
    const int steps = int(std::lround(std::max(0.0f, drawnWidth) / 64.0f));
    return std::clamp(steps * 64, 64, 4096);
}

std::string vrMirrorStatusText(int tool, unsigned snapBits, const std::string& layer, int selection)
{
    static const char* const kTools[] = {"Line", "Rect", "Cir3", "CirR", "Arc", "Dim", "Poly", "Spln", "Move", "Point"};
    // An unknown tool number shows the nearest end of the list instead of reading past it.
    const char* toolName = kTools[std::clamp(tool, 0, 9)];
    // Only the low five bits have letters: 0x05 gives "VM", and a value with just higher bits set
    // reads "off".
    std::string snap = (snapBits & 0x1f) == 0 ? "off" : "";
    const char letters[] = {'V', 'L', 'M', 'C', 'P'};
    for (int b = 0; b < 5; ++b)
        if (snapBits & (1u << b)) snap += letters[b];
    char sel[32] = "";
    if (selection > 0) std::snprintf(sel, sizeof sel, "  |  sel:%d", selection);
    char text[128];
    // Cut to 127 characters, so a very long layer name pushes out the selection count at the end.
    std::snprintf(text, sizeof text, "%s  |  snap:%s  |  layer:%s%s", toolName, snap.c_str(), layer.c_str(), sel);
    return text;
}

VrMirrorPanel::VrMirrorPanel(VrShared& shared, std::function<MirrorPicture()> picture)
    : shared_(shared), picture_(std::move(picture))
{
}

void VrMirrorPanel::draw()
{
    helpMarker("Live view of your left eye while the VR session runs.");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(150);
    int rate = shared_.mirrorHz.load();
    if (ImGui::SliderInt("Rate", &rate, 5, 90, "%d Hz")) shared_.mirrorHz.store(std::clamp(rate, 5, 90));
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("How often the headset view is copied to this mirror.\nLower = less bus/CPU cost in VR; "
                          "higher = smoother preview.");
    // The simulated controls appear only while a session runs and that session is virtual.
    if (shared_.vrRunning.load() && shared_.virtualVr.load()) drawVirtualVrDrive(shared_);

    // An empty callback counts as having no picture, which leads to the placeholder.
    const MirrorPicture picture = picture_ ? picture_() : MirrorPicture{};
    const ImTextureID texture = picture.texture;
    int fw = 0, fh = 0;
    {
        // Width and height are read under one lock so that they belong together; the block
        // releases it before any drawing.
        std::lock_guard lock(shared_.mirrorMutex);
        fw = shared_.mirrorWidth;
        fh = shared_.mirrorHeight;
    }
    const ImVec2 free = ImGui::GetContentRegionAvail();
    if (!picture.failure.empty() && fw > 0 && fh > 0) {
        // A picture that could not be made says why where it would be, not an older frame nor the placeholder.
        shared_.mirrorRequestWidth.store(requestedMirrorWidth(free.x));
        ImGui::Dummy(ImVec2(0, std::max(0.0f, free.y * 0.4f - 20.0f)));
        // The wrap width has a floor of 64, so a very narrow panel does not break the message into
        // slivers.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(64.0f, free.x));
        dimTextItem("%s", picture.failure.c_str());
        ImGui::PopTextWrapPos();
        return;
    }
    if (texture && fw > 0 && fh > 0) {
        const MirrorPlacement p = placeMirrorPicture(free.x, free.y, fw, fh);
        // Asks for the width really drawn, which is less than the free width when the height is
        // the limit.
        shared_.mirrorRequestWidth.store(requestedMirrorWidth(p.width));
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + p.offsetX);
        // Taken before Image moves the cursor on, because both overlay bars are placed from this
        // corner.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Image(texture, ImVec2(p.width, p.height), ImVec2(0, 0), ImVec2(1, 1));
        // A left click on the picture hands the mouse and WASD to the headset until a right click or Escape.
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) shared_.mirrorNavOn.store(1);
        std::string layer;
        {
            std::lock_guard lock(shared_.layersMutex);
            if (!shared_.layers.empty()) {
                // The active index is a separate atomic and may not match the list at this moment,
                // so it is held to the list's range. The name is kept in a local string for use
                // after the lock is released.
                const int active = std::clamp(shared_.activeLayer.load(), 0, int(shared_.layers.size()) - 1);
                layer = layerName(shared_.layers[std::size_t(active)]);
            }
        }
        const std::string status = vrMirrorStatusText(shared_.drawTool.load(), unsigned(shared_.snapMode.load()), layer,
                                                      shared_.vrSelectedLineCount.load());
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImU32 bar = IM_COL32(0, 0, 0, 150);
        dl->AddRectFilled(at, ImVec2(at.x + p.width, at.y + 20), bar);
        dl->AddText(ImVec2(at.x + 6, at.y + 3), IM_COL32(230, 235, 255, 255), status.c_str());
        dl->AddRectFilled(ImVec2(at.x, at.y + p.height - 20), ImVec2(at.x + p.width, at.y + p.height), bar);
        dl->AddText(ImVec2(at.x + 6, at.y + p.height - 17), IM_COL32(200, 210, 230, 220),
                    "Left-click to navigate (WASD + mouse)");
        return;
    }
    // The request is made even with nothing to show, so a wanted width is already set when the
    // first frame comes.
    shared_.mirrorRequestWidth.store(requestedMirrorWidth(free.x));
    ImGui::Dummy(ImVec2(0, std::max(0.0f, free.y * 0.4f - 20.0f)));
    for (const char* line : {"The VR view appears here once you press Start VR", "and put on the headset."}) {
        const float w = ImGui::CalcTextSize(line).x;
        // Centres each line, or starts it at the left edge when the panel is narrower than the
        // text.
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (free.x - w) * 0.5f));
        ImGui::TextDisabled("%s", line);
    }
}

}  // namespace zelt::ui
