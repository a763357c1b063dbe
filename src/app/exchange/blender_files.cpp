/*
 * Packs and checks the data of a file link with Blender, and writes its acknowledgement and
 * settings texts. appendBlock returns the byte offset that can stand first in a range pair, and
 * readRangePair turns such a pair into a pointer after checking it against the buffer. The
 * settings writer and reader must keep the same keys, as the reader skips unknown ones silently.
 */
#include "app/exchange/blender_files.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "app/exchange/blender_link.h"

namespace zelt {

std::size_t appendBlock(std::string& buffer, const void* bytes, std::size_t size)
{
    // Padding follows the block, so the next one starts on a multiple of 4: 10 bytes put into an
    // empty buffer return 0, and the next offset is 12.
    const std::size_t offset = buffer.size();
    buffer.append(static_cast<const char*>(bytes), size);
    while (buffer.size() % 4) buffer.push_back('\0');
    return offset;
}

bool readRangePair(const std::string& buffer, const JsonValue& value, std::size_t elementSize, const char** start,
                   std::size_t* count)
{
    if (value.kind != JsonKind::Array || value.size() != 2) return false;
    const JsonValue& a = value.at(std::uint64_t(0));
    const JsonValue& b = value.at(std::uint64_t(1));
    if (a.kind != JsonKind::Number || b.kind != JsonKind::Number) return false;
    const double offset = a.numberValue, n = b.numberValue;
    // The negated comparisons also reject NaN. Infinity passes here and fails the size test below.
    if (!(offset >= 0) || !(n >= 0) || offset != std::floor(offset) || n != std::floor(n)) return false;
    const double size = double(buffer.size());
    // Tested as doubles first, because casting an out-of-range double to size_t is undefined;
    // dividing avoids an overflowing product. With 100 bytes, offset 40 and 12-byte elements, a
    // count of 5 passes and 6 fails.
    if (offset > size || n > (size - offset) / double(elementSize)) return false;
    const std::size_t o = std::size_t(offset), c = std::size_t(n);
    if (c > (buffer.size() - o) / elementSize) return false;
    // The pointer borrows from buffer and goes stale once that is changed.
    if (start) *start = buffer.data() + o;
    if (count) *count = c;
    return true;
}

bool plainBufferName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find_first_of("/\\:") != std::string::npos) return false;
    // Refuses two dots anywhere, so "a..b" fails as well.
    return name.find("..") == std::string::npos;
}

std::string zeltaAckText(const std::string& session, std::uint64_t takenSeq, const std::string& takenSession,
                         double wallSeconds, unsigned long pid)
{
    char text[256];
    // jsonQuote supplies the quotes around both sessions. The time is floored, so 12.7 is written
    // as 12.000.
    std::snprintf(text, sizeof text, "{\"format\":\"zelta-link\",\"session\":%s,\"seq\":%llu,\"of\":%s,\"time\":%.3f,\"pid\":%lu}",
                  jsonQuote(session).c_str(), static_cast<unsigned long long>(takenSeq), jsonQuote(takenSession).c_str(),
                  std::floor(wallSeconds), pid);
    return text;
}

std::string newLinkSession()
{
    std::random_device device;
    // The clock is mixed in so that seeds still differ where random_device repeats its values.
    const std::uint64_t seed = ((std::uint64_t(device()) << 32) | device()) ^
                               std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937_64 twister(seed);
    std::string session;
    for (int i = 0; i < 12; ++i) session.push_back("0123456789abcdef"[twister() & 15]);
    return session;
}

// step must not be zero. For 0.37 and a step of 0.25, 1.48 rounds to 1 and gives 0.25.
double roundToStep(double value, double step) { return std::round(value / step) * step; }

namespace {

std::string numberText(double v)
{
    std::ostringstream s;
    // The classic locale keeps the decimal point that numberOf expects, whatever the program's
    // locale.
    s.imbue(std::locale::classic());
    s << v;
    return s.str();
}

long long integerOf(const std::string& text)
{
    long long v = 0;
    const char* end = text.data() + text.size();
    const char* begin = text.data();
    // from_chars takes no leading plus. Unreadable or overflowing text leaves v at 0.
    if (begin != end && *begin == '+') ++begin;
    std::from_chars(begin, end, v);
    return v;
}

double numberOf(const std::string& text)
{
    double v = 0;
    const char* begin = text.data();
    if (!text.empty() && *begin == '+') ++begin;
    std::from_chars(begin, text.data() + text.size(), v);
    // from_chars accepts "inf" and "nan"; they become 0 because clamping would let NaN through.
    return std::isfinite(v) ? v : 0.0;
}

}  // namespace

std::string blenderSettingsText(const BlenderLinkState& s)
{
    const auto flag = [](bool b) { return b ? "1" : "0"; };
    std::string text = "dir=" + s.folder;
    text += "\nexe=" + s.blenderExe;
    text += std::string("\nautosend=") + flag(s.autoSend);
    text += std::string("\nautorecv=") + flag(s.autoReceive);
    text += std::string("\ncloud=") + flag(s.sendCloud);
    text += "\ncloudpts=" + std::to_string(s.cloudPoints);
    text += std::string("\ncloudnear=") + flag(s.cloudNear);
    text += "\ncloudmargin=" + numberText(s.cloudMargin);
    text += "\npointsize=" + numberText(s.pointSize);
    text += std::string("\nselonly=") + flag(s.selectedOnly);
    text += "\n";
    return text;
}

void applyBlenderSettingsText(const std::string& text, BlenderLinkState& s)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only the first equals sign splits the line, so a path may contain more.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "dir") {
            // An empty folder keeps the current one, whereas an empty exe is taken over.
            if (!value.empty()) s.folder = value;
        } else if (key == "exe") {
            s.blenderExe = value;
        } else if (key == "autosend") {
            s.autoSend = value == "1";
        } else if (key == "autorecv") {
            s.autoReceive = value == "1";
        } else if (key == "cloud") {
            s.sendCloud = value == "1";
        } else if (key == "cloudpts") {
            // Clamped before narrowing to 32 bits: 9000000000 becomes 5000000, and unreadable text
            // becomes 1000.
            s.cloudPoints = std::int32_t(std::clamp(integerOf(value), 1000LL, 5000000LL));
        } else if (key == "cloudnear") {
            s.cloudNear = value == "1";
        } else if (key == "cloudmargin") {
            s.cloudMargin = float(std::clamp(numberOf(value), 0.0, 1000.0));
        } else if (key == "pointsize") {
            s.pointSize = float(std::clamp(numberOf(value), 0.001, 1.0));
        } else if (key == "selonly") {
            s.selectedOnly = value == "1";
        }
    }
}

}  // namespace zelt
