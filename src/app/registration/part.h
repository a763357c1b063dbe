#pragma once
// The registration part: the Registration window (cloud dashboard, the Pair and Batch methods, the pairs table),
// the pair job and its per-frame step, the batch registration with its pool of pair jobs and its per-frame pump,
// the pose-graph solve applied to the clouds, the registration report, the layout of a folder for registration
// and the project's pending cloud links. It calls clouds, panels and project through the App.
// Its files stand in folders by what they do: window/ (the Registration window, its cloud dashboard with the
// residual colouring, the pairs table and the site map), pair/ (the Pair method and the align commands' queue),
// batch/ (Register and solve: Find pairs, the pool of pair jobs, the passes, Close loops and the refits), solve/
// (the pose-graph solves, the check of the block a run lands and the run's verdicts), global/ (Global register's
// search and the clouds it sends back to starts), guided/ (the guided registration), control_points/ and refine/
// (the bundle refinement); this header, the jobs' records and the station estimate stay at the top.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/registration/batch/close_loops.h"
#include "app/registration/batch/find_pairs_stage.h"
#include "app/registration/solve/landed_stage.h"
#include "app/registration/global/global_search.h"
#include "app/registration/guided/guided_align.h"
#include "app/registration/batch/pair_refit.h"
#include "app/registration/refine/refine.h"
#include "app/registration/global/register_from_starts.h"
#include "app/registration/window/residuals.h"
#include "app/registration/solve/solve_stage.h"
#include "app/registration/station_estimate.h"
#include "cloud/cloud_pose.h"
#include "registration/pair_acceptance.h"
#include "registration/reg_job.h"
#include "registration/reg_pair.h"
#include "registration/reg_settings.h"
#include "registration/scanner_from_pattern.h"
#include "registration/scan_kind.h"
#include "registration/site_map.h"

namespace zelt {

class App;
struct JobProgressEntry;

struct AlignRequest {
    std::uint64_t moving = 0, reference = 0;
    std::uint8_t coarse = 0;
};

// The samples of a fine request's clouds whose stations its job estimates before it registers them (a cloud
// with neither a station record nor a station of the last Find pairs); empty samples for the others.
struct AlignEstimates {
    StationEstimateInput reference, moving;
};
// On the job's thread: the viewpoints of the request's clouds estimated from the samples.
void estimateViewpoints(const AlignEstimates& estimates, const PatternScannerRead& read, RegParams& params);

struct AlignResult {
    std::uint64_t movingId = 0, referenceId = 0;
    PairResult result;  // a refusal: a default result whose error says why
    double moved = 0;   // metres the moving cloud's box centre moved; 0 when nothing was applied
    bool applied = false;
    std::vector<std::uint64_t> carried;
    int lockedLeft = 0;
};

enum RegMethod : int { kMethodPair = 0, kMethodBatch = 1, kMethodGuided = 2 };

// The capture range of a batch pair's job whose two clouds were solved together: a fine correction only.
constexpr double kSolvedTogetherCaptureRange = 0.5;

struct RegistrationPart {
    explicit RegistrationPart(App& owner);
    ~RegistrationPart();
    RegistrationPart(const RegistrationPart&) = delete;
    RegistrationPart& operator=(const RegistrationPart&) = delete;
    App& app;

    // ---- settings (not saved with the project) ----
    RegSettings settings;
    RegParams params;  // gravity, free-space check and points used, shared by both methods
    int method = kMethodBatch;
    float fullColourAt = 0.1f;

    // ---- the job's clouds ----
    // Clouds left out of a batch job, by id: a cloud that is not listed is picked, so new clouds arrive picked
    // and closing a cloud moves no other cloud's choice.
    std::set<std::uint64_t> unpicked;
    std::uint64_t fixedCloudId = 0;
    bool picked(std::uint64_t id) const { return !unpicked.count(id); }
    int openCloudCount() const;
    // The display name of the open cloud with this id, "?" when none.
    std::string cloudName(std::uint64_t id) const;
    // The fixed cloud stays an open one: the selected cloud (or the first) when the fixed one closed.
    void keepFixedCloudValid();
    // A cloud loads, or a cloud's LAS is being saved: the job buttons wait.
    bool cloudsBusy() const;

    // ---- the batch ----
    std::vector<RegPair> pairs;
    bool batchBusy = false;
    int passCounter = 0;
    int doneCount = 0;
    std::vector<std::unique_ptr<RegJob>> pool;
    std::vector<int> poolPair;  // per job: the index of the pair it registers, -1 idle
    // The run's last stage, after its last pass: the used pairs fitted finer on a job of the pool.
    FinerFitStage finerFit;
    // A Global register run's stage before its clouds are registered again: the pairs found where they stand.
    WhereTheyStandStage whereTheyStand;
    // The stage after the first pass, with "Close loops" on: the pairs that close a long loop.
    CloseLoopsStage closeLoops;
    // The run's end, once its passes and finer fits are over: the landed block measured, then checked.
    LandedCheckStage landedCheck;
    CloudMap<std::int32_t> solvedStatesBeforeTheCheck;  // the solve's states and note, for a solve apart
    // A solve of the running run moved its clouds and called them solved; the landed check has not judged them
    // since.
    bool solvedUnchecked = false;
    std::string solvedNoteBeforeTheCheck;
    CloudMap<std::array<double, 3>> stations;  // world stations when the pairs were found
    CloudMap<PoseMatrix> pairingPoses;          // poses when the pairs were found
    CloudMap<std::int32_t> setupNumbers;
    bool surveyOrderKnown = false;
    bool mostlyIndoor = false;
    CloudMap<ScanKindResult> scanKinds;
    CloudMap<std::int32_t> kindOverrides;
    bool blockPlaced = false;
    // The global search: 0 idle, 1 running, 2 landed and its passes run, 3 the clouds its passes could not place
    // for sure registered again from where the run found them.
    int globalState = 0;
    std::string globalNote;
    // The search's note as the passes found it, before the links and the clouds sent back were told.
    std::string globalNoteOfTheSearch;
    std::string solveNote;
    CloudMap<std::int32_t> cloudSolveState;  // low 4 bits 1 fixed, 2 solved, 3 not connected, 4 suspect; the cluster above
    // Why the run did not report a cloud solved: the landed check's reason for a suspect one, and the run's for
    // one it left not connected where it found it.
    CloudMap<std::string> stateReasons;
    // The suspect clouds the landed check found laid where their pairs put them, only pinned less closely (or
    // stretched farther, or left farther from a pair of theirs by the solve) than a solved one may lie off.
    std::set<std::uint64_t> suspectForPinningOnly;
    // The clouds the last landed check counted as placed stations that pass the free-space check.
    std::set<std::uint64_t> freeSpacePassed;
    CloudMap<PoseMatrix> preSolvePoses;
    // The undo group of the running Register and solve (or Global register): its solves and its parking are one
    // change. 0 between runs.
    std::int32_t runUndoGroup = 0;
    bool lockedWarning = false;
    bool refineTiltTouched = false;

    std::int32_t scanKindOf(std::uint64_t id) const;
    AcceptanceInputs acceptanceInputs() const;
    bool pairAccepted(const RegPair& pair) const;
    bool pairFailsFreeSpaceGate(std::uint64_t a, std::uint64_t b, double shareB, double shareA) const;
    // The clouds joined to a cloud by an accepted pair or a cloud link, each once.
    std::vector<std::uint64_t> pairedClouds(std::uint64_t id) const;

    // Find pairs: the pair list rebuilt from the pair finder over the picked clouds (keeping the accepted pairs),
    // then `after`: a stage of the batch (batchBusy) while the frames go on, the clouds scored a few a frame and
    // the scanners of the clouds without a station record read on a job of the pool (see find_pairs_stage.h).
    void startBatchRegistration(bool keepAccepted, AfterFindPairs after = AfterFindPairs::nothing);
    // Find pairs' stage while the scanners are read from the clouds' patterns.
    FindPairsStage findPairs;
    // Queues every pair without a pose and starts a fresh pool.
    void resetBatchPairs();
    // "Register and solve": find pairs when there are none, every pair back on the thresholds, pass 1.
    void registerAndSolve();
    // Every pair back in the queue on the thresholds (a pair refused by hand too; one accepted by hand stays
    // accepted), then the passes from pass 1.
    void requeueEveryPair();
    void cancelBatch();
    // Once a frame while a batch runs: lands finished pairs, starts queued ones, ends a pass.
    void batchPump();
    void batchSolveStep();        // after a global search: links, one locked bundle, the rest parked beside it
    // The clouds the last batchSolveStep sent back to a start that fits the block (and those registered again
    // from their starts with them), by id.
    std::vector<std::uint64_t> backAtTheirStarts;
    // How many of those are suspect clouds sent to a fit of the search, not to their starts (a Global register's
    // first batchSolveStep counts them; its note names them apart when they are registered again).
    int onSearchFits = 0;
    // After a global search's passes: the clouds sent back to starts that fit the block, and the suspect ones
    // whose place is in doubt (moved back to their starts in the run's undo step), are registered from there as
    // Register and solve places them: their pairs run again from the starts (the whole capture range and yaw
    // search), the passes, the solve and the check after them. False when there are none or none of their pairs
    // could be queued.
    bool registerFromWhereTheRunFoundThem();
    // After a Register and solve: a suspect cloud of the fixed cloud's block whose place is in doubt (not one
    // only pinned too loosely) and whose start fits the block (see start_free_space.h) goes back where the run
    // found it, in the run's undo step, as after a global search.
    void suspectsBackWhereTheRunFoundThem();
    // At the end of a Global register: the clouds of a cluster no pair joins to the fixed cloud (held at a hub of
    // its own) are not reached from it, so not solved: they become not connected, keeping their cluster number,
    // and each whose start fits the fixed cloud's block goes back there, in the run's undo step; the global note
    // says so, naming the fixed cloud where the solve joined no cloud to it. How many.
    int unreachedClustersNotConnected();
    void registerAndSolveStep();  // the end of a run: the bridges
    // The pose-graph solve of the picked clouds as a stage on a job of the pool (see solve_stage.h), applied with
    // one undo group once it is in; then `after`.
    void solvePoseGraph(AfterSolve after = AfterSolve::nothing);
    PoseSolveStage poseSolve;
    // How the registration's jobs solve a pose graph.
    PoseGraphSolve solvePoses = solveRegistrationGraph;
    // A solve done on the stage's job put in: the pairs' residuals, the poses (one undo group: the run's, or its
    // own when `ownChange`), the states and the note.
    void putPoseSolveIn(const PoseSolveWork& work, bool ownChange);
    // The cloud's solve state while it stands where the last solve (or a refine after it) put it; -1 without a
    // state or once it moved since (an undo of the run among others). The fixed cloud keeps its state.
    std::int32_t solveStateHere(std::uint64_t id) const;
    // Why a cloud is not connected or suspect, or why the fixed cloud is to blame for the others, in one line
    // ("" for none): the Clouds table's State cell shows it on hover, the site map beside the station.
    std::string solveStateReason(std::uint64_t id) const;
    // The site map of the clouds as they stand: every open cloud's station, the accepted pairs, the marks.
    SiteMapInput siteMapInput() const;
    // The run's note for the status line, led by how many clouds are suspect when there are any.
    std::string withSuspectCount(const std::string& note) const;
    void revertLastSolve();
    void clearPairs();
    void writeRegReport(const std::string& path);
    // Adds the "Batch registration" entry while a batch runs.
    void listProgress(std::vector<JobProgressEntry>& entries) const;
    // The registration runs or its result waits (the assistant's busy list).
    bool busy() const;
    // A residual colouring runs or waits to land.
    bool colouringBusy() const;

    // ---- the pair method ----
    int pairReference = 0;  // index into the cloud list, clamped each frame the panel is drawn
    RegJob pairJob;
    std::uint64_t pairReferenceId = 0, pairMovingId = 0;  // the clouds of the job that ran last
    PoseMatrix pairMovingPoseAtStart = kIdentityPose;
    std::vector<std::string> pairLog;
    PairResult pairResult;
    bool pairPending = false;
    std::string pairStartError;
    void startPairRegistration(bool coarse, bool fine);
    void pairJobPump();
    void applyPairResult();

    // ---- the project's links waiting for their clouds ----
    void pendingCloudLinks();

    // ---- the alignment queue and its result window ----
    std::vector<AlignRequest> alignQueue;
    RegJob alignJob;
    std::uint64_t alignMoving = 0, alignReference = 0;  // the running request; 0: none runs
    bool alignCoarse = false;
    std::vector<AlignResult> alignResults;
    std::map<std::uint64_t, PoseMatrix> alignPosesBefore;  // before the first alignment that moved each cloud
    bool alignResultsReady = false;
    bool alignWindowOpen = false;
    bool alignStartFails = false;  // tests: the job refuses to start
    // Queues one alignment of the cloud at slot `moving` onto the one at `target` (mode 0 fine, 1 coarse); the
    // line for the status bar.
    std::string queueAlignment(int moving, int target, int mode);
    // A request's parameters; the viewpoints of its clouds without a station are left to the job, which
    // estimates them from `estimates` (see estimateViewpoints).
    RegParams alignmentParams(const AlignRequest& request, int reference, int moving, AlignEstimates& estimates) const;
    // Once a frame: lands a finished alignment, then starts (or refuses) the next request.
    void alignmentQueuePump();
    void listAlignmentProgress(std::vector<JobProgressEntry>& entries) const;
    void keepAlignments();
    void revertAlignments();
    void drawAlignmentResult();

    // How the registration's jobs read a scanner from a cloud's point pattern.
    PatternScannerRead readScannerFromPattern = scannerFromPointPattern;

    // ---- the global search ----
    GlobalSearchJob globalJob;
    // The last pair of each two clouds (smaller id first) that the global search placed.
    std::map<std::pair<std::uint64_t, std::uint64_t>, RegPair> pairMemory;
    // "Global register": finds the pairs, then samples the picked clouds and starts the search (nothing while one
    // runs).
    void startGlobalSearch();
    // Once a frame: the next scan sampled for the search (the worker started once they all are), or a finished
    // search lands its poses as pairs, solves and hands over to the passes.
    void globalSearchEnd();
    void sampleForTheGlobalSearch();
    void cancelGlobalSearch();
    void listGlobalProgress(std::vector<JobProgressEntry>& entries) const;

    // ---- the guided registration's alignment jobs ----
    GuidedAlignment guided{app};

    // ---- residual colouring ----
    ResidualJob residualJob;
    bool residualShown = false;
    std::set<std::uint64_t> residualPainted;  // the clouds whose colours the colouring replaced
    CloudMap<double> residualRms, residualMedian, residualCoverage;
    CloudMap<std::int32_t> residualNeighbourCount;
    // Colours every paired cloud (only those of the set when one is given) by its residuals on a worker.
    void startResidualColour(const std::set<std::uint64_t>* only = nullptr);
    // Once a frame: a finished colouring paints its clouds and says the legend.
    void pumpResidualColour();
    // Ends every colour mode of every cloud and puts the clouds' own colours back.
    void restoreAllCloudColours();

    // ---- the bundle refinement (V1, V2, V3) and the multiway refinement ----
    RefineJob refine;
    RefineWindow refineWindow;
    MultiwayOptions multiwayOptions;
    RefineReport refineReport;
    std::string refineMessage;        // the last start or result sentence (also on the status line)
    std::string refineReferenceName;  // the V3 reference of the running or last job
    // Refines the bundle that holds the cloud with the window's engine; nothing while a refine runs.
    void refineBundle(std::uint64_t cloudId);
    // V1 over every open cloud with an accepted pair or link.
    void startMultiway();
    // Register and solve's last step: Refine V3 over the picked scans joined by the solve's accepted pairs.
    void finalRefineV3();
    bool startRefineV1(std::shared_ptr<std::vector<MwIn>> inputs);
    bool startRefineV2(std::shared_ptr<std::vector<pr::CloudIn>> inputs);
    bool startRefineV3(std::shared_ptr<std::vector<sr::ScanIn>> scans, std::shared_ptr<sr::RefIn> reference, bool refineTilt);
    // Once a frame: a finished refine lands (report, poses in one undo group, links, message).
    void pumpRefineBundle();
    void listRefineProgress(std::vector<JobProgressEntry>& entries) const;
    bool refineRunning() const;
    RefineEngineSettings refineEngineSettings() const;
    void setRefineMessage(const std::string& text);
    // Opens the Refine bundle window for a bundle (a cloud of it), or for every paired cloud.
    void openRefineWindow(std::uint64_t cloudId, bool everyPaired);
    // Why the window's Start cannot run now (empty: it can): a load or save, VR, another registration job.
    std::string refineStartRefusal() const;
    void drawRefineBundle();

    // ---- the window ----
    void drawRegistration();
    void drawRegDashboard();
    void drawSiteMap();
    void drawRegisterOptions();
    void drawRegisterOptionsDialog();
    void drawLockedCloudsWarning();
    void drawRegisterOptionsHelp();
    void drawRegPairs(float height);
    void drawPairRegistration();

    // The parameters of a batch pair's job (the clouds at these slots).
    RegParams batchJobParams(const RegPair& pair, int indexA, int indexB) const;
    // A batch cloud's station (regStations) where its pose now carries it; false without one.
    bool stationNow(std::uint64_t id, std::array<double, 3>& out) const;
    // The same station where `pose` carries its cloud.
    bool stationAt(std::uint64_t id, const PoseMatrix& pose, std::array<double, 3>& out) const;
    // Whether cloud c's station is a place a pair of cloud A can land on (the twin test of a batch result).
    bool stationPlacedWith(std::uint64_t c, std::uint64_t a) const;

private:
    void resetRefineJob();
    bool launchRefineWorker(std::function<void()> body);
    void landBatchResult(std::size_t job);
    void startQueuedPair(std::size_t job);
    // A pass's end: its solve, then close loops after the first pass, or what comes next.
    void endOfPass();
    // After a pass (and its close loops): the next pass on the pairs not accepted yet, else the finer fit, else
    // the run's end.
    void nextPassOrEnd();
    // The run's end once its passes (and the finer fits after them) are over: the landed check, the solve apart
    // from the clouds it blames, the steps after a global search, the bridges.
    void endOfRun();
    // After the landed check: the solve apart from the clouds it blamed (a stage), then the check again where they
    // land.
    void solveApartFromTheChecked(const LandedCheckOutcome& landed, int solvedApart);
    // The solve apart is in: the check again where the clouds land, or the run's end when none moved.
    void afterTheSolveApart(const PoseSolveStage& ended);
    // The pose-graph stage is over: its solve put in and the run goes on as it asked, or the sentence of its
    // cancel or failure and the run ends as a cancelled one.
    void endPoseSolveStage();
    // Once the block is checked where it lands: the steps after a global search, the bridges.
    void endOfCheckedRun();
    // Every run ends here, cancelled or not, inside its undo group: a Global register's clouds no pair joins to the
    // fixed cloud become not connected; a run not cancelled gains its bridges; then the group closes.
    void endTheRun(bool cancelled);
    // A cancelled run ends there, but a solve of it the landed check has not judged yet is judged first: the check
    // runs as the run's last stage, the frames going on, and the run ends once it is decided.
    void endTheCancelledRun();
    void destroyPool();
    // Find pairs' last frame: the pair list, the stations, the kinds and the setup numbers written from what it
    // found, and the status line.
    void listFoundPairs(const FoundPairs& found);
    void goOnAfterFindPairs(AfterFindPairs after);
    // Find pairs' stage is over: the pairs listed and `after` run, or the sentence of its cancel or failure.
    void endFindPairs();
    // Global register once its pairs are found: the clouds sampled into the search's job, its worker started.
    void startGlobalSearchWorker();
    // A landed search once its pairs are found again: the passes from its solved poses.
    void passesAfterTheLanding();
    mutable CloudMap<std::int32_t> acceptKinds_, acceptClassified_;
};

// The alignment window's summary lines.
std::string alignmentSummary(int applied, const std::string& reference);
std::string alignmentMembersText(std::size_t carried, int locked);

// "; N connection(s) with next to no shared surface (see below)", empty for none.
std::string poorConnectionClause(std::size_t poor);

}  // namespace zelt
