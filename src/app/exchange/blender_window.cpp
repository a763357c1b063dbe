// What the user touches of the Blender link: its settings file, the window with every control, the add-on
// installer and starting Blender.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/app.h"
#include "scene/vr_shared.h"
#include "app/common/panel_service.h"
#include "app/common/services.h"
#include "app/exchange/blender_files.h"
#include "app/exchange/blender_programs.h"
#include "app/exchange/mesh_exchange.h"
#include "platform/utf8_path.h"
#include "platform/json_file.h"
#include "platform/paths.h"
#include "ui/file_dialog.h"
#include "ui/file_dialog_kinds.h"
#include "ui/property_rows.h"
#include "ui/skin.h"

namespace zelt {

namespace fs = std::filesystem;

namespace {

// Draws one piece of text and then hands the same text to ui::reportLastText. A colour takes
// precedence over wrapping, so a coloured text is not wrapped. The text never serves as the format
// string itself: a percent sign in a path or a status is shown as it stands.
void shownText(const std::string& text, const ImVec4* colour = nullptr, bool wrapped = false)
{
    if (colour)
        ImGui::TextColored(*colour, "%s", text.c_str());
    else if (wrapped)
        ImGui::TextWrapped("%s", text.c_str());
    else
        ImGui::TextUnformatted(text.c_str());
    ui::reportLastText(text.c_str());
}

}  // namespace

std::string BlenderLink::settingsFile() const
{
    // An empty settingsPath stands for the file beside the executable. Loading and saving both ask
    // here, so they agree on the file.
    return settingsPath.empty() ? utf8Of(platform::besideExecutable("zelta_blender.txt")) : settingsPath;
}

void BlenderLink::loadSettings()
{
    BlenderLinkState& s = state;
    // drawWindow calls this every frame, and installAddon and startBlender call it too. The flag
    // is set before the file is read, so there is one attempt only: a missing file leaves the
    // defaults and is not tried again.
    if (s.settingsLoaded) return;
    s.settingsLoaded = true;
    // The default folder goes in before the settings text is applied, so that whatever the text
    // sets has the last word.
    s.folder = blenderLinkFolder();
    std::string text;
    if (readWholeFile(pathFromUtf8(settingsFile()), text)) applyBlenderSettingsText(text, s);
    // The search runs only when the settings named no program; a path the user chose is kept.
    if (s.blenderExe.empty()) s.blenderExe = findBlenderExe();
    // Its version is asked for now, so that Start Blender has it without waiting.
    beginBlenderVersionRead(s.blenderExe);
}

void BlenderLink::saveSettings() { writeFileViaTmp(pathFromUtf8(settingsFile()), blenderSettingsText(state)); }

bool BlenderLink::installAddon(std::string& message)
{
    // This can be called before the window was ever drawn; loading first gives state.folder its
    // value.
    loadSettings();
    return installBlenderAddon(state.folder, message);
}

void BlenderLink::startBlender()
{
    BlenderLinkState& s = state;
    loadSettings();
    // With an error code, fs::exists answers false for a path it cannot query instead of throwing,
    // and the user is asked to browse.
    std::error_code ec;
    if (s.blenderExe.empty() || !fs::exists(pathFromUtf8(s.blenderExe), ec)) {
        app_.shared.setStatus("Blender link: say where blender.exe is (Browse...)");
        return;
    }
    // The program may take long to say its version (a flatpak's first run sets up its sandbox): the start
    // goes on from the pump once it has. Pressed again meanwhile, it is still the one start; pressed for
    // another program, the start is for that one.
    startWaitingFor_ = s.blenderExe;
    // The version may already have been read, since loadSettings and Browse... ask for it early.
    // Then the whole start happens in this call and its outcome is the status shown; otherwise
    // startWaitingFor_ stays set and the status says what is awaited.
    if (!continueStart())
        app_.shared.setStatus("Blender link: asking " + s.blenderExe + " for its version; Blender starts when it answers");
}

bool BlenderLink::continueStart()
{
    // No value means the answer is still out. Returning false leaves startWaitingFor_ untouched,
    // so that a later call can ask again.
    const std::optional<BlenderVersion> version = blenderVersionIfRead(startWaitingFor_);
    if (!version) return false;
    // The request is taken out before the start is carried out, so one press gives one start. The
    // explicit clear is needed because a moved-from string has no guaranteed content.
    const std::string blenderExe = std::move(startWaitingFor_);
    startWaitingFor_.clear();
    finishStart(blenderExe, *version);
    return true;
}

// Carries out the start once the version question is answered. Only a version that is known and
// too low stops it: a program whose version could not be told is started all the same.
void BlenderLink::finishStart(const std::string& blenderExe, const BlenderVersion& version)
{
    BlenderLinkState& s = state;
    // A Blender too old for the add-on would start with the link dead: it is named and not started.
    if (version.known() && !version.atLeast(kBlenderMajorNeeded, kBlenderMinorNeeded)) {
        app_.shared.setStatus("Blender link: Blender " + version.text + " (" + blenderExe +
                              ") is too old for the ZELTA link add-on, which needs Blender " +
                              std::to_string(kBlenderMajorNeeded) + "." + std::to_string(kBlenderMinorNeeded) +
                              " or later. Install a newer Blender and choose it with Browse...");
        return;
    }
    std::string message;
    installAddon(message);
    // The link goes on and everything is sent before the program is started, so that the objects
    // are already in the folder when the add-on looks there.
    if (!s.linkOn) linkOn();
    send(true, s.sendCloud);
    int code = 0;
    const int pid = startProgram(blenderStartCommand(blenderExe, s.folder),
                                 utf8Of(pathFromUtf8(blenderExe).parent_path()), code);
    // A negative pid means the program did not start; the code then goes into the status and
    // blenderPid_ keeps its earlier value.
    if (pid >= 0) {
        blenderPid_ = pid;
        app_.shared.setStatus("Blender starting with the ZELTA link add-on; your objects are waiting in the link folder");
    } else {
        app_.shared.setStatus("Blender link: Blender did not start (" + std::to_string(code) + ")");
    }
}

void BlenderLink::drawWindow()
{
    BlenderLinkState& s = state;
    loadSettings();
    // Gathers whether a stored setting changed in this frame. The controls below use |=, which
    // always evaluates its right side; with a short-circuiting || the controls after a changed one
    // would not be drawn in that frame.
    bool save = false;

    // The checkbox works on a copy: state.linkOn is left to linkOn and linkOff, which do the
    // switching.
    bool on = s.linkOn;
    if (ImGui::Checkbox("Link on", &on)) {
        if (on)
            linkOn();
        else
            linkOff();
    }
    ImGui::SameLine();
    ui::helpMarker("ZELTA and Blender share a folder: each sends the objects that changed, the other takes them. In "
                   "Blender the add-on (ZELTA link) keeps them in a collection named ZELTA -- add a mesh there and it "
                   "comes to ZELTA.");
    ImGui::SameLine();
    // Seconds since Blender last answered; a blenderAckTime of 0 means it never has. An answer 4 s
    // old shows green, one 15 s old or more shows amber with its age.
    const double age = wallClock() - s.blenderAckTime;
    char text[160];
    if (s.blenderAckTime > 0 && age < 15) {
        const ImVec4 green(0.45f, 0.9f, 0.5f, 1);
        std::snprintf(text, sizeof text, "Blender %s connected", s.blenderVersion.c_str());
        shownText(text, &green);
    } else if (s.blenderAckTime > 0) {
        const ImVec4 amber(1.0f, 0.75f, 0.3f, 1);
        std::snprintf(text, sizeof text, "Blender not answering (%.0f s)", std::min(age, 99999.0));
        shownText(text, &amber);
    } else {
        shownText("Blender not seen yet");
    }
    shownText(s.status.empty() ? "Off" : s.status, nullptr, true);
    // The two numbers are compared only when the answer belongs to this session, as counts from
    // another one say nothing about this one's. With 7 taken and 9 pushed it reads "#7 of #9";
    // once they are equal the line goes away.
    if (s.blenderAckTime > 0 && s.blenderAckOf == s.session && s.blenderAckSeq < s.pushSeq) {
        std::snprintf(text, sizeof text, "Blender has taken #%llu of #%llu",
                      static_cast<unsigned long long>(s.blenderAckSeq), static_cast<unsigned long long>(s.pushSeq));
        shownText(text);
    }

    ImGui::Separator();
    // The first argument of send asks for everything, the second for the cloud. This button sends
    // neither in full nor the cloud, while the next one takes the cloud along if its checkbox is
    // ticked.
    if (ui::accentButton("Send to Blender", ImVec4(0.30f, 0.52f, 0.90f, 1), ImVec2(150, 0))) send(false, false);
    ImGui::SameLine();
    if (ImGui::Button("Send everything")) send(true, s.sendCloud);
    ImGui::SameLine();
    if (ImGui::Button("Take Blender's now")) {
        // The button only turns the link on if needed and leaves its request in the state; it
        // takes no objects itself.
        if (!s.linkOn) linkOn();
        s.takeNow = true;
        s.lastPoll = 0;
    }
    save |= ImGui::Checkbox("Send my edits as I make them", &s.autoSend);
    save |= ImGui::Checkbox("Take Blender's edits as they come", &s.autoReceive);
    save |= ImGui::Checkbox("Only the selected objects", &s.selectedOnly);
    ImGui::SameLine();
    ui::helpMarker("Off: every shown object with faces or lines. Objects Blender has that ZELTA no longer sends are "
                   "removed there (yours, made in Blender and never sent, stay).");

    ImGui::Separator();
    save |= ImGui::Checkbox("The cloud too (a thinned copy, with Send everything)", &s.sendCloud);
    ImGui::BeginDisabled(!s.sendCloud);
    ImGui::SetNextItemWidth(160);
    if (ImGui::InputInt("Points", &s.cloudPoints, 50000, 250000)) save = true;
    // The clamp runs every frame, not just after an edit, so it also catches a value that came
    // from the settings file. Typing 200 gives 1000, and saving at the end of the function writes
    // the clamped number.
    s.cloudPoints = std::clamp(s.cloudPoints, 1000, 5000000);
    save |= ImGui::Checkbox("Only around the objects", &s.cloudNear);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90);
    save |= ImGui::DragFloat("margin (m)##blm", &s.cloudMargin, 0.1f, 0.0f, 1000.0f, "%.1f");
    ImGui::SetNextItemWidth(90);
    save |= ImGui::DragFloat("Point size in Blender (m)", &s.pointSize, 0.001f, 0.001f, 1.0f, "%.3f");
    if (ImGui::Button("Send the cloud now")) send(false, true);
    ImGui::EndDisabled();

    ImGui::Separator();
    ImGui::TextUnformatted("Blender");
    ImGui::SameLine();
    shownText(s.blenderExe.empty() ? "(blender.exe not found)" : s.blenderExe, nullptr, true);
    if (ImGui::Button("Browse...##blexe"))
        app_.panelService->pickFile({"Where is blender.exe?", {{"Programs", "*.*"}}, false, {}, {}, {}}, [this](const std::string& path) {
            // An empty path means nothing was chosen, and the setting stays. The callback reaches
            // the state through this and saves for itself, because the locals s and save belong to
            // the frame that drew the button.
            if (path.empty()) return;
            state.blenderExe = path;
            beginBlenderVersionRead(path);
            saveSettings();
        });
    ImGui::SameLine();
    if (ImGui::Button("Install the add-on")) {
        std::string message;
        installAddon(message);
        // The message is shown in both places whether or not the installation worked, so a failure
        // is seen too.
        s.status = message;
        app_.shared.setStatus("Blender link: " + message);
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(s.blenderExe.empty());
    if (ui::accentButton("Start Blender", ImVec4(0.27f, 0.66f, 0.35f, 1))) startBlender();
    ImGui::EndDisabled();
    ImGui::SameLine();
    ui::helpMarker("Start Blender: installs the add-on, sends everything, and opens Blender with the add-on on -- it "
                   "takes ZELTA's objects at once. Its panel: the 3D view's sidebar (N), tab ZELTA.");

    ImGui::TextUnformatted("Folder");
    ImGui::SameLine();
    shownText(s.folder, nullptr, true);
    // Shared by Change... and Default. A link that is on is turned off and on again so that it
    // starts anew with the new folder; with the link off, only the warning check for the folder is
    // made. Either way the choice is saved at once.
    const auto moveTo = [this](const std::string& folder) {
        state.folder = folder;
        if (state.linkOn) {
            linkOff();
            linkOn();
        } else {
            warnIfShared(folder);
        }
        saveSettings();
    };
    if (ImGui::Button("Change...##bldir"))
        app_.panelService->pickFile(ui::pickFolderRequest("The Blender link folder", pathFromUtf8(s.folder)),
                        [moveTo](const std::string& folder) {
                            // moveTo is captured by copy because the local one ends with this
                            // frame; it holds nothing but this.
                            if (!folder.empty()) moveTo(folder);
                        });
    ImGui::SameLine();
    if (ImGui::Button("Open the folder##bldir")) {
        // The folder is made first, since it may not exist yet when the link has never been on.
        makeLinkFolder(pathFromUtf8(s.folder));
        openFolderInFileManager(s.folder);
    }
    ImGui::SameLine();
    if (ImGui::Button("Default##bldir")) moveTo(blenderLinkFolder());
    if (save) saveSettings();
}

}  // namespace zelt
