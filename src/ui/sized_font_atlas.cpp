/*
 * Bakes a second font atlas on first request, hands its pixels to the caller's upload and keeps
 * the glyph tables, with the texture set, for drawing.
 */
#include "ui/sized_font_atlas.h"

#include <imgui.h>

#include <chrono>
#include <cstdio>

namespace zelt::ui {

// Defined where imgui.h has completed ImFontAtlas, which the unique_ptr needs in order to delete
// it.
SizedFontAtlas::SizedFontAtlas() = default;
SizedFontAtlas::~SizedFontAtlas() = default;

ImFontAtlas* SizedFontAtlas::atlas(const UiFontFiles& files, std::span<const float> sizes, const Upload& upload)
{
    // One attempt counts for good, failed or not: later calls ignore their sizes and files, and
    // since release() leaves tried_ set, a call after it returns null.
    if (tried_) return atlas_.get();
    tried_ = true;
    const auto start = std::chrono::steady_clock::now();
    auto baked = std::make_unique<ImFontAtlas>();
    if (sizes.empty() || loadSizedFonts(*baked, files, sizes) != int(sizes.size())) return nullptr;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    baked->GetTexDataAsRGBA32(&pixels, &width, &height);
    std::string error;
    if (!pixels || !upload(pixels, width, height, image_, error)) {
        std::fprintf(stderr, "[ui] the note fonts could not be made: %s\n",
                     error.empty() ? "the atlas is empty" : error.c_str());
        image_ = UiImage{};
        return nullptr;
    }
    baked->SetTexID(image_.texture);
    // The pixels live on in the image; the glyph tables are what the drawing reads.
    baked->ClearTexData();
    atlas_ = std::move(baked);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "[ui] the note fonts are baked (%.0f ms)\n", ms);
    return atlas_.get();
}

void SizedFontAtlas::release(const std::function<void(UiImage&)>& destroy)
{
    if (image_) destroy(image_);
    image_ = UiImage{};
    atlas_.reset();
}

}  // namespace zelt::ui
