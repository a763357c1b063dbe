/*
 * Builds the strip once per frame in immediate mode. drawStatusStrip must know the strip's height
 * before anything is drawn, so it estimates it from the font metrics, the job rows and the two
 * sizes kept in file-level variables, which it measures again while drawing. Inside a child window
 * it then lays out the rate, cloud, VR and layer chips from left to right, the snap chips after
 * them and the job rows below. The text and colour functions work from plain values without ImGui,
 * while the chip helpers need an open window. Values of the VR session come from the shared state
 * as atomics, and the layer list is copied under its mutex.
 */
#include "app/common/chrome_services.h"
#include "app/common/panel_service.h"
#include "app/view/overlays/status_strip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include <imgui.h>

#include "app/app.h"
#include "app/common/vr_session_service.h"
#include "app/clouds/list.h"
#include "app/drafting/command_host.h"
#include "app/project/flow.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "app/drafting/global_keys.h"
#include "ui/reported_text.h"
#include "ui/skin.h"

namespace zelt {
namespace {

// The colour functions return 0, 1 or 2, which their callers turn into green, yellow or red.
const ImVec4 kGreen(0.30f, 0.75f, 0.40f, 1.0f), kYellow(0.85f, 0.72f, 0.25f, 1.0f), kRed(0.85f, 0.30f, 0.30f, 1.0f);
const ImVec4 kSlate(0.32f, 0.36f, 0.44f, 1.0f), kTeal(0.20f, 0.62f, 0.62f, 1.0f);
const ImVec4 kBlue(0.26f, 0.47f, 0.80f, 1.0f), kCyan(0.15f, 0.70f, 0.85f, 1.0f);
const ImVec4 kFlash(1.0f, 0.86f, 0.30f, 1.0f);  // a snap chip just switched from the keys

// Draws the rounded button every non-snap chip is made of. The id starts with "##", so ImGui hides
// it but hashes it with the text. The button stays the last item on return, so a caller can ask
// IsItemHovered for its tooltip straight after.
bool chip(const std::string& text, const char* id, const ImVec4& colour)
{
    ImGui::PushStyleColor(ImGuiCol_Button, colour);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
    const bool clicked = ImGui::SmallButton((text + id).c_str());
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    return clicked;
}

// The strip's measurements of the last frame, used to place the next.
float lastFirstLineWidth = 0.0f, lastContentHeight = 0.0f;

// The VR session's frame time against the headset's period; a click resets the peak.
void vrFrameChip(VrShared& shared)
{
    // Each value is loaded once, so the text and the colour of this frame rest on the same numbers
    // even while another thread stores new ones.
    const float frame = shared.vrFrameMsEma.load(), peak = shared.vrFrameMsPeak.load();
    // Held to 4..40 ms, the period can be divided by in the tooltip: the rate shown lies between
    // 25 and 250 Hz.
    const float period = clampedHeadsetPeriod(shared.vrDisplayPeriodMs.load());
    char text[64];
    std::snprintf(text, sizeof text, "%s %.1f ms (peak %.1f)", shared.virtualVr.load() ? "vVR" : "VR", frame, peak);
    const int c = vrFrameChipColour(peak, period);
    // The local copy of the peak is untouched by the reset, so the tooltip still shows the old
    // peak in the frame of the click.
    if (chip(text, "##vrFrame", c == 0 ? kGreen : c == 1 ? kYellow : kRed)) shared.vrFrameMsPeak.store(0);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("VR frame %.2f ms  (wait %.2f, record %.2f, gpu %.2f)\nthe headset's frame period: %.2f ms "
                          "(%.0f Hz)\npeak since reset %.2f ms -- click to reset",
                          frame, shared.vrWaitMsEma.load(), shared.vrRecordMsEma.load(), shared.vrGpuMsEma.load(),
                          period, 1000.0f / period, peak);
}

// The headset's positional tracking: lost, or ok with its dropouts.
void vrTrackingChip(VrShared& shared)
{
    const bool tracked = shared.vrPositionTracked.load() != 0;
    const unsigned drops = unsigned(shared.vrTrackingDropouts.load());
    const float untracked = shared.vrUntrackedPercent.load();
    char text[48];
    if (!tracked) std::snprintf(text, sizeof text, "6DoF LOST");
    else if (drops == 0) std::snprintf(text, sizeof text, "6DoF ok");
    else std::snprintf(text, sizeof text, "6DoF ok (%u drop%s)", drops, plural(drops));
    // Lost tracking wins over the share of untracked time. With tracking back, 1.5% untracked
    // gives yellow and 0.4% gives green, whatever the number of dropouts in the text.
    chip(text, "##vr6dof", !tracked ? kRed : untracked > 1.0f ? kYellow : kGreen);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip(
            "Headset POSITIONAL tracking (orientation is separate and rarely fails).\n\nState: %s\nDropouts this "
            "session: %u\nUntracked: %.2f%% of the session\nLast dropout: %.2f s\n\nWhile position is lost the "
            "runtime still reports a pose -- an ESTIMATE -- so the headset appears to move only a fraction of what "
            "you actually move, while looking around stays perfect. ZELTA keeps rendering it (a frozen view would be "
            "worse) and warns in the headset.\n\nUsual causes, most common first: dim lighting; blank or repetitive "
            "surfaces; glossy floors, mirrors and windows; dirty tracking cameras; marginal USB bandwidth.",
            tracked ? "tracked" : "LOST (pose is estimated)", drops, untracked, shared.vrLastDropoutSec.load());
}

// The current layer's chip and its pick list.
void layerChip(App& app)
{
    std::string current;
    std::vector<Layer> layers;
    int index = 0;
    {
        // The list is copied so that the mutex is free again before any drawing; the popup below
        // works on the copy.
        std::lock_guard lock(app.shared.layersMutex);
        layers = app.shared.layers;
        // An empty list has to be caught first, because std::clamp with an upper bound of -1 below
        // its lower bound of 0 is undefined. With three layers a stored index of 7 becomes 2.
        index = layers.empty() ? 0 : std::clamp(int(app.shared.activeLayer.load()), 0, int(layers.size()) - 1);
        if (!layers.empty()) current = layers[std::size_t(index)].name;
    }
    if (chip("layer:" + current, "##layerPill", kBlue)) ImGui::OpenPopup("##layerPick");
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("The current layer: new drawing goes on it. Click to choose another.");
    }
    if (ImGui::BeginPopup("##layerPick")) {
        ImGui::TextUnformatted("Current layer");
        const float swatch = ImGui::GetFontSize() * 0.8f;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            // The index in the id stack keeps two layers of the same name apart.
            ImGui::PushID(int(i));
            // Taken before the Selectable, which moves the cursor on; the swatch is painted at
            // this place, over the six blanks that lead the label.
            const ImVec2 at = ImGui::GetCursorScreenPos();
            if (ImGui::Selectable((std::string("      ") + layers[i].name).c_str(), int(i) == index))
                app.shared.activeLayer.store(std::int32_t(i));
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x + 2, at.y + 2), ImVec2(at.x + 2 + swatch, at.y + 2 + swatch),
                                                      IM_COL32(layers[i].r, layers[i].g, layers[i].b, 255), 2.0f);
            ImGui::PopID();
        }
        // EndPopup belongs to a BeginPopup that returned true, hence its place inside the branch.
        ImGui::EndPopup();
    }
}


}  // namespace

std::string chipCloudName(const std::string& name)
{
    // A 32-byte name passes whole, while one of 33 bytes is cut to 30 and gets the dots. If byte
    // 30 is the second byte of a two-byte character, the cut moves back to 29 and that character
    // goes entirely.
    if (name.size() <= 32) return name;
    std::size_t cut = 30;
    // Back to the start of a character: UTF-8 continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut) + "...";
}

std::string cloudChipText(const std::string& name, std::uint64_t loaded, std::uint64_t source)
{
    // 12,500,000 points loaded of 48,000,000 read "12.50M of 48M pts". A source count equal to or
    // below the loaded one, zero included, gives the short form. snprintf cuts a text that would
    // overrun the buffer.
    char text[160];
    if (source > loaded)
        std::snprintf(text, sizeof text, "%s  %.2fM of %.0fM pts", name.c_str(), double(loaded) / 1e6, double(source) / 1e6);
    else
        std::snprintf(text, sizeof text, "%s  %.2fM pts", name.c_str(), double(loaded) / 1e6);
    return text;
}

int fpsChipColour(float fps) { return fps >= 90.0f ? 0 : fps >= 45.0f ? 1 : 2; }

const char* vrToolChipText(int tool)
{
    // The position in the table is the tool's number, so the order matters, and the clamp's upper
    // bound has to follow the table's size.
    static const char* const names[10] = {"Line", "Rect", "Cir3", "CirR", "Arc", "Dim", "Poly", "Spln", "Move", "Point"};
    return names[std::clamp(tool, 0, 9)];
}

std::string vrSnapChipText(std::uint32_t bits)
{
    // Bits above the fifth are masked away, so 32 alone reads "off". The value 5 sets bits 0 and 2
    // and reads "snap:VM".
    std::string text = "snap:";
    if ((bits & 31u) == 0) return text + "off";
    const char* letters = "VLMCP";
    for (int b = 0; b < 5; ++b)
        if (bits & (1u << b)) text += letters[b];
    return text;
}

// The finite test comes first because std::clamp would hand a NaN through. A NaN or infinity
// becomes 11.1, whereas 0 is finite and becomes 4.
float clampedHeadsetPeriod(float periodMs) { return std::clamp(std::isfinite(periodMs) ? periodMs : 11.1f, 4.0f, 40.0f); }

int vrFrameChipColour(float peakMs, float periodMs)
{
    // With a period of 10 ms a peak of 4 ms gives 0, one of 6 ms gives 1 (above 4.5) and one of 11
    // ms gives 2.
    const float period = clampedHeadsetPeriod(periodMs);
    return peakMs > period ? 2 : peakMs > 0.45f * period ? 1 : 0;
}

float statusStripHeight(const StripRowMeasure& m, bool twoChipLines, int rows, int rowsWithDetail, float measured)
{
    // One chip line is the font size plus 6, the height the snap buttons are given; the 12 is the
    // window padding of 6 above and below. With the default measures one line makes 31, a second
    // adds 23, and a job with a detail adds 23 and 17, 94 in all.
    float h = m.fontSize + 6.0f + 12.0f;
    if (twoChipLines) h += m.fontSize + 6.0f + m.itemSpacingY;
    h += float(rows) * (m.frameHeight + m.itemSpacingY) + float(rowsWithDetail) * (m.fontSize + m.itemSpacingY);
    // The measured height excludes the padding, so 12 is added. It can only raise the estimate; 0
    // means nothing has been measured yet.
    return measured > 0 ? std::max(h, measured + 12.0f) : h;
}

float drawStatusStrip(App& app, float left, float top, float width, float height)
{
    if (!app.panelService->panelShown("Status overlay")) return 0.0f;
    const std::vector<JobProgressEntry>& jobs = app.project.jobProgress;
    int withDetail = 0;
    for (const JobProgressEntry& j : jobs) withDetail += j.detail.empty() ? 0 : 1;
    StripRowMeasure m;
    m.fontSize = ImGui::GetFontSize();
    m.itemSpacingY = ImGui::GetStyle().ItemSpacing.y;
    m.frameHeight = ImGui::GetFrameHeight();
    // Predicts the wrap made further down, from last frame's first line. 668 is the width of 16
    // snap chips of 38 with 15 gaps of 4, 8 the gap asked for before them, 10 the right padding
    // and 12 the two outer margins. These numbers must change together with those below. For a
    // width of 1000 the first line may reach 302.
    const bool twoLines = lastFirstLineWidth + 668.0f + 8.0f + 10.0f > width - 12.0f;
    const float stripHeight = statusStripHeight(m, twoLines, int(jobs.size()), withDetail, lastContentHeight);
    // Leaves before any style is pushed, so nothing needs popping on this path.
    if (width <= 160.0f || height <= stripHeight + 60.0f) return 0.0f;
    ImGui::SetCursorScreenPos(ImVec2(left + 6.0f, top + height - stripHeight - 6.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 6));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 8.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // A child without a border has no padding unless AlwaysUseWindowPadding is set, and the height
    // calculation counts on that padding.
    const bool visible = ImGui::BeginChild("##statusOverlay", ImVec2(width - 12.0f, stripHeight), false,
                                           ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar |
                                               ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav);
    if (visible) {
        const float startY = ImGui::GetCursorPosY();
        // Keeps the last rate measured outside idle time. While the loop has waited idle within
        // the last 1.5 seconds that rate is shown in slate, or "idle" if there has been none yet.
        static float remembered = 0.0f;
        const bool idle = ImGui::GetTime() - app.frameClock->lastIdleWaitTime() < 1.5;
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
        if (!app.cloudList.current) {
            chip("no cloud", "##cloudPill", kSlate);
        } else {
            const int selected = app.cloudList.selectedCloud;
            // The selection may point outside the list while a cloud is loaded; the chip then says
            // "cloud" instead of indexing past the end.
            const bool inList = selected >= 0 && std::size_t(selected) < app.cloudList.clouds.size();
            const std::string name = chipCloudName(inList ? app.cloudList.clouds[std::size_t(selected)].name : "cloud");
            chip(cloudChipText(name, app.cloudList.current->points.size(), app.cloudList.current->filePoints), "##cloudPill", kTeal);
        }
        ImGui::SameLine();
        // Read once, so both groups of VR chips below appear or stay away together within a frame.
        const bool vr = app.vrSession->sessionRunning();
        if (vr) {
            chip(vrToolChipText(app.shared.drawTool.load()), "##vrTool", kYellow);
            ImGui::SameLine();
            vrFrameChip(app.shared);
            ImGui::SameLine();
            if (!app.shared.virtualVr.load()) {
                vrTrackingChip(app.shared);
                ImGui::SameLine();
            }
            const std::uint32_t bits = std::uint32_t(app.shared.snapMode.load());
            chip(vrSnapChipText(bits), "##vrSnap", (bits & 31u) ? kGreen : kSlate);
            ImGui::SameLine();
        }
        const bool studioBar = app.panelService->studioTaskBarShown();
        if (!studioBar) {
            layerChip(app);
            ImGui::SameLine();
        }
        if (vr) {
            const int selectedCount = app.shared.vrSelectedLineCount.load();
            chip("sel:" + std::to_string(selectedCount), "##vrSel", selectedCount > 0 ? kCyan : kSlate);
            ImGui::SameLine();
            chip("VR ON", "##vrOn", kGreen);
            ImGui::SameLine();
        }
        // The cursor stands after the last chip and its spacing, measured from the child's left
        // edge with the padding included. The next frame uses this to foresee a second line.
        lastFirstLineWidth = ImGui::GetCursorScreenPos().x - ImGui::GetWindowPos().x;
        // The snap chips, one per object snap, right-aligned; on a line of their own when the first is full.
        const float row = 16 * 38.0f + 15 * 4.0f;
        // The pending SameLine would keep the snap chips on the first line; NewLine ends that line
        // when they do not fit.
        if (ImGui::GetWindowContentRegionMax().x - ImGui::GetCursorPosX() < row + 8.0f) ImGui::NewLine();
        // Aligns the chips right, but the maximum keeps them from sliding left over what is
        // already on the line.
        ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - row));
        SnapState& snaps = app.commands.snaps;
        const double now = ImGui::GetTime();
        for (int i = 0; i < kSnapKinds; ++i) {
            ImGui::PushID(i);
            // Read before the button, so the colour and the tooltip show the state before a click
            // until the next frame.
            const bool on = snaps.on[std::size_t(i)];
            const float flash = snapFlashLevel(snaps.flash, i, now);
            ImVec4 colour = on ? ImVec4(0.25f, 0.55f, 0.85f, 1.0f) : kSlate;
            // Moves red, green and blue towards the flash colour and leaves alpha alone. At a
            // level of 0.5 slate's red goes from 0.32 to 0.66. The indexing relies on the
            // components of ImVec4 lying side by side.
            for (int c = 0; c < 3; ++c) (&colour.x)[c] += ((&kFlash.x)[c] - (&colour.x)[c]) * flash;
            ImGui::PushStyleColor(ImGuiCol_Button, colour);
            ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
            char label[32];
            std::snprintf(label, sizeof label, "%s##snapchip", snapKinds()[std::size_t(i)].code);
            if (ImGui::Button(label, ImVec2(38.0f, ImGui::GetFontSize() + 6.0f)))
                app.shared.setStatus(toggleSnapKind(snaps, i));
            ImGui::PopStyleVar();
            ImGui::PopStyleColor();
            if (flash > 0.0f) {
                const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
                ImGui::GetWindowDrawList()->AddRect(ImVec2(lo.x - 2, lo.y - 2), ImVec2(hi.x + 2, hi.y + 2),
                                                    ImGui::GetColorU32(ImVec4(kFlash.x, kFlash.y, kFlash.z, flash)),
                                                    7.0f, 0, 2.5f);
            }
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s snap -- %s\nClick to turn it %s", snapKinds()[std::size_t(i)].label, on ? "ON" : "off",
                                  on ? "off" : "on");
            ImGui::PopID();
            // No SameLine follows the last chip, so the first job row starts on a new line.
            if (i + 1 < kSnapKinds) ImGui::SameLine(0.0f, 4.0f);
        }
        // A row for every running job: its name, a bar with the share done and the detail under it.
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const JobProgressEntry& j = jobs[i];
            // The offset sets the rows' ids apart from the snap chips', which count from 0.
            ImGui::PushID(int(i) + 100);
            ImGui::TextColored(ImVec4(1.0f, 0.82f, 0.3f, 1.0f), "%s", j.title);
            ImGui::SameLine();
            // A fraction that is not finite counts as 0, since clamping alone would let a NaN
            // through to the bar.
            const float f = std::clamp(std::isfinite(j.fraction) ? j.fraction : 0.0f, 0.0f, 1.0f);
            char pct[16];
            std::snprintf(pct, sizeof pct, "%.0f%%", f * 100.0f);
            // A height of 0 takes ImGui's frame height, the same measure statusStripHeight adds
            // for a row.
            ImGui::ProgressBar(f, ImVec2(-1.0f, 0.0f), pct);
            if (!j.detail.empty()) reportedText("   " + j.detail);
            ImGui::PopID();
        }
        // The cursor has already moved past the last item's spacing, which is taken off again. A
        // single chip line of 19 thus measures 19 and agrees with the estimate of 31 once padded.
        lastContentHeight = ImGui::GetCursorPosY() - startY - ImGui::GetStyle().ItemSpacing.y;
    }
    // EndChild is due even when BeginChild returned false, as are the pops after it.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    return stripHeight + 6.0f;
}

}  // namespace zelt
