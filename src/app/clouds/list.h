#pragma once
// The clouds part: the cloud list and its jobs, poses, colours, scan grids and the points sampled for the fitting
// tools (cloud_sampler.h); opening clouds (opening/: load, folder open, text-cloud import, recent, side files), their
// files (files/: save, merge, duplicate, work folders, state line), the Point cloud edit panel and its point work
// (edit/: classes, detection), full-detail regions (full_detail/), the ReCap export (recap/). Its headers call gpu and
// common only; its units call the work wing (the document through document/), up only as app-includes-upward.txt says.
//
// The list of open clouds and its jobs: the load job's landings and queued opens, selection and the
// multi-selection, the steps after the queued opens, detail streaming, the recent clouds and the load settings.
#include "app/clouds/slot.h"
#include "app/clouds/files/state_line.h"
#include "app/clouds/edit/detection.h"
#include "app/clouds/files/write_job.h"
#include "app/clouds/opening/folder_open_job.h"
#include "app/clouds/opening/recent_thumbnails.h"
#include "app/clouds/opening/text_import.h"
#include "analysis/output_layers.h"
#include "analysis/scan_cleanup_engines.h"
#include "cloud/colour_modes.h"
#include "core/frame_gaps.h"
#include "cloud/coordinate_system.h"
#include "cloud/formats/las_export.h"
#include "cloud/loaded_octree.h"
#include "cloud/surface_sampling.h"
#include "registration/folder_layout.h"
#include "render/stream_look.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct ImVec2;
struct ImVec4;

namespace zelt {

class App;

// A registration link between two clouds by id, with their relative pose when it was made (inverse(pose of
// A) x pose of B) and the registration's two quality numbers (-1 when linked where they stand).
struct CloudLink {
    std::uint64_t cloudA = 0, cloudB = 0;
    PoseMatrix relPose = kIdentityPose;
    double quality0 = -1, quality1 = -1;
};

// The connected groups of the links, computed when needed: the bundle index of every linked cloud, each
// bundle's ids (a bundle merged into another stays as an empty entry) and the display numbers (0 for an
// empty entry, else 1, 2, ... in index order).
struct CloudBundles {
    std::map<std::uint64_t, int> bundleOf;
    std::vector<std::vector<std::uint64_t>> lists;
    std::vector<int> numbers;
};

// The slot's Transform at the start of an in-view gesture and what the gesture accumulated since.
struct CloudGestureStart {
    double position[3] = {0, 0, 0}, rotation[3] = {0, 0, 0};
    double scale = 1.0;
    PoseMatrix pose = kIdentityPose;
    double pivot[3] = {0, 0, 0};  // in the frame
    bool started = false;
    double startValue = 0;       // the scale gesture's start distance, the rotation's start angle
    double accumulatedAngle = 0, previousAngle = 0, degrees = 0;
    double scaleFactor = 1.0;
    float mouse[2] = {0, 0}, lastMouse[2] = {0, 0};
    bool mouseStarted = false;
};

// One entry of the Open panel's picked list: the path, its last component, the kind as the user reads it and
// the size in MiB (-1 when it cannot be read).
struct PickedFile {
    std::string path, name, kind;
    double sizeMb = -1;
};

// The coordinate system a deliverable declares, from the cloud it was made from.
struct ResultSystem {
    CoordinateSystem system;
    // The name of that cloud when it states no system while another cloud of the project states one, else empty.
    std::string statesNone;
    // The result's clouds state different systems: it declares none.
    bool mixed = false;
    // " (NAME states no coordinate system)" for the result line of a file written from such a cloud, or that its
    // clouds state different systems, else "".
    std::string noSystemNote() const;
};

struct CloudList {
    explicit CloudList(App& owner);
    CloudList(const CloudList&) = delete;
    CloudList& operator=(const CloudList&) = delete;
    App& app;

    void landLoadedCloud();
    void startQueuedOpen();
    // Starts the load job for one cloud with the load settings below (ignored while a load runs).
    void loadCloud(const std::string& path);

    // Takes a finished load into the list: a reload of the slot it was started for, else a new slot.
    void addLoadedCloud(std::shared_ptr<LoadedOctree> cloud, const std::string& path);
    // Loads the slot's file again into the same slot (same id), handing the load what it may take over.
    void reloadCloudSlot(int index);
    void selectCloud(int index);
    int slotIndexForId(std::uint64_t id) const;
    // The slot of that id with its cloud in memory, else -1.
    int loadedSlotForId(std::uint64_t id) const;
    // Every slot holding a cloud, in list order: what the 3D view draws.
    std::vector<DrawnCloud> drawnClouds();
    std::uint64_t loadedPointTotal() const;
    int loadedCloudCount() const;
    // "Opened NAME -- N clouds, X.X M points" once the queued clouds have landed.
    void reportOpenedClouds();
    std::uint64_t nextCloudId = 1;
    std::string currentCloudPath;
    std::string farCloudWarning;
    std::uint64_t loadTargetSlotId = 0;  // the slot the running load reloads; 0 for a new slot
    bool announceOpened = false;
    std::string lastLandedName;
    std::string lastLoadOutcome;
    // The sentences naming clouds that state another system or unit than the project's, for the open report.
    std::string otherSystemNotes;
    bool lastLoadInPart = false;
    // Frames the loop turned while a load job ran, and the longest time between two of them: a load that
    // blocked the UI thread shows as a long gap. Written to stderr when the load lands.
    struct LoadFrameGaps {
        FrameGaps gaps;
        std::string longestDuring;  // the job's status text when the longest gap ended
    } loadFrameGaps;
    void measureLoadFrameGap(double nowSeconds);
    // The same from the landing frame until the 3D view holds the landed cloud (it takes the points up over
    // several frames); written to stderr as "[cloud] landing: ..." once the view is done.
    struct LandingFrameGaps {
        FrameGaps gaps;
        int longestAt = 0;  // 0: the landing frame itself, k: the k-th frame after it
    } landingFrameGaps;
    void measureLandingFrameGap(double nowSeconds);
    // The landed (now current) cloud's zeroed selection bytes from the load job replace the shared selection
    // where the frame would clear it for the new point count.
    void takeLandedSelectionMask(std::vector<std::uint8_t> mask);
    // Detail streaming: whether a slot's cloud streams, the look its streamed points
    // get, the pool size (0: not yet computed; kept while any cloud streams) and the Full detail panel's line.
    bool cloudStreams(const CloudSlot& slot);
    StreamLook streamLookFor(const CloudSlot& slot) const;
    // Whether a cloud has colours of its own, by its serial: one scan of its points per cloud, not per frame.
    mutable std::unordered_map<std::uint64_t, bool> ownColoursBySerial;
    std::uint64_t streamPoolPoints = 0;
    std::function<std::uint64_t()> streamFreeRamBytes;  // tests replace the probes
    std::function<std::uint64_t()> streamVramHeapBytes;
    std::string streamStatusText();
    // The job that writes a slot's cloud out, streaming the nodes not in memory from its octree files (for
    // a cloud loaded in part); shift is subtracted from the cloud's origin when given.
    bool prepareStreamedCloudJob(int index, const double* shift, StreamedCloudJob& job);

    bool queueSettled() const;
    bool layerVisibleOf(std::int32_t layer);
    // Whether a cloud may stay in the multi-selection: for the selected one, whether it is usable; for any
    // other, its eye and its layer's eye.
    bool cloudSlotEditable(int index);
    void afterQueueSteps();
    void pruneMultiSelection();
    void selectedCloudEditState();
    // The view's cloud boxes for this frame: the cloud the Layers panel hovers, and with the boxes switched on
    // also the control cloud and each of a multi-selection.
    void queueCloudBoxes();
    // Appends one cloud's bounding box, moved by its live gesture transform, to the view's box list.
    void queueCloudBox(int slotIndex);
    int layersHoverCloud = -1;  // the cloud slot the Layers panel hovers, -1 none
    std::set<std::uint64_t> multiSelectedClouds;
    bool frameAfterQueue = false;
    std::string frameCloudPath;
    // The view's place a landed project keeps: its camera target in world coordinates and its orbit distance
    // (0 keeps the distance), taken once the project's clouds are in instead of framing them.
    std::array<double, 3> frameTarget{};
    float frameDistance = 0.0f;
    void frameOnKeptTarget();
    // The 3D view's orbit centre moved onto a world point; nothing without a current cloud.
    void setViewTarget(const std::array<double, 3>& world);
    // Where the 3D view looks, in world coordinates; false without a current cloud.
    bool viewAnchorPosition(std::array<double, 3>& world) const;
    bool announceShownPending = false;
    bool folderOpenRunning = false, layoutAnnouncePending = false, laidOutByScanTime = false;
    bool folderOpenResultsWaiting = false;  // set with the folder-open job, cleared when its results are taken
    bool queueStarted = false;              // the open queue started a cloud since it last settled
    std::unordered_set<std::string> laidOutClouds;
    int laidOutCount = 0;
    // The layout of a folder of scans for registration: each landing cloud of the folder turned to its smallest
    // footprint and placed beside the previous one, in rows.
    FolderLayout folderLayout;
    void startFolderLayout(const std::vector<std::string>& files);
    void layOutForRegistration(int index);
    void endFolderLayout();
    bool selectedUsableLast = true, selectedLockedLast = false;
    std::uint64_t selectedIdLast = 0;

    // ---- the Open panel and the open flow ----
    void drawOpenDialog();
    // The grid of recent projects with their pictures, read by one background reader.
    void drawRecentProjects();
    RecentThumbnails recentThumbs;
    // Replaces the picked list, one entry a path in the given order; nothing is opened or checked.
    void setPickedFiles(const std::vector<std::string>& paths);
    // Sorts the picked list into a project, clouds, a drawing and unknown kinds and opens them.
    void openLoadPicked();
    // Opens currentCloudPath: registered with the project, then loaded (converted and built once as needed).
    void doLoadCloud();
    std::vector<PickedFile> openPicked;
    bool openJoin = false;
    // A text cloud opens through the "Decode ASCII point cloud" dialog: true when the path is one and the
    // dialog was prepared for it (or its sample could not be read, said in the status line) instead of loading.
    // The path confirmed by the dialog's Import loads once without it.
    bool textImportWanted(const std::string& path);
    void drawTextCloudImport();
    TextCloudImport textImport;

    // ---- several clouds picked at once ----
    // Starts preparing the clouds on the folder-open job. While a job runs a second start is refused (false,
    // the sentence in error): waiting for it here would hold the window until all its files end.
    bool folderOpenStart(const std::vector<std::string>& paths, std::string* error);
    // Once a frame: the running job's progress in the status line; a finished job is joined and its clouds open
    // one after another, or its error is reported.
    void folderOpenPump();
    // Asks the running job to stop after the file it is on.
    void folderOpenCancel();
    // The "Opening a folder of clouds" window: progress, the file it is on and Cancel.
    void drawFolderOpenDialog();
    // The prepared clouds: far from the open ones (over 10 km between the centres) the common shift is offered
    // first ("Global shift"), else the question that opens them is asked.
    void folderOpenFinish(const std::vector<std::string>& ordered);
    // Raises "Open a folder of clouds" for these paths with this shift (none: zero).
    void askFolderOpen(const std::vector<std::string>& paths, const std::array<double, 3>* shift);
    void drawFolderQuestion();
    enum class FolderAnswer { Cancel, LayOut, AsTheyAre };
    void answerFolderQuestion(FolderAnswer answer);
    std::vector<std::string> folderAskPaths;
    bool folderAskShiftGiven = false, folderAskRequested = false;
    bool folderAskShown = false;  // the question's popup was opened and is not answered yet
    std::array<double, 3> folderAskShift{0, 0, 0};
    // Queues the clouds in this order, each given the shift when it lands (when one is given).
    void openCloudsInSequence(const std::vector<std::string>& paths, const std::array<double, 3>* shift);
    FolderOpenJob folderOpenJob;

    void streamPump();

    bool cloudLayerLocked(const CloudSlot& slot);
    // A loaded cloud is selected, its eye is open and its layer is shown.
    bool selectedCloudUsable();
    bool selectedCloudEditable();
    std::string selectedCloudRefusal();

    // Load settings ("Open > Load settings"): detail percent, point budget in millions, memory guard, streaming.
    int loadDetailPercent = 100;
    int loadBudgetMillions = 5000;
    int loadMemoryGuard = 1;
    bool loadStreamDetail = true;
    std::string pendingCloudOpen;
    std::vector<CloudSlot> clouds;
    int selectedCloud = -1;
    // The cloud the view shows and the tools work on: the selected slot's, or one landed before it has a slot.
    std::shared_ptr<LoadedOctree> current;
    std::uint64_t selectedCloudId() const;  // the selected slot's id, 0 when none is selected
    int controlCloud = -1;
    std::string landingPath;
    double landingTime = -100.0;
    std::vector<std::string> queuedOpens;
    std::string selectAfterQueue;
    bool recolourAfterLanding = false;

    std::filesystem::path recentCloudsPath;
    std::vector<std::string> recentClouds;

    int unloadCloudIndex = -1;

    bool openPendingCloud = false;
    // Clouds the program made itself (duplicates), by their path text.
    std::unordered_map<std::string, std::shared_ptr<const LoadedOctree>> generatedClouds;
    std::shared_ptr<const LoadedOctree> pathSharedEntry(const std::string& path) const;
    // The first slot holding a loaded cloud from exactly this path (-1 for none or an empty path).
    int cloudIndexByPath(const std::string& path) const;
    // Starts loading a copy of the cloud from its stored octree, placed and styled as the cloud; the status
    // line says so, or why not.
    void duplicateCloud(int index);
    std::string duplicateRefusal(int index) const;  // empty when the cloud can be copied now
    std::string renameOnLanding;  // the path of a fresh duplicate, whose name the Layers panel offers to edit
    // The recent clouds (at most 8, no repeats), saved at once; a landed cloud goes to the front unless the
    // program made it itself.
    void pushRecentFile(const std::string& path);
    void noteLandedInRecent(const std::string& path);
    // A panel's request to select a cloud: a loaded slot is selected and named in the status line.
    void selectCloudByRequest(int index);
    // The slot is loaded and its cloud has one normal per point.
    bool cloudHasNormals(int index) const;

    int selectCloudRequest = -1;              // a panel asks to select this cloud
    // Takes a cloud out of the list: its links, multi-selection entry, merge tick and the view's edits of it go
    // with it; the selection stays on the same index (or the new last one). Out of range: nothing.
    void removeCloud(int index);

    // ---- poses, bundles and cloud undo ----
    // Brings the slot's points to its Transform: live records the change as the view's GPU transform only
    // (during a gesture); otherwise the change is baked into the points and the pose becomes the target.
    void applyCloudTransform(int index, bool live);
    // The view's crop and delete history of the slot's cloud (current or parked) moves with its points.
    void moveEditHistory(int index, const PoseMatrix& change);
    // Composes a registration result (row-major rotation, then translation) with the pose, bakes and
    // records undo ("registration").
    void applyRegistrationPose(int index, const double values[12]);
    // Records a cloud step when the slot's pose differs from `before`.
    void pushCloudPoseUndo(int index, const PoseMatrix& before, const std::string& label);
    // Carries out the cloud step the undo history left pending, if any.
    void applyCloudUndoStep();
    // Moves the frame origin by o; every cloud but `keep` is re-expressed so it stays where it is. Refused
    // (false, nothing changed) while the VR session runs.
    bool shiftFrameOrigin(const double o[3], int keep);
    // A global shift that is not a number has been said once on the status line (app/clouds/global_shift.h).
    bool nonFiniteShiftReported = false;
    CloudBundles computeBundles() const;
    // Sets the group lock of every open cloud of the bundle that holds the cloud (an unlinked cloud: nothing).
    void lockBundle(std::uint64_t id);
    // The scanner position of the slot's station record in frame coordinates (the record's position plus the
    // slot's shift less the cloud's origin, carried by its pose); false when it is not known.
    bool scannerPositionWorld(int index, std::array<double, 3>& out);
    // The slot's source is an E57 written by "tusk_convert" whose scans all carry identity rotations (their
    // tilt is still in the points); read once per source path.
    bool sourceIsTuskE57(int index);
    std::unordered_map<std::string, bool> tuskE57BySource;
    // After the registration set the moved cloud's new pose: the rest of its bundle takes the same change.
    // Returns the number of bundle clouds left in place because they are locked.
    int moveBundleWith(int index, std::uint64_t ontoId, const PoseMatrix& poseBefore,
                       std::map<std::uint64_t, PoseMatrix>* startPoses, std::vector<std::uint64_t>* movedIds,
                       const std::string& label);
    // The clouds that follow a moved one: its bundle when it is linked, the multi-selection when that is
    // followed; live while the gesture runs, baked at its end (start poses kept for the undo steps).
    void followBundleChange(int index, const PoseMatrix& change, bool live);
    // The in-view transform gesture: snapshot, one frame (mode 1 axis move, 2 rotate, 3 scale, 4 free move),
    // and its end (confirmed: baked with one undo group; else the start Transform comes back).
    void beginCloudGesture(int index);
    // Makes a named pivot of the slot (-1: its own pivot) the active one. The cloud stays where it is; its
    // Transform's numbers are re-derived about the pivot. An index outside the list means the own pivot.
    void setActivePivot(int index, int pivot);
    bool cloudGestureStep(int index, int mode, int axis, float mouseX, float mouseY, bool fine = false);
    void finishCloudGesture(bool confirm);
    // Frames the 3D view on every shown cloud.
    void frameAllClouds();
    // The system the first cloud that states one states (what the deliverables declare); empty when none does.
    CoordinateSystem projectCoordinateSystem() const;
    // The system a result made from the cloud of slot `cloudId` declares: that cloud's own, empty when it states
    // none; the project's when the result names no cloud (0) or its cloud has left the list.
    ResultSystem systemOfSource(std::uint64_t cloudId) const;
    // The same for a file of drawing objects: the cloud of the first listed object made from one. The drawing's
    // DXF takes every object, then the contours it carries.
    ResultSystem systemOfObjects(const std::vector<std::uint32_t>& objectIds) const;
    ResultSystem systemOfDrawing() const;
    // The same for an image of the clouds the view shows: their system when they all state the same one, none
    // when they state different ones or one of them states none.
    ResultSystem systemOfShownClouds();
    // The project's length unit: the horizontal unit of that system (unstated when no cloud states one). The
    // texts and fields read it through VrShared::lengthText, which takes it from here as clouds come and go.
    LengthUnit projectLengthUnit() const;
    void takeProjectLengthUnit();
    // The first cloud that states a system (nullptr when none does), and the sentence naming a cloud of
    // `system` that differs from it in system or unit, or states none ("" when it matches, or no cloud states one).
    const CloudSlot* firstCloudWithSystem() const;
    std::string otherSystemSentence(const std::string& name, const CoordinateSystem& system) const;
    bool cloudMoveRefused(const char* word);  // a cloud step cannot run now; says so in the status line
    std::vector<CloudLink> cloudLinks;
    // The scanner position in a cloud's station record (through its pack source, else beside the source
    // file); false when missing or malformed. A landing takes it as the pivot, with the scan time.
    bool readScannerPosition(const std::string& sourcePath, const LoadedOctree* octree, std::array<double, 3>& out);
    void takeSideFiles(CloudSlot& slot);
    // Appends the cloud's named points: its stored "names.txt", a text cloud's names, or "<stem>.names".
    void loadCloudPointNames(CloudSlot& slot);
    std::map<std::string, std::array<double, 3>> pendingShifts;  // a shift to give a cloud when it lands
    std::map<std::string, std::string> pendingLayers;             // the layer, by name, to put a cloud on
    // The closing line of the job that made a queued cloud, shown again once the cloud has landed: the landing's
    // own report would replace it a few frames after the job ended, before anyone could read how to undo it.
    std::map<std::string, std::string> pendingJobLines;
    // The index of the shared layer with this name, made (pink; light blue for merged clouds) when missing.
    int findOrAddLayer(const std::string& name);
    // The same, a missing layer made in the given colour, visible and unlocked.
    int findOrAddLayer(const std::string& name, const Rgba& colour);
    // Shows the first layer of that name again when it is hidden; false when it is visible or missing.
    bool unhideLayer(const std::string& name);
    bool layerLocked(const std::string& name);
    // The rule of every detection tool before it draws its result: each layer made when missing, the first
    // refused (with `lockedText` in the status line, false) when it is locked and a text is given, and each
    // shown again when hidden.
    bool takeOutputLayers(const std::vector<OutputLayer>& layers, const std::string& lockedText);

    // ---- colour modes and point filters ----
    // Colours computed per cloud in place of the stored RGB; false without a loaded cloud (or its normals).
    bool colourCloudByNormal(int index);
    bool colourCloudByHeight(int index);
    void restoreCloudColours(int index);
    bool cloudColouredByNormal(int index) const;
    bool cloudColouredByHeight(int index) const;
    std::array<std::uint8_t, 768> heightColourRamp() const;
    NormalColourSettings normalColours;
    double heightStart = 0, heightEnd = 0;  // shared by every cloud coloured by height; equal: not yet set
    int heightScale = 0;  // 0 Jet, 1 Turbo, 2 Viridis, 3 Grayscale, 4 Hot, 5.. the user's (the shared presets)
    std::string pointsNote;
    // Puts the filters' points back and hides them again from the points as they are now; the number of
    // points the horizontal filter hid.
    int refreshPointFilters(int index);
    // Normals for every point (the filters' points put back first, hidden again after).
    bool estimateCloudNormals(int index);
    // Where the scanner of a cloud that knows it stands, in the frame of its stored points.
    std::optional<std::array<double, 3>> scannerPosition(int index) const;
    // The colours the class colouring had put aside go back into the points (a paint starts from them).
    void takeBackSlotColours(int index);
    // Work that needs every point puts the filtered ones back for its duration; hiding them again
    // recomputes the filters, so a point deleted meanwhile stays deleted.
    std::vector<std::shared_ptr<LoadedOctree>> collectHiddenPointClouds(const std::shared_ptr<LoadedOctree>& a,
                                                                        const std::shared_ptr<LoadedOctree>& b = nullptr);
    void rehideFilteredPoints(std::vector<std::shared_ptr<LoadedOctree>>& clouds);

    // ---- the Boundary card ----
    void drawBoundaryCard();
    // Traces the selected cloud's footprint (its selected points, else what the section slab keeps) and adds the
    // loops to the drawing as lines on the active layer; the outcome goes to boundaryStatus and the status line.
    void traceSelectedBoundary();
    float boundarySampleLength = 1.0f, boundaryOffset = 0.0f;
    std::string boundaryStatus;

    // ---- saving the selected cloud as LAS ----
    // Writes the selected cloud as it stands (deleted points left out, filter-hidden ones written, its own
    // colours, its shift taken off) on a thread of its own from a copy taken now, so the cloud can be moved,
    // filtered or edited meanwhile. The file replaces an earlier one only when complete.
    void doSaveCloudLasTo(const std::string& path);
    // Once a frame: takes a finished save's result into the message and the status line.
    void cloudSavePump();
    // At shutdown: asks a streamed save to stop and waits for the save thread.
    void finishCloudSave();
    CloudWriteJob cloudSaveJob;
    std::string saveMessage, cloudSaveTarget;
    // The copy a write job reads: filter-hidden and class-hidden points put back (crop-hidden ones too with
    // withCrops) and the cloud's own colours in place.
    std::shared_ptr<LoadedOctree> writeSnapshot(const CloudSlot& slot, bool withCrops = false);

    // ---- merging clouds ----
    // Starts writing the ticked clouds into one new LAS where they sit now; the answer is the refusal, or
    // empty when the job started.
    std::string startCloudMerge();
    // Once a frame: a finished merge opens the new cloud with the shift the sources shared.
    void cloudMergePump();
    // At shutdown: stops the merge and waits for its thread (the unfinished file is not kept).
    void finishCloudMerge();
    void drawMergeCard();
    std::vector<std::uint8_t> mergeTicks;  // one per slot, 1 ticked
    std::vector<std::uint64_t> mergedCloudIds;
    std::string mergedPath;
    std::array<double, 3> mergedShift{0, 0, 0};
    bool mergeUnloadSources = true;  // "Unload unmerged clouds": the sources close once the merged cloud is written
    CloudWriteJob cloudMergeJob;

    // ---- moving-object and foliage detection over a bundle ----
    // Starts a detection over the clouds (by id, in bundle order; mode 0 moving objects, 1 foliage); refusals
    // go to the status line.
    void startMovDetect(const std::vector<std::uint64_t>& cloudIds, int mode);
    // Once a frame: a finished detection starts writing its new cloud; a finished writing takes the points out
    // of the scans and opens the new cloud.
    void movPump();
    void finishMovDetect();  // at shutdown: stops the job and waits for its thread
    bool movRunning() const;
    // The cloud is a detection's result (its folders or its work-folder name say so).
    bool isDetectionResultCloud(int index) const;
    // Selected points of the current result cloud back into the scans they were taken from.
    void restoreToScans();
    // No VR session and no job that changes the cloud set runs.
    bool cloudJobsIdle() const;
    // Why a detection cannot start now (empty: it can).
    std::string detectionRefusal();
    bool movCloudUnchanged(std::size_t position) const;
    void movFinish(const std::string& message);
    DetectionEngines& engines();
    DetectionEngines* detectionEngines = nullptr;  // null: scanCleanup
    ScanCleanupEngines scanCleanup;  // moving-object and foliage detection of the cloud set
    std::shared_ptr<MovDetectJob> movJob;

    // ---- a 3D surface made into a point cloud ----
    // Starts writing points of the surface (a lattice over its triangles or its own vertices, with its lines
    // when asked) as a new cloud on a thread of its own; refusals go to the status line.
    void surfaceToCloud(int surfaceIndex);
    // Once a frame: a finished conversion opens its cloud on the surface's layer.
    void surfaceToCloudPump();
    // At shutdown: stops the conversion and waits for its thread.
    void finishSurfaceToCloud();
    bool surfaceToCloudRunning() const { return surfCloudJob != nullptr; }
    struct SurfCloudJob;
    std::shared_ptr<SurfCloudJob> surfCloudJob;
    SurfaceCloudSettings surfCloudSettings;
    CloudWriteJob surfCloudRun;

    // ---- classes: names, locks, colouring and the class operations ----
    std::string className(int cls);   // the user's name, else the standard one ("Reserved" above 18)
    std::string classLabel(int cls);  // "2 Ground"
    void renameClass(int cls, const std::string& text);
    void setClassLock(int cls, bool locked);  // cls -1: every class
    // Why a class operation cannot start now (empty: it can); checkClass refuses a locked class too.
    std::string classOpAllowed(int cls, bool checkClass);
    // Every point of the class in the selected cloud (filter-, class- and, withCropped, crop-hidden ones
    // included) as one undoable delete.
    void deleteClass(int cls, bool withCropped = true);
    // The class's points written as a new cloud that opens on the cloud's layer; then deleted from the cloud.
    void classSeparate(int cls);
    // This cloud and the other cloud's points (all as the class) written as a new cloud that replaces it.
    void classInsertFrom(int cls, int otherIndex);
    // Once a frame: lands a finished class job.
    void classJobPump();
    void finishClassJob();
    // What must stay as it was for an insert to replace its clouds.
    struct CloudStamp {
        const LoadedOctree* octree = nullptr;
        std::size_t points = 0;
        PoseMatrix pose = kIdentityPose;
        std::size_t deletes = 0;
        std::uint64_t classEdits = 0;
        bool operator==(const CloudStamp&) const = default;
    };
    CloudStamp cloudStamp(int index);
    CloudWriteJob classJob;
    // What the running class job lands with: the new cloud's file, layer and shift, and for an insert the other
    // cloud and the stamps both clouds must still carry.
    struct ClassJobRecord {
        int kind = -1;  // -1 none, 1 separate, 2 insert
        int cls = 0;
        std::uint64_t targetId = 0, sourceId = 0;
        std::string label, las, layer, sourceName;
        bool unloadSource = true;
        std::array<double, 3> shift{0, 0, 0};
        CloudStamp targetStamp, sourceStamp;
    };
    ClassJobRecord classJobRecord(int kind, int cls, const CloudSlot& target, const std::string& las);
    ClassJobRecord classJobNow;
    bool classInsertUnloadSource = true;
    // The Classification, Crop points and Select points cards.
    void drawClassificationCard();
    void drawCropCard();
    void drawSelectCard();
    void drawNoiseCard();
    void recolouredWhole(int index);
    void drawSubsampleCard();
    bool shapeToolButton(const char* label, const char* cancel, int shape, int target, float width);
    struct PointCardHead {
        bool open = false, loaded = false;
        float half = 0;  // half the card's width less the item spacing
    };
    PointCardHead beginPointCard(const char* name, const ImVec4& colour, bool startOpen);
    static bool tintedButton(const char* label, const ImVec4& colour, const ImVec2& size);
    void setClassColouring(bool on);
    void paintCloudByClass();
    bool classRecolourPending = false;
    int newClassNumber = 0;
    int classRenaming = -1;
    char classRenameBuffer[64] = {};

    // ---- the "Point cloud edit" panel ----
    void drawPointCloudEdit();
    void drawTransformCard();
    // The pivots of the cloud: the own pivot and the named ones, each with its global coordinates, which move
    // the cloud when one is typed (one undo step); named ones are renamed and removed here.
    void drawPivotTable(int index, bool blocked);
    bool pivotGlobalEdit(int index, const char* prefix, const std::array<double, 3>& local, bool blocked);
    // The scale the Transform card's field keeps of a typed value: held to the drag range, since 0 would
    // collapse the cloud beyond undo.
    static double typedCloudScale(float typed);
    // Bakes a Transform typed or reset in the panel, with one undo group for the cloud and its followers.
    void applyTransformEdit(int index, const PoseMatrix& before, const std::string& label);
    // Moves the cloud so its active pivot lands on another cloud's point; beyond 1 km the frame origin moves
    // instead (undoable). Returns the message it put on the status line.
    std::string matchPivot(int index, int otherIndex, const std::array<double, 3>& otherPoint, const std::string& targetLabel);
    void pushFrameOriginUndo(int index, const double offset[3], const std::string& label);
    int pivotMatchChoice = 0;
    double savedCloudShift[3] = {0, 0, 0};
    int gestureCloud = -1;  // the slot a gesture is under way on, -1 none
    CloudGestureStart gestureStart;
    float gestureCentre[2] = {0, 0};  // the gizmo centre on screen, where rotate and scale measure from
    bool followBundle = false, followSelection = false;
    std::map<std::uint64_t, PoseMatrix> bundleFollowStart;
    std::int32_t undoGroup = 0, undoGroupCounter = 0;

    // The per-cloud state line of the project document: the writer for one slot with the visibility to
    // write, and the reader into a slot, which fills the tables the landing of the cloud takes from.
    std::string cloudStateLine(const CloudSlot& slot, bool visible) const;
    // The guided registration's hook into the state line (its token, and each cloud's own look and filter in
    // place of the review's); bound at start-up, none: nothing is added.
    std::function<void(std::uint64_t, StateLineInputs&)> guidedStateLine;
    bool applyCloudStateLine(const std::string& line, CloudSlot& slot, bool* visible = nullptr);
    // A landing cloud's filter and colour wishes from its project line.
    void applyPendingPointFilter(int index, const PendingPointFilter& wish);
    StateLineTables stateLineTables;
    std::map<std::string, std::string> pendingStateLines;  // raw lines by source path, until the cloud lands
    // An opened project's clouds take the ids given here (by source path) when they land, and the surfaces,
    // objects and contours it made from them are renumbered to those ids; see cloudStateLine's last item.
    std::map<std::string, std::uint64_t> reservedIds;
    void renumberSavedSources(const std::vector<std::string>& paths, const std::vector<std::string>& states);
};

}  // namespace zelt
