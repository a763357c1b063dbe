// The contour set's way to the graphics card: taken when the shared contours' generation moves, then written
// and sent a part a frame into a buffer of its own, which takes the drawn one's place once it is whole.
#include "render/cloud_buffers.h"

#include "cloud/octree/octree_format.h"
#include "scene/contour_lines.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace zelt {

using gpu::bufferInfo;

// Waits for the device because a frame still in flight may be reading the buffer. The generation
// and origin stay as they were, so a caller that needs them changed sets them itself.
void CloudUploader::freeContourBuffer(ContourBuffer& b)
{
    if (b.buffer) {
        vkDeviceWaitIdle(s_.device);
        s_.allocator->destroyBuffer(b.buffer, b.allocation);
    }
    b.buffer = VK_NULL_HANDLE;
    b.minorVertices = b.majorVertices = 0;
}

// Works at any stage, also with nothing pending or only the staging buffer made. The reset clears
// the set, which ends contoursPending().
void CloudUploader::dropPendingContours()
{
    PendingContours& p = pendingContours_;
    if (p.staging) s_.allocator->destroyBuffer(p.staging, p.stagingMemory);
    p.staging = VK_NULL_HANDLE;
    freeContourBuffer(p.target);
    p = PendingContours{};
}

// False means that nothing is pending, either because the set has no vertices or because a buffer
// could not be made. The set is stored only after both buffers exist, so a pending set always has
// somewhere to go.
bool CloudUploader::startContours(VrShared& vr, std::shared_ptr<const ContourLines> set, std::uint64_t generation)
{
    PendingContours& p = pendingContours_;
    p.counts = countContourVertices(*set);
    const std::uint64_t total = p.counts.minor + p.counts.major;
    if (total == 0) return false;
    const std::uint64_t size = total * sizeof(OctPoint);
    std::string error;
    // Rounded down to an even count, at least 2, because a line takes two vertices.
    const std::uint64_t part = std::max<std::uint64_t>(2, maxContourVerticesPerStep & ~std::uint64_t(1));
    // When memory is short the size is halved and kept even: 262144, 131072 and so on, while 6
    // goes to 2 and then to 0, which ends the loop.
    for (std::uint64_t want = std::min(total, part); want >= 2; want = want / 4 * 2) {
        if (s_.allocator->createBuffer(bufferInfo(want * sizeof(OctPoint), VK_BUFFER_USAGE_TRANSFER_SRC_BIT),
                                       gpu::MemoryUse::HostWrite, p.staging, p.stagingMemory, error)) {
            p.stagingVertices = want;
            break;
        }
    }
    const bool made = p.staging && s_.allocator->createBuffer(
                                       bufferInfo(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                                                            VK_BUFFER_USAGE_VERTEX_BUFFER_BIT),
                                       gpu::MemoryUse::DeviceLocal, p.target.buffer, p.target.allocation, error);
    if (!made) {
        std::fprintf(stderr, "[contours] no buffer for %llu bytes\n", static_cast<unsigned long long>(size));
        dropPendingContours();
        vr.setStatus("Contours: the graphics card has no room to draw them (they are still in the project).");
        return false;
    }
    p.set = std::move(set);
    p.generation = generation;
    p.target.generation = generation;
    std::copy(p.set->origin.begin(), p.set->origin.end(), p.target.origin);
    p.target.minorVertices = std::uint32_t(p.counts.minor);
    p.target.majorVertices = std::uint32_t(p.counts.major);
    return true;
}

// Sends one call's share. The cursor remembers where the next part starts in the set, and the sent
// count gives its offset in the target buffer.
void CloudUploader::sendContourPart()
{
    PendingContours& p = pendingContours_;
    auto* out = static_cast<OctPoint*>(p.stagingMemory.mapped);
    // A staging buffer smaller than the budget is filled several times a call: 65536 vertices
    // against 262144 make four submits. Each round overwrites the same memory, so submitOnce must
    // have finished the copy when it returns.
    for (std::uint64_t budget = std::max<std::uint64_t>(2, maxContourVerticesPerStep); budget >= 2;) {
        const std::size_t n = writeContourVertices(*p.set, p.cursor, out, std::size_t(std::min(budget, p.stagingVertices)));
        if (n == 0) break;
        const VkDeviceSize bytes = n * sizeof(OctPoint), at = p.sent * sizeof(OctPoint);
        s_.allocator->flush(p.stagingMemory, 0, bytes);
        s_.submitOnce([&](VkCommandBuffer cmd) {
            VkBufferCopy copy{0, at, bytes};
            vkCmdCopyBuffer(cmd, p.staging, p.target.buffer, 1, &copy);
        });
        p.sent += n;
        budget -= n;
    }
    // Until the last vertex is sent the target stays out of `contours`, so a half-filled buffer is
    // never drawn.
    if (p.sent < p.counts.minor + p.counts.major) return;
    // Whole: it takes the place of the set drawn until now.
    s_.allocator->destroyBuffer(p.staging, p.stagingMemory);
    p.staging = VK_NULL_HANDLE;
    freeContourBuffer(contours);
    // Ownership of the buffer moves here; the pending side gives up its handle so that a later
    // dropPendingContours() cannot destroy what is being drawn.
    contours = p.target;
    p.target.buffer = VK_NULL_HANDLE;
    p = PendingContours{};
}

void CloudUploader::uploadContours(VrShared& vr)
{
    // Read before the set is fetched: if the generation moves in between, it differs from the one
    // recorded here and the next call takes the set again.
    const std::uint64_t generation = vr.contoursGeneration.load();
    if (generation != contoursTaken_) {
        // Recorded before the attempt, so a set that finds no room is not tried again every frame,
        // only when the generation moves.
        contoursTaken_ = generation;
        dropPendingContours();
        std::shared_ptr<const ContourLines> set;
        {
            // The lock covers just the pointer copy; shared ownership then keeps the set alive
            // over the frames it takes to send.
            std::lock_guard lock(vr.contoursMutex);
            set = vr.contours;
        }
        if (!set || !startContours(vr, std::move(set), generation)) {
            // No set, or none that draws: nothing is drawn from now on.
            freeContourBuffer(contours);
            contours.generation = generation;
            return;
        }
    }
    if (pendingContours_.set) sendContourPart();
}

}  // namespace zelt
