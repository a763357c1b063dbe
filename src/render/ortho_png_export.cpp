/*
 * Builds a PNG orthophoto in one whole-image buffer, a tile step per frame, then encodes it on a
 * writer thread. pump() moves through the phases in order: tiles row by row, one annotation pass
 * and the thread's launch, then waiting for its result. Whether writer_ is joinable tells drawing
 * from writing. While the thread runs it reads the pixels, path and placement, so these must stay
 * unchanged until it is joined.
 */
#include "render/ortho_png_export.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <system_error>

#include "core/thread_start.h"
#include "render/image_codecs.h"
#include "render/ortho_export.h"

namespace zelt {

OrthoPngExport::~OrthoPngExport() { stopWriter(); }

bool OrthoPngExport::start(int width, int height, const std::string& path, const std::optional<WorldFilePlace>& place,
                           std::string& error)
{
    if (running_) {
        error = "an export is already running";
        return false;
    }
    // The pixel-count check below lets a side of 0 through, so empty images are refused here.
    if (width < 1 || height < 1) {
        error = "empty ortho extent";
        return false;
    }
    if (!orthoPngSizeAllowed(width, height, error)) return false;
    stopWriter();
    try {
        pixels_.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    } catch (const std::bad_alloc&) {
        pixels_ = {};
        error = "not enough memory for the orthophoto";
        return false;
    }
    width_ = width, height_ = height;
    columns_ = (width + kOrthoTile - 1) / kOrthoTile;
    rows_ = (height + kOrthoTile - 1) / kOrthoTile;
    column_ = row_ = 0;
    tilesDone_ = 0;
    path_ = path;
    place_ = place;
    // Must follow stopWriter(), which leaves cancel_ set; a new writer would otherwise see itself
    // cancelled at once.
    cancel_ = false;
    writerDone_ = false;
    writerOk_ = false;
    writerError_.clear();
    result_.clear();
    running_ = true;
    return true;
}

void OrthoPngExport::pump(const OrthoTileStep& step, const OrthoImageBurn& burn, bool sameCloud)
{
    if (!running_) return;
    if (!sameCloud) {
        cancel("Orthophoto export cancelled: the cloud changed");
        return;
    }
    if (row_ < rows_) {
        std::string error;
        bool done = false;
        if (!step(column_, row_, pixels_.data(), width_, 0, error, done)) {
            end("Orthophoto: " + error);
            return;
        }
        if (!done) return;  // the tile goes on in the next frame
        ++tilesDone_;
        // Moves along the row and then to the next; row_ reaching rows_ ends the drawing phase.
        if (++column_ == columns_) column_ = 0, ++row_;
        return;  // the frame that took a tile in draws the view's own picture again: the next step waits
    }
    // A thread stays joinable after its function returns, so this branch is entered once per
    // export and later frames go on to the check of writerDone_.
    if (!writer_.joinable()) {
        if (burn) {
            RgbaRaster raster{pixels_.data(), width_, height_};
            burn(raster);
        }
        try {
            writer_ = startThread([this] {
                std::string error;
                const bool ok = writePngFile(path_, width_, height_, pixels_.data(), error, place_ ? &*place_ : nullptr,
                                             [this] { return !cancel_.load(); });
                writerOk_ = ok;
                writerError_ = error;
                // Set last, because pump() reads the result and the error text as soon as it sees
                // this flag.
                writerDone_ = true;
            });
        } catch (const std::system_error& e) {
            end(std::string("Orthophoto: the writer could not be started (") + e.what() + ")");
        }
        return;
    }
    if (!writerDone_) return;
    writer_.join();
    end(writerOk_ ? writtenText() : "Orthophoto: " + writerError_);
}

void OrthoPngExport::end(const std::string& result)
{
    // The writer reads this buffer, so callers must have joined it, or never have started it,
    // before coming here.
    pixels_ = {};
    running_ = false;
    result_ = result;
}

void OrthoPngExport::stopWriter()
{
    cancel_ = true;
    if (writer_.joinable()) writer_.join();
}

void OrthoPngExport::cancel(const std::string& reason)
{
    // With no export running there is nothing to stop; a given reason still replaces the last
    // message.
    if (!running_) {
        if (!reason.empty()) result_ = reason;
        return;
    }
    stopWriter();
    // Only after the join is the outcome settled. A write that completed before the cancel took
    // effect is reported as written, not as cancelled.
    if (writerDone_ && writerOk_) {
        end(writtenText());  // in place before the cancel came
        return;
    }
    end((reason.empty() ? std::string("Orthophoto export cancelled") : reason) + " -- no file was written");
}

std::string OrthoPngExport::writtenText() const
{
    return std::to_string(width_) + " x " + std::to_string(height_) + " px -> " + path_ +
           (place_ ? " (+ .pgw)" + place_->systemNote : "");
}

std::string OrthoPngExport::status() const
{
    if (!running_) return {};
    if (writer_.joinable()) return "writing the PNG";
    char buf[100];
    std::snprintf(buf, sizeof buf, "tile %llu / %llu", (unsigned long long)(tilesDone_ + 1),
                  (unsigned long long)(std::uint64_t(columns_) * std::uint64_t(rows_)));
    return buf;
}

float OrthoPngExport::progress(double tileShare) const
{
    const std::uint64_t count = std::uint64_t(columns_) * std::uint64_t(rows_);
    if (!running_ || count == 0) return 0;
    if (writer_.joinable()) return 0.9f;
    const double tiles = double(tilesDone_) + std::clamp(tileShare, 0.0, 1.0);
    // With 4 of 12 tiles done and half of the fifth, this gives 0.9 x 4.5 / 12 = 0.3375. Writing
    // then holds at 0.9 until the export ends.
    return float(std::clamp(0.9 * tiles / double(count), 0.0, 0.9));
}

}  // namespace zelt
