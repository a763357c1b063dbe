/*
 * Gives readers one interface over two kinds of bytes, an open file and a buffer in memory.
 * openFileBytes opens the file and asks its size once, then moves both into a FileBytes;
 * memoryBytes moves its buffer into a MemoryBytes. Both sources check each request against their
 * size before they copy a byte.
 */
#include "cloud/laz/laz_byte_source.h"

#include <cstring>

#include "platform/file.h"

namespace zelt::laz {

namespace {

class FileBytes final : public ByteSource {
public:
    FileBytes(platform::File file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    // Positioned reads keep no file position, so threads read at once without a lock.
    bool readAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override
    {
        // Subtracting, rather than adding offset + n, keeps huge values from wrapping round: with
        // 100 bytes, offset 90 and n 20, the test 20 > 10 refuses the read.
        if (offset > size_ || n > size_ - offset) return false;
        std::string error;
        return n == 0 || file_.readAt(offset, out, n, error);
    }

private:
    mutable platform::File file_;
    std::uint64_t size_;
};

class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool readAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override
    {
        if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
        if (n) std::memcpy(out, bytes_.data() + offset, n);
        return true;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::shared_ptr<ByteSource> openFileBytes(const std::filesystem::path& path, std::string& error)
{
    platform::File file;
    std::string why;
    if (!file.open(path, platform::FileMode::Read, why)) {
        error = "cannot open " + path.string();
        return nullptr;
    }
    std::uint64_t size = 0;
    if (!file.size(size, why)) {
        error = "cannot read the size of " + path.string();
        return nullptr;
    }
    // The size is fixed here, so later growth of the file is not seen.
    return std::make_shared<FileBytes>(std::move(file), size);
}

std::shared_ptr<ByteSource> memoryBytes(std::vector<std::uint8_t> bytes)
{
    return std::make_shared<MemoryBytes>(std::move(bytes));
}

}  // namespace zelt::laz
