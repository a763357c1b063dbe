/*
 * Turns the list of saved layouts into text and back, and reads and writes that text as a file.
 * Reading walks the text with one cursor that takes lines for the fields and then a counted run of
 * raw bytes for the ini text, so parseLayouts and formatLayouts must agree on the order of fields
 * and on the line break after each block. The current layout is an index in memory but a name in
 * the file. storeLayout changes the list in memory alone; saveLayouts has to follow for the change
 * to last.
 */
#include "ui/layouts_file.h"

#include "platform/atomic_file.h"
#include "platform/file.h"

#include <charconv>
#include <cstdlib>

namespace zelt::ui {
namespace {

constexpr const char* kHeader = "ZELTA-LAYOUTS";

// Walks a text line by line (LF ends a line, one trailing CR is dropped), and can take raw bytes.
struct Cursor {
    // Held by reference, so the text must outlive the cursor.
    const std::string& text;
    std::size_t pos = 0;
    bool line(std::string& out)
    {
        if (pos >= text.size()) return false;
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        out = text.substr(pos, end - pos);
        // After a last line without LF this is one past the end: for "ab", end is 2 and pos
        // becomes 3. The next call then returns false, and bytes() clamps pos before using it.
        pos = end + 1;
        if (!out.empty() && out.back() == '\r') out.pop_back();
        return true;
    }
    // Takes up to count bytes untouched, CRs included, then skips the one LF that formatLayouts
    // puts after the block. A count larger than what is left gives just the rest.
    std::string bytes(std::size_t count)
    {
        const std::size_t take = std::min(count, text.size() - std::min(pos, text.size()));
        std::string out = text.substr(std::min(pos, text.size()), take);
        pos += take;
        if (pos < text.size() && text[pos] == '\n') ++pos;
        return out;
    }
};

bool startsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

}  // namespace

LayoutList parseLayouts(const std::string& text)
{
    LayoutList list;
    Cursor cur{text};
    std::string line;
    // Just the start of the first line is compared; what follows the header word is not looked at.
    if (!cur.line(line) || line.size() <= 12 || !startsWith(line, kHeader)) return list;
    std::string currentName;
    bool haveCurrent = false;
    while (cur.line(line)) {
        if (line.empty()) continue;
        if (startsWith(line, "current=")) {
            currentName = line.substr(8);
            haveCurrent = true;
            continue;
        }
        // Lines outside a record are passed over, which is also how reading picks up again after a
        // damaged record.
        if (line != "[layout]") continue;
        static const char* const keys[] = {"name=", "panels=", "secs=", "views=", "ini="};
        std::string fields[5];
        bool complete = true;
        for (int k = 0; k < 5 && complete; ++k) {
            if (!cur.line(line) || !startsWith(line, keys[k])) complete = false;
            else fields[k] = line.substr(std::char_traits<char>::length(keys[k]));
        }
        if (!complete) continue;
        SavedLayout record;
        record.name = fields[0];
        record.panels = fields[1];
        record.secs = fields[2];
        record.views = std::atoi(fields[3].c_str());
        std::size_t length = 0;
        // Without digits, or with a number too large for the type, from_chars leaves length at 0
        // and the record loads with an empty ini text.
        std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), length);
        // Read before the name is tested, so that the cursor is past the ini text even when the
        // record is dropped.
        record.ini = cur.bytes(length);
        if (!record.name.empty()) list.layouts.push_back(std::move(record));
    }
    // The current= line stands before the records, so its name can be looked up only once they are
    // loaded. Of several equal names the last wins; with no match current stays -1.
    if (haveCurrent)
        for (std::size_t i = 0; i < list.layouts.size(); ++i)
            if (list.layouts[i].name == currentName) list.current = int(i);
    return list;
}

// The ini text goes out behind its size in bytes: "a", LF, "b" is written as ini=3, those three
// bytes and a closing LF. Storing the current layout by name keeps it right even if a record is
// skipped on reading.
std::string formatLayouts(const LayoutList& list)
{
    std::string out(kHeader);
    out += " 1\n";
    if (list.current >= 0 && std::size_t(list.current) < list.layouts.size())
        out += "current=" + list.layouts[std::size_t(list.current)].name + "\n";
    for (const SavedLayout& l : list.layouts) {
        out += "[layout]\nname=" + l.name + "\npanels=" + l.panels + "\nsecs=" + l.secs + "\nviews=" +
               std::to_string(l.views) + "\nini=" + std::to_string(l.ini.size()) + "\n" + l.ini + "\n";
    }
    return out;
}

// A file that cannot be read gives an empty list, and the reason is dropped.
LayoutList loadLayouts(const std::filesystem::path& path)
{
    std::string text, error;
    if (!platform::readWholeFile(path, text, error)) return {};
    return parseLayouts(text);
}

bool saveLayouts(const std::filesystem::path& path, const LayoutList& list, std::string& error)
{
    return platform::replaceFileAtomically(path, formatLayouts(list), error, platform::processTempSuffix());
}

// Replacing in place keeps the layout's position, and with it its shortcut. The name given here
// overrides the one in the record, and a refused name leaves the list as it was.
bool storeLayout(LayoutList& list, std::string name, SavedLayout record)
{
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (name.empty()) return false;
    record.name = name;
    for (std::size_t i = 0; i < list.layouts.size(); ++i)
        if (list.layouts[i].name == name) {
            list.layouts[i] = std::move(record);
            list.current = int(i);
            return true;
        }
    list.layouts.push_back(std::move(record));
    list.current = int(list.layouts.size() - 1);
    return true;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> parseDockingIni(const std::string& ini)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    std::size_t start = 0;
    while (start <= ini.size()) {
        std::size_t end = ini.find('\n', start);
        if (end == std::string::npos) end = ini.size();
        const std::string line = ini.substr(start, end - start);
        start = end + 1;
        if (line.find("DockNode") == std::string::npos && line.find("DockSpace") == std::string::npos) continue;
        const std::size_t id = line.find(" ID=0x"), sel = line.find(" Selected=0x");
        if (id == std::string::npos || sel == std::string::npos) continue;
        std::uint32_t a = 0, b = 0;
        // The offsets 6 and 12 are the lengths of " ID=0x" and " Selected=0x". Parsing stops at
        // the first character that is no hex digit, so " ID=0x0000001F Selected=0x0000002A" gives
        // the pair 31 and 42; a value that does not parse stays 0 and drops the line.
        std::from_chars(line.data() + id + 6, line.data() + line.size(), a, 16);
        std::from_chars(line.data() + sel + 12, line.data() + line.size(), b, 16);
        if (a != 0 && b != 0) pairs.emplace_back(a, b);
    }
    return pairs;
}

}  // namespace zelt::ui
