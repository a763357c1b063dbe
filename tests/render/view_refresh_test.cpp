// The staged refresh of an edited cloud's GPU copy on the test device, over a 10 M-point buffer: a crop sent as
// runs, a mostly hidden cloud sent as the runs of its visible points over the hidden marker, a whole copy, and
// a failed submit that is reported and sent again instead of being taken as done.
#include "render/cloud_buffers.h"
#include "render/desktop_view_support.h"
#include "cloud/loaded_octree.h"

#include "platform/notes.h"

#include <cmath>
#include <cstring>

namespace zelt {
namespace {

using test::SpectatorFixture;

constexpr std::uint32_t kPoints = 10'000'000;
constexpr std::uint32_t kMarker = 0x7FC00000u;

class ViewRefresh : public SpectatorFixture {
public:
    void SetUp() override
    {
        SpectatorFixture::SetUp();
        big = std::make_shared<LoadedOctree>();
        big->points.resize(kPoints);
        for (std::uint32_t i = 0; i < kPoints; ++i) {
            OctPoint& p = big->points[i];
            p.x = float(i % 4000) * 0.01f;
            p.y = float(i / 4000) * 0.01f;
            p.z = float(i % 7);
            p.r = std::uint8_t(i);
            p.g = 100;
            p.b = std::uint8_t(i >> 8);
            p.a = 255;
        }
        view.uploader().setCheckedSubmit([this](const std::function<void(VkCommandBuffer)>& record) {
            ++submits;
            if (failNext > 0) {
                --failNext;
                return VK_ERROR_OUT_OF_DEVICE_MEMORY;
            }
            vk.submitAndWait(record);
            return VK_SUCCESS;
        });
        for (std::uint64_t frame = 1; !view.uploader().hasFilledBuffer(big) && frame < 100; ++frame)
            view.uploader().uploadCloud(big, frame);
        ASSERT_TRUE(view.uploader().hasFilledBuffer(big));
        readback = vk.createBuffer(VkDeviceSize(kPoints) * sizeof(OctPoint), VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        ASSERT_NE(readback.mapped, nullptr);
    }
    void TearDown() override
    {
        vk.destroyBuffer(readback);
        view.releaseCloud(big);
        big.reset();
        SpectatorFixture::TearDown();
    }
    const OctPoint* gpuPoints()
    {
        const VkBuffer src = view.uploader().findCloudVbo(big)->buffer;
        vk.submitAndWait([&](VkCommandBuffer cmd) {
            VkBufferCopy c{0, 0, readback.size};
            vkCmdCopyBuffer(cmd, src, readback.buffer, 1, &c);
        });
        return static_cast<const OctPoint*>(readback.mapped);
    }
    void hide(std::uint32_t first, std::uint32_t count, std::uint32_t step, std::vector<std::uint32_t>* list = nullptr)
    {
        for (std::uint32_t i = first; i < first + count; i += step) {
            big->points[i].x = big->points[i].y = big->points[i].z = std::nanf("");
            if (list) list->push_back(i);
        }
    }
    // Points of the GPU copy that differ from memory, bytewise.
    std::uint64_t differing(const OctPoint* gpu) const
    {
        std::uint64_t n = 0;
        for (std::uint32_t i = 0; i < kPoints; ++i) n += std::memcmp(&gpu[i], &big->points[i], sizeof(OctPoint)) != 0;
        return n;
    }
    static bool lastNoteIs(const std::string& text)
    {
        std::string last;
        forEachNote([&](const NoteView& v) { last = v.text; });
        return last == text;
    }

    std::shared_ptr<LoadedOctree> big;
    test::VkTestContext::Buffer readback;
    int submits = 0, failNext = 0;
};

TEST_F(ViewRefresh, RunsVisibleRunsWholeCopiesAndAFailedSubmitOnA10MPointBuffer)
{
    // A crop: scattered points and a block, sent as runs only.
    std::vector<std::uint32_t> cropped;
    hide(1000, 2'000'000, 997, &cropped);
    hide(5'000'000, 300'000, 1, &cropped);
    submits = 0;
    view.refreshCloudIdx(big, cropped);
    EXPECT_GE(submits, 1);
    EXPECT_EQ(differing(gpuPoints()), 0u) << "the runs carried every changed point";

    // Mostly hidden: the buffer is filled with the marker, then only the visible runs are sent.
    hide(0, 8'000'000, 1);
    for (std::uint32_t i = 100; i < 8'000'000; i += 100'000) big->points[i].x = 1.0f;  // scattered survivors
    view.refreshCloud(big);
    const OctPoint* gpu = gpuPoints();
    std::vector<CopyRun> runs;
    for (std::uint32_t i = 0; i < kPoints; ++i)
        if (!std::isnan(big->points[i].x)) {
            ASSERT_TRUE(appendIndexRun(runs, i, kRunGap, kMaxRuns));
        }
    ASSERT_LT(runsPointCount(runs), kPoints / 2);
    std::size_t r = 0;
    std::uint64_t insideWrong = 0, outsideWrong = 0;
    for (std::uint32_t i = 0; i < kPoints; ++i) {
        while (r < runs.size() && runs[r].end() <= i) ++r;
        const bool sent = r < runs.size() && i >= runs[r].first;
        if (sent) {
            insideWrong += std::memcmp(&gpu[i], &big->points[i], sizeof(OctPoint)) != 0;
        } else {
            std::uint32_t words[4];
            std::memcpy(words, &gpu[i], sizeof words);
            outsideWrong += !(words[0] == kMarker && words[1] == kMarker && words[2] == kMarker && words[3] == kMarker);
        }
    }
    EXPECT_EQ(insideWrong, 0u) << "inside every sent run the copy equals memory";
    EXPECT_EQ(outsideWrong, 0u) << "everywhere else it reads the hidden marker";

    // Mostly visible again: the whole cloud is copied.
    for (std::uint32_t i = 0; i < 8'000'000; ++i) big->points[i].x = big->points[i].y = big->points[i].z = 0.5f;
    view.refreshCloud(big);
    EXPECT_EQ(differing(gpuPoints()), 0u);

    // A failed submit: reported, the cloud is queued for a whole send, and that send brings the copy in step.
    std::vector<std::uint32_t> more;
    hide(9'000'000, 1000, 3, &more);
    failNext = 1;
    view.refreshCloudIdx(big, more);
    EXPECT_TRUE(lastNoteIs("GPU: staged copy submit -2"));
    EXPECT_GT(differing(gpuPoints()), 0u) << "the failed copy did not land";
    ASSERT_EQ(view.refreshSet.size(), 1u) << "the cloud waits for a whole send";
    std::uint64_t bytes = 0;
    EXPECT_TRUE(view.refreshPendingCloud(bytes, big, true));
    EXPECT_EQ(differing(gpuPoints()), 0u);
}

}  // namespace
}  // namespace zelt
