#pragma once
// The recent-files lists beside the executable: one UTF-8 path a line, most recent first. Several running
// copies share a file, so every change re-reads it first and writes through a temporary of this process.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace zelt::ui {

inline constexpr std::size_t kRecentCloudsMax = 8;

// Split at LF, one trailing CR dropped, empty and repeated lines skipped, at most maxEntries; a missing or
// unreadable file is an empty list.
std::vector<std::string> parseRecentList(const std::string& text, std::size_t maxEntries);
std::vector<std::string> loadRecentList(const std::filesystem::path& path, std::size_t maxEntries);
// Writes "<file>.<pid>.tmp" and moves it over the file; when that cannot be done, the file itself is written.
void saveRecentList(const std::filesystem::path& path, const std::vector<std::string>& list);

// The list in the file with the path moved (or added) to the front and cut to the limit, saved.
std::vector<std::string> pushRecentEntry(const std::filesystem::path& file, const std::string& entry, std::size_t maxEntries);
// The list in the file without the given entries, saved (nothing is written when none is given).
std::vector<std::string> forgetRecentEntries(const std::filesystem::path& file, const std::vector<std::string>& entries,
                                             std::size_t maxEntries);

// What the file system says of a recent entry. Gone only when it is not found although the folder that should
// hold it can be reached; an offline network path or a failed status is Unknown and keeps its place.
enum class RecentStatus { Present, Gone, Unknown };
RecentStatus recentEntryStatus(const std::string& entry);

// Drops the entries that are Gone from the list and its file; true when any was dropped.
bool pruneRecentEntries(const std::filesystem::path& file, std::vector<std::string>& list, std::size_t maxEntries);

// The file's last-write time as a count, or the smallest value when it cannot be examined.
long long recentFileStamp(const std::filesystem::path& path);

}  // namespace zelt::ui
