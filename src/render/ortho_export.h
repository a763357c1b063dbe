#pragma once
// Orthophotos: the image size of a ground extent at a resolution, its 2,048-pixel tiles, and the BigTIFF
// export that draws its tiles a part a frame on the UI thread while a writer thread streams whole bands of
// tile rows to disk. The image and its world file replace the files at the path together, once both are
// complete. The tile renderer is passed in, so the pipeline does not depend on how tiles are drawn.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/bigtiff_writer.h"
#include "render/raster_draw.h"

namespace zelt {

inline constexpr int kOrthoTile = 2048;
inline constexpr int kOrthoTileMargin = 16;
// The PNG orthophoto is made in memory in one piece: 1 GiB of RGBA at most.
inline constexpr std::uint64_t kOrthoPngMaxPixels = 268435456;
// Bands alive during a BigTIFF export: two queued, one being written, one being rendered.
inline constexpr int kOrthoBandsInFlight = 4;

struct OrthoExtent {
    double west = 0, south = 0, east = 0, north = 0;
};

// ceil(extent / m per px) on both axes, computed in double; "empty ortho extent" for an empty or non-finite
// extent or resolution, and a refusal for a side beyond 2^31 - 1 pixels.
bool orthoImageSize(const OrthoExtent& extent, double metresPerPixel, int& width, int& height, std::string& error);
// The PNG rule is a pixel count (20,000 x 10,000 passes).
bool orthoPngSizeAllowed(int width, int height, std::string& error);
// Refuses when half of the free memory (0: unknown, no gate) does not cover the bands in flight.
bool orthoMemoryGate(int width, std::uint64_t freeRamBytes, std::string& error);

// Tile (column, row) of an image: its first pixel and size, cut at the image's edge; false when empty.
bool orthoTileRect(int imageWidth, int imageHeight, int column, int row, int& x0, int& y0, int& w, int& h);

// Renders tile (column, row) into `target`, whose row y holds image row y + targetTop and which is
// targetWidth pixels wide.
using OrthoTileRender = std::function<bool(int column, int row, std::uint8_t* target, int targetWidth, int targetTop,
                                           std::string& error)>;
// Draws one frame's part of tile (column, row) into the same target; sets `done` once the tile is whole there.
using OrthoTileStep = std::function<bool(int column, int row, std::uint8_t* target, int targetWidth, int targetTop,
                                         std::string& error, bool& done)>;
// Annotates a finished band; its raster's row 0 is image row bandTop.
using OrthoBandBurn = std::function<void(RgbaRaster& band, int bandTop)>;

// The PNG orthophoto's pixels, tile row by tile row from the north.
bool renderOrthoImage(int width, int height, const OrthoTileRender& render, std::vector<std::uint8_t>& pixels,
                      std::string& error);

struct OrthoTiffOptions {
    std::string path;
    bool worldFile = true;
    double shiftX = 0, shiftY = 0;  // the global coordinate shift taken off in the world file
    std::string wkt;                 // the source's system for the ".prj" beside the world file; empty: none
    std::string systemNote;          // what the written line adds when no ".prj" is written for a reason to say
    std::uint64_t freeRamBytes = 0;
};

class OrthoTiffExport {
public:
    OrthoTiffExport() = default;
    ~OrthoTiffExport();
    OrthoTiffExport(const OrthoTiffExport&) = delete;
    OrthoTiffExport& operator=(const OrthoTiffExport&) = delete;

    bool start(const OrthoExtent& extent, double metresPerPixel, const OrthoTiffOptions& options, std::string& error);
    // Once per frame: queues a finished band, takes one step of the current tile (its next part, or the tile taken
    // in), and closes the export when the writer is done. `sameCloud` false cancels it (the cloud it was started
    // on is gone).
    void pump(const OrthoTileStep& step, const OrthoBandBurn& burn, bool sameCloud);
    void cancel(const std::string& reason = {});

    bool running() const { return running_; }
    std::string status() const;
    float progress() const;
    const std::string& message() const { return result_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    void writerLoop();
    // Hands the finished band to the writer and makes the next one; false while two bands wait already.
    bool queueBand();
    void stopWriter();
    // Closes the writer and removes the image's temporary; the files at the path are untouched.
    void discardImage();
    // Moves the finished image and its world file over the old pair together.
    bool replaceTargets(std::string& error);

    bool running_ = false;
    OrthoExtent extent_;
    double metresPerPixel_ = 0.05;
    int width_ = 0, height_ = 0;
    int tileColumns_ = 0, tileRows_ = 0;
    int nextColumn_ = 0, tileRow_ = 0;
    int bandTop_ = 0, bandHeight_ = 0;
    std::vector<std::uint8_t> band_;
    bool bandReady_ = false;
    std::uint64_t tilesDone_ = 0, tileCount_ = 0;
    OrthoTiffOptions options_;
    BigTiffWriter writer_;
    std::string imageTemp_;  // the image being written, under a temporary name beside the path
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::vector<std::uint8_t>> queue_;
    bool inputDone_ = false;
    std::atomic<bool> cancel_{false}, writerDone_{false}, writerOk_{true};
    std::string writerError_;
    std::atomic<int> rowsOnDisk_{0};
    std::string result_;
};

}  // namespace zelt
