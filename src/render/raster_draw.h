#pragma once
// Drawing into an RGBA image on the CPU, for annotations burnt into captures and orthophotos. Everything clips
// to the raster; coordinates are pixels, x right, y down, pixel (i, j) centred at (i + 0.5, j + 0.5).
#include <cstdint>
#include <string_view>

namespace zelt {

// A view onto RGBA pixels (not owned); may be a band of a larger image, with y relative to its top row.
struct RgbaRaster {
    std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

void blendPixel(RgbaRaster& raster, int x, int y, const std::uint8_t rgb[3], float alpha);
// A thick anti-aliased segment with round ends; width 0 draws about one pixel.
void drawLineAa(RgbaRaster& raster, float x0, float y0, float x1, float y1, float width, const std::uint8_t rgb[3]);
// Both corners included; the fourth byte is the opacity.
void fillRect(RgbaRaster& raster, float x0, float y0, float x1, float y1, const std::uint8_t rgba[4]);
// Upper-case stroke text with its top-left corner at (x, y); 5/6 of the height per character.
void drawStrokeText(RgbaRaster& raster, float x, float y, float height, std::string_view text,
                    const std::uint8_t rgb[3], float lineWidth);

}  // namespace zelt
