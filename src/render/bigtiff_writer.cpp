/*
 * Streams an RGB image to disk through libtiff, one compressed strip at a time. open creates the
 * file and sets the tags, addRows gathers rows until a strip is full, and finish writes the short
 * last strip, closes libtiff's handle and syncs the file. libtiff reads, writes and seeks through
 * the BigTiffIo callbacks, which share position_ and ioFailed_ with the writer. While the handle
 * is open and the image unfinished, the destructor calls abort, which removes the file.
 */
#include "render/bigtiff_writer.h"

#include <tiffio.h>

#include "platform/utf8_path.h"

#include <filesystem>
#include <system_error>

namespace zelt {

// libtiff reaches the file through these client procedures, so writes pass the platform's failure seam.
struct BigTiffIo {
    static BigTiffWriter* self(thandle_t h) { return static_cast<BigTiffWriter*>(h); }
    static tmsize_t read(thandle_t h, void* data, tmsize_t size)
    {
        BigTiffWriter* w = self(h);
        std::size_t got = 0;
        std::string error;
        if (!w->file_.readSomeAt(w->position_, data, std::size_t(size), got, error)) return -1;
        w->position_ += got;
        return tmsize_t(got);
    }
    static tmsize_t write(thandle_t h, void* data, tmsize_t size)
    {
        BigTiffWriter* w = self(h);
        std::string error;
        if (!w->file_.writeAt(w->position_, data, std::size_t(size), error)) {
            // The flag stays set until the next open, so finish learns of a write that failed
            // inside TIFFClose, which returns nothing.
            w->ioFailed_ = true;
            return -1;
        }
        w->position_ += std::uint64_t(size);
        return size;
    }
    static toff_t seek(thandle_t h, toff_t offset, int whence)
    {
        BigTiffWriter* w = self(h);
        // SEEK_SET leaves the base at 0. Offsets are unsigned, so a step back works by wrapping
        // round: position 100 plus the 64-bit form of -20 gives 80.
        std::uint64_t base = 0;
        if (whence == SEEK_CUR) base = w->position_;
        if (whence == SEEK_END) {
            std::string error;
            if (!w->file_.size(base, error)) return toff_t(-1);
        }
        w->position_ = base + offset;
        return w->position_;
    }
    // The writer's file_ owns the file and is closed by the writer itself, because finish still
    // has to sync it after TIFFClose.
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t h)
    {
        std::uint64_t bytes = 0;
        std::string error;
        self(h)->file_.size(bytes, error);
        return bytes;
    }
    // Returning 0 tells libtiff that the file cannot be memory-mapped, so it uses the read
    // procedure instead.
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}
};

namespace {
// libtiff's own printing would only repeat what the returned sentences say.
void quiet(const char*, const char*, va_list) {}
}  // namespace

BigTiffWriter::~BigTiffWriter()
{
    if (tiff_ && !finished_) abort();
}

bool BigTiffWriter::open(const std::string& path, int width, int height, std::string& error)
{
    if (tiff_) {
        error = "BigTiffWriter already open";
        return false;
    }
    if (width <= 0 || height <= 0) {
        error = "empty image";
        return false;
    }
    TIFFSetWarningHandler(quiet);
    TIFFSetErrorHandler(quiet);
    std::string fileError;
    position_ = 0;
    ioFailed_ = false;
    finished_ = false;
    if (!file_.open(pathFromUtf8(path), platform::FileMode::CreateTruncate, fileError)) {
        error = "cannot create " + path;
        return false;
    }
    path_ = path;
    // "w8" asks for BigTIFF, whose 64-bit offsets let the file grow past 4 GB. `this` comes back
    // as the handle of each callback, so the writer must stay at its address while tiff_ is open.
    tiff_ = TIFFClientOpen(path.c_str(), "w8", this, BigTiffIo::read, BigTiffIo::write, BigTiffIo::seek,
                           BigTiffIo::close, BigTiffIo::size, BigTiffIo::map, BigTiffIo::unmap);
    if (!tiff_) {
        // The file has already been created on disk, so a refusal by libtiff has to remove it
        // again.
        file_.close();
        std::error_code ec;
        std::filesystem::remove(pathFromUtf8(path), ec);
        path_.clear();
        error = "cannot create " + path;
        return false;
    }
    width_ = width;
    height_ = height;
    rowsPerStrip_ = kRowsPerStrip;
    nextStrip_ = rowsWritten_ = rowsBuffered_ = 0;
    strip_.clear();
    TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, std::uint32_t(kRowsPerStrip));
    TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff_, TIFFTAG_SOFTWARE, "ZELTA");
    return true;
}

bool BigTiffWriter::addRows(const std::uint8_t* rgba, int rows, std::string& error)
{
    if (!tiff_ || finished_) {
        error = "writer not open";
        return false;
    }
    if (rows < 1) return true;
    // Buffered rows count too, and the sum is taken in 64 bits so that a huge `rows` cannot
    // overflow it. The call is refused before any row is taken: at height 1000 with 512 rows
    // written and 400 buffered, 88 more fit and 89 do not.
    if (std::int64_t(rowsWritten_) + rowsBuffered_ + rows > height_) {
        error = "more rows than the image height";
        return false;
    }
    const std::size_t rowBytes = std::size_t(width_) * 3;
    if (strip_.capacity() < rowBytes * kRowsPerStrip) strip_.reserve(rowBytes * kRowsPerStrip);
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* src = rgba + std::size_t(r) * std::size_t(width_) * 4;
        const std::size_t at = strip_.size();
        strip_.resize(at + rowBytes);
        char* dst = strip_.data() + at;
        for (int x = 0; x < width_; ++x) {
            dst[3 * x] = char(src[4 * x]);
            dst[3 * x + 1] = char(src[4 * x + 1]);
            dst[3 * x + 2] = char(src[4 * x + 2]);
        }
        // A full strip goes out even in the middle of a call: 700 rows into an empty buffer write
        // 512 and leave 188 waiting.
        if (++rowsBuffered_ == kRowsPerStrip) {
            const bool ok = writeStrip(reinterpret_cast<const std::uint8_t*>(strip_.data()), rowsBuffered_, error);
            strip_.clear();
            rowsBuffered_ = 0;
            if (!ok) return false;
        }
    }
    return true;
}

bool BigTiffWriter::writeStrip(const std::uint8_t* rgb, int rows, std::string& error)
{
    const tmsize_t bytes = tmsize_t(rows) * width_ * 3;
    if (TIFFWriteEncodedStrip(tiff_, std::uint32_t(nextStrip_), const_cast<std::uint8_t*>(rgb), bytes) < 0 ||
        ioFailed_) {
        error = "TIFF strip write failed (disk full?) at row " + std::to_string(rowsWritten_);
        return false;
    }
    // Both counters move only after a success, so the row in the error above is the first row of
    // the strip that failed.
    ++nextStrip_;
    rowsWritten_ += rows;
    return true;
}

bool BigTiffWriter::finish(std::string& error)
{
    if (!tiff_ || finished_) {
        error = "writer not open";
        return false;
    }
    // The last strip may be short: a height of 1200 leaves 1200 - 2 x 512 = 176 rows here.
    if (rowsBuffered_ > 0) {
        const bool ok = writeStrip(reinterpret_cast<const std::uint8_t*>(strip_.data()), rowsBuffered_, error);
        strip_.clear();
        rowsBuffered_ = 0;
        if (!ok) return false;
    }
    // The handle stays open on this return, so abort or the destructor still removes the file.
    if (rowsWritten_ != height_) {
        error = "image incomplete: " + std::to_string(rowsWritten_) + " of " + std::to_string(height_) + " rows";
        return false;
    }
    // Closing writes the directory; a failure there is as fatal as a failed strip.
    TIFFClose(tiff_);
    tiff_ = nullptr;
    std::string fileError;
    // Read after TIFFClose, since the directory goes through the same write callback. A known
    // write failure skips the sync, but the file is closed in either case.
    const bool synced = !ioFailed_ && file_.sync(fileError);
    const bool closed = file_.close(fileError);
    if (!synced || !closed) {
        error = "TIFF strip write failed (disk full?) at row " + std::to_string(rowsWritten_);
        std::error_code ec;
        std::filesystem::remove(pathFromUtf8(path_), ec);
        path_.clear();
        return false;
    }
    finished_ = true;
    return true;
}

void BigTiffWriter::closeHandle()
{
    if (tiff_) TIFFClose(tiff_);
    tiff_ = nullptr;
    file_.close();
}

void BigTiffWriter::abort()
{
    // Asked first, because closeHandle clears tiff_ and closes the file.
    const bool hadFile = tiff_ != nullptr || file_.isOpen();
    closeHandle();
    if (hadFile && !finished_ && !path_.empty()) {
        std::error_code ec;
        std::filesystem::remove(pathFromUtf8(path_), ec);
    }
    path_.clear();
    strip_.clear();
    strip_.shrink_to_fit();
    rowsBuffered_ = 0;
}

}  // namespace zelt
