#pragma once
// Text outputs of the generators (truth files, manifests, job descriptions, meshes): written under a temporary
// name beside the target and renamed over it only when every byte reached the disk, so a full disk or a
// cancelled job never leaves a truncated file that looks complete.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zelt {

namespace platform {
class AtomicFileWriter;
}

// "cannot write <path>" followed by the system's reason when one is known.
std::string cannotWriteText(const std::filesystem::path& path, const std::string& platformError);

class SynthTextOut {
public:
    explicit SynthTextOut(std::filesystem::path target);
    ~SynthTextOut();  // an uncommitted file is removed
    SynthTextOut(const SynthTextOut&) = delete;
    SynthTextOut& operator=(const SynthTextOut&) = delete;

    bool open(std::string* error);
    void append(std::string_view text);
    void append(char c) { buffer_.push_back(c); if (buffer_.size() >= kFlushAt) flush(); }
    // Writes what is left, syncs and renames over the target.
    bool commit(std::string* error);

private:
    static constexpr std::size_t kFlushAt = 1 << 20;
    void flush();

    std::filesystem::path target_;
    std::unique_ptr<platform::AtomicFileWriter> file_;
    std::string buffer_;
    std::string failure_;
};

// The whole text in one call.
bool writeTextFile(const std::filesystem::path& target, std::string_view text, std::string* error);

// Locale-free number texts for files: fixed with the given decimals, and the shortest form of at most six
// significant digits (what a default-formatted stream prints).
void appendFixed(std::string& out, double v, int decimals);
void appendGeneral6(std::string& out, double v);

}  // namespace zelt
