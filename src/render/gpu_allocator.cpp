/*
 * Creates Vulkan buffers and images, each bound to a device memory block of its own, and keeps
 * count of the live blocks and bytes. createBuffer and createImage both run createResource, which
 * makes the handle, asks the driver for its memory requirements, has allocate pick a type through
 * chooseMemoryType, and binds the block. The destroy methods undo this and hand the block to
 * release. init must succeed before anything is created, and resources must be destroyed before
 * shutdown, which drops the device handle those calls need. flush and invalidate do work only for
 * mapped memory that is not coherent.
 */
#include "render/gpu_allocator.h"

#include "render/vk_check.h"

#include <cstdio>

namespace zelt::gpu {
namespace {

// A type lacking a required flag is rejected; preferred flags only raise its score.
struct UseFlags {
    VkMemoryPropertyFlags required;
    VkMemoryPropertyFlags preferred;
};

UseFlags flagsFor(MemoryUse use)
{
    switch (use) {
    case MemoryUse::DeviceLocal: return {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
    case MemoryUse::HostWrite:
        return {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                VK_MEMORY_PROPERTY_HOST_COHERENT_BIT | VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT};
    // Cached memory is preferred here because CPU reads from uncached memory are slow.
    case MemoryUse::HostRead:
        return {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                VK_MEMORY_PROPERTY_HOST_CACHED_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT};
    }
    return {0, 0};
}

int popcount(VkMemoryPropertyFlags f) { return __builtin_popcount(unsigned(f)); }

// Both treat an alignment of 0 as no alignment. With a = 64, the value 100 goes down to 64 and up
// to 128.
VkDeviceSize alignDown(VkDeviceSize v, VkDeviceSize a) { return a ? v / a * a : v; }
VkDeviceSize alignUp(VkDeviceSize v, VkDeviceSize a) { return a ? (v + a - 1) / a * a : v; }

// The Vulkan calls that tell buffers from images; everything else about making a resource is shared.
// Keyed by the create-info type, which differs even where the handle types do not.
template <class Info>
struct ResourceCalls;

template <>
struct ResourceCalls<VkBufferCreateInfo> {
    using Info = VkBufferCreateInfo;
    static constexpr const char* kCreateFailed = "A graphics buffer could not be created";
    static constexpr const char* kBindFailed = "Graphics memory could not be bound to a buffer";
    static VkResult create(VkDevice d, const Info& i, VkBuffer& h) { return vkCreateBuffer(d, &i, nullptr, &h); }
    static void requirements(VkDevice d, VkBuffer h, VkMemoryRequirements& r) { vkGetBufferMemoryRequirements(d, h, &r); }
    // The offset is 0 because every resource has a whole block to itself.
    static VkResult bind(VkDevice d, VkBuffer h, VkDeviceMemory m) { return vkBindBufferMemory(d, h, m, 0); }
    static void destroy(VkDevice d, VkBuffer h) { vkDestroyBuffer(d, h, nullptr); }
};

template <>
struct ResourceCalls<VkImageCreateInfo> {
    using Info = VkImageCreateInfo;
    static constexpr const char* kCreateFailed = "A graphics image could not be created";
    static constexpr const char* kBindFailed = "Graphics memory could not be bound to an image";
    static VkResult create(VkDevice d, const Info& i, VkImage& h) { return vkCreateImage(d, &i, nullptr, &h); }
    static void requirements(VkDevice d, VkImage h, VkMemoryRequirements& r) { vkGetImageMemoryRequirements(d, h, &r); }
    static VkResult bind(VkDevice d, VkImage h, VkDeviceMemory m) { return vkBindImageMemory(d, h, m, 0); }
    static void destroy(VkDevice d, VkImage h) { vkDestroyImage(d, h, nullptr); }
};

}  // namespace

// Scores each allowed type and keeps the highest; on a tie the lower index stays, because only a
// strictly greater score replaces it. For HostWrite, a type that is host-visible and coherent
// scores 2, and one that is device-local as well scores 4.
int chooseMemoryType(const VkPhysicalDeviceMemoryProperties& props, std::uint32_t typeBits, MemoryUse use)
{
    UseFlags want = flagsFor(use);
    int best = -1;
    // Starts below zero so that a type with only the required flags, scoring 0, can still be
    // chosen.
    int bestScore = -1;
    // typeBits has 32 bits, so a shift by 32 or more would be undefined.
    for (std::uint32_t i = 0; i < props.memoryTypeCount && i < 32; ++i) {
        if (!(typeBits & (1u << i))) continue;
        VkMemoryPropertyFlags f = props.memoryTypes[i].propertyFlags;
        if ((f & want.required) != want.required) continue;
        // Device-local memory that the CPU can also see is scarce on discrete cards: keep it for host uses only.
        int score = popcount(f & want.preferred) * 2;
        if (use == MemoryUse::DeviceLocal && !(f & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)) score += 1;
        if (score > bestScore) {
            bestScore = score;
            best = int(i);
        }
    }
    return best;
}

bool Allocator::init(VkInstance, VkPhysicalDevice physicalDevice, VkDevice device, std::string& error)
{
    if (!physicalDevice || !device) {
        error = "The memory allocator needs a Vulkan device.";
        return false;
    }
    physical_ = physicalDevice;
    device_ = device;
    vkGetPhysicalDeviceMemoryProperties(physical_, &props_);
    VkPhysicalDeviceProperties p{};
    vkGetPhysicalDeviceProperties(physical_, &p);
    // At least 1, so that the rounding in flush and invalidate has a usable unit.
    nonCoherentAtom_ = p.limits.nonCoherentAtomSize ? p.limits.nonCoherentAtomSize : 1;
    maxBlocks_ = p.limits.maxMemoryAllocationCount;
    return true;
}

void Allocator::shutdown()
{
    if (liveBlocks_ != 0)
        std::fprintf(stderr, "[vulkan] %zu memory block(s) (%llu bytes) still allocated at shutdown\n", liveBlocks_,
                     static_cast<unsigned long long>(liveBytes_));
    device_ = VK_NULL_HANDLE;
    physical_ = VK_NULL_HANDLE;
}

// Writes the caller's record only on success, so a failure leaves it as it was.
bool Allocator::allocate(const VkMemoryRequirements& req, MemoryUse use, Allocation& allocation, std::string& error)
{
    int type = chooseMemoryType(props_, req.memoryTypeBits, use);
    if (type < 0) {
        error = "No graphics memory type fits this resource.";
        return false;
    }
    // Vulkan caps the number of simultaneous allocations, and one block per resource uses up that
    // number directly.
    if (liveBlocks_ >= maxBlocks_) {
        error = "The graphics driver's limit of memory blocks is reached.";
        return false;
    }
    auto ai = vkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    // The size the driver asked for, which can be larger than the size in the create info.
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = std::uint32_t(type);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (!vkSucceeded(vkAllocateMemory(device_, &ai, nullptr, &memory),
                     "The graphics card has no room for " + std::to_string(req.size / 1024) + " KB more", error))
        return false;
    Allocation a;
    a.memory = memory;
    a.size = req.size;
    a.memoryType = std::uint32_t(type);
    VkMemoryPropertyFlags f = props_.memoryTypes[type].propertyFlags;
    a.coherent = (f & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
    // Host uses stay mapped for the life of the block, so callers can write or read through the
    // pointer at any time; release unmaps it.
    if (use != MemoryUse::DeviceLocal) {
        if (!vkSucceeded(vkMapMemory(device_, memory, 0, VK_WHOLE_SIZE, 0, &a.mapped), "Graphics memory could not be mapped",
                         error)) {
            vkFreeMemory(device_, memory, nullptr);
            return false;
        }
    }
    ++liveBlocks_;
    liveBytes_ += a.size;
    allocation = a;
    return true;
}

// Resets the record at the end, which makes a second call do nothing and keeps the counters right.
// The size must be subtracted before that reset.
void Allocator::release(Allocation& allocation)
{
    if (!allocation.memory) return;
    if (allocation.mapped) vkUnmapMemory(device_, allocation.memory);
    vkFreeMemory(device_, allocation.memory, nullptr);
    --liveBlocks_;
    liveBytes_ -= allocation.size;
    allocation = Allocation{};
}

// Each failing step undoes the earlier ones, so on failure the handle is null and no new block
// stays allocated. The allocation passed in should be empty, since success overwrites it without
// releasing what it held.
template <class Handle, class Info>
bool Allocator::createResource(const Info& info, MemoryUse use, Handle& handle, Allocation& allocation,
                               std::string& error)
{
    using Calls = ResourceCalls<Info>;
    handle = VK_NULL_HANDLE;
    if (!vkSucceeded(Calls::create(device_, info, handle), Calls::kCreateFailed, error)) {
        handle = VK_NULL_HANDLE;
        return false;
    }
    // The requirements can only be asked of an existing handle, so creation comes before
    // allocation.
    VkMemoryRequirements req{};
    Calls::requirements(device_, handle, req);
    if (!allocate(req, use, allocation, error)) {
        Calls::destroy(device_, handle);
        handle = VK_NULL_HANDLE;
        return false;
    }
    if (!vkSucceeded(Calls::bind(device_, handle, allocation.memory), Calls::kBindFailed, error)) {
        Calls::destroy(device_, handle);
        handle = VK_NULL_HANDLE;
        release(allocation);
        return false;
    }
    return true;
}

bool Allocator::createBuffer(const VkBufferCreateInfo& info, MemoryUse use, VkBuffer& buffer, Allocation& allocation,
                             std::string& error)
{
    return createResource(info, use, buffer, allocation, error);
}

bool Allocator::createImage(const VkImageCreateInfo& info, MemoryUse use, VkImage& image, Allocation& allocation,
                            std::string& error)
{
    return createResource(info, use, image, allocation, error);
}

// The buffer goes before the memory it is bound to. Null handles and empty records are accepted,
// so a repeated call has no effect.
void Allocator::destroyBuffer(VkBuffer& buffer, Allocation& allocation)
{
    if (buffer) vkDestroyBuffer(device_, buffer, nullptr);
    buffer = VK_NULL_HANDLE;
    release(allocation);
}

void Allocator::destroyImage(VkImage& image, Allocation& allocation)
{
    if (image) vkDestroyImage(device_, image, nullptr);
    image = VK_NULL_HANDLE;
    release(allocation);
}

bool Allocator::mapHostVisible(Allocation& allocation)
{
    if (allocation.mapped) return true;
    // An empty record carries memoryType UINT32_MAX, which must not reach the index below.
    if (!allocation.memory || allocation.memoryType >= props_.memoryTypeCount) return false;
    if (!(props_.memoryTypes[allocation.memoryType].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)) return false;
    if (vkMapMemory(device_, allocation.memory, 0, VK_WHOLE_SIZE, 0, &allocation.mapped) == VK_SUCCESS) return true;
    // The pointer must be null after a failure, because release unmaps whatever has one.
    allocation.mapped = nullptr;
    return false;
}

// Vulkan wants the offset on a multiple of the atom, and the size a multiple too unless the range
// runs to the end of the block. With an atom of 64, offset 100 and size 50 become offset 64 and
// size alignUp(86) = 128.
void Allocator::flush(const Allocation& allocation, VkDeviceSize offset, VkDeviceSize size)
{
    if (!allocation.memory || allocation.coherent || !allocation.mapped) return;
    auto range = vkStruct<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
    range.memory = allocation.memory;
    range.offset = alignDown(offset, nonCoherentAtom_);
    range.size = size == VK_WHOLE_SIZE ? VK_WHOLE_SIZE : alignUp(offset + size - range.offset, nonCoherentAtom_);
    // Rounding up can pass the end of the block: in a block of 180 bytes, 64 + 128 = 192 is too
    // far, so the range becomes the rest of the block.
    if (range.size != VK_WHOLE_SIZE && range.offset + range.size > allocation.size) range.size = VK_WHOLE_SIZE;
    checkVkResult(vkFlushMappedMemoryRanges(device_, 1, &range));
}

// Widens the range just as flush does. Call it once the GPU has finished writing and before the
// CPU reads, or the CPU may see stale cached bytes.
void Allocator::invalidate(const Allocation& allocation, VkDeviceSize offset, VkDeviceSize size)
{
    if (!allocation.memory || allocation.coherent || !allocation.mapped) return;
    auto range = vkStruct<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
    range.memory = allocation.memory;
    range.offset = alignDown(offset, nonCoherentAtom_);
    range.size = size == VK_WHOLE_SIZE ? VK_WHOLE_SIZE : alignUp(offset + size - range.offset, nonCoherentAtom_);
    if (range.size != VK_WHOLE_SIZE && range.offset + range.size > allocation.size) range.size = VK_WHOLE_SIZE;
    checkVkResult(vkInvalidateMappedMemoryRanges(device_, 1, &range));
}

}  // namespace zelt::gpu
