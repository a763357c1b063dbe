#pragma once
// The project save: the frozen request a save thread works from (the target, the old pack, the document, one
// record per cloud), its result and its progress, and the worker that turns the request into a pack on disk.
// Nothing here reads the App; the request holds copies of everything the save needs.
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cloud/edit_journal.h"
#include "cloud/loaded_octree.h"
#include "cloud/octree/octree_format.h"
#include "cloud/octree/octree_source.h"
#include "cloud/pack/pack_format.h"
#include "cloud/pack/pack_reader.h"
#include "cloud/pack/pack_writer.h"
#include "project/project_document.h"

namespace zelt {

enum class PackSaveMode : int { Report = 0, Quiet = 1, SaveAndQuit = 2, Autosave = 3 };

// One open cloud as the save stores it: where its files are read and what changed in memory.
struct PackSaveCloud {
    std::string name;  // the cloud's key (its source path)
    std::shared_ptr<OctreeSource> source;
    std::string stationPath, timePath;
    bool unchanged = false;
    bool savedBefore = false;
    bool hasCrops = false;
    std::string cropsText;
    bool hasNames = false;
    std::string namesText;
    std::vector<std::pair<std::uint64_t, std::string>> classRuns;  // first stored index, class bytes from there
    std::shared_ptr<const std::vector<OctNormal>> normals;          // one per stored point, or null
    std::vector<std::uint64_t> deleted;                             // stored indices, sorted, no repeats
    std::shared_ptr<const EditJournal> journal;                     // unsaved edits in memory; null: "edits.bin"
    bool forceJournal = false;
    bool deletionsTaken = true;  // the view's deleted points of this cloud went into the save
    // A copy of the cloud (in its stored coordinates) whose points replace the stored ones: it is built into a
    // fresh octree and packed instead.
    std::shared_ptr<const LoadedOctree> rebuildFrom;
    pack::CloudEntry meta;  // the flags, the scan time and its text, the origin path as the snapshot set them

    // The cloud's journal merged with the edits of this record. ignoredNote is set when the stored journal
    // names points past the stored ones and was left out.
    bool buildJournal(std::uint64_t storedPoints, EditJournal& out, std::string& error,
                      std::string* ignoredNote = nullptr) const;
    // One class byte per stored point: "class.bin" with the class runs written over it.
    bool mergedClasses(std::uint64_t storedPoints, std::string& out, std::string& error) const;
};

// A thumbnail that is still being drawn when the save starts: the UI gives it once its picture is whole, and the
// save thread takes it after the clouds, just before it writes the document beside it.
class LaterThumbnail {
public:
    // The PNG bytes, empty when none could be made; only the first call counts.
    void give(std::string png);
    // Waits until it is given or `cancel` is raised (checked now and then); false when cancelled.
    bool take(std::string& png, const std::atomic<std::uint8_t>& cancel);
    bool given() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool given_ = false;
    std::string png_;
};

struct PackSaveRequest {
    std::string path;
    bool fresh = true;
    std::shared_ptr<pack::PackFile> oldPack;
    std::string v1Backup;
    std::string document;
    LaterContours laterContours;  // the contour set's member, put into the document on the save's thread
    std::string thumbnail;
    std::shared_ptr<LaterThumbnail> laterThumbnail;  // when set, the thumbnail comes from here instead
    std::vector<PackSaveCloud> clouds;
    std::string workFolder;
    // Builds a cloud copy into an octree folder under the work folder given; octreeFolder receives its path.
    std::function<bool(const LoadedOctree& copy, const std::string& workFolder, std::string& octreeFolder,
                       std::string& error)>
        rebuild;
};

struct PackSaveResult {
    bool ok = false;
    std::string error;
    std::int64_t fileSize = 0;
    std::vector<std::string> reloadClouds;
    std::vector<std::pair<std::string, std::shared_ptr<const EditJournal>>> journals;
    std::vector<std::string> notes;  // what the save found and left out on the way
};

struct PackSaveProgress {
    std::atomic<std::uint64_t> bytesWritten{0};
    std::atomic<std::uint64_t> estimatedBytes{0};
    std::atomic<std::uint32_t> currentCloud{0};
    std::atomic<std::uint8_t> cancel{0};
    PackSaveMode mode = PackSaveMode::Report;
    double startTime = 0;
    std::vector<std::string> notes;
    std::uint64_t stateHash = 0;  // an autosave: the state it copies
    std::string projectPath;      // an autosave: the project it copies, empty when never saved
};

struct PackSaveState {
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> done{false};
    PackSaveRequest request;
    PackSaveResult result;
    PackSaveProgress progress;
    pack::WriteSeam writeSeam;  // tests cut or fail the pack's writes here
};

// The save thread's body. True on success; the outcome is in result either way.
bool packSaveWorker(const PackSaveRequest& request, PackSaveResult& result, PackSaveProgress& progress,
                    const pack::WriteSeam& seam = {});

// Stores one cloud into the pack being written and fills its entry.
bool packCloud(pack::PackWriter& writer, const PackSaveRequest& request, const PackSaveCloud& cloud,
               pack::CloudEntry& entry, std::string& error, bool& pointsChanged,
               std::shared_ptr<const EditJournal>& journalOut, bool& journalChanged,
               std::vector<std::string>* notes = nullptr);

// The bytes a save is expected to write, for its progress bar.
std::uint64_t estimateSaveBytes(const PackSaveRequest& request);

// Whether two paths name one file: by file identity when both exist, else by their normal forms.
bool sameFile(const std::string& a, const std::string& b);

// Three numbers in brackets after key.
bool findJsonVec3(const std::string& text, const std::string& key, std::array<double, 3>& out);

// The default rebuild: the copy written as a LAS file in the work folder and built into an octree beside it.
bool rebuildCloudCopy(const LoadedOctree& copy, const std::string& workFolder, std::string& octreeFolder,
                      std::string& error);

// Takes a posed cloud copy back to its stored frame: the pose's rotation and uniform scale undone about its
// translation, the shift and the new stored origin taken out; normals turned back. The copy's origin becomes
// newOrigin.
void unposeCloudCopy(LoadedOctree& copy, const std::array<double, 16>& pose, const double shift[3],
                     const std::array<double, 3>& newOrigin, const double oldOrigin[3]);

std::string formatBytes(std::uint64_t n);
std::string formatDuration(double seconds);

}  // namespace zelt
