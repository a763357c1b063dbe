/*
 * Sizes an orthophoto, cuts it into tiles, and either renders it whole in memory or streams it to
 * a BigTIFF through a writer thread. For the stream, start() opens a temporary file and launches
 * the thread. Repeated pump() calls then fill a band tile by tile, annotate it and queue it, and
 * writerLoop() writes the queue out strip by strip. queue_, inputDone_ and the wake-ups go through
 * mutex_, while the atomic flags carry cancellation one way and completion the other. The thread
 * must be joined before the temporary is moved or removed.
 */
#include "render/ortho_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "core/thread_start.h"
#include "platform/atomic_file.h"
#include "platform/utf8_path.h"
#include "render/world_file.h"

namespace zelt {
namespace {

constexpr double kMaxSide = 2147483647.0;

std::string format(const char* fmt, double a, double b)
{
    // Longer text is cut at 199 characters; snprintf still terminates it.
    char buf[200];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

}  // namespace

bool orthoImageSize(const OrthoExtent& e, double m, int& width, int& height, std::string& error)
{
    width = height = 0;
    const bool finite = std::isfinite(e.west) && std::isfinite(e.south) && std::isfinite(e.east) &&
                        std::isfinite(e.north) && std::isfinite(m);
    // The comparisons are negated as a whole, so equal or swapped edges fail along with a zero,
    // negative or tiny resolution.
    if (!finite || !(e.west < e.east) || !(e.south < e.north) || !(m > 1e-6)) {
        error = "empty ortho extent";
        return false;
    }
    // A millionth of a pixel of rounding noise (extents at UTM coordinates) does not add a pixel.
    const double w = std::ceil((e.east - e.west) / m - 1e-6), h = std::ceil((e.north - e.south) / m - 1e-6);
    // An extent narrower than a millionth of a pixel passes the first test but rounds up to 0
    // here, so it is refused as empty.
    if (!(w >= 1) || !(h >= 1)) {
        error = "empty ortho extent";
        return false;
    }
    // Tested while still double, because converting a value beyond int's range is undefined. An
    // infinite quotient is caught here too.
    if (w > kMaxSide || h > kMaxSide) {
        error = format("an ortho of %.0f x %.0f px is beyond the image size limit -- raise the m/px", w, h);
        return false;
    }
    width = int(w);
    height = int(h);
    return true;
}

bool orthoPngSizeAllowed(int width, int height, std::string& error)
{
    // Negative sides become 0 before the unsigned cast, and the product is taken in 64 bits. An
    // empty image therefore passes, and 16384 x 16384 is exactly the largest square allowed.
    if (std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0)) > kOrthoPngMaxPixels) {
        error = "ortho larger than 16k x 16k -- raise the m/px";
        return false;
    }
    return true;
}

bool orthoMemoryGate(int width, std::uint64_t freeRamBytes, std::string& error)
{
    // Four bytes per pixel over four full-height bands: a width of 100,000 needs 3,276,800,000
    // bytes, shown as 3.1 GB, and so at least twice that free.
    const std::uint64_t need = std::uint64_t(width) * kOrthoTile * 4 * kOrthoBandsInFlight;
    if (freeRamBytes != 0 && freeRamBytes / 2 < need) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "a %d px wide row needs %.1f GB in flight -- raise the m/px or shrink the extent",
                      width, double(need) / double(1ull << 30));
        error = buf;
        return false;
    }
    return true;
}

bool orthoTileRect(int imageWidth, int imageHeight, int column, int row, int& x0, int& y0, int& w, int& h)
{
    // For a width of 5,000, column 2 starts at 4096 and is 904 wide; column 3 would start at 6144
    // with a negative width, which gives false.
    x0 = kOrthoTile * column;
    y0 = kOrthoTile * row;
    w = std::min(imageWidth - x0, kOrthoTile);
    h = std::min(imageHeight - y0, kOrthoTile);
    return w > 0 && h > 0;
}

bool renderOrthoImage(int width, int height, const OrthoTileRender& render, std::vector<std::uint8_t>& pixels,
                      std::string& error)
{
    if (!orthoPngSizeAllowed(width, height, error)) return false;
    try {
        pixels.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the orthophoto";
        return false;
    }
    // Rounds up so that a partial tile at the edge counts: 5,000 pixels make (5000 + 2047) / 2048
    // = 3 columns.
    const int columns = (width + kOrthoTile - 1) / kOrthoTile, rows = (height + kOrthoTile - 1) / kOrthoTile;
    // The buffer is the whole image, so the target's top row is 0 for each tile. The first failing
    // tile stops the loop and leaves the pixels partly drawn.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (!render(c, r, pixels.data(), width, 0, error)) return false;
    return true;
}

OrthoTiffExport::~OrthoTiffExport()
{
    // A joinable std::thread must not be destroyed, as that ends the program. After a normal
    // finish pump() has already joined it and nothing is left to do here.
    if (thread_.joinable()) cancel("Orthophoto export cancelled: app closing");
}

bool OrthoTiffExport::start(const OrthoExtent& extent, double m, const OrthoTiffOptions& options, std::string& error)
{
    // Checked before anything is changed, so a refused second start leaves the running export as
    // it was.
    if (running_) {
        error = "an export is already running";
        return false;
    }
    int w = 0, h = 0;
    if (!orthoImageSize(extent, m, w, h, error) || !orthoMemoryGate(w, options.freeRamBytes, error)) return false;
    stopWriter();
    writer_.abort();
    // The image is made under a temporary name; the old image and world file stay until the new pair is complete.
    imageTemp_ = options.path + platform::processTempSuffix();
    if (!writer_.open(imageTemp_, w, h, error)) {
        error = "cannot create " + options.path;
        imageTemp_.clear();
        return false;
    }
    extent_ = extent;
    metresPerPixel_ = m;
    width_ = w, height_ = h;
    tileColumns_ = (w + kOrthoTile - 1) / kOrthoTile;
    tileRows_ = (h + kOrthoTile - 1) / kOrthoTile;
    tileCount_ = std::uint64_t(tileColumns_) * std::uint64_t(tileRows_);
    tilesDone_ = 0;
    nextColumn_ = tileRow_ = 0;
    options_ = options;
    bandTop_ = 0;
    bandHeight_ = std::min(h, kOrthoTile);
    bandReady_ = false;
    try {
        band_.assign(std::size_t(w) * std::size_t(bandHeight_) * 4, 0);
    } catch (const std::bad_alloc&) {
        discardImage();
        error = "not enough memory for the orthophoto";
        return false;
    }
    // The state shared with the writer is reset without the lock, which works because no writer
    // thread exists at this point. It has to be done before startThread.
    queue_.clear();
    inputDone_ = false;
    cancel_ = false;
    writerDone_ = false;
    writerOk_ = true;
    writerError_.clear();
    rowsOnDisk_ = 0;
    result_.clear();
    try {
        thread_ = startThread([this] {
            try {
                writerLoop();
            } catch (const std::exception& e) {
                // What the writing throws (its memory) ends the export with its reason, not the program.
                writer_.abort();
                std::lock_guard lock(mutex_);
                writerError_ = e.what();
                writerOk_ = false;
                writerDone_ = true;
                wake_.notify_all();
            }
        });
    } catch (const std::system_error& e) {
        // No writer, no export: the temporary goes and the files at the path stay as they were.
        discardImage();
        error = std::string("the orthophoto writer could not be started (") + e.what() + ")";
        return false;
    }
    // Set last, so each failing return above leaves the export not running and pump() does
    // nothing.
    running_ = true;
    return true;
}

// Runs on the writer thread until the input ends, a write fails or a cancel arrives. Each exit
// sets writerDone_ after writerError_ and writerOk_, because pump() reads the error text without
// the lock once it sees writerDone_.
void OrthoTiffExport::writerLoop()
{
    for (;;) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return cancel_.load() || !queue_.empty() || inputDone_; });
        if (cancel_) {
            lock.unlock();
            writer_.abort();
            writerDone_ = true;
            return;
        }
        // Waking with an empty queue and no cancel means inputDone_ is set, so the last band has
        // been written and the file can be finished.
        if (queue_.empty()) {
            std::string error;
            if (!writer_.finish(error)) {
                writerError_ = error;
                writerOk_ = false;
            }
            writerDone_ = true;
            return;
        }
        // The band is moved out and the lock released before the slow disk work, so queueBand() on
        // the UI thread is not held up by it.
        std::vector<std::uint8_t> band = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        wake_.notify_all();
        // A strip at a time, so that a Cancel waits for one strip, not for the band.
        const int rows = int(band.size() / (std::size_t(width_) * 4));
        for (int top = 0; top < rows; top += BigTiffWriter::kRowsPerStrip) {
            if (cancel_) {
                writer_.abort();
                writerDone_ = true;
                return;
            }
            const int slice = std::min(BigTiffWriter::kRowsPerStrip, rows - top);
            std::string error;
            if (!writer_.addRows(band.data() + std::size_t(top) * std::size_t(width_) * 4, slice, error)) {
                writerError_ = error;
                writerOk_ = false;
                writer_.abort();
                writerDone_ = true;
                return;
            }
            rowsOnDisk_ += slice;
        }
    }
}

void OrthoTiffExport::stopWriter()
{
    if (!thread_.joinable()) return;
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the writer's
        // check of its condition and its sleep, which would leave join() waiting forever.
        std::lock_guard lock(mutex_);
        cancel_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void OrthoTiffExport::discardImage()
{
    // The writer is closed before its file is removed. A failed removal is ignored, and an empty
    // name means there is no temporary to remove.
    writer_.abort();
    if (imageTemp_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(pathFromUtf8(imageTemp_), ec);
    imageTemp_.clear();
}

bool OrthoTiffExport::replaceTargets(std::string& error)
{
    // The shift is subtracted to get back to global coordinates: a west edge of 120 with a shiftX
    // of -500000 is written as 500120.
    const WorldFilePlace place{metresPerPixel_, extent_.west - options_.shiftX, extent_.north - options_.shiftY,
                               options_.wkt, options_.systemNote};
    const bool ok = replaceImageAndWorldFile(pathFromUtf8(imageTemp_), options_.path,
                                             options_.worldFile ? &place : nullptr, error);
    imageTemp_.clear();  // moved or removed
    return ok;
}

void OrthoTiffExport::cancel(const std::string& reason)
{
    // The thread is joined first, since discardImage() uses writer_, which the thread may still be
    // using.
    stopWriter();
    discardImage();
    running_ = false;
    result_ = reason.empty() ? "Orthophoto export cancelled" : reason;
}

bool OrthoTiffExport::queueBand()
{
    {
        std::lock_guard lock(mutex_);
        // A full queue is no error: band_ stays ready, and pump() tries again in the next frame
        // without drawing.
        if (queue_.size() > 1) return false;
        queue_.push_back(std::move(band_));
    }
    wake_.notify_all();
    bandReady_ = false;
    // Advances by the height of the band just queued, so it must come before bandHeight_ is
    // computed for the next one.
    bandTop_ += bandHeight_;
    ++tileRow_;
    nextColumn_ = 0;
    if (tileRow_ < tileRows_) {
        bandHeight_ = std::min(height_ - bandTop_, kOrthoTile);
        band_.assign(std::size_t(width_) * std::size_t(bandHeight_) * 4, 0);
    } else {
        {
            std::lock_guard lock(mutex_);
            // Set only after the last band is in the queue; otherwise the writer could find the
            // queue empty and finish the file without it.
            inputDone_ = true;
        }
        wake_.notify_all();
    }
    return true;
}

void OrthoTiffExport::pump(const OrthoTileStep& step, const OrthoBandBurn& burn, bool sameCloud)
{
    if (!running_) return;
    if (!sameCloud) {
        cancel("Orthophoto export cancelled: the cloud changed");
        return;
    }
    // A failed writer takes no more bands, so its error ends the export before another tile is
    // drawn.
    if (writerDone_ && !writerOk_) {
        cancel("BigTIFF: " + writerError_);
        return;
    }
    // One step a frame: a tile's part, or the frame that takes it in (which then draws the view's own picture).
    if ((!bandReady_ || queueBand()) && tileRow_ < tileRows_) {
        std::string error;
        bool done = false;
        if (!step(nextColumn_, tileRow_, band_.data(), width_, bandTop_, error, done)) {
            cancel("Orthophoto render failed: " + error);
            return;
        }
        if (done) {
            ++tilesDone_;
            // nextColumn_ stays one past the last column until queueBand() resets it; no step is
            // taken in between because bandReady_ holds it back.
            if (++nextColumn_ == tileColumns_) {
                if (burn) {
                    // Annotations are drawn once the whole band is filled, so a later tile cannot
                    // paint over one that crosses a tile border.
                    RgbaRaster raster{band_.data(), width_, bandHeight_};
                    burn(raster, bandTop_);
                }
                bandReady_ = true;
            }
        }
    }
    // Reached when all bands are queued and the writer has ended. writerOk_ is tested again below
    // because finishing the file may have failed since the check above.
    if (tileRow_ >= tileRows_ && !bandReady_ && writerDone_) {
        thread_.join();
        std::string error = writerError_;
        if (writerOk_ && replaceTargets(error)) {
            result_ = std::to_string(width_) + " x " + std::to_string(height_) + " px -> " + options_.path +
                      (options_.worldFile ? " (+ .tfw)" + options_.systemNote : "");
        } else {
            discardImage();
            result_ = "BigTIFF: " + error;
        }
        running_ = false;
    }
}

std::string OrthoTiffExport::status() const
{
    if (!running_) return {};
    char buf[200];
    std::snprintf(buf, sizeof buf, "tile %llu / %llu, %d of %d rows on disk", (unsigned long long)tilesDone_,
                  (unsigned long long)tileCount_, rowsOnDisk_.load(), height_);
    return buf;
}

float OrthoTiffExport::progress() const
{
    if (tileCount_ == 0) return 0;
    const double rows = height_ > 0 ? double(rowsOnDisk_.load()) / height_ : 0;
    // Drawing counts for nine tenths and writing for one: 5 of 10 tiles with 2,048 of 5,000 rows
    // written gives 0.45 + 0.041 = 0.491.
    return float(std::clamp(0.9 * double(tilesDone_) / double(tileCount_) + 0.1 * rows, 0.0, 1.0));
}

}  // namespace zelt
