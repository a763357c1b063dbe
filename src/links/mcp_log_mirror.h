#pragma once
// What the assistant tools read back of the command line: every line it ever printed, numbered from 0 by a
// running count (the command line's own count of lines logged, so no line is lost when its history trims),
// the newest 4000 kept; and the list of the last 40 calls for the link window.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zelt::links {

class McpLogMirror {
public:
    static constexpr std::size_t kKeep = 4000, kDrop = 1000;
    // Copies the lines that are new since the last look: the newest min(logged - mirrored, history size).
    void follow(const std::vector<std::string>& history, std::uint64_t linesLogged);
    std::uint64_t total() const { return total_; }
    // The lines numbered from max(from, oldest kept, total - max) to total - 1, oldest first.
    std::vector<std::string> lines(std::uint64_t from, std::uint64_t max) const;

private:
    std::deque<std::string> lines_;
    std::uint64_t total_ = 0;  // lines ever mirrored; lines_.back() is number total_ - 1
};

class McpRecentCalls {
public:
    static constexpr std::size_t kKeep = 40;
    void add(const std::string& line);
    const std::deque<std::string>& lines() const { return lines_; }
    std::uint64_t total() const { return total_; }

private:
    std::deque<std::string> lines_;
    std::uint64_t total_ = 0;
};

}  // namespace zelt::links
