#pragma once
// Reading text clouds line by line with a bounded line length, and reading numbers without the locale.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <vector>

namespace zelt {
namespace platform {
class File;
}

// Longest line a converter accepts; a longer one is skipped whole and reported as too long.
inline constexpr std::size_t kMaxLineBytes = 1 << 20;

// Lines of a file read in large blocks. A returned line has its trailing "\r" and "\n" removed and stays valid
// until the next call.
class LineReader {
public:
    // Reads the open file from its start.
    explicit LineReader(platform::File& file, std::size_t maxLine = kMaxLineBytes);

    enum class Status { line, tooLong, end, error };
    // The next line. tooLong: a line over the limit was consumed up to its end (line holds nothing).
    Status next(std::string_view& line);

    // For a reader that starts inside a file, before its first line: it reads on from byte bytesBefore, and
    // counts the lines and bytes before that.
    void startAt(std::uint64_t linesBefore, std::uint64_t bytesBefore)
    {
        lineNumber_ = linesBefore;
        consumed_ = bytesBefore;
        readOffset_ = bytesBefore;
    }

    std::uint64_t lineNumber() const { return lineNumber_; }  // of the line last returned, from 1
    std::uint64_t lineStart() const { return lineStart_; }    // byte offset of that line in the file
    std::uint64_t consumed() const { return consumed_; }      // bytes of the file consumed so far
    bool lastHadLineEnd() const { return lastHadLineEnd_; }   // the line last returned ended with "\n"

private:
    bool refill();

    platform::File& file_;
    std::uint64_t readOffset_ = 0;
    std::size_t maxLine_;
    std::vector<char> buf_;
    std::size_t begin_ = 0, end_ = 0;
    bool eof_ = false, error_ = false, lastHadLineEnd_ = false;
    std::uint64_t lineNumber_ = 0, lineStart_ = 0, consumed_ = 0;
};

// A line is blank when every byte is at most 0x20.
inline bool isBlankLine(std::string_view s)
{
    for (unsigned char c : s)
        if (c > 0x20) return false;
    return true;
}

// Reads one finite decimal number from the start of s (after blanks; an optional sign), in the C locale's syntax
// whatever the process locale. Non-finite values ("nan", "inf", overflow) are not numbers. Returns the bytes used,
// 0 when there is no number.
inline std::size_t readFiniteNumber(const char* begin, const char* end, double& out)
{
    const char* p = begin;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    const char* start = p;
    if (p < end && *p == '+') ++p;
    if (p < end && (*p == 'n' || *p == 'N' || *p == 'i' || *p == 'I')) return 0;
    if (p + 1 < end && (*p == '-') && (p[1] == 'n' || p[1] == 'N' || p[1] == 'i' || p[1] == 'I')) return 0;
    if (start != p && p < end && *p == '-') return 0;  // "+-1"
    double v = 0;
    auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc() || !std::isfinite(v)) return 0;
    out = v;
    return static_cast<std::size_t>(r.ptr - begin);
}

// Up to maxCount numbers separated by white space, read left to right until the first text that is not one.
inline int readNumbers(std::string_view line, double* out, int maxCount)
{
    const char* p = line.data();
    const char* end = p + line.size();
    int n = 0;
    while (n < maxCount) {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        if (p >= end) break;
        double v;
        std::size_t used = readFiniteNumber(p, end, v);
        if (used == 0) break;
        const char* q = p + used;
        out[n++] = v;
        if (q < end && !(*q == ' ' || *q == '\t')) break;  // "1,2,3" yields one number
        p = q;
    }
    return n;
}

}  // namespace zelt
