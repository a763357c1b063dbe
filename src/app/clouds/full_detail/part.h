#pragma once
// The full-detail region of a cloud loaded in part: the region model and its frame, a change of region (moved
// in place where the overview can stay, else a reload), the landing reports, the boxes the view draws, the
// neighbour read-ahead, and the point edits of such clouds that wait for the next save: their journals, the
// parked-edits file beside the project, the view's edits kept for a move and their undo. Region state is kept
// per cloud slot (duplicated clouds share a path); journals are kept per path, as the files hold them.
#include "app/clouds/slot.h"
#include "cloud/octree/auto_regions.h"
#include "cloud/edit_journal.h"
#include "cloud/loaded_octree.h"
#include "cloud/parked_edits.h"
#include "render/class_visibility.h"

#include <array>
#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zelt {

class App;

// One batch of deleted points that can still be brought back: file indices, ascending.
struct KeptDelete {
    std::string cloudPath;
    std::vector<std::uint64_t> fileIndices;
};

// A region read ahead for a neighbour of the loaded one.
struct PrefetchedRegion {
    LoadRegion region;
    std::shared_ptr<LoadedOctree> chunk;  // null once a move has taken it
};

struct RegionPrefetch {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<PrefetchedRegion> entries;  // under mutex
    std::uint64_t cloudSerial = 0;          // identity of the cloud it was made for (never its address)
    std::uint64_t journalStamp = 0;
    std::uint64_t overviewNodes = 0;
    std::uint64_t fingerprint = 0;
    std::uint64_t key = 0;
    std::atomic<bool> running{false};
};

// The state of a region move in place, one for the whole program.
struct RegionMove {
    std::atomic<bool> running{false};
    std::atomic<bool> ready{false};
    std::shared_ptr<LoadedOctree> chunk;  // the points read for the new region; null when the read failed
    std::string error;
    std::uint64_t cloudSerial = 0;
    std::uint64_t cloudId = 0;
    LoadRegion region;
    std::uint64_t regionPoints = 0;
    double startTime = 0;
    bool fromPrefetch = false;
    std::thread readThread;
    std::uint64_t alreadyLoaded = 0, toRead = 0;
};

// One run of the automatic regions, shared by the UI thread and its worker; read only once `done` is set.
struct RegionAutoJob {
    std::atomic<bool> done{false};
    std::vector<AutoRegion> regions;
    bool tooMany = false;
    std::uint64_t overfull = 0;
    double seconds = 0;
    std::uint64_t cloudId = 0;  // the slot it was made for
    std::string cloudName;
    std::uint64_t pointsPerRegion = 0;
};

// "Delete the class" on a cloud loaded in part: its class file read on a worker for the points of the class
// that are not in memory; the loaded ones are taken as memory has them when the job lands.
struct ClassDeleteJob {
    std::atomic<bool> done{false};
    bool ok = false;
    std::string error;
    std::uint64_t cloudId = 0;
    std::weak_ptr<const LoadedOctree> cloud;  // the loaded cloud it was started on
    int cls = 0;
    std::string label;
    std::vector<std::uint64_t> indices;  // ascending file indices of the class, journal deletions left out
    std::vector<std::uint8_t> classes;   // their bytes in the class file
    double seconds = 0;
};

// The region items of a cloud's state line: " region" and the box of its full-detail region, " regions", their
// number and each listed region. The readers leave the output alone and say false when the item is missing
// or does not read whole.
std::string stateRegionText(const LoadRegion& region);
std::string stateRegionsText(const std::vector<AutoRegion>& regions);
bool parseStateRegion(const std::string& line, LoadRegion& out);
bool parseStateRegions(const std::string& line, std::vector<AutoRegion>& out);

// A point of the octree frame p is at pose x (p + offset) in the view's coordinates.
struct RegionFrame {
    PoseMatrix pose = kIdentityPose;
    double offset[3] = {0, 0, 0};
};

// Both bounds included, in double precision against the float bounds.
bool regionContains(const LoadRegion& region, const double p[3]);
// Each of the six bounds within 0.001 x max(|a|, 1); the flags and the point counts are not compared.
bool sameRegion(const LoadRegion& a, const LoadRegion& b);
// A key that changes when the cloud is reloaded: its overview counts and a sample of its node keys.
std::uint64_t nodeFingerprint(const LoadedOctree& cloud);
// Moves chunk points read from the octree files into the cloud's frame (offset, then the pose), with the
// chunk's node cubes and normals.
void fitChunkToFrame(const RegionFrame& frame, LoadedOctree& chunk);
// The journal delta of the whole-cloud class histogram; classesKnown false: no histogram can be followed.
std::array<std::int64_t, 256> journalClassDelta(const EditJournal* journal);
// Counts every class of the whole cloud from the old journal to the new; empties the histogram when the
// classes of deleted points are not known, as any adjustment would then charge class 0 wrongly.
void followClassHistogram(std::vector<std::uint64_t>& histogram, const EditJournal* before, const EditJournal* after,
                          bool classesKnown);

struct FullDetailPart {
    explicit FullDetailPart(App& owner);
    ~FullDetailPart();
    FullDetailPart(const FullDetailPart&) = delete;
    FullDetailPart& operator=(const FullDetailPart&) = delete;
    App& app;

    // ---- the region model ----
    bool regionFrame(const CloudSlot& slot, RegionFrame& frame) const;
    bool regionCornersWorld(const CloudSlot& slot, const LoadRegion& region, std::array<std::array<float, 3>, 8>& corners) const;
    bool regionFromBox(const CloudSlot& slot, const double centre[3], const double size[3], LoadRegion& out) const;
    // The point the 3D view orbits about, in the view's coordinates: the camera keeps it in render space (turned
    // and centred by the frame's base matrix), where a box of the cloud's frame would land elsewhere.
    void orbitCentreInView(double out[3]) const;
    std::uint64_t cloudPointBudget(const LoadedOctree& cloud) const;
    // The region the next load of a slot takes (inactive when none).
    LoadRegion requestedRegionFor(std::uint64_t slotId) const;
    // A first load of a project's cloud takes the region its state line keeps; the region and the listed
    // regions go to the slot once the cloud has landed.
    LoadRegion regionFromStateLine(const std::string& path);
    void takeStateLineRegions();
    std::map<std::string, std::pair<LoadRegion, std::vector<AutoRegion>>> stateLineRegions;  // by path, until landed
    std::unordered_map<std::uint64_t, LoadRegion> requestedRegions;  // by slot id

    // ---- changing the region ----
    bool regionBusyReason(std::string* text) const;
    bool reloadCloud(int index, const LoadRegion& region, std::string* text);
    bool moveOrReloadRegion(int index, const LoadRegion& region, std::string* text);
    bool regionMoveRefusal(int index, std::string* reason) const;
    bool startRegionMove(int index, const LoadRegion& region, std::string* reason);
    bool moveBusy() const { return move.running.load() || move.ready.load(); }
    // Once a frame, in this order. The first publishes the selected cloud's region box to the shared state (the
    // selection rule and the renderers read it) and adds the region boxes the view draws.
    void publishRegionBox();
    void publishSharedRegionBox();
    void keepSelectionsApart();
    void regionLoadPump();
    void regionMovePump();
    void regionPump();
    std::uint64_t reloadingSlotId = 0;  // the slot whose reload runs; 0 when none
    std::uint64_t reloadOldSerial = 0;
    double reloadStartTime = 0;
    std::string reloadReason;
    // What the view showed of the cloud before its reload, put back on the new points once they have landed.
    struct ReloadRestore {
        double position[3] = {0, 0, 0}, rotation[3] = {0, 0, 0};
        double scale = 1;
        std::uint64_t selectedCloudId = 0;
        bool horizontalFilter = false, colouredByNormals = false, colouredByHeight = false;
        float horizontalFilterValue = 20.0f;
        std::uint64_t classColourCloudId = 0;  // the reloaded slot when the view showed class colours on it
        float classColourMix = 1.0f;
        std::uint64_t classStateCloudId = 0;  // the reloaded slot when a class was hidden or locked
        ClassFlags classHidden{};
        std::array<std::uint8_t, 256> classLocked{};
    } reloadRestore;
    void keepReloadState(const CloudSlot& slot, int index);
    void restoreReloadState(int index);
    RegionMove move;
    std::shared_ptr<RegionPrefetch> regionPrefetch;
    void startRegionPrefetch();
    // The listed regions of each cloud, by slot id (duplicated clouds share a path, not a list).
    std::unordered_map<std::uint64_t, std::vector<AutoRegion>> regionLists;
    std::shared_ptr<RegionAutoJob> regionAutoJob;
    float pointsPerRegionShare = 0.4f;
    float regionOverlap = 0.1f;
    bool showAllRegions = false;
    int hoveredRegionRow = -1;
    // Starts the automatic regions of the slot's cloud on a worker; false when one runs or the cloud has no
    // node hierarchy.
    bool startAutoRegions(int index);
    void finishAutoRegions();
    // Loads a listed region of a cloud (moved in place when it can be); with loadNeighbours, together with
    // its neighbours ring by ring in one box, within neighbourShare of the cloud's point budget.
    bool loadRegionAndNeighbours(int index, int row, std::string* text);
    bool loadNeighbours = false;
    float neighbourShare = 0.7f;
    // A double-click that moved the orbit pivot onto a point of the selected cloud loads the listed region
    // round that point; the view's pick counter as last seen.
    void doubleClickRegion();
    std::uint64_t lastDoubleClick = 0;
    std::array<bool, 2> selectionOwners{false, false};
    // Follow the view: the listed region under the orbit centre (or a box of the follow size round it) loads
    // once the camera has rested.
    void followViewPump();
    int regionAtPoint(const CloudSlot& slot, const double world[3], bool* inside) const;
    bool followView = false;
    std::array<float, 6> followCamera{};
    double followLastChange = 0;
    std::function<double()> followClock;  // the steady clock unless a test sets it

    // ---- the panel ----
    void drawFullDetail();
    bool placingRegion = false;
    double placeCentre[3] = {0, 0, 0};
    double placeSize[3] = {50, 50, 20};
    std::uint64_t placeCloudId = 0;

    // ---- point edits waiting for the save ----
    std::shared_ptr<const EditJournal> editJournalFor(const std::string& path) const;
    bool discardParkedEdits(int index, std::string* error);
    void dropParkedAfterSave(const std::string& oldProject, const std::string& newProject,
                             const std::vector<std::string>& reloadedClouds);
    void writeParkedEdits();
    void readParkedEdits();
    void removeParkedEditsFile();
    // The view's unsaved edits of the selected cloud into its journal, before a reload or a move.
    bool keepEditsForMove(int index, std::string* error);
    bool undoKeptDelete(std::string* message);
    void undoPointDelete();
    bool cloudHasUnsavedEdits(int index) const;
    bool parkedEditsExist() const;  // some cloud keeps point edits that no save has taken yet
    // Points of the whole cloud by file index (ascending, with their bytes in the class file) into its
    // journal: the loaded ones leave memory and every view record that could bring them back, the batch is
    // kept for Shift+Del and the journals are parked. True when any point was newly deleted.
    bool journalDelete(int index, const std::vector<std::uint64_t>& fileIndices, const std::vector<std::uint8_t>& classes,
                       std::uint64_t* removed, std::string* error);
    // Points of the whole cloud by file index (ascending, with their current classes) into a new class through
    // its journal: the loaded ones take the class at once and the journals are parked. An entry whose point is
    // back in its old class leaves the journal. True when any point changed class.
    bool journalReclassify(int index, const std::vector<std::uint64_t>& fileIndices,
                           const std::vector<std::uint8_t>& classes, std::uint8_t newClass, std::uint64_t* changed,
                           std::string* error);
    // Deletes a class from the whole of the selected cloud loaded in part, through its journal.
    bool startClassDelete(int cls, const std::string& label, std::string* error);
    void classDeletePump();
    std::shared_ptr<ClassDeleteJob> classDeleteJob;
    // The project landed: nothing of the former project's edits stays.
    void projectLanded(bool recovered);
    JournalMap parkedJournals;  // by cloud path
    std::uint64_t journalGeneration = 0;
    std::vector<KeptDelete> keptDeletes;

private:
    void installJournal(CloudSlot& slot, std::shared_ptr<const EditJournal> journal);
    // The cloud a journal edit of these points goes to, or null with the refusal in error.
    CloudSlot* journalEditSlot(int index, std::size_t points, std::size_t classes, std::string* error);
    void landRegionMove();
    bool fallBackToReload(int index, const std::string& reason);
};

}  // namespace zelt
