#include "render/image_codecs.h"

#include <algorithm>
#include <cstring>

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

bool failWith(std::string* error, const char* text)
{
    if (error) *error = text;
    return false;
}

std::vector<std::uint8_t> opaqueCopy(int width, int height, const std::uint8_t* rgba)
{
    std::vector<std::uint8_t> copy(rgba, rgba + std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 3; i < copy.size(); i += 4) copy[i] = 255;
    return copy;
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
    if (!bytes || !count || !pixels || count > std::size_t(INT32_MAX)) return failWith(error, "empty image");
    int w = 0, h = 0, channels = 0;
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
    const std::vector<std::uint8_t> copy = opaqueCopy(width, height, rgba);
    int size = 0;
    unsigned char* png = stbi_write_png_to_mem(copy.data(), width * 4, width, height, 4, &size);
    if (!png || size <= 0) {
        if (png) STBIW_FREE(png);
        return failWith(error, "PNG encode failed");
    }
    out->assign(png, png + size);
    STBIW_FREE(png);
    return true;
}

bool encodeJpeg(int width, int height, const std::uint8_t* rgba, int quality, std::vector<std::uint8_t>* out,
                std::string* error)
{
    if (!out) return false;
    out->clear();
    if (width <= 0 || height <= 0 || !rgba) return failWith(error, "empty image");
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
    std::vector<std::uint8_t> png;
    if (!encodePng(width, height, rgba, &png, &error)) return false;
    const auto cancelled = [&] {
        if (!wanted || wanted()) return false;
        error = "cancelled";
        return true;
    };
    if (cancelled()) return false;
    platform::AtomicFileWriter image(pathFromUtf8(path), platform::processTempSuffix());
    std::string fileError;
    if (!image.open(fileError) ||
        !image.write(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), fileError) ||
        !image.finish(fileError)) {
        error = "cannot write " + path;
        return false;
    }
    if (cancelled()) return false;  // the writer removes its temporary
    return replaceImageAndWorldFile(image.tempPath(), path, worldFile, error);
}

bool squareThumbnail(const std::uint8_t* rgba, int width, int height, int n, std::vector<std::uint8_t>* out)
{
    if (!rgba || !out || width < 1 || height < 1 || n < 1) return false;
    out->assign(std::size_t(n) * std::size_t(n) * 4, 0);
    const std::int64_t s = std::min(width, height);
    const std::int64_t left = (width - s) / 2, top = (height - s) / 2;
    for (std::int64_t r = 0; r < n; ++r) {
        const std::int64_t r0 = top + s * r / n;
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
            for (int k = 0; k < 3; ++k) o[k] = std::uint8_t(sum[k] / count);
            o[3] = 255;
        }
    }
    return true;
}

}  // namespace zelt
