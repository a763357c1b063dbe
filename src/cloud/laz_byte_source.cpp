#include "cloud/laz_byte_source.h"

#include <cstring>
#include <fstream>
#include <mutex>

namespace zelt::laz {

namespace {

class FileBytes final : public ByteSource {
public:
    FileBytes(std::ifstream in, std::uint64_t size) : in_(std::move(in)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override
    {
        if (offset > size_ || n > size_ - offset) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        in_.clear();
        in_.seekg(std::streamoff(offset));
        in_.read(reinterpret_cast<char*>(out), std::streamsize(n));
        return in_.gcount() == std::streamsize(n);
    }

private:
    mutable std::mutex mutex_;
    mutable std::ifstream in_;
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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string();
        return nullptr;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0) {
        error = "cannot read the size of " + path.string();
        return nullptr;
    }
    return std::make_shared<FileBytes>(std::move(in), std::uint64_t(end));
}

std::shared_ptr<ByteSource> memoryBytes(std::vector<std::uint8_t> bytes)
{
    return std::make_shared<MemoryBytes>(std::move(bytes));
}

}  // namespace zelt::laz
