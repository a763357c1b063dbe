/*
 * Cuts a file into lines out of one buffer. next() searches the bytes between begin_ and end_ for
 * a line end, and calls refill() only when it finds none; refill() slides those bytes to the front
 * and reads more behind them. Because of that slide, a returned line is valid only until the next
 * call.
 */
#include "cloud/formats/converter_lines.h"

#include "platform/file.h"

#include <cstring>
#include <string>

namespace zelt {

LineReader::LineReader(platform::File& file, std::size_t maxLine) : file_(file), maxLine_(maxLine)
{
    // Twice the limit leaves room to read: next() drops anything over maxLine_ before it calls
    // refill(), so at most half the buffer is in use then.
    buf_.resize(std::max<std::size_t>(maxLine_ * 2, 1 << 16));
}

bool LineReader::refill()
{
    if (eof_ || error_) return false;
    if (begin_ > 0) {
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buf_.size()) return false;
    std::size_t got = 0;
    std::string error;
    if (!file_.readSomeAt(readOffset_, buf_.data() + end_, buf_.size() - end_, got, error)) error_ = true;
    if (got == 0) {
        eof_ = true;
        return false;
    }
    readOffset_ += got;
    end_ += got;
    return true;
}

LineReader::Status LineReader::next(std::string_view& line)
{
    bool skipping = false;  // inside a line over the limit
    std::size_t scanned = 0;
    for (;;) {
        const char* base = buf_.data() + begin_;
        const std::size_t avail = end_ - begin_;
        // scanned skips bytes searched before the last refill, so a long line is not searched
        // again from its start.
        const void* nl = scanned < avail ? std::memchr(base + scanned, '\n', avail - scanned) : nullptr;
        if (nl || (avail > 0 && eof_)) {
            const std::size_t len = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - base) : avail;
            const std::size_t take = nl ? len + 1 : len;
            if (!skipping) lineStart_ = consumed_;
            ++lineNumber_;
            lastHadLineEnd_ = nl != nullptr;
            consumed_ += take;
            begin_ += take;
            if (skipping || len > maxLine_) {
                line = {};
                return Status::tooLong;
            }
            std::size_t n = len;
            while (n > 0 && (base[n - 1] == '\r' || base[n - 1] == '\n')) --n;
            line = std::string_view(base, n);
            return Status::line;
        }
        if (avail > maxLine_) {
            // Over the limit with no end in sight: drop what is buffered and keep looking for the line's end.
            if (!skipping) lineStart_ = consumed_;
            skipping = true;
            // Dropped bytes still count, so the offsets of later lines stay right.
            consumed_ += avail;
            begin_ = end_;
            scanned = 0;
        } else {
            scanned = avail;
        }
        if (!refill()) {
            if (end_ > begin_) continue;  // the last line without a line end
            // The file ended inside a dropped line: nothing is buffered, but the line must still
            // be counted and reported.
            if (skipping) {
                ++lineNumber_;
                lastHadLineEnd_ = false;
                line = {};
                return Status::tooLong;
            }
            return error_ ? Status::error : Status::end;
        }
    }
}

}  // namespace zelt
