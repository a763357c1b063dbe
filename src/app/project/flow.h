#pragma once
// The project part: the project flow and its machinery (open, join, save, autosave, quit) and the open flow that
// sorts picked files. It calls common; it reaches the clouds through the App it is handed.
//
// The project and the quit flow: the project's name, path, info and recent projects, the saved state and the
// quit question, autosave settings, and the clouds built in a work folder until the project is saved.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/common/job_progress.h"
#include "app/common/project_service.h"
#include "cad/dxf_reader.h"
#include "project/autosave_files.h"
#include "project/dxf_import_job.h"
#include "project/dxf_read_job.h"
#include "project/autosave_rules.h"
#include "project/project_document.h"

namespace zelt {

class App;
struct CloudSlot;
struct LoadedOctree;
struct PointEditHistory;
class OctreeSource;
struct PackSaveCloud;
struct PackSaveState;
class LaterThumbnail;
struct ProjectLoadJob;
namespace pack {
class PackFile;
}

struct ProjectFlow final : ProjectService {
    explicit ProjectFlow(App& owner);  // binds itself as App's projectService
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
    bool projectIsPack() const override;
    bool saveRunning() const override;
    // False when the project is a pack (the open goes on); otherwise asks for a save first and keeps the open.
    bool requestSaveFirst(std::function<void()> continuation, const std::string& cloudPath);
    void registerCloudSource(const std::string& sourcePath, bool force) override;
    bool buildsInWorkFolder(const std::string& sourcePath) const override { return cloudWorkDirs.count(sourcePath) != 0; }
    std::string newWorkCloudPath(const std::string& preferredFolder, const std::string& stem) override;
    void saveNewCloudWhenIdle() override { newCloudSavePending = true; }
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
    void landPackSave();
    // The landing of a written pack: the clouds read from it, the name, the report. False when it cannot be read
    // back (quiet: without saying so again); that save then waits in readBackSave, tried again by each turn
    // of the save machinery and by the next save.
    bool adoptWrittenPack(const std::shared_ptr<PackSaveState>& state, bool quiet = false);
    std::shared_ptr<PackSaveState> readBackSave;
    void retryReadBack();
    void drawSaveProgress();
    // A save that is not an autosave runs or reloads its clouds: the "Saving project" window shows once it has
    // taken a moment.
    bool saveWindowMayShow() const;
    // The view's deleted points of a cloud (its own for the current cloud, its record of another), and their
    // forgetting once a save took them.
    const std::vector<std::uint32_t>* viewDeletedPoints(const CloudSlot& slot);
    PointEditHistory* viewHistoryOf(const CloudSlot& slot);
    // A resampled cloud as the save rebuilds it: its points with what crops and filters hide put back, its
    // true colours, in its stored frame.
    std::shared_ptr<const LoadedOctree> resampledCopy(const CloudSlot& slot, const PointEditHistory& history);
    // The view's crops of the cloud into its save record (and beside its octree) when they differ from the stored ones.
    void takeViewCrops(const CloudSlot& slot, PackSaveCloud& c);
    void forgetViewDeletions(const CloudSlot& slot);
    // Clouds whose stored points a save rewrote are loaded again, one at a time.
    std::vector<std::string> reloadQueue;
    void reloadSavedClouds();
    // The view state of a cloud the save reloads (at most one runs), put back once the cloud has landed again;
    // the placement too, since the stored points are the file's.
    struct ReloadState {
        std::uint64_t currentId = 0;  // the current cloud when the reload started, 0 for none
        bool hideFlat = false;
        float flatAngle = 20.0f;
        bool byNormal = false, byHeight = false;
        double position[3] = {0, 0, 0}, rotation[3] = {0, 0, 0}, scale = 1.0;
        std::array<double, 16> pose{};
    };
    std::map<std::string, ReloadState> reloadStates;
    void restoreReloadedCloud(const std::string& path) override;
    // A landed save waits here while its clouds reload; the report comes once they are all back.
    std::shared_ptr<PackSaveState> reportingSave;
    std::size_t reloadTotal = 0;
    void showSaveReport();
    // The running save's thumbnail, drawn over frames from the view (a capture at the shown size) while the save
    // thread writes the clouds; it is handed to the save once whole.
    std::shared_ptr<LaterThumbnail> thumbnailDrawing;
    void drawSaveThumbnail();
    void saveProjectAs();
    // The Save As file picking (default name, start folder); done gets the chosen path, empty when cancelled.
    // The program's file dialog in its save kind unless a test replaces it.
    using PickedPath = std::function<void(const std::string& path)>;
    std::function<void(const std::string& defaultName, const std::string& folder, PickedPath done)> pickSaveAsPath;
    void startSaveAs(std::string path, int mode);  // a picked Save As path: the ending, the checks, the save
    std::shared_ptr<PackSaveState> packSave;
    std::string projectMessage;
    void setMessage(const std::string& text) override { projectMessage = text; }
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
    // The information fields as the project document stores them.
    zelt::ProjectInfo documentInfo() const override;
    bool projectInfoOpen = false;

    std::string projectName;
    std::string projectPath;
    const std::string& filePath() const override { return projectPath; }
    const std::string& name() const override { return projectName; }

    // The project's state folded into one value (drawing and scene counters, control points, saved work planes,
    // the clouds with their poses); without the clouds, what the project document alone holds.
    std::uint64_t projectStateHash(bool withClouds = true) const;
    // Whether the cloud of that list index holds point edits no save has stored yet ("edited points",
    // "classification" into words), the current cloud's in the view and another's in its put-aside record.
    bool unsavedEditsText(int index, std::string* words = nullptr) const;
    bool anyCloudHasUnsavedEdits() const;
    // The state the last save or load left, and whether it holds the clouds: an opened project's saved state is
    // its document's from the landing until its clouds are in (their landing is not the user's work), then the
    // whole state. One comparison serves both times.
    std::uint64_t savedStateHash = 0;
    bool savedStateHasClouds = true;
    bool stateChangedSinceSaved() const { return projectStateHash(savedStateHasClouds) != savedStateHash; }
    // The saved state taken as the project stands now, in the parts it holds; `mark` makes it count as changed.
    void takeSavedState(std::uint64_t mark = 0) { savedStateHash = projectStateHash(savedStateHasClouds) ^ mark; }
    // Lands a cloud. While an opened project's clouds come in, what a landing itself changes in the document (a
    // layer the cloud is put on) is the load's: the saved document follows it unless the user had changed it.
    void landCloud(const std::function<void()>& landing) override;
    std::uint64_t projectLoadCount = 0;  // raised by every project load
    std::uint64_t projectLoadRefusals = 0;  // raised by every load that ended without it (projectMessage says why)
    std::filesystem::path defaultProjectPath;
    static std::filesystem::path untitledAutosaveTarget();
    bool openDefaultProject = false;
    bool quitRequested = false;
    bool quitQuestionOpen = false;  // the quit question was up in the last frame
    // A close on its way: requested, asked and not answered yet, or waiting for the save it asked for.
    bool quitPending() const override { return quitRequested || quitQuestionOpen || quitAfterSave; }
    // A close the user has settled on: "Save and quit" pressed, or the window told to close. The question alone
    // is not one: the user may stay.
    bool quitConfirmed() const { return quitAfterSave || closeAsked; }
    bool closeAsked = false;  // requestClose ran
    bool saveRequested = false;    // Ctrl+S: the project machinery saves
    bool saveAsRequested = false;  // Ctrl+Shift+S: saves under a new name
    bool projectRecovered = false;
    bool recovered() const override { return projectRecovered; }
    bool noteSavedState = true;  // take the saved state once what is loading has landed
    std::uint64_t readMark() const;  // what makes a recovered or mended project count as changed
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
    // An autosave this program wrote (in the autosave folder, or its pack marks it); project: the file it copies.
    bool isAutosaveFile(const std::string& path, std::string& project, const pack::PackFile* opened = nullptr) const;
    bool lastAutosaveIsOtherProject() const;
    // checkNewer: an autosave older than its project asks "Older autosave" first.
    void openAutosave(const std::string& path, bool checkNewer);
    void openLastAutosave();
    void drawRecoveryOffer();
    void drawStaleAutosaveQuestion();
    std::string staleAutosavePath, staleProjectPath;
    bool staleQuestionPending = false;
    // The old autosaves the Autosave panel lists, from the last scan of the index and the autosave folder.
    struct OldAutosave {
        std::string path;
        std::string project;  // empty for a never-saved project's
        std::string state;
        std::int64_t size = -1;
        std::int64_t written = 0;
        bool selected = false;
    };
    std::vector<OldAutosave> oldAutosaves;
    bool oldAutosavesScanned = false;
    void scanAutosaves();
    void moveOldAutosavesToTrash();
    std::function<bool(const std::string& path, std::string& error)> trashFile;  // the desktop's Trash unless a test sets it
    void drawAutosavePanel();
    void drawAutosaveCountdown();
    std::filesystem::path autosaveTarget, autosaveTargetCopy;
    // Copies the six texts into projectInfo, each cut to its buffer.
    void setProjectInfo(const std::string& project, const std::string& client, const std::string& site,
                        const std::string& jobNumber, const std::string& surveyor, const std::string& notes);

    bool projectOpening = false;  // a project load or join runs or waits to land
    bool opening() const override { return projectOpening; }

    // ---- opening and joining projects ----
    // Starts a read of the project file on a worker thread; ignored while a load or join runs or waits to land.
    void startProjectLoad(const std::string& path, bool adoptPath, bool restoreWindow, bool join);
    void landProject();  // once a frame: a finished load or join becomes the open project
    void landLoadedProject(ProjectLoadJob& job);
    void landJoin(ProjectLoadJob& job);
    // The openings asked for at start-up: the default project, then the project named on the command line.
    void takeStartupOpens();
    // The sources the clouds of the current pack are read through, by cloud path.
    void adoptPackSources(const std::shared_ptr<pack::PackFile>& pack, bool replaceAll);
    std::shared_ptr<OctreeSource> cloudSourceFor(const std::string& path) const override;
    bool holdsCloudSource(const std::string& path) const override { return cloudSources.count(path) != 0; }
    void holdCloudSource(const std::string& path, std::shared_ptr<OctreeSource> source) override;
    // Clouds of the project that could not be opened (a file moved or gone): they stay in the project with
    // their state lines, so a save keeps them and the next open tries them again.
    struct UnopenedCloud {
        std::string path, stateLine, reason;
    };
    std::vector<UnopenedCloud> unopenedClouds;
    void cloudNotOpened(const std::string& path, const std::string& reason) override;
    std::string unopenedCloudsReport() const override;  // empty when every cloud of the project opened
    // What the reader mended or left out of the project that opened last (its sentences, none for a whole
    // file): said in the status line and in a notice that stays until dismissed, and the project then counts
    // as changed, so quitting asks to save it.
    std::vector<std::string> openNotes;
    std::string openNotesFile;           // that project's file name
    std::string openNotesLine() const override;  // the file's name and the sentences; empty without notes
    // Takes the reader's notes of the file at `path` for the notice and zelta_open's answer, and adds them to
    // what the status line says (`landed`); opens the notice when there are any.
    void sayReadNotes(const std::string& path, const ProjectLoadReport& report, std::string& landed);
    bool projectReadMended = false;
    bool openNoticeReady = false;
    void drawOpenNotice();
    // A note the user must read whatever the status line says next (a far cloud's precision, a record of its
    // file that could not be read): it goes into the history at once and into the notes notice, which stays
    // until dismissed, so a plain message that follows cannot hide it. The same note twice in a row is kept once.
    void keepNote(const std::string& text) override;
    std::vector<std::string> keptNotes;  // the notice's, until it is dismissed
    void drawKeptNotes();
    std::shared_ptr<ProjectLoadJob> projectLoad;
    std::jthread projectLoadThread;  // joined before the next start and when the App goes
    std::map<std::string, std::shared_ptr<OctreeSource>> cloudSources;
    std::shared_ptr<pack::PackFile> projectPack;
    std::set<std::string> projectClouds;
    std::string startupProjectPath;  // the project named on the command line
    std::string pendingOpenPath, pendingJoinPath;
    bool openRequested = false;  // the open-project shortcut
    std::function<std::string()> pickOpenProject;  // the project file dialog; empty until it is there

    // A joined project waits here until it is merged, at once or after the shift question.
    struct PendingJoin {
        std::string path;
        std::shared_ptr<pack::PackFile> pack;
        JoinStore store;
        std::vector<std::string> cloudList, cloudStates;
        ProjectLoadReport report;  // what its reader mended or left out
        std::array<double, 3> shift{};
        double distance = 0;  // metres between the open scene's centre and the joined project's
        bool pending = false;
    } pendingJoin;
    bool joinQuestionRequested = false;
    bool joinAnswered = false;
    std::array<double, 3> joinShift{};
    // The open scene's centre and the joined project's; false when there is nothing to compare.
    bool joinShiftEstimate(std::array<double, 3>& open, std::array<double, 3>& joined);
    bool cloudCentreFor(const std::string& path, std::array<double, 3>& centre);
    void joinProject(std::array<double, 3> shift);
    void drawJoinShiftQuestion();

    // ---- the project machinery: once a frame, every project job, request and window in one order ----
    void projectMachinery();
    std::vector<JobProgressEntry> jobProgress;  // the running jobs, rebuilt every frame
    void rebuildJobProgress();
    void drawLoadingProjectWindow();
    void reloadChangedRecentLists();
    double recentListsCheckedAt = -10.0;
    long long recentCloudsStamp = 0, recentProjectsStamp = 0;
    // Open a picked project: straight away when nothing is unsaved, else after the question.
    void openProjectFile(const std::string& path);
    void drawSaveBeforeOpenQuestion();
    std::string saveBeforeOpenPath;  // the project the question is about
    bool saveBeforeOpenRequested = false;
    // The project open that waits for the current project to be saved.
    bool openAfterSave = false;
    std::string openAfterSavePath;
    bool machineryIdle() const;
    void openWhenSaved();
    // The report of a finished save, shown until its button is pressed.
    bool saveReportReady = false;
    std::string saveReportText;
    void drawProjectSavedWindow();
    // The session kept as the default starting project.
    bool saveAsDefaultRequested = false;
    void saveAsDefaultProject();
    // A DXF picked in a file dialog, read on a worker; the window shows the read under way, and the import waits
    // for the choice once it has landed. `landed` is called at the landing with the job (its import or its
    // error), not when the read is dropped. False, nothing started, while another read or import runs.
    bool startDxfRead(const std::string& path, bool textsAsPoints, const DxfPlacement& placement,
                      std::function<void(const DxfReadJob&)> landed, std::string& why);
    void landDxfRead();
    bool dxfReadRunning() const { return dxfRead != nullptr; }
    std::unique_ptr<DxfReadJob> dxfRead;
    std::function<void(const DxfReadJob&)> dxfReadLanded;
    // A read DXF waiting for the user's choice, and the choice carried out.
    DxfImport dxfImport;
    std::string dxfImportPath;
    int dxfPlacementMode = 0;  // 0 plain, 1 converted from the CAD placement, 2 the global shift added
    void drawDxfImportWindow();
    // Starts the import's job (the window shows its progress and Cancel); the result lands in a later frame as
    // one undoable edit (landDxfImport).
    void applyDxfImport(bool append);
    void landDxfImport();
    // Stops the running import's job with nothing put in; `why` ends the sentence that says so.
    void cancelDxfImport(const std::string& why);
    bool dxfImportRunning() const { return dxfJob != nullptr; }
    std::unique_ptr<DxfImportJob> dxfJob;
    std::shared_ptr<const DxfImport> dxfJobImport;  // the import the job reads (kept for a start again)
    bool dxfJobAppend = true;
    std::uint64_t dxfJobGeneration = 0;  // the drawing's generation its before was taken at
    void startDxfImportJob();
    // Handed to every import job: called on its worker before each step (tests hold or fail a step here).
    std::function<void(const char* step)> dxfJobBeforeStep;
};

}  // namespace zelt
