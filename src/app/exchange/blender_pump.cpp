// The Blender link over time: switching it on, the acknowledgement, and the pump that sends what changed, looks
// into the folder twice a second and takes Blender's pushes when no edit is under way in the 3D view.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "app/app.h"
#include "app/meshes/edit_mode.h"
#include "app/objects/modifiers.h"
#include "scene/vr_shared.h"
#include "app/exchange/blender_files.h"
#include "app/exchange/blender_programs.h"
#include "app/exchange/mesh_exchange.h"
#include "platform/utf8_path.h"
#include "platform/child_process.h"
#include "platform/json_file.h"

namespace zelt {

namespace fs = std::filesystem;

BlenderLink::BlenderLink(App& app) : app_(app)
{
    // ImGui::GetTime needs a live context, so the steady clock stands in when there is none. Only
    // differences between readings are used by the pump.
    clock = [] {
        if (ImGui::GetCurrentContext()) return ImGui::GetTime();
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    // System time rather than the steady clock, because the pump compares it with the time another
    // process wrote into its acknowledgement.
    wallClock = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    startProgram = [](const std::vector<std::string>& argv, const std::string& folder, int& errorCode) {
        return startBlenderProcess(argv, folder, errorCode);
    };
}

// The modifier pump's busy test: while the drawing's geometry is in someone's hands, nothing goes out or comes in.
bool BlenderLink::viewBusy() const { return app_.modifiers.geometryBusy(); }

// Folds three change counters into one number that the pump compares for inequality. With line
// generation 10, surfaces revision 2 and drawing generation 3 it is 10 + 262 + 21 = 293; the
// different weights keep a step of one counter from looking like a step of another.
std::uint64_t BlenderLink::changeSignature() const
{
    std::uint64_t drawingGeneration = 0;
    {
        std::lock_guard lock(app_.shared.stateMutex);
        drawingGeneration = app_.shared.drawingGeneration;
    }
    return app_.shared.lineGeneration.load() + 131 * app_.shared.surfacesRevision.load() + 7 * drawingGeneration;
}

void BlenderLink::warnIfShared(const std::string& folder)
{
    if (folderOpenToOthers(pathFromUtf8(folder)))
        app_.shared.setStatus("Blender link: other users can write into the folder " + folder +
                              " -- anything they put there comes into the drawing; choose a folder of your own");
}

// Reports takenSeq and takenSession as they stand, so callers set both before calling.
void BlenderLink::writeZeltaAck()
{
    BlenderLinkState& s = state;
    writeFileViaTmp(pathFromUtf8(s.folder) / "zelta_ack.json",
                    zeltaAckText(s.session, s.takenSeq, s.takenSession, wallClock(),
                                 static_cast<unsigned long>(platform::currentProcessId())));
    s.lastAckWritten = clock();
}

void BlenderLink::linkOn()
{
    BlenderLinkState& s = state;
    loadSettings();
    if (!makeLinkFolder(pathFromUtf8(s.folder))) {
        app_.shared.setStatus("Blender link: cannot make the folder " + s.folder);
        return;
    }
    // A session made earlier is kept, so switching off and on again goes on under the same
    // identifier.
    if (s.session.empty()) s.session = newLinkSession();
    s.linkOn = true;
    s.sentStamps.clear();
    workOutOrigin();
    const fs::path manifest = pathFromUtf8(s.folder) / "to_zelta.json";
    std::string text;
    JsonValue waiting;
    // A manifest already lying in the folder is noted as taken without being received, so
    // switching on does not bring an old push into the drawing. Its write time is noted below even
    // when the text does not parse.
    if (readWholeFile(manifest, text) && JsonValue::parse(text, waiting)) {
        s.takenSession = waiting.get("session").asString();
        s.takenSeq = std::uint64_t(std::max(0.0, waiting.get("seq").number(0)));
    }
    s.takenManifestTime = fileWriteTime(manifest);
    s.lastEdit = clock();
    // Together with lastEdit this arms a first automatic send: a signature other than 0 counts as
    // an edit on the next pump, and the lastEdit set above covers a signature of 0.
    s.editSignature = 0;
    writeZeltaAck();
    s.status = "On. Folder: " + s.folder;
    warnIfShared(s.folder);
}

// A push already with its writer thread still finishes; the pump stops short of sending and
// polling from the next frame on.
void BlenderLink::linkOff()
{
    state.linkOn = false;
    state.status = "Off";
}

void BlenderLink::pump()
{
    BlenderLinkState& s = state;
    if (blenderPid_ > 0) {
        int code = 0;
        if (platform::reapProcess(blenderPid_, code, false)) blenderPid_ = -1;
    }
    // Stands before the linkOn test, so a waiting start also goes on while the link is off.
    if (startWaiting()) continueStart();
    if (!s.linkOn) return;
    const double now = clock();
    const auto idle = [&] { return s.writer->busy.load() == 0; };

    // A push that could not be written goes again as a whole: its stamps were taken as sent.
    if (idle() && s.writer->failed.exchange(0)) {
        std::string why;
        {
            std::lock_guard lock(s.writer->failureMutex);
            why = s.writer->failure;
        }
        s.sentStamps.clear();
        s.lastKeys.clear();
        s.resendAll = true;
        s.status = "Blender link: a push was not written (" + why + ")";
        app_.shared.setStatus(s.status);
    }
    // A changed scene key has the origin worked out anew. If it moved by more than 1e-6, what was
    // sent before was placed against the old origin, so everything goes again.
    if (s.originValid && sceneKey() != s.sceneKey) {
        const glm::dvec3 old = s.origin;
        workOutOrigin();
        if (glm::length(s.origin - old) > 1e-6) {
            s.sentStamps.clear();
            s.lastKeys.clear();
            s.resendAll = true;
        }
    }
    if (s.resendAll && idle()) {
        s.resendAll = false;
        send(true, s.sendCloud);
    }
    if (s.sendPending && idle()) {
        s.sendPending = false;
        send(false, false);
    }
    const std::uint64_t signature = changeSignature();
    if (signature != s.editSignature) {
        s.editSignature = signature;
        s.lastEdit = now;
    }
    // Waits for a pause in the edits: with changes seen at 10.0 and 10.5, the send comes on the
    // first frame after 11.3. A busy view or writer only delays it, since lastEdit stays set; 0
    // means nothing is waiting.
    if (s.autoSend && s.lastEdit > 0 && now - s.lastEdit > 0.8 && !viewBusy() && idle()) {
        s.lastEdit = 0;
        send(false, false);
    }
    if (now - s.lastPoll < 0.5) return;
    s.lastPoll = now;
    if (now - s.lastAckWritten > 5) writeZeltaAck();

    const fs::path folder = pathFromUtf8(s.folder);
    std::string text;
    JsonValue ack;
    if (readWholeFile(folder / "blender_ack.json", text) && JsonValue::parse(text, ack)) {
        const std::string& session = ack.get("session").asString();
        const double time = ack.kind == JsonKind::Object ? ack.get("time").number(0) : 0.0;
        if (!session.empty() && session != s.blenderSession) {
            // A first session counts only when its acknowledgement is at most 15 s old, so a file
            // left by a Blender long closed causes no resend: 10 s old resends, 60 s old does not.
            // A change from one known session to another always resends.
            const bool resend = !s.blenderSession.empty() || wallClock() - time <= 15;
            s.blenderSession = session;
            if (resend) {
                s.sentStamps.clear();
                s.lastKeys.clear();
                s.resendAll = true;
            }
        }
        s.blenderAckTime = time;
        s.blenderAckSeq = std::uint64_t(std::max(0.0, ack.get("seq").number(0)));
        s.blenderAckOf = ack.get("of").asString();
        s.blenderVersion = ack.get("blender").asString();
    }
    if (!s.autoReceive && !s.takeNow) return;
    const fs::path manifestPath = folder / "to_zelta.json";
    const std::uint64_t written = fileWriteTime(manifestPath);
    if (!s.takeNow && (written == 0 || written == s.takenManifestTime)) return;
    // Neither takenManifestTime nor takeNow is touched here, so the same manifest is looked at
    // again on later polls until the view is free.
    if (app_.meshEdit.editMode || viewBusy()) {
        s.status = "Blender has sent something: it comes in when Edit mode (or the move) ends";
        return;
    }
    std::string manifestText;
    JsonValue manifest;
    // An unreadable or half-written manifest is not marked as taken, and a takeNow request stays
    // standing for the next poll.
    if (!readWholeFile(manifestPath, manifestText) || !JsonValue::parse(manifestText, manifest)) return;
    const std::string session = manifest.get("session").asString();
    const std::uint64_t seq = std::uint64_t(std::max(0.0, manifest.get("seq").number(0)));
    const bool forced = s.takeNow;
    s.takeNow = false;
    // The file was written again with the same push in it: only its new time is noted, so later
    // polls stop at the time test. A forced take goes past this and receives it again.
    if (!forced && session == s.takenSession && seq == s.takenSeq) {
        s.takenManifestTime = written;
        return;
    }
    std::string error;
    if (receive(manifestText, error)) {
        s.takenSession = session;
        s.takenSeq = seq;
        s.takenManifestTime = written;
        writeZeltaAck();
    } else {
        s.status = "From Blender: " + error;
        // An error containing "not there" leaves the time unmarked, so the next poll tries again.
        // After another error the manifest is left alone until its write time changes or takeNow
        // is set.
        if (error.find("not there") == std::string::npos) s.takenManifestTime = written;
    }
}

}  // namespace zelt
