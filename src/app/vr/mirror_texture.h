#pragma once
// The VR mirror's picture on the GPU: each new shared mirror frame becomes a new image, and the image it
// replaces is destroyed only once the frames that may still sample it are done (never under a frame in flight).
#include "ui/ui_image.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace zelt {

struct VrShared;

class VrMirrorTexture {
public:
    // How a picture becomes an image and is freed (the UI renderer's, or a test's).
    struct Gpu {
        std::function<bool(const std::uint8_t* rgba, int width, int height, ui::UiImage& out, std::string& error)> create;
        std::function<void(ui::UiImage&)> destroy;
    };
    VrMirrorTexture(Gpu gpu, std::uint64_t framesInFlight);

    // Once a frame (its number `frame`): takes a new shared frame when its counter changed, and frees the images
    // no frame can use any more. A frame whose pixels are fewer than its size needs is passed over (the old
    // picture stays), its counter taken. The texture to draw, or null.
    ImTextureID update(VrShared& shared, std::uint64_t frame);
    // At shutdown, with the GPU idle: every image goes.
    void release();
    std::size_t retiredCount() const { return retired_.size(); }
    // Why the newest frame could not become an image; empty once one has.
    std::string lastError;

private:
    Gpu gpu_;
    std::uint64_t framesInFlight_;
    std::uint64_t serial_ = 0;
    ui::UiImage current_;
    std::deque<std::pair<ui::UiImage, std::uint64_t>> retired_;  // image, the frame it was replaced in
    std::vector<std::uint8_t> pixels_;
};

}  // namespace zelt
