#include "ui/recent_list.h"

#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/utf8_path.h"

#include <algorithm>
#include <limits>

namespace zelt::ui {
namespace fs = std::filesystem;

std::vector<std::string> parseRecentList(const std::string& text, std::size_t maxEntries)
{
    std::vector<std::string> list;
    std::size_t start = 0;
    while (start < text.size() && list.size() < maxEntries) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || std::find(list.begin(), list.end(), line) != list.end()) continue;
        list.push_back(std::move(line));
    }
    return list;
}

std::vector<std::string> loadRecentList(const fs::path& path, std::size_t maxEntries)
{
    std::string text, error;
    if (!platform::readWholeFile(path, text, error)) return {};
    return parseRecentList(text, maxEntries);
}

void saveRecentList(const fs::path& path, const std::vector<std::string>& list)
{
    std::string text;
    for (const std::string& entry : list) text += entry + "\n";  // the platform's text line end
    std::string error;
    // Moved over the list, not synced: a cloud's landing frame writes it, and a sync there waits for the disk
    // (hundreds of milliseconds while other work writes). A power cut may lose the last entry; the reader takes
    // any text, and an entry that is gone is pruned.
    platform::AtomicFileWriter writer(path, platform::processTempSuffix());
    if (writer.open(error) && writer.write(text, error) && writer.commitUnsynced(error)) return;
    writer.discard();
    // A folder where no temporary can be made may still hold a writable list file.
    platform::File file;
    if (file.open(path, platform::FileMode::CreateTruncate, error)) {
        file.write(text, error);
        file.close(error);
    }
}

std::vector<std::string> pushRecentEntry(const fs::path& file, const std::string& entry, std::size_t maxEntries)
{
    std::vector<std::string> list = loadRecentList(file, maxEntries);
    if (entry.empty()) return list;
    std::erase(list, entry);
    list.insert(list.begin(), entry);
    if (list.size() > maxEntries) list.resize(maxEntries);
    saveRecentList(file, list);
    return list;
}

std::vector<std::string> forgetRecentEntries(const fs::path& file, const std::vector<std::string>& entries,
                                             std::size_t maxEntries)
{
    std::vector<std::string> list = loadRecentList(file, maxEntries);
    if (entries.empty()) return list;
    std::erase_if(list, [&](const std::string& e) { return std::find(entries.begin(), entries.end(), e) != entries.end(); });
    saveRecentList(file, list);
    return list;
}

RecentStatus recentEntryStatus(const std::string& entry)
{
    const fs::path path = pathFromUtf8(entry);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status)) return RecentStatus::Present;
    if (status.type() != fs::file_type::not_found) return RecentStatus::Unknown;
    // Not found: confirmed only when the folder that should hold it is there (the volume is reachable).
    const fs::path parent = path.parent_path();
    if (parent.empty()) return RecentStatus::Gone;
    const fs::file_status parentStatus = fs::status(parent, ec);
    return fs::is_directory(parentStatus) ? RecentStatus::Gone : RecentStatus::Unknown;
}

bool pruneRecentEntries(const fs::path& file, std::vector<std::string>& list, std::size_t maxEntries)
{
    std::vector<std::string> gone;
    for (const std::string& entry : list)
        if (recentEntryStatus(entry) == RecentStatus::Gone) gone.push_back(entry);
    if (gone.empty()) return false;
    list = forgetRecentEntries(file, gone, maxEntries);
    return true;
}

long long recentFileStamp(const fs::path& path)
{
    std::error_code ec;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return std::numeric_limits<long long>::min();
    return static_cast<long long>(time.time_since_epoch().count());
}

}  // namespace zelt::ui
