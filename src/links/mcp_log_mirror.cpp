#include "links/mcp_log_mirror.h"

#include <algorithm>

namespace zelt::links {

void McpLogMirror::follow(const std::vector<std::string>& history, std::uint64_t linesLogged)
{
    if (linesLogged <= total_) return;
    const std::uint64_t fresh = std::min<std::uint64_t>(linesLogged - total_, history.size());
    // Lines printed and already trimmed away before this look cannot be copied; they still count, and the kept
    // lines must stay numbered without a gap.
    if (linesLogged - fresh != total_) lines_.clear();
    total_ = linesLogged - fresh;
    for (std::size_t i = history.size() - std::size_t(fresh); i < history.size(); ++i) {
        lines_.push_back(history[i]);
        ++total_;
        if (lines_.size() > kKeep) lines_.erase(lines_.begin(), lines_.begin() + std::ptrdiff_t(kDrop));
    }
}

std::vector<std::string> McpLogMirror::lines(std::uint64_t from, std::uint64_t max) const
{
    const std::uint64_t oldest = total_ - lines_.size();
    std::uint64_t first = std::max(from, oldest);
    if (total_ > max) first = std::max(first, total_ - max);
    std::vector<std::string> out;
    for (std::uint64_t n = first; n < total_; ++n) out.push_back(lines_[std::size_t(n - oldest)]);
    return out;
}

void McpRecentCalls::add(const std::string& line)
{
    lines_.push_back(line);
    if (lines_.size() > kKeep) lines_.pop_front();
    ++total_;
}

}  // namespace zelt::links
