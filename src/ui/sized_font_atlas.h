#pragma once
// Type drawn at sizes of its own (the 3D view's notes) kept in an atlas and a GPU image apart from the UI's, baked
// the first time it is asked for: a start that draws no such type bakes only the UI fonts.
#include "ui/ui_image.h"
#include "ui/ui_fonts.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

struct ImFontAtlas;

namespace zelt::ui {

class SizedFontAtlas {
public:
    // Puts width x height RGBA8 pixels into a new image; false with a sentence when it cannot.
    using Upload = std::function<bool(const unsigned char* rgba, int width, int height, UiImage& out, std::string& error)>;

    SizedFontAtlas();
    ~SizedFontAtlas();
    SizedFontAtlas(const SizedFontAtlas&) = delete;
    SizedFontAtlas& operator=(const SizedFontAtlas&) = delete;

    // The first call bakes the regular face at each size (as loadSizedFonts does), uploads the atlas and sets its
    // texture; later calls return what the first one made. Null when the face is missing, a size could not be
    // baked or the upload failed (said once on stderr); the caller then draws in the UI font, scaled.
    ImFontAtlas* atlas(const UiFontFiles& files, std::span<const float> sizes, const Upload& upload);
    // Frees the image through `destroy` (the GPU must be done with it) and the atlas.
    void release(const std::function<void(UiImage&)>& destroy);

private:
    std::unique_ptr<ImFontAtlas> atlas_;
    UiImage image_;
    bool tried_ = false;
};

}  // namespace zelt::ui
