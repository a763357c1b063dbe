/*
 * Draws the phone link's settings window and the marker QR laid over the main 3D view. The window
 * is rebuilt each frame: its widgets write straight into the caller's settings, finished changes
 * are saved, and the switch and a new code also act on the running link. The adapter lines and the
 * pairing QR sit in one cache that lives across frames, while the link's state is read afresh as a
 * snapshot. The marker's place comes from a function of its own, which the marker drawing uses as
 * well.
 */
#include "links/phone_window.h"

#include "links/phone_link.h"
#include "links/phone_pairing.h"
#include "platform/paths.h"
#include "ui/imgui_glue/window_appearing.h"

#include <imgui.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace zelt::links {

namespace {

const ImVec4 kGreen{0.45f, 0.90f, 0.50f, 1.0f};
const ImVec4 kOrange{1.0f, 0.6f, 0.3f, 1.0f};
const ImVec4 kWarm{1.0f, 0.75f, 0.3f, 1.0f};
const ImVec4 kCode{1.0f, 0.85f, 0.4f, 1.0f};
// Values start this many pixels from the window's left edge, so they line up whatever the width of
// their labels.
constexpr float kValueColumn = 130;

// The pairing QR and the adapter lines are read again at most every 5 s: both ask the system for its interfaces.
struct WindowCache {
    std::string qrText;
    QrCode qr;
    // The text that qr was encoded from; comparing against it skips the encoding when nothing
    // changed.
    std::string qrInput;
    // In seconds of ImGui time. A value far in the past makes the next check due at once, even at
    // time 0.
    double lastCheck = -100;
    std::vector<std::string> adapters;
};
WindowCache& cache()
{
    static WindowCache c;
    return c;
}

// Goes right after the item it explains, because SameLine continues that item's line.
void helpMarker(const char* text)
{
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0f);
        // Printed without formatting, so a percent sign in the text stays as it is.
        ImGui::TextUnformatted(text);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

// Belongs to the item submitted last, so call it directly after that item.
void tooltip(const char* text)
{
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

void titledSeparator(const char* title)
{
    ImGui::Spacing();
    ImGui::TextUnformatted(title);
    ImGui::Separator();
}

void drawQr(const QrCode& qr, float module)
{
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // The 8 extra modules are the light quiet zone, four on each side: 21 modules at 3 pixels give
    // a square of 29 * 3 = 87 pixels.
    const float side = static_cast<float>(qr.size + 8) * module;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, ImVec2(p.x + side, p.y + side), IM_COL32_WHITE);
    for (int y = 0; y < qr.size; ++y)
        for (int x = 0; x < qr.size; ++x)
            if (qr.dark(x, y)) {
                ImVec2 a(p.x + static_cast<float>(x + 4) * module, p.y + static_cast<float>(y + 4) * module);
                dl->AddRectFilled(a, ImVec2(a.x + module, a.y + module), IM_COL32_BLACK);
            }
    // Draw-list shapes do not move the layout cursor; this reserves the square so that the next
    // item falls below it.
    ImGui::Dummy(ImVec2(side, side));
}

// Splits an 8-character code for reading, ABCD1234 as ABCD-1234. The dash is for display only, and
// other lengths are shown unchanged.
std::string shownCode(const std::string& code)
{
    return code.size() == 8 ? code.substr(0, 4) + "-" + code.substr(4) : code;
}

// True when the value should be saved. The value itself changes while the slider is still being
// dragged.
bool speedSlider(const char* label, float& value, float lo, float hi, const char* format, const char* tip)
{
    ImGui::SetNextItemWidth(200);
    bool changed = ImGui::SliderFloat(label, &value, lo, hi, format);
    if (tip) tooltip(tip);
    // A typed or keyboard change saves at once; a drag saves when it ends.
    return (changed && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) || ImGui::IsItemDeactivatedAfterEdit();
}

// Opens the link again with the settings now in force. While it is off nothing is needed, as
// switching it on passes the current code anyway.
void reopenIfOn(const PhoneLinkSettings& s)
{
    if (s.on) openPhoneLink(s.port, s.bind, s.code, phoneHostName());
}

}  // namespace

void drawPhoneLinkWindow(bool& open, PhoneLinkSettings& s, const PhoneWindowView& view)
{
    if (!open || !ui::windowMayAppear("Phone link")) return;
    // Height 0 fits the window to its contents; the size applies only when ImGui has none stored
    // for this window.
    ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_FirstUseEver);
    // Begin returns false for a collapsed window, yet End must still be called.
    if (!ImGui::Begin("Phone link", &open)) {
        ImGui::End();
        return;
    }
    WindowCache& c = cache();
    const double now = ImGui::GetTime();

    // The checkbox has already flipped s.on when it returns true, so the branch below sees the new
    // state.
    if (ImGui::Checkbox("Let a phone drive this ZELTA", &s.on)) {
        setPhoneLinkSwitchedByEnv(false);
        if (s.on)
            openPhoneLink(s.port, s.bind, s.code, phoneHostName());
        else
            closePhoneLink();
        savePhoneLinkSettings(s);
    }
    helpMarker("The ZELTA Phone app (Android) on a phone on the same Wi-Fi becomes a 3D input device: its screen is a "
               "touchpad for the camera of the main 3D view, tilting it turns or moves the view like a SpaceMouse, and "
               "Aim points the mouse cursor with the phone so you can pick and draw from it. 3D cursor moves a point in "
               "the scene by turning and rolling the phone; Place point gives it to the command that runs.\n\n"
               "Only a phone that knows the pairing code is listened to; it is checked on every packet. The cursor and "
               "the keys are only touched while ZELTA is the active window.");

    // Read after the switch was handled, so the rest of the frame works from one snapshot that is
    // not older than the click.
    const PhoneLinkStatus st = phoneLinkStatus();
    ImGui::SameLine();
    if (s.on && st.running)
        ImGui::TextColored(kGreen, "listening");
    else
        ImGui::TextDisabled("off");
    if (s.on && !st.running && !st.listenError.empty()) ImGui::TextColored(kOrange, "Could not listen: %s", st.listenError.c_str());
    if (phoneLinkSwitchedByEnv()) ImGui::TextDisabled("(switched by ZELTA_PHONE for this run)");

    titledSeparator("Pairing");
    ImGui::TextDisabled("Type these in the app (it finds this PC by itself on most networks):");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Pairing code");
    ImGui::SameLine(kValueColumn);
    {
        const std::string text = shownCode(s.code);
        const float size = ImGui::GetFontSize() * 1.6f;
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), size, p, ImGui::GetColorU32(kCode), text.c_str());
        // The enlarged code bypasses the layout, so its measured size is reserved here; 1e6 leaves
        // the width unlimited and 0 turns wrapping off.
        ImGui::Dummy(ImGui::GetFont()->CalcTextSizeA(size, 1e6f, 0, text.c_str()));
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("New code")) {
        std::string code = newPairingCode();
        // An empty result leaves the old code in force, and neither the file nor the link is
        // touched.
        if (!code.empty()) {
            // Both copies change, so a code given by ZELTA_PHONE_CODE gives way for the rest of
            // this run too.
            s.code = s.savedCode = code;
            savePhoneLinkSettings(s);
            reopenIfOn(s);
            // Makes the check below due in this same frame; otherwise the QR could show the old
            // code for up to 5 s.
            c.lastCheck = -100;
        }
    }
    tooltip("A new code: a phone paired with the old one can no longer connect until it is given this one.");

    if (now - c.lastCheck > 5.0) {
        c.lastCheck = now;
        c.adapters = listNetworkAdapters();
        std::string text = phoneQrPayload(s.code, s.port, s.bind);
        if (text != c.qrInput) {
            c.qrInput = text;
            // The version grows from 1 as the text needs. A text too long for the largest leaves
            // no QR, and the size test below then hides it.
            c.qr = encodeQr(text, 1);
        }
    }
    ImGui::TextUnformatted("This PC");
    ImGui::SameLine(kValueColumn);
    if (!st.bindAddress.empty()) {
        ImGui::Text("%s  (ZELTA_PHONE_BIND)", st.bindAddress.c_str());
    } else if (c.adapters.empty()) {
        ImGui::TextColored(kOrange, "no network");
    } else {
        // The group keeps each adapter line at the value column; without it the second line would
        // start at the left edge.
        ImGui::BeginGroup();
        for (const std::string& line : c.adapters) ImGui::TextUnformatted(line.c_str());
        ImGui::EndGroup();
    }
    ImGui::TextUnformatted("Port");
    ImGui::SameLine(kValueColumn);
    ImGui::Text("%d (UDP)", s.port);
    if (c.qr.size > 0) {
        ImGui::TextDisabled("Or scan it (ZELTA Phone > Scan QR code):");
        // Whole pixels keep the modules equally wide: a font size of 13 gives floor(4.68) = 4, and
        // 3 is the least.
        drawQr(c.qr, std::max(std::floor(ImGui::GetFontSize() * 0.36f), 3.0f));
    }

    titledSeparator("Phone");
    if (st.connected) {
        ImGui::TextColored(kGreen, "Connected: %s", st.phoneName.empty() ? "a phone" : st.phoneName.c_str());
        ImGui::SameLine();
        ImGui::TextDisabled("%s", st.phoneAddress.c_str());
        ImGui::SameLine();
        if (ImGui::SmallButton("Disconnect")) disconnectPhone();
        if (!view.focused) ImGui::TextDisabled("Aim and Click wait until ZELTA is the active window.");
        if (view.cursorShown) {
            ImGui::Text("3D cursor at %.3f  %.3f  %.3f", view.cursorWorld[0], view.cursorWorld[1], view.cursorWorld[2]);
            ImGui::SameLine();
            // The part after ## only makes the button's id unique and is not shown. Calling an
            // empty std::function would throw, hence the test.
            if (ImGui::SmallButton("Hide##phcur") && view.hideCursor) view.hideCursor();
            tooltip("Hides the phone's 3D cursor until the phone moves it again (3D cursor or Center).");
        }
    } else {
        ImGui::TextDisabled(s.on ? "No phone connected." : "Switch the link on above, then connect from the app.");
    }
    if (!st.lastRefusal.empty()) ImGui::TextColored(kWarm, "Last refused: %s", st.lastRefusal.c_str());
    if (st.packetsTaken || st.packetsRefused)
        ImGui::TextDisabled("%llu packets taken, %llu refused", static_cast<unsigned long long>(st.packetsTaken),
                            static_cast<unsigned long long>(st.packetsRefused));

    titledSeparator("Speeds");
    bool save = speedSlider("Touch speed", s.touchSpeed, 0.2f, 3.0f, "%.2f", nullptr);
    // The operator |= runs every call. With || a slider that asks for a save would keep the later
    // ones from being drawn in that frame.
    save |= speedSlider("Tilt speed", s.tiltSpeed, 0.2f, 3.0f, "%.2f", nullptr);
    save |= speedSlider("Aim reach", s.aimReach, 10.0f, 60.0f, "%.0f deg",
                        "How far the phone turns to take the cursor from the middle of the view to its side.");
    save |= speedSlider("Window strength", s.windowStrength, 0.2f, 3.0f, "%.2f",
                        "The phone's Window screen (its front camera follows your head): 1 = the 3D view moves as a real "
                        "window the size of the view would; more exaggerates it.");
    if (save) savePhoneLinkSettings(s);

    titledSeparator("The app");
    const std::filesystem::path apk = platform::executableDir() / "zelta_phone.apk";
    std::error_code ec;
    // With an error code, a failed lookup counts as not found instead of throwing in the middle of
    // the window.
    if (std::filesystem::exists(apk, ec)) {
        ImGui::TextWrapped("Install zelta_phone.apk on the phone (copy it over and open it; Android asks once to allow "
                           "installs from that place):");
        ImGui::TextDisabled("%s", apk.string().c_str());
        ImGui::SameLine();
        if (ImGui::SmallButton("Copy path##phapk")) ImGui::SetClipboardText(apk.string().c_str());
    } else {
        ImGui::TextColored(kWarm, "zelta_phone.apk is not beside ZELTA.");
    }
    ImGui::TextDisabled("Windows may ask once whether ZELTA may use the network: allow private networks.");
    ImGui::End();
}

// Encoded on the first call and kept until the program ends, so the reference stays valid. Version
// 7 has 4 * 7 + 17 = 45 modules a side.
const QrCode& phoneMarkerQr()
{
    static const QrCode marker = encodeQr("ZTM0", 7);
    return marker;
}

// The index is ignored. The corner returned is that of the first module; the quiet zone lies
// outside it.
PhoneMarkerRect phoneMarkerRect(int, float viewX, float viewY, float viewWidth, float viewHeight)
{
    const float n = static_cast<float>(std::max(phoneMarkerQr().size, 21));
    // The 8 counts the quiet zone. A 1600 x 900 view gives 840 * 0.62 / 53 = 9.8, so 9 pixels a
    // module; in a tiny view the minimum of 3 wins over the 62%.
    const float m = std::max(std::floor(std::min(viewHeight - 60, viewWidth) * 0.62f / (n + 8)), 3.0f);
    // For that view at origin 0, 0 the marker is 405 pixels wide and starts at 597, 227. Flooring
    // keeps module edges on whole pixels.
    return {std::floor((viewWidth - n * m) / 2 + viewX), std::floor((viewHeight - 40 - n * m) / 2 + viewY), m};
}

// The rectangle given to phoneWindowPayload must come from the same view values, or the phone is
// told a place where the marker is not.
void drawPhoneMarker(ImDrawList* dl, float viewX, float viewY, float viewWidth, float viewHeight)
{
    const QrCode& qr = phoneMarkerQr();
    if (qr.size <= 0) return;
    const PhoneMarkerRect r = phoneMarkerRect(0, viewX, viewY, viewWidth, viewHeight);
    const float side = static_cast<float>(qr.size) * r.module;
    dl->AddRectFilled(ImVec2(r.x - 4 * r.module, r.y - 4 * r.module),
                      ImVec2(r.x + side + 4 * r.module, r.y + side + 4 * r.module), IM_COL32_WHITE);
    for (int y = 0; y < qr.size; ++y)
        for (int x = 0; x < qr.size; ++x)
            if (qr.dark(x, y)) {
                ImVec2 a(r.x + static_cast<float>(x) * r.module, r.y + static_cast<float>(y) * r.module);
                dl->AddRectFilled(a, ImVec2(a.x + r.module, a.y + r.module), IM_COL32_BLACK);
            }
}

}  // namespace zelt::links
