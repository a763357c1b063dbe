// The picture window's frames as the program keeps them: sixty PNG files of one size that decode into
// premultiplied BGRA, and a picture that turns from frame to frame.
#include "app/panels/floating/picture_frames.h"
#include "app/panels/floating/picture_window.h"
#include "core/thread_start.h"
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace zelt {
namespace {

TEST(PictureWindow, EveryFrameDecodesToOneSizeInPremultipliedBgra)
{
    int width0 = 0, height0 = 0;
    std::vector<std::uint8_t> first, frame;
    ASSERT_TRUE(loadPictureFrame(0, width0, height0, first));
    EXPECT_EQ(width0, 512);
    EXPECT_EQ(height0, 512);
    int translucent = 0, opaque = 0;
    for (std::size_t i = 0; i + 3 < first.size(); i += 4) {
        const unsigned a = first[i + 3];
        ASSERT_LE(first[i], a) << "blue is premultiplied";
        ASSERT_LE(first[i + 1], a);
        ASSERT_LE(first[i + 2], a);
        translucent += a > 0 && a < 255;
        opaque += a == 255;
    }
    EXPECT_GT(translucent, 1000) << "the picture has see-through parts";
    EXPECT_GT(opaque, 100);
    int changed = 0;
    for (int index = 1; index < kPictureFrameCount; ++index) {
        int w = 0, h = 0;
        ASSERT_TRUE(loadPictureFrame(index, w, h, frame)) << index;
        EXPECT_EQ(w, width0) << index;
        EXPECT_EQ(h, height0) << index;
        if (index == 30)
            for (std::size_t i = 0; i < frame.size(); ++i) changed += frame[i] != first[i];
    }
    EXPECT_GT(changed, 1000) << "the picture moves from frame to frame";
    int w = 0, h = 0;
    EXPECT_FALSE(loadPictureFrame(kPictureFrameCount, w, h, frame));
    EXPECT_FALSE(loadPictureFrame(-1, w, h, frame));
}

// A picture window whose thread the system refuses is simply not shown: no exception reaches the caller, and
// dismissing and closing it afterwards are harmless.
TEST(PictureWindow, AThreadTheSystemRefusesLeavesThePictureUnshown)
{
    platform::ScopedEnvironmentVariable allowed("ZELTA_NO_SPLASH", std::nullopt);
    {
        ThreadStartFailureScope refused(1);
        EXPECT_NO_THROW(startSplash());
        EXPECT_EQ(threadStartCalls(), 1u) << "it asked for its thread";
    }
    EXPECT_FALSE(splashShown());
    EXPECT_FALSE(dismissSplash(false));
    closeSplash();
    EXPECT_FALSE(splashShown());
}

}  // namespace
}  // namespace zelt
