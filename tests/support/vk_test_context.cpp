/*
 * Sets up a Vulkan instance, device, graphics queue and command pool without a window, and offers
 * blocking image uploads and readbacks on top. The constructor returns early when a checked step
 * fails and leaves the device null, so a test has to look at ok() before it uses the device.
 * Images and buffers get memory of their own; transfers go through a mapped staging buffer and
 * submitAndWait, which waits for the queue to go idle. Validation errors gather in state that the
 * contexts of the process share. Tests must destroy the images and buffers they created before the
 * context goes.
 */
#include "support/vk_test_context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zelt::test {
namespace {

// Guards the two variables below, because the layer calls onMessage on whichever thread made the
// offending Vulkan call.
std::mutex gMessagesMutex;
// Not cleared between contexts: a test that wants just its own errors compares the count before
// and after its work.
std::vector<std::string> gMessages;
int gErrors = 0;

VKAPI_ATTR VkBool32 VKAPI_CALL onMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                         VkDebugUtilsMessageTypeFlagsEXT, const VkDebugUtilsMessengerCallbackDataEXT* data,
                                         void*)
{
    // The messenger subscribes to warnings too, but they are dropped here, so gErrors stays equal
    // to the number of stored texts.
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        std::lock_guard lock(gMessagesMutex);
        ++gErrors;
        gMessages.emplace_back(data && data->pMessage ? data->pMessage : "?");
        std::fprintf(stderr, "[vulkan] validation: %s\n", gMessages.back().c_str());
    }
    // VK_FALSE lets the Vulkan call that raised the message carry on; VK_TRUE would make it fail.
    return VK_FALSE;
}

// Moves a whole single-level colour image from one layout to another.
void colourLayoutBarrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to,
                         VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlags srcStage,
                         VkPipelineStageFlags dstStage)
{
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    // Mip level 0 and array layer 0, one of each, colour aspect: a depth image cannot go through
    // this barrier.
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

VkBufferImageCopy wholeColourImage(std::uint32_t width, std::uint32_t height)
{
    // Row length and image height of the buffer side stay 0, which means tightly packed rows: in
    // an RGBA8 image 100 texels wide, the second row starts at byte 400.
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {width, height, 1};
    return copy;
}

bool hasLayer(const char* name)
{
    // The first call gives the count, the second fills the array. With no layers installed the
    // loop has nothing to visit and the answer is false.
    std::uint32_t n = 0;
    vkEnumerateInstanceLayerProperties(&n, nullptr);
    std::vector<VkLayerProperties> layers(n);
    vkEnumerateInstanceLayerProperties(&n, layers.data());
    for (auto& l : layers)
        if (std::strcmp(l.layerName, name) == 0) return true;
    return false;
}

}  // namespace

VkTestContext::VkTestContext()
{
    const char* layer = "VK_LAYER_KHRONOS_validation";
    // It is the presence of ZELT_NO_VALIDATION that counts: set to an empty value, it still turns
    // the layer off. Asking for a layer that is not installed would make vkCreateInstance fail,
    // hence the lookup first.
    const bool validation = hasLayer(layer) && !std::getenv("ZELT_NO_VALIDATION");
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "zelt-tests";
    app.apiVersion = VK_API_VERSION_1_1;
    const char* ext = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    if (validation) {
        info.enabledLayerCount = 1;
        info.ppEnabledLayerNames = &layer;
        info.enabledExtensionCount = 1;
        info.ppEnabledExtensionNames = &ext;
    }
    if (vkCreateInstance(&info, nullptr, &instance_) != VK_SUCCESS) {
        instance_ = VK_NULL_HANDLE;
        failure_ = "no Vulkan instance could be created";
        return;
    }
    if (validation) {
        // An extension function, so its address has to be asked for at run time. When it is not
        // found, messenger_ stays null and validationOn() answers false although the layer was
        // requested.
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance_, "vkCreateDebugUtilsMessengerEXT"));
        VkDebugUtilsMessengerCreateInfoEXT m{};
        m.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
        m.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT;
        m.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                        VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
        m.pfnUserCallback = onMessage;
        if (create) create(instance_, &m, nullptr, &messenger_);
    }
    std::uint32_t n = 0;
    vkEnumeratePhysicalDevices(instance_, &n, nullptr);
    // From here on an early return leaves the instance, and perhaps the messenger, alive; the
    // destructor tests each handle and releases what exists.
    if (n == 0) {
        failure_ = "no Vulkan device";
        return;
    }
    std::vector<VkPhysicalDevice> devices(n);
    vkEnumeratePhysicalDevices(instance_, &n, devices.data());
    // The first device listed is taken, with no ranking; the limits tests read through limits()
    // are those of this device.
    physical_ = devices[0];
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(physical_, &props);
    limits_ = props.limits;

    std::uint32_t qn = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &qn, nullptr);
    std::vector<VkQueueFamilyProperties> families(qn);
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &qn, families.data());
    bool found = false;
    // Takes the first family with graphics. Transfers need no family of their own, as Vulkan lets
    // a graphics queue do copies as well.
    for (std::uint32_t i = 0; i < qn; ++i)
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
            queueFamily_ = i;
            found = true;
            break;
        }
    if (!found) {
        failure_ = "no graphics queue";
        return;
    }
    float priority = 1.0f;
    VkDeviceQueueCreateInfo q{};
    q.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    q.queueFamilyIndex = queueFamily_;
    q.queueCount = 1;
    q.pQueuePriorities = &priority;
    VkPhysicalDeviceFeatures features{};
    vkGetPhysicalDeviceFeatures(physical_, &features);
    VkPhysicalDeviceFeatures enabled{};
    // Each feature is switched on only where the device reports it, because vkCreateDevice fails
    // when asked for an unsupported one. Tests that draw wide lines or large points still have to
    // consult the device's features and limits.
    enabled.wideLines = features.wideLines;
    enabled.largePoints = features.largePoints;
    VkDeviceCreateInfo d{};
    d.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    d.queueCreateInfoCount = 1;
    d.pQueueCreateInfos = &q;
    d.pEnabledFeatures = &enabled;
    if (vkCreateDevice(physical_, &d, nullptr, &device_) != VK_SUCCESS) {
        device_ = VK_NULL_HANDLE;
        failure_ = "no Vulkan device could be created";
        return;
    }
    vkGetDeviceQueue(device_, queueFamily_, 0, &queue_);
    VkCommandPoolCreateInfo p{};
    p.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    p.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    // Command buffers from this pool may be submitted only to queues of the same family, so it
    // must match the one queue_ came from.
    p.queueFamilyIndex = queueFamily_;
    vkCreateCommandPool(device_, &p, nullptr, &pool_);
}

// Children go before parents: the pool before the device, the messenger before the instance. The
// wait comes first because objects still in use by submitted work must not be destroyed.
VkTestContext::~VkTestContext()
{
    if (device_) {
        vkDeviceWaitIdle(device_);
        if (pool_) vkDestroyCommandPool(device_, pool_, nullptr);
        vkDestroyDevice(device_, nullptr);
    }
    if (messenger_) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(instance_, messenger_, nullptr);
    }
    if (instance_) vkDestroyInstance(instance_, nullptr);
}

int VkTestContext::validationErrors() const
{
    std::lock_guard lock(gMessagesMutex);
    return gErrors;
}

std::vector<std::string> VkTestContext::validationMessages() const
{
    std::lock_guard lock(gMessagesMutex);
    return gMessages;
}

// Calls record once, before returning, so the callback may capture the caller's locals by
// reference. It gets a command buffer that is already begun and must leave it open, since ending
// and submitting happen here.
void VkTestContext::submitAndWait(const std::function<void(VkCommandBuffer)>& record)
{
    VkCommandBufferAllocateInfo a{};
    a.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    a.commandPool = pool_;
    a.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    a.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    vkAllocateCommandBuffers(device_, &a, &cmd);
    VkCommandBufferBeginInfo b{};
    b.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    b.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &b);
    record(cmd);
    vkEndCommandBuffer(cmd);
    VkSubmitInfo s{};
    s.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    s.commandBufferCount = 1;
    s.pCommandBuffers = &cmd;
    vkQueueSubmit(queue_, 1, &s, VK_NULL_HANDLE);
    // Waiting for the whole queue takes the place of a fence: the command buffer may be freed only
    // when it is no longer executing, and callers destroy their staging buffers right after this
    // returns.
    vkQueueWaitIdle(queue_);
    vkFreeCommandBuffers(device_, pool_, 1, &cmd);
}

// Bit i of bits says that memory type i suits the resource; the first such type having at least
// all the wanted properties wins. With bits 6 (types 1 and 2), type 1 device-local only and type 2
// host-visible and coherent, a request for host-visible and coherent memory skips 0 for its bit
// and 1 for its flags, and returns 2.
std::uint32_t VkTestContext::memoryType(std::uint32_t bits, VkMemoryPropertyFlags want) const
{
    VkPhysicalDeviceMemoryProperties mem{};
    vkGetPhysicalDeviceMemoryProperties(physical_, &mem);
    for (std::uint32_t i = 0; i < mem.memoryTypeCount; ++i)
        if ((bits & (1u << i)) && (mem.memoryTypes[i].propertyFlags & want) == want) return i;
    return 0;
}

VkDeviceMemory VkTestContext::allocateFor(const VkMemoryRequirements& req, VkMemoryPropertyFlags want) const
{
    VkMemoryAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The size comes from the requirements and not from the caller's size, as the driver may need
    // more for padding and alignment. Each resource owns its allocation and is bound at offset 0,
    // which meets any alignment.
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = memoryType(req.memoryTypeBits, want);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    vkAllocateMemory(device_, &alloc, nullptr, &memory);
    return memory;
}

// The usage must already name later transfers: TRANSFER_SRC for readImage, TRANSFER_DST for
// uploadImage.
VkTestContext::Image VkTestContext::createImage(VkFormat format, VkImageUsageFlags usage, std::uint32_t width,
                                                std::uint32_t height, VkSampleCountFlagBits samples)
{
    Image img;
    img.format = format;
    img.width = width;
    img.height = height;
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = samples;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The image has no defined contents or layout yet; its first use has to move it out of
    // UNDEFINED, as uploadImage does or a render pass can.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    vkCreateImage(device_, &info, nullptr, &img.image);
    VkMemoryRequirements req{};
    vkGetImageMemoryRequirements(device_, img.image, &req);
    img.memory = allocateFor(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    vkBindImageMemory(device_, img.image, img.memory, 0);
    // D32_SFLOAT is the one format given a depth view; any other gets the colour aspect.
    const bool depth = format == VK_FORMAT_D32_SFLOAT;
    VkImageViewCreateInfo v{};
    v.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    v.image = img.image;
    v.viewType = VK_IMAGE_VIEW_TYPE_2D;
    v.format = format;
    v.subresourceRange = {VkImageAspectFlags(depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT), 0, 1, 0, 1};
    vkCreateImageView(device_, &v, nullptr, &img.view);
    return img;
}

void VkTestContext::destroyImage(Image& img)
{
    if (img.view) vkDestroyImageView(device_, img.view, nullptr);
    if (img.image) vkDestroyImage(device_, img.image, nullptr);
    if (img.memory) vkFreeMemory(device_, img.memory, nullptr);
    // Clearing the handles makes a second call with the same struct do nothing.
    img = Image{};
}

VkTestContext::Buffer VkTestContext::createBuffer(VkDeviceSize size, VkBufferUsageFlags usage)
{
    Buffer b;
    b.size = size;
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    vkCreateBuffer(device_, &info, nullptr, &b.buffer);
    VkMemoryRequirements req{};
    vkGetBufferMemoryRequirements(device_, b.buffer, &req);
    // Host-coherent memory needs no flush or invalidate calls around the memcpy of an upload or
    // readback.
    b.memory = allocateFor(req, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    vkBindBufferMemory(device_, b.buffer, b.memory, 0);
    // Stays mapped for the buffer's whole life, so callers write and read through mapped directly.
    vkMapMemory(device_, b.memory, 0, VK_WHOLE_SIZE, 0, &b.mapped);
    return b;
}

void VkTestContext::destroyBuffer(Buffer& b)
{
    if (b.buffer) vkDestroyBuffer(device_, b.buffer, nullptr);
    // Freeing the memory also unmaps it, so mapped must not be used afterwards.
    if (b.memory) vkFreeMemory(device_, b.memory, nullptr);
    b = Buffer{};
}

std::vector<std::uint8_t> VkTestContext::readImage(const Image& img, VkImageLayout layout)
{
    // Widening before the product keeps it out of 32 bits: 32768 x 32768 x 4 is 2^32, which would
    // wrap to 0. The fixed 4 bytes a texel rule out wider formats.
    const VkDeviceSize bytes = VkDeviceSize(img.width) * img.height * 4;
    Buffer staging = createBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    submitAndWait([&](VkCommandBuffer cmd) {
        // layout must be the image's real current layout and not UNDEFINED, which would let the
        // driver discard the pixels. The broad source scope covers earlier writes from any stage,
        // since this method does not know what drew the image.
        colourLayoutBarrier(cmd, img.image, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_MEMORY_WRITE_BIT,
                            VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT);
        const VkBufferImageCopy copy = wholeColourImage(img.width, img.height);
        vkCmdCopyImageToBuffer(cmd, img.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.buffer, 1, &copy);
        // Back to the layout the caller's later work expects.
        colourLayoutBarrier(cmd, img.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, layout, VK_ACCESS_TRANSFER_READ_BIT,
                            VK_ACCESS_MEMORY_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    });
    std::vector<std::uint8_t> out(bytes);
    std::memcpy(out.data(), staging.mapped, bytes);
    destroyBuffer(staging);
    return out;
}

void VkTestContext::uploadImage(const Image& img, const void* data, VkDeviceSize size)
{
    // size has to cover width x height texels, because the copy below reads the whole image's
    // worth from this buffer.
    Buffer staging = createBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    std::memcpy(staging.mapped, data, size);
    submitAndWait([&](VkCommandBuffer cmd) {
        // UNDEFINED as the old layout drops the previous contents, which is fine as each texel is
        // overwritten, and lets the call work on a new image as well as a used one.
        colourLayoutBarrier(cmd, img.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                            VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT);
        const VkBufferImageCopy copy = wholeColourImage(img.width, img.height);
        vkCmdCopyBufferToImage(cmd, staging.buffer, img.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
        // The image then waits for sampling in a fragment shader, so it also needs a usage that
        // allows this layout, such as SAMPLED.
        colourLayoutBarrier(cmd, img.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                            VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    });
    destroyBuffer(staging);
}

}  // namespace zelt::test
