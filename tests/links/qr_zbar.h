#pragma once
// Reads a QR symbol back with an outside decoder: the symbol becomes a PNG (4-module quiet zone) and Debian's
// zbarimg decodes it as raw bytes.
#include "links/qr_code.h"
#include "platform/child_process.h"
#include "support/test_paths.h"

#include <optional>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace zelt::test {

inline bool zbarAvailable() { return !platform::findExecutable("zbarimg").empty(); }

// The decoded bytes, or nothing when zbarimg found no symbol.
inline std::optional<std::string> decodeWithZbar(const links::QrCode& qr, const std::filesystem::path& png)
{
    const int scale = 4, quiet = 4;
    const int side = (qr.size + 2 * quiet) * scale;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(side) * side, 255);
    for (int y = 0; y < qr.size; ++y)
        for (int x = 0; x < qr.size; ++x)
            if (qr.dark(x, y))
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        pixels[static_cast<std::size_t>((y + quiet) * scale + dy) * side + (x + quiet) * scale + dx] = 0;
    if (!stbi_write_png(png.c_str(), side, side, 1, pixels.data(), side)) return std::nullopt;
    platform::ChildRun run;
    run.argv = {"zbarimg", "-q", "-Sdisable", "-Sqrcode.enable", "-Sbinary", "--raw", png.string()};
    run.timeoutMs = 20000;
    platform::ChildResult result;
    std::string error;
    if (!platform::runProcess(run, result, error) || !result.succeeded()) return std::nullopt;
    // With -Sbinary the data comes as it is, without a line feed after it.
    return result.output;
}

// Bytes of every value, so the decoder sees high bytes, zeros and line feeds too.
inline std::string qrTestBytes(std::size_t length, unsigned seed)
{
    std::string s(length, '\0');
    for (std::size_t i = 0; i < length; ++i) s[i] = static_cast<char>((i * 37u + seed * 101u + (i >> 3)) & 255u);
    return s;
}

}  // namespace zelt::test

#define ZELT_REQUIRE_ZBAR()                                                                         \
    do {                                                                                            \
        if (!::zelt::test::zbarAvailable()) GTEST_SKIP() << "zbarimg (Debian zbar-tools) is not installed"; \
    } while (0)
