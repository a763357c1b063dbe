/*
 * Turns crop records into text and back, and stores that text in a cloud's folder. Formatter and
 * parser share one field order (side, view size, matrix, vertex count, coordinates), so a change
 * to either needs the same change in the other and in the header that describes it. Reading loads
 * the whole file before parsing; writing fills a temporary file and puts it in place only once it
 * is complete.
 */
#include "render/crops_file.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file.h"

namespace zelt {

namespace {

// The parser skips the lines starting with # and checks only the last one, the format line.
constexpr std::string_view kHeader =
    "# ZELTA crops: the crops applied to this cloud, oldest first, one a line.\n"
    "# crop <1 hides inside, 0 outside> <view width> <view height> <16 numbers: the\n"
    "# cloud's file coordinates to the crop view's clip space, column by column>\n"
    "# <outline vertices> <x y of each, view pixels>\n"
    "zelta-crops 1\n";
// Stops the build when an edit changes the header's length.
static_assert(kHeader.size() == 291);

constexpr float kMaxViewSize = 1000000.0f;
constexpr std::size_t kMinVertices = 3;
// Tested before the outline is resized, so a damaged count can ask for 200,000 floats at most.
constexpr std::size_t kMaxVertices = 100000;

// %.Ng without the locale.
void appendNumber(std::string& out, double value, int precision)
{
    // At precision 17 the longest finite double, such as -1.2345678901234567e-308, takes 24
    // characters, so the buffer suffices and r.ec is not looked at.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    out.push_back(' ');
    out.append(buffer, r.ptr);
}

// Whitespace-separated words of one line, read in order.
class Words {
public:
    explicit Words(std::string_view line) : rest_(line) {}
    std::string_view next()
    {
        const std::size_t start = rest_.find_first_not_of(" \t");
        if (start == std::string_view::npos) return {};
        rest_.remove_prefix(start);
        // find_first_of gives npos for the last word; the minimum turns that into the rest of the
        // line.
        const std::size_t end = std::min(rest_.find_first_of(" \t"), rest_.size());
        const std::string_view word = rest_.substr(0, end);
        rest_.remove_prefix(end);
        return word;
    }
    template <class T> bool read(T& value)
    {
        const std::string_view word = next();
        if (word.empty()) return false;
        const auto r = std::from_chars(word.data(), word.data() + word.size(), value);
        // The whole word must be a number: "12px" fails, and so does "1.5" read into an integer.
        return r.ec == std::errc() && r.ptr == word.data() + word.size();
    }

private:
    std::string_view rest_;
};

bool readCropLine(Words& words, CropRecord& record)
{
    long long side = 0;
    if (!words.read(side)) return false;
    record.hideInside = side != 0;
    if (!words.read(record.viewWidth) || !words.read(record.viewHeight)) return false;
    // NaN fails both comparisons, so the view sizes need no separate finite test.
    const auto sizeOk = [](float v) { return v > 0.0f && v < kMaxViewSize; };
    if (!sizeOk(record.viewWidth) || !sizeOk(record.viewHeight)) return false;
    // from_chars accepts "inf" and "nan", hence the finite test on the matrix and on the
    // coordinates below.
    for (double& m : record.fileToClip)
        if (!words.read(m) || !std::isfinite(m)) return false;
    unsigned long long vertices = 0;
    if (!words.read(vertices) || vertices < kMinVertices || vertices > kMaxVertices) return false;
    record.outline.resize(std::size_t(vertices) * 2);
    for (float& c : record.outline)
        if (!words.read(c) || !std::isfinite(c)) return false;
    return true;
}

}  // namespace

std::string formatCropsFile(const std::vector<CropRecord>& crops)
{
    std::string out(kHeader);
    for (const CropRecord& c : crops) {
        out += c.hideInside ? "crop 1" : "crop 0";
        // Nine significant digits bring a float back exactly and 17 a double: 0.1f is written as
        // 0.100000001 and reads back as the same float.
        appendNumber(out, c.viewWidth, 9);
        appendNumber(out, c.viewHeight, 9);
        for (const double m : c.fileToClip) appendNumber(out, m, 17);
        out += ' ';
        // Vertices are counted, not numbers: an outline of 8 floats is written as 4, and the
        // reader doubles it again.
        out += std::to_string(c.outline.size() / 2);
        for (const float v : c.outline) appendNumber(out, v, 9);
        out += '\n';
    }
    return out;
}

bool parseCrops(std::string_view text, std::vector<CropRecord>& crops)
{
    crops.clear();
    bool headerSeen = false;
    while (!text.empty()) {
        // A last line without a newline ends at the text's size, and the clamp on the next removal
        // keeps it from running past the end.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // Takes off the carriage return of a file saved with Windows line ends, which would
        // otherwise stick to the last word and spoil its number.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        Words words(line);
        const std::string_view first = words.next();
        // The first line that is neither blank nor a comment has to be the format line; crop lines
        // ahead of it make the whole text fail.
        if (!headerSeen) {
            int version = 0;
            if (first != "zelta-crops" || !words.read(version) || version != 1) {
                crops.clear();
                return false;
            }
            headerSeen = true;
            continue;
        }
        // Lines starting with another word are passed over without an error.
        if (first != "crop") continue;
        CropRecord record;
        // The record is local to this line, so one that fails halfway never reaches the list.
        if (readCropLine(words, record)) crops.push_back(std::move(record));
    }
    return headerSeen;
}

bool readCropsFile(const std::filesystem::path& octreeFolder, std::vector<CropRecord>& crops)
{
    // Emptied before the early returns, so a failed read does not leave another cloud's crops in
    // the list.
    crops.clear();
    if (octreeFolder.empty()) return false;
    std::string bytes, error;
    if (!platform::readWholeFile(octreeFolder / "crops.txt", bytes, error)) return false;
    return parseCrops(bytes, crops);
}

bool writeCropsFile(const std::filesystem::path& octreeFolder, const std::vector<CropRecord>& crops,
                    std::string* error)
{
    const auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    std::error_code ec;
    if (octreeFolder.empty() || !std::filesystem::is_directory(octreeFolder, ec)) return fail("no octree folder");
    const std::filesystem::path target = octreeFolder / "crops.txt";
    if (crops.empty()) {
        // Removing a file that is not there sets no error, so saving an empty list twice succeeds
        // both times.
        std::filesystem::remove(target, ec);
        if (ec) return fail("cannot remove " + target.string());
        return true;
    }
    platform::AtomicFileWriter writer(target, ".tmp");
    std::string ignored;
    // The write is tried only after a successful open. The writer's own message is dropped for one
    // that names the path.
    if (!writer.open(ignored) || !writer.write(formatCropsFile(crops), ignored))
        return fail("cannot write " + writer.tempPath().string());
    // The target is replaced only here, after all the text has been written.
    if (!writer.commit(ignored)) return fail("cannot replace " + target.string());
    return true;
}

}  // namespace zelt
