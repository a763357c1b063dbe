// The VR mirror texture: a new shared frame makes a new image, and the image it replaces lives on until the
// frames in flight that may sample it are done; a frame with too few pixels is passed over.
#include "app/vr/mirror_texture.h"

#include "scene/vr_shared.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

struct FakeGpu {
    int created = 0, destroyed = 0;
    std::vector<std::pair<int, int>> sizes;
    VrMirrorTexture::Gpu gpu()
    {
        return {[this](const std::uint8_t*, int w, int h, ui::UiImage& out, std::string&) {
                    out.texture = ImTextureID(std::intptr_t(++created));
                    out.width = w;
                    out.height = h;
                    sizes.emplace_back(w, h);
                    return true;
                },
                [this](ui::UiImage& image) {
                    ++destroyed;
                    image = ui::UiImage{};
                }};
    }
};

void publish(VrShared& s, int w, int h, std::size_t pixels)
{
    std::lock_guard lock(s.mirrorMutex);
    s.mirrorWidth = w;
    s.mirrorHeight = h;
    s.mirrorPixels.assign(pixels, 7);
    ++s.mirrorSerial;
}

TEST(VrMirrorTexture, AReplacedImageIsFreedOnlyAfterTheFramesInFlight)
{
    VrShared shared;
    FakeGpu fake;
    VrMirrorTexture mirror(fake.gpu(), 2);
    EXPECT_EQ(mirror.update(shared, 1), ImTextureID{}) << "no frame yet";
    publish(shared, 64, 32, 64 * 32 * 4);
    const ImTextureID first = mirror.update(shared, 2);
    EXPECT_NE(first, ImTextureID{});
    EXPECT_EQ(mirror.update(shared, 3), first) << "the same frame is not uploaded again";
    EXPECT_EQ(fake.created, 1);

    publish(shared, 128, 64, 128 * 64 * 4);  // the panel was resized
    const ImTextureID second = mirror.update(shared, 10);
    EXPECT_NE(second, first);
    EXPECT_EQ(fake.destroyed, 0) << "frame 9 may still be drawing the first image";
    mirror.update(shared, 12);
    EXPECT_EQ(fake.destroyed, 0);
    mirror.update(shared, 13);
    EXPECT_EQ(fake.destroyed, 1) << "two frames in flight later it goes";

    publish(shared, 128, 64, 100);  // fewer pixels than its size needs
    EXPECT_EQ(mirror.update(shared, 14), second) << "the picture stays";
    EXPECT_EQ(fake.created, 2);
    EXPECT_EQ(mirror.update(shared, 15), second) << "its counter was taken: it is not tried again";

    publish(shared, 128, 64, 128 * 64 * 4);
    mirror.update(shared, 16);
    mirror.release();
    EXPECT_EQ(fake.destroyed, fake.created) << "every image is freed at shutdown";
}

// A frame that cannot become an image keeps the reason (the panel shows it) and leaves the older picture;
// the next frame made into an image clears it.
TEST(VrMirrorTexture, AFrameThatCannotBeMadeKeepsItsReasonUntilAPictureIsMade)
{
    VrShared shared;
    FakeGpu fake;
    bool refuse = false;
    VrMirrorTexture::Gpu gpu = fake.gpu();
    VrMirrorTexture mirror({[&, create = gpu.create](const std::uint8_t* rgba, int w, int h, ui::UiImage& out,
                                                     std::string& error) {
                                if (!refuse) return create(rgba, w, h, out, error);
                                error = "out of device memory.";
                                return false;
                            },
                            gpu.destroy},
                           2);
    publish(shared, 64, 32, 64 * 32 * 4);
    const ImTextureID first = mirror.update(shared, 1);
    ASSERT_NE(first, ImTextureID{});
    EXPECT_EQ(mirror.lastError, "");

    refuse = true;
    publish(shared, 128, 64, 128 * 64 * 4);
    EXPECT_EQ(mirror.update(shared, 2), first) << "the older image is not freed for a failed one";
    EXPECT_EQ(mirror.lastError, "The VR mirror picture could not be made: out of device memory.");
    EXPECT_EQ(mirror.update(shared, 3), first);
    EXPECT_FALSE(mirror.lastError.empty()) << "the reason stays while no newer frame came";

    refuse = false;
    publish(shared, 128, 64, 128 * 64 * 4);
    EXPECT_NE(mirror.update(shared, 4), first);
    EXPECT_EQ(mirror.lastError, "") << "a picture made clears the reason";
    mirror.release();
    EXPECT_EQ(fake.destroyed, fake.created);
}

}  // namespace
}  // namespace zelt
