#pragma once
// A headless Vulkan device for tests (Mesa's lavapipe here), with the validation layer when it is installed and
// a messenger that counts what it reports. Plus the few resources render tests need: images, buffers, readback.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

namespace zelt::test {

class VkTestContext {
public:
    VkTestContext();
    ~VkTestContext();
    VkTestContext(const VkTestContext&) = delete;
    VkTestContext& operator=(const VkTestContext&) = delete;

    bool ok() const { return device_ != VK_NULL_HANDLE; }
    const std::string& failure() const { return failure_; }
    VkInstance instance() const { return instance_; }
    VkPhysicalDevice physicalDevice() const { return physical_; }
    VkDevice device() const { return device_; }
    VkQueue queue() const { return queue_; }
    const VkPhysicalDeviceLimits& limits() const { return limits_; }
    bool validationOn() const { return messenger_ != VK_NULL_HANDLE; }

    // Messages of severity error the validation layer reported so far (and their texts).
    int validationErrors() const;
    std::vector<std::string> validationMessages() const;

    void submitAndWait(const std::function<void(VkCommandBuffer)>& record);

    struct Image {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkImageView view = VK_NULL_HANDLE;
        VkFormat format = VK_FORMAT_UNDEFINED;
        std::uint32_t width = 0, height = 0;
    };
    Image createImage(VkFormat format, VkImageUsageFlags usage, std::uint32_t width, std::uint32_t height,
                      VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT);
    void destroyImage(Image& image);

    struct Buffer {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        void* mapped = nullptr;
        VkDeviceSize size = 0;
    };
    Buffer createBuffer(VkDeviceSize size, VkBufferUsageFlags usage);
    void destroyBuffer(Buffer& buffer);

    // Copies a single-sample colour image in `layout` into host memory (tightly packed rows, 4 bytes a texel
    // for RGBA8, 4 for R32F).
    std::vector<std::uint8_t> readImage(const Image& image, VkImageLayout layout);
    // Fills an image from host bytes and leaves it in SHADER_READ_ONLY_OPTIMAL.
    void uploadImage(const Image& image, const void* bytes, VkDeviceSize size);

private:
    std::uint32_t memoryType(std::uint32_t bits, VkMemoryPropertyFlags want) const;
    VkDeviceMemory allocateFor(const VkMemoryRequirements& req, VkMemoryPropertyFlags want) const;
    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    std::uint32_t queueFamily_ = 0;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    VkPhysicalDeviceLimits limits_{};
    std::string failure_;
};

}  // namespace zelt::test
