#pragma once
// The log of one VR session: every report line goes to standard output and into the text that
// "vr_runtime.txt" is rewritten with at fixed moments, so the file always holds the last session's log.
#include <filesystem>
#include <string>

namespace zelt {

struct SessionLog {
    std::string text;  // every line, each ending in a line feed

    void line(const std::string& line);
    // Rewrites the file whole; an empty path or a file that cannot be written is skipped without a word.
    void write(const std::filesystem::path& path) const;
};

}  // namespace zelt
