/*
 * Decodes images to RGBA, encodes RGBA as PNG or JPEG, writes PNG files and averages an image into
 * a square. Both PNG routes check their arguments and then run streamPng, which hands compressed
 * bytes to a sink as libpng yields them: encodePng's sink appends to a vector, while
 * writePngFile's gathers pieces for a temporary file that takes the target's place only at the
 * end. An error inside libpng leaves by a long jump; a sink's refusal is instead remembered in
 * PngStream and looked at between rows.
 */
#include "render/image_codecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "platform/atomic_file.h"
#include "platform/utf8_path.h"
#include "render/world_file.h"

// Static copies: another part of the program carries its own stb_image_write.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace zelt {
namespace {

// Returns false in every case, so a caller can set the message and fail in one statement; a null
// error just drops the text.
bool failWith(std::string* error, const char* text)
{
    if (error) *error = text;
    return false;
}

// Takes the encoded bytes as they come; false stops the encoding.
using PngSink = std::function<bool(const std::uint8_t* bytes, std::size_t count)>;

struct PngStream {
    const PngSink* sink = nullptr;
    bool failed = false;
};

void pngWrite(png_structp png, png_bytep data, std::size_t size)
{
    auto* stream = static_cast<PngStream*>(png_get_io_ptr(png));
    // Once the sink has refused, later bytes are dropped, since libpng is not told and keeps
    // calling until streamPng sees the flag.
    if (!stream->failed && !(*stream->sink)(data, size)) stream->failed = true;
}

// Must be passed although it does nothing: given a null flush function, libpng falls back to its
// own, which treats the io pointer as a FILE.
void pngFlush(png_structp) {}
// libpng requires that its error handler never returns; the jump lands at the setjmp in streamPng,
// and the message text is lost.
void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

// Stopped is kept apart from Failed so that writePngFile can report a cancel rather than an error.
enum class PngEnd { Written, Failed, Stopped };

// An opaque RGBA PNG encoded a row at a time into the sink, so that nothing but the row being filtered is held
// and `wanted` (when given) can stop it before any row.
PngEnd streamPng(int width, int height, const std::uint8_t* rgba, const PngSink& sink, const std::function<bool()>& wanted)
{
    std::vector<std::uint8_t> row(std::size_t(width) * 4);
    PngStream stream{&sink};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return PngEnd::Failed;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return PngEnd::Failed;
    }
    // libpng reports its errors by a jump back here; nothing above holds a resource made after this point.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return PngEnd::Failed;
    }
    png_set_write_fn(png, &stream, pngWrite, pngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The fastest level: on 2,000 x 2,000 images it wrote a quarter less than stb's encoder, in under half its time.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    PngEnd end = PngEnd::Written;
    for (int y = 0; y < height && end == PngEnd::Written; ++y) {
        if (wanted && !wanted()) {
            end = PngEnd::Stopped;
            break;
        }
        // The row is copied because its alpha is overwritten next, and the caller's pixels are
        // const.
        std::memcpy(row.data(), rgba + std::size_t(y) * row.size(), row.size());
        for (std::size_t i = 3; i < row.size(); i += 4) row[i] = 255;
        png_write_row(png, row.data());
        if (stream.failed) end = PngEnd::Failed;
    }
    if (end == PngEnd::Written) png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The compressor holds bytes back, so the sink may first refuse during png_write_end, after
    // the last check in the loop; the flag is therefore read once more.
    return end == PngEnd::Written && stream.failed ? PngEnd::Failed : end;
}

void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

}  // namespace

bool decodeImageRgba(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>* pixels, int* width,
                     int* height, std::string* error)
{
    if (pixels) pixels->clear();
    if (width) *width = 0;
    if (height) *height = 0;
    // stb takes the length as an int, hence the upper bound. The outputs were cleared first, so a
    // failed decode leaves no pixels and a size of 0 x 0.
    if (!bytes || !count || !pixels || count > std::size_t(INT32_MAX)) return failWith(error, "empty image");
    int w = 0, h = 0, channels = 0;
    // The final 4 makes stb deliver RGBA whatever the source holds; `channels` receives the
    // source's own count and does not affect the size copied below.
    stbi_uc* data = stbi_load_from_memory(bytes, int(count), &w, &h, &channels, 4);
    if (!data) {
        const char* reason = stbi_failure_reason();
        if (error) *error = reason && *reason ? reason : "decode failed";
        return false;
    }
    pixels->assign(data, data + std::size_t(w) * std::size_t(h) * 4);
    stbi_image_free(data);
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

bool encodePng(int width, int height, const std::uint8_t* rgba, std::vector<std::uint8_t>* out, std::string* error)
{
    if (!out) return false;
    out->clear();
    if (width <= 0 || height <= 0 || !rgba) return failWith(error, "empty image");
    // This sink never refuses and no `wanted` is passed, so a result other than Written means
    // libpng itself failed.
    const PngSink append = [out](const std::uint8_t* bytes, std::size_t count) {
        out->insert(out->end(), bytes, bytes + count);
        return true;
    };
    if (streamPng(width, height, rgba, append, {}) == PngEnd::Written) return true;
    out->clear();
    return failWith(error, "PNG encode failed");
}

bool encodeJpeg(int width, int height, const std::uint8_t* rgba, int quality, std::vector<std::uint8_t>* out,
                std::string* error)
{
    if (!out) return false;
    out->clear();
    if (width <= 0 || height <= 0 || !rgba) return failWith(error, "empty image");
    // Out-of-range qualities are accepted: 0 becomes 1 and 150 becomes 100.
    quality = std::clamp(quality, 1, 100);
    if (!stbi_write_jpg_to_func(appendBytes, out, width, height, 4, rgba, quality) || out->empty()) {
        out->clear();
        return failWith(error, "JPEG encode failed");
    }
    return true;
}

bool writePngFile(const std::string& path, int width, int height, const std::uint8_t* rgba, std::string& error,
                  const WorldFilePlace* worldFile, const std::function<bool()>& wanted)
{
    if (width <= 0 || height <= 0 || !rgba) return failWith(&error, "empty image");
    const auto cancelled = [&] {
        if (!wanted || wanted()) return false;
        error = "cancelled";
        return true;
    };
    platform::AtomicFileWriter image(pathFromUtf8(path), platform::processTempSuffix());
    std::string fileError;
    if (!image.open(fileError)) {
        error = "cannot write " + path;
        return false;
    }
    // The encoded bytes go to the file in pieces of a few megabytes (a small image in one write).
    constexpr std::size_t kPiece = std::size_t(4) << 20;
    std::vector<std::uint8_t> piece;
    const auto put = [&](const std::uint8_t* bytes, std::size_t count) {
        piece.insert(piece.end(), bytes, bytes + count);
        // Bytes collect until a piece reaches 4 MiB, and the rest stays in `piece` after streamPng
        // returns; the write after the switch must pick it up or the file would lose its end.
        if (piece.size() < kPiece) return true;
        const bool written = image.write(piece.data(), piece.size(), fileError);
        piece.clear();
        return written;
    };
    switch (streamPng(width, height, rgba, put, wanted)) {
    case PngEnd::Stopped:
        error = "cancelled";
        return false;  // the writer removes its temporary
    case PngEnd::Failed:
        // The two causes are told apart by fileError: empty is taken as an encoder failure, any
        // text as a failed write.
        error = fileError.empty() ? "PNG encode failed" : "cannot write " + path;
        return false;
    case PngEnd::Written:
        break;
    }
    if ((!piece.empty() && !image.write(piece.data(), piece.size(), fileError)) || !image.finish(fileError)) {
        error = "cannot write " + path;
        return false;
    }
    // Asked after the temporary is finished but before the replacement, the last point where a
    // cancel leaves the old files in place.
    if (cancelled()) return false;
    return replaceImageAndWorldFile(image.tempPath(), path, worldFile, error);
}

bool squareThumbnail(const std::uint8_t* rgba, int width, int height, int n, std::vector<std::uint8_t>* out)
{
    if (!rgba || !out || width < 1 || height < 1 || n < 1) return false;
    out->assign(std::size_t(n) * std::size_t(n) * 4, 0);
    const std::int64_t s = std::min(width, height);
    // Centres the crop, an odd remainder going to the right or bottom: 7 x 4 gives s = 4, left =
    // 1, top = 0, so columns 1 to 4 are used.
    const std::int64_t left = (width - s) / 2, top = (height - s) / 2;
    for (std::int64_t r = 0; r < n; ++r) {
        const std::int64_t r0 = top + s * r / n;
        // Boxes share their edges, so none overlap or leave gaps when shrinking: s = 5, n = 2
        // gives rows 0-1 and 2-4. When enlarging, a box could be empty, so it is widened to one
        // row: s = 2, n = 4 reads rows 0, 0, 1, 1. As r < n, r0 + 1 stays inside the square.
        const std::int64_t r1 = std::max(top + s * (r + 1) / n, r0 + 1);
        for (std::int64_t c = 0; c < n; ++c) {
            const std::int64_t c0 = left + s * c / n;
            const std::int64_t c1 = std::max(left + s * (c + 1) / n, c0 + 1);
            std::uint64_t sum[3] = {0, 0, 0};
            for (std::int64_t y = r0; y < r1; ++y)
                for (std::int64_t x = c0; x < c1; ++x) {
                    const std::uint8_t* p = rgba + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
                    for (int k = 0; k < 3; ++k) sum[k] += p[k];
                }
            const std::uint64_t count = std::uint64_t((r1 - r0) * (c1 - c0));
            std::uint8_t* o = out->data() + (std::size_t(r) * std::size_t(n) + std::size_t(c)) * 4;
            // The count is at least 1 because of the widening above; the mean is rounded down, so
            // 255 and 0 give 127.
            for (int k = 0; k < 3; ++k) o[k] = std::uint8_t(sum[k] / count);
            o[3] = 255;
        }
    }
    return true;
}

}  // namespace zelt
