#pragma once
// The Blender link: the program's objects (and a thinned copy of the shown clouds) and the objects of a running
// Blender kept in step through a shared folder. Each side writes a buffer, then a manifest naming it, and an
// acknowledgement; the other side polls. The state lives here; the writer of a push runs on a short-lived
// thread of its own, at most one at a time, and tells its outcome back through the shared writer record.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "app/exchange/sent_stamps.h"
#include "core/json_value.h"
#include "model/mesh_geom.h"

namespace zelt {

class App;
struct BlenderVersion;


// Shared by the App and the writer thread of a push: busy while the files are written, then what became of them.
struct BlenderWriter {
    std::atomic<std::uint8_t> busy{0};
    std::atomic<std::uint8_t> failed{0};  // the last push was not written; `failure` says why
    std::mutex failureMutex;
    std::string failure;
};

struct BlenderLinkState {
    bool settingsLoaded = false;
    bool linkOn = false;
    std::string folder;
    std::string blenderExe;
    bool autoSend = true;
    bool autoReceive = true;
    bool selectedOnly = false;
    bool sendCloud = false;
    bool cloudNear = true;
    std::int32_t cloudPoints = 300000;
    float cloudMargin = 5.0f;
    float pointSize = 0.02f;
    std::string session;
    std::uint64_t pushSeq = 0;
    glm::dvec3 origin{0.0};
    bool originValid = false;
    std::string sceneKey;
    SentStamps sentStamps;
    std::string lastKeys;
    std::string takenSession;
    std::uint64_t takenSeq = 0;
    std::uint64_t takenManifestTime = 0;
    bool takeNow = false;
    bool sendPending = false;
    bool resendAll = false;
    double lastPoll = 0;
    double lastEdit = 0;
    double lastAckWritten = 0;
    double lastSend = 0;
    std::uint64_t editSignature = 0;
    double blenderAckTime = 0;
    std::uint64_t blenderAckSeq = 0;
    std::string blenderAckOf;
    std::string blenderVersion;
    std::string blenderSession;
    std::string status;
    std::shared_ptr<BlenderWriter> writer = std::make_shared<BlenderWriter>();
};

// What one push hands its writer thread.
struct BlenderPush {
    std::shared_ptr<BlenderWriter> writer;
    std::string folder;
    std::string binName;
    std::string buffer;
    std::string manifest;
};

// Writes the buffer, then the manifest, removes the program's buffers older than 30 s, records the outcome and
// clears the busy flag. Run on the push's own thread (tests call it directly).
void blenderPushThread(BlenderPush push);

// One object record of Blender's manifest, read and placed in world coordinates.
struct ReceivedObject {
    std::string key, name, layer;
    bool hasColour = false;
    std::array<std::uint8_t, 4> rgba{200, 200, 210, 255};
    glm::dvec3 loc{0.0}, rot{0.0}, scale{1.0};
    MeshGeom mesh;
};

class BlenderLink {
public:
    explicit BlenderLink(App& app);

    void loadSettings();
    void saveSettings();
    // Switches the link on in the configured folder (a failure on the status line); off clears linkOn only.
    void linkOn();
    void linkOff();
    // Starts a push when there is something to send; the link goes on first when it is off.
    void send(bool everything, bool withCloud);
    void workOutOrigin();
    // One frame's work: sending what changed, polling the folder, taking Blender's pushes.
    void pump();
    // Takes a manifest of Blender's into the drawing (one undo step); false with a short error text.
    bool receive(const std::string& manifestText, std::string& error);
    void writeZeltaAck();
    // Installs the add-on, sends everything and starts Blender with the add-on on, once Blender has said its
    // version: until then the start waits in the background and the pump goes on with it.
    void startBlender();
    // A start waits for Blender's version.
    bool startWaiting() const { return !startWaitingFor_.empty(); }
    // Writes the add-on into every Blender version's add-on folder and the link folder.
    bool installAddon(std::string& message);
    void drawWindow();
    // The edit mode, a modal tool, a grab move, a gizmo drag or a project landing is under way.
    bool viewBusy() const;

    BlenderLinkState state;
    // The UI clock in seconds (the UI library's time when it runs) and the wall clock in seconds since 1970;
    // tests put their own.
    std::function<double()> clock;
    std::function<double()> wallClock;
    // Starts Blender: the process id, or -1 with the system's error code. Tests put a recorder here.
    std::function<int(const std::vector<std::string>& argv, const std::string& folder, int& errorCode)> startProgram;
    // The settings file; empty: "zelta_blender.txt" beside the executable.
    std::string settingsPath;

private:
    std::string settingsFile() const;
    std::uint64_t changeSignature() const;
    std::string sceneKey() const;
    bool readObjects(const JsonValue& objects, const std::string& buffer, std::vector<ReceivedObject>& out) const;
    void thinCloud(const std::vector<glm::dvec3>& boxPoints, std::string& buffer, std::string& member,
                   std::size_t& kept);
    void applyReceived(const std::vector<ReceivedObject>& records, int& made, int& updated, int& left,
                       std::vector<std::string>& takenKeys);
    void warnIfShared(const std::string& folder);
    // Goes on with the waiting start when the version has come; false while it has not.
    bool continueStart();
    void finishStart(const std::string& blenderExe, const BlenderVersion& version);
    App& app_;
    int blenderPid_ = -1;
    std::string startWaitingFor_;  // the program a start waits on for its version
};

}  // namespace zelt
