#pragma once
// A BigTIFF RGB image written strip by strip (512 rows, Deflate with horizontal predictor) while the image is
// still being made, so memory stays one strip whatever the height. The file goes through the platform's file
// layer; an unfinished file is deleted.
#include <cstdint>
#include <string>

#include "platform/file.h"

typedef struct tiff TIFF;

namespace zelt {

class BigTiffWriter {
public:
    BigTiffWriter() = default;
    ~BigTiffWriter();
    BigTiffWriter(const BigTiffWriter&) = delete;
    BigTiffWriter& operator=(const BigTiffWriter&) = delete;

    bool open(const std::string& path, int width, int height, std::string& error);
    // Rows of RGBA (width x 4 bytes each), top row first; alpha is dropped.
    bool addRows(const std::uint8_t* rgba, int rows, std::string& error);
    bool finish(std::string& error);
    // Closes and deletes an unfinished file.
    void abort();

    bool isOpen() const { return tiff_ != nullptr; }
    int rowsWritten() const { return rowsWritten_; }

    static constexpr int kRowsPerStrip = 512;

private:
    bool writeStrip(const std::uint8_t* rgb, int rows, std::string& error);
    void closeHandle();

    TIFF* tiff_ = nullptr;
    std::string path_;
    int width_ = 0;
    int height_ = 0;
    int rowsPerStrip_ = kRowsPerStrip;
    int nextStrip_ = 0;
    int rowsWritten_ = 0;
    int rowsBuffered_ = 0;
    std::string strip_;
    bool finished_ = false;
    platform::File file_;
    std::uint64_t position_ = 0;  // libtiff's file position
    bool ioFailed_ = false;

    friend struct BigTiffIo;
};

}  // namespace zelt
