/*
 * Carries the shared mirror pixels to a GPU image in three stages: a copy under the mirror lock,
 * an upload after it is released, and a swap that queues the old image for later destruction. The
 * queue is in frame order, so checking its front is enough.
 */
#include "app/vr/mirror_texture.h"

#include <utility>

#include "links/automation_snapshot.h"
#include "scene/vr_shared.h"

#include <cstring>

namespace zelt {

VrMirrorTexture::VrMirrorTexture(Gpu gpu, std::uint64_t framesInFlight)
    : gpu_(std::move(gpu)), framesInFlight_(framesInFlight)
{
}

ImTextureID VrMirrorTexture::update(VrShared& shared, std::uint64_t frame)
{
    // A frame that replaced an image may still be drawing it until `framesInFlight_` frames have passed.
    while (!retired_.empty() && frame >= retired_.front().second + framesInFlight_ + 1) {
        // With two frames in flight, an image replaced in frame 10 is destroyed from frame 13 on.
        gpu_.destroy(retired_.front().first);
        retired_.pop_front();
    }
    int width = 0, height = 0;
    bool copied = false;
    {
        std::lock_guard lock(shared.mirrorMutex);
        if (shared.mirrorSerial != serial_ && shared.mirrorWidth > 0 && shared.mirrorHeight > 0) {
            // Taken before the size check, so a frame with too few pixels is not looked at again
            // on the next call.
            serial_ = shared.mirrorSerial;
            width = shared.mirrorWidth;
            height = shared.mirrorHeight;
            const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
            if (shared.mirrorPixels.size() >= bytes) {
                pixels_.assign(shared.mirrorPixels.begin(), shared.mirrorPixels.begin() + std::ptrdiff_t(bytes));
                copied = true;
            }
        }
    }
    if (copied) {
        ui::UiImage next;
        std::string error;
        if (gpu_.create(pixels_.data(), width, height, next, error)) {
            // The old image is retired only after the new one exists; a failed create leaves it on
            // show.
            if (current_) retired_.emplace_back(current_, frame);
            current_ = next;
            lastError.clear();
            links::automationCountMirrorPicture();
        } else {
            lastError = "The VR mirror picture could not be made: " + error;
        }
    }
    return current_ ? current_.texture : ImTextureID{};
}

void VrMirrorTexture::release()
{
    for (auto& [image, frame] : retired_) gpu_.destroy(image);
    retired_.clear();
    if (current_) gpu_.destroy(current_);
    current_ = ui::UiImage{};
}

}  // namespace zelt
