#pragma once
// The project and the quit flow: the project's name, path, info and recent projects, the saved state and the
// quit question, autosave settings, and the clouds built in a work folder until the project is saved.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "project/autosave_files.h"
#include "project/autosave_rules.h"

namespace zelt {

class App;
struct PackSaveState;

struct ProjectFlow {
    explicit ProjectFlow(App& owner);
    ~ProjectFlow();  // a running save is cancelled and waited for
    ProjectFlow(const ProjectFlow&) = delete;
    ProjectFlow& operator=(const ProjectFlow&) = delete;
    App& app;

    void setInitialProject(int day, int month, int year);

    // Clouds whose octree is built in a work folder until the project is saved.
    struct CloudWorkEntry {
        std::string octreeDir;  // the cloud's usual octree folder; empty for a cloud the program made
        std::string workDir;    // its octree folder inside the work folder
    };
    bool projectIsPack() const;
    bool saveRunning() const;
    // False when the project is a pack (the open goes on); otherwise asks for a save first and keeps the open.
    bool requestSaveFirst(std::function<void()> continuation, const std::string& cloudPath);
    void registerCloudSource(const std::string& sourcePath, bool force);
    std::string newWorkCloudPath(const std::string& preferredFolder, const std::string& stem);
    void drawSaveFirstModal();
    void saveNewCloudIntoProject();
    void releaseCloudWorkDirs();
    std::map<std::string, CloudWorkEntry> cloudWorkDirs;
    std::function<void()> pendingCloudContinuation;  // the open to run once the project is saved
    std::string pendingCloudFolder;
    bool saveFirstModal = false;
    bool saveFirstWaiting = false;
    bool newCloudSavePending = false;
    bool projectSaveRunning = false;  // set by the project machinery while a save is under way
    std::function<void(const std::string& path, int mode)> packSaveStart;  // startPackSave unless a test replaces it

    // The project save: one entry that freezes what a save needs and starts its thread, the frame's pump that
    // lands it, and the "Saving project" window.
    bool startPackSave(const std::string& path, int mode);
    void runSaveMachinery();  // once a frame: Ctrl+S and Save As, the landing, the progress window
    void landPackSave();
    void drawSaveProgress();
    void saveProjectAs();
    // The Save As file picking (default name, start folder); done gets the chosen path, empty when cancelled.
    // The program's file dialog in its save kind unless a test replaces it.
    using PickedPath = std::function<void(const std::string& path)>;
    std::function<void(const std::string& defaultName, const std::string& folder, PickedPath done)> pickSaveAsPath;
    void startSaveAs(std::string path, int mode);  // a picked Save As path: the ending, the checks, the save
    std::shared_ptr<PackSaveState> packSave;
    std::string projectMessage;
    std::function<double()> saveClock;  // seconds; the UI clock unless a test sets it

    void drawModalDialogs();
    void requestClose();
    bool hasUnsavedChanges();
    void noteSavedStateWhenSettled();
    void saveAndQuit();                 // "Save and quit": a save under a picked file that closes when it lands
    void quitSaveLanded(bool saved);    // the project save reports here; a failed save drops the quit
    void quitDiscardingChanges();       // "Quit": the project's parked point edits go too
    std::string autosaveLine() const;
    void drawProjectInfoDialog();

    std::filesystem::path recentProjectsPath;
    std::vector<std::string> recentProjects;
    int recentProjectsMax = 128;

    struct ProjectInfo {
        char project[128] = {};
        char client[128] = {};
        char site[128] = {};
        char jobNumber[64] = {};
        char surveyor[128] = {};
        char notes[512] = {};
    } projectInfo;
    bool projectInfoOpen = false;

    std::string projectName;
    std::string projectPath;

    // The project's state folded into one value (drawing and scene counters, control points, saved work planes,
    // the clouds with their poses); equal to savedStateHash while nothing changed since the last save or load.
    std::uint64_t projectStateHash() const;
    std::uint64_t savedStateHash = 0;
    std::uint64_t projectLoadCount = 0;  // raised by every project load
    std::filesystem::path defaultProjectPath;
    static std::filesystem::path untitledAutosaveTarget();
    bool openDefaultProject = false;
    std::string pendingProjectOpen;
    bool quitRequested = false;
    bool saveRequested = false;    // Ctrl+S: the project machinery saves
    bool saveAsRequested = false;  // Ctrl+Shift+S: saves under a new name
    bool projectRecovered = false;
    bool noteSavedState = true;  // take the saved state once what is loading has landed
    bool quitAfterSave = false;
    // The autosave: its rules and the last autosave (a settings file beside the executable), the timers of the
    // rules, the start of an autosave through the project save and its landing, the countdown window, this
    // session's marker and the offer of a crashed session's autosave.
    AutosaveSettings autosave;
    AutosaveTimers autosaveTimers;
    std::filesystem::path autosaveSettingsPath;
    std::string untitledAutosavePath;  // this session's file for a project never saved
    std::string autosaveMessage;       // the autosave's last sentence
    std::string sessionMarkerPath;
    std::vector<AutosaveOffer> recoveryOffers;
    bool recoveryOfferPending = false;
    std::string queuedSavePath;        // a save asked for while an autosave ran
    int queuedSaveMode = -1;
    bool autosaveFallbackRunning = false;  // a whole copy over the limit is being started as the drawing only
    double lastInputTime = -1;         // the last frame with mouse or keyboard input (UI seconds)
    std::function<std::int64_t()> autosaveSteadyClock;  // nanoseconds; the steady clock unless a test sets it
    std::function<bool()> windowFocused;                // some window of the program has the focus
    std::string autosaveFolder() const;
    std::string autosaveIndexPath() const;
    std::string ownAutosavePath() const;
    double uiSeconds() const;
    std::int64_t steadyNow() const;
    void loadAutosaveSettings();
    void storeAutosaveSettings();
    std::uint64_t autosaveStateHash() const;
    void noteAutosaveSavedState();
    bool autosaveBlocker(std::string* reason) const;  // true when an autosave may start now
    void autosaveTickFrame();
    void startAutosave();
    void finishAutosave(const std::shared_ptr<PackSaveState>& job);
    std::string lastAutosaveLabel() const;
    void checkSessionMarkers();
    void removeSessionMarker();
    void openAutosave(const std::string& path);
    void drawRecoveryOffer();
    void drawAutosaveCountdown();
    std::filesystem::path autosaveTarget, autosaveTargetCopy;
    // Copies the six texts into projectInfo, each cut to its buffer.
    void setProjectInfo(const std::string& project, const std::string& client, const std::string& site,
                        const std::string& jobNumber, const std::string& surveyor, const std::string& notes);

    bool projectOpening = false;
};

}  // namespace zelt
