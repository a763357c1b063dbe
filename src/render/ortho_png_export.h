#pragma once
// The PNG orthophoto made over frames: each frame draws the next part of the current tile (the tiles from the
// north, each row west to east), so the window keeps drawing however many points a tile holds; once every tile
// is in, the image is annotated on the calling thread and encoded and written on a thread of its own. The image
// and its world file replace the files at the path together, once both are complete; a cancel before that
// leaves them as they were. The tile drawing is passed in, so the export does not depend on how tiles are drawn.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "render/ortho_export.h"
#include "render/raster_draw.h"
#include "render/world_file.h"

namespace zelt {

// Annotates the whole image.
using OrthoImageBurn = std::function<void(RgbaRaster& image)>;

class OrthoPngExport {
public:
    OrthoPngExport() = default;
    ~OrthoPngExport();
    OrthoPngExport(const OrthoPngExport&) = delete;
    OrthoPngExport& operator=(const OrthoPngExport&) = delete;

    // A width x height image for `path`, with its world file when `place` is given; false with a sentence (the
    // PNG's size rule, its memory, an export already running).
    bool start(int width, int height, const std::string& path, const std::optional<WorldFilePlace>& place,
               std::string& error);
    // Once a frame, one of: the next step of the current tile; once every tile is in, the burn and the writer's
    // start; the writer's end. `sameCloud` false cancels the export (the cloud it was started on is gone).
    void pump(const OrthoTileStep& step, const OrthoImageBurn& burn, bool sameCloud);
    // Stops the export; a PNG the writer had already put in place stays, and the result says it was written.
    void cancel(const std::string& reason = {});

    bool running() const { return running_; }
    // "tile N / M" while tiles are drawn, then "writing the PNG"; empty when not running.
    std::string status() const;
    // 0..1: the tiles drawn (the current one by `tileShare`, the share of it drawn so far), then the writing.
    float progress(double tileShare) const;
    const std::string& message() const { return result_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    void stopWriter();
    // Stopped with this result; the image's memory is freed.
    void end(const std::string& result);
    std::string writtenText() const;

    bool running_ = false;
    int width_ = 0, height_ = 0;
    int columns_ = 0, rows_ = 0;
    int column_ = 0, row_ = 0;
    std::uint64_t tilesDone_ = 0;
    std::string path_;
    std::optional<WorldFilePlace> place_;
    std::vector<std::uint8_t> pixels_;
    std::thread writer_;
    std::atomic<bool> cancel_{false}, writerDone_{false};
    bool writerOk_ = false;   // read after writerDone_ or the join
    std::string writerError_;
    std::string result_;
};

}  // namespace zelt
