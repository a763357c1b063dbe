#pragma once
// Scan grids in the program: freshly loaded clouds whose source E57 carries a grid are read one after the other
// in the background, and the "Scan grid" window shows the selected cloud's raster as a picture (or offers to
// read it). Reads run on threads of their own; shutdown cancels and joins them.
#include "cloud/scans/scan_grid_build.h"
#include "cloud/scans/scan_grid_raster.h"
#include "ui/ui_image.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zelt {

class App;
class OctreeSource;
struct CloudSlot;

class ScanGridPart {
public:
    explicit ScanGridPart(App& app);
    ScanGridPart(const ScanGridPart&) = delete;
    ScanGridPart& operator=(const ScanGridPart&) = delete;

    // One read of a cloud's grid. The reading thread writes everything but `done` and `control` until it sets
    // `done`; the UI thread reads nothing else before.
    struct SgJob {
        std::atomic<bool> done{false};
        std::atomic<bool> ok{false};
        sg::Ctl control;
        sg::AttachResult result;
        std::string error;
        std::string key;
        std::uint64_t cloudId = 0;
        double seconds = 0;
        bool automatic = false;
        std::shared_ptr<OctreeSource> source;
        std::string gridBin, gridTxt;
    };

    struct QueuedRead {
        std::uint64_t cloudId = 0;
        std::string key, e57Path;
        std::shared_ptr<OctreeSource> source;  // empty for a cloud in an octree folder
    };

    // Called when a freshly loaded cloud lands in slot `index`: queues a read when it has no grid yet and its
    // E57 can be found.
    void attachScanGridsOnLoad(int index);
    // Starts the next queued read when none runs and no cloud load job does.
    void scanGridPump();
    // Once a frame: the pump, the landing of a finished read, then the window while its panel is shown.
    void drawScanGridWindow();
    // Cancels every read still running and waits for its thread.
    void shutdown();
    // Frees the picture (the GPU must be idle).
    void releasePicture();

    // The key a cloud's read belongs to: the pack entry's description, else the loaded cloud's folder.
    static std::string cloudKey(const CloudSlot& slot);

    int mode = sg::gridRange;  // Range, Intensity, Colour, Normal, Coverage
    int zoom = 0;              // Fit, 1:1, 2:1
    std::string message;

    std::shared_ptr<SgJob> job;
    std::set<std::string> tried;
    std::deque<QueuedRead> queue;
    int batchQueued = 0, batchStarted = 0;

    // The picture shown and what it was made from.
    sg::GridImage image;
    ui::UiImage picture;
    struct PictureKey {
        const void* cloud = nullptr;
        std::size_t points = 0, cells = 0, colourBytes = 0, normals = 0;
        int mode = -1;
        bool operator==(const PictureKey&) const = default;
    };
    PictureKey pictureKey;
    bool pictureKeyValid = false;

private:
    // Makes the job current and starts its thread.
    void startJob(std::shared_ptr<SgJob> next, const std::string& e57Path, const std::string& folder,
                  const double* latticeOrigin);
    void landJob();
    void drawWindow();
    void drawGrid(CloudSlot& slot);
    void drawNoGrid(CloudSlot& slot);
    void rebuildPicture(const CloudSlot& slot);
    void drawPicture();

    void reapThreads(bool all);

    App& app_;
    // Every read's thread, also of reads the window replaced (they run to their end, their result unused).
    std::vector<std::pair<std::shared_ptr<SgJob>, std::thread>> threads_;
};

}  // namespace zelt
