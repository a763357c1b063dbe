#include "project/json_cursor.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

#include "core/utf8.h"

namespace zelt {
namespace {

bool isWordChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
}

}  // namespace

void JsonCursor::ws()
{
    while (p_ < s_.size()) {
        char c = s_[p_];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') ++p_;
        else break;
    }
}

void JsonCursor::fail()
{
    if (!failed_) {
        failed_ = true;
        errorAt_ = p_;
    }
    p_ = s_.size();
}

bool JsonCursor::atEnd()
{
    ws();
    return p_ >= s_.size();
}

JsonCursor::Kind JsonCursor::peek()
{
    if (failed_) return Kind::Bad;
    ws();
    if (p_ >= s_.size()) return Kind::End;
    char c = s_[p_];
    if (c == '{') return Kind::Object;
    if (c == '[') return Kind::Array;
    if (c == '"') return Kind::String;
    if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) {
        // "-inf", "-nan": a sign before a word.
        if ((c == '-' || c == '+') && p_ + 1 < s_.size() && std::isalpha(static_cast<unsigned char>(s_[p_ + 1])))
            return Kind::Word;
        return Kind::Number;
    }
    if (std::isalpha(static_cast<unsigned char>(c))) return Kind::Word;
    return Kind::Bad;
}

void JsonCursor::skipWord()
{
    if (p_ < s_.size() && (s_[p_] == '-' || s_[p_] == '+')) ++p_;
    while (p_ < s_.size() && isWordChar(s_[p_])) ++p_;
}

bool JsonCursor::scanNumber(double* out)
{
    std::size_t start = p_;
    // Whole numbers (ids, colours, flags: most of a document) without the general conversion.
    {
        std::size_t q = p_;
        bool neg = s_[q] == '-';
        if (neg) ++q;
        std::size_t digits0 = q;
        std::uint64_t v = 0;
        while (q < s_.size() && s_[q] >= '0' && s_[q] <= '9' && q - digits0 < 15) v = v * 10 + std::uint64_t(s_[q++] - '0');
        if (q > digits0 && (q >= s_.size() || !(isWordChar(s_[q]) || s_[q] == '+' || s_[q] == '-'))) {
            p_ = q;
            if (out) *out = neg ? -double(v) : double(v);
            return true;
        }
    }
    if (s_[p_] == '+') ++p_;  // not JSON, but harmless
    const char* b = s_.data() + p_;
    const char* e = s_.data() + s_.size();
    double v = 0.0;
    auto r = std::from_chars(b, e, v);
    if (r.ec == std::errc::invalid_argument || r.ptr == b) {
        p_ = start;
        fail();
        return false;
    }
    p_ = std::size_t(r.ptr - s_.data());
    // Digits glued to letters ("1x") are no JSON number.
    if (p_ < s_.size() && isWordChar(s_[p_])) {
        fail();
        return false;
    }
    if (r.ec == std::errc::result_out_of_range || !std::isfinite(v)) return false;
    if (out) *out = v;
    return true;
}

bool JsonCursor::readStringBody(std::string* out)
{
    // At the opening quote.
    ++p_;
    std::size_t runStart = p_;
    while (p_ < s_.size()) {
        char c = s_[p_];
        if (c == '"') {
            if (out) out->append(s_.data() + runStart, p_ - runStart);
            ++p_;
            return true;
        }
        if (c != '\\') {
            ++p_;
            continue;
        }
        if (out) out->append(s_.data() + runStart, p_ - runStart);
        if (p_ + 1 >= s_.size()) break;
        char e = s_[p_ + 1];
        p_ += 2;
        switch (e) {
        case 'n': if (out) *out += '\n'; break;
        case 't': if (out) *out += '\t'; break;
        case 'r': if (out) *out += '\r'; break;
        case 'b': if (out) *out += '\b'; break;
        case 'f': if (out) *out += '\f'; break;
        case 'u': {
            auto hex4 = [&](std::size_t at, std::uint32_t& v) {
                if (at + 4 > s_.size()) return false;
                v = 0;
                for (int k = 0; k < 4; ++k) {
                    int h = hexDigitValue(s_[at + k]);
                    if (h < 0) return false;
                    v = v * 16 + std::uint32_t(h);
                }
                return true;
            };
            std::uint32_t cp = 0;
            if (!hex4(p_, cp)) {
                fail();
                return false;
            }
            p_ += 4;
            if (isHighSurrogate(cp)) {
                std::uint32_t lo = 0;
                if (p_ + 1 < s_.size() && s_[p_] == '\\' && s_[p_ + 1] == 'u' && hex4(p_ + 2, lo) &&
                    isLowSurrogate(lo)) {
                    p_ += 6;
                    cp = combineSurrogates(cp, lo);
                } else {
                    cp = 0xFFFD;
                }
            } else if (isLowSurrogate(cp)) {
                cp = 0xFFFD;
            }
            if (out) appendUtf8(*out, cp);
            break;
        }
        case '"': case '\\': case '/': if (out) *out += e; break;
        default:
            // Not a JSON escape: older files wrote some texts (layer names, Windows paths) unescaped, so the
            // backslash is part of the text.
            if (out) {
                *out += '\\';
                *out += e;
            }
        }
        runStart = p_;
    }
    fail();
    return false;
}

void JsonCursor::skipValue()
{
    switch (peek()) {
    case Kind::Object: {
        beginObject();
        std::string key;
        while (nextMember(key)) skipValue();
        break;
    }
    case Kind::Array:
        beginArray();
        while (nextItem()) skipValue();
        break;
    case Kind::String: readStringBody(nullptr); break;
    case Kind::Number: scanNumber(nullptr); break;
    case Kind::Word: skipWord(); break;
    case Kind::End:
    case Kind::Bad: fail(); break;
    }
}

bool JsonCursor::beginContainer(Kind kind)
{
    if (peek() != kind) {
        skipValue();
        return false;
    }
    if (first_.size() >= kMaxDepth) {
        tooDeep_ = !failed_;
        fail();
        return false;
    }
    ++p_;
    first_.push_back(1);
    return true;
}

bool JsonCursor::nextEntry(char close)
{
    if (failed_ || first_.empty()) return false;
    ws();
    if (p_ >= s_.size()) {
        fail();
        return false;
    }
    if (s_[p_] == close) {
        ++p_;
        first_.pop_back();
        return false;
    }
    if (!first_.back()) {
        if (s_[p_] != ',') {
            fail();
            return false;
        }
        ++p_;
    }
    first_.back() = 0;
    return true;
}

bool JsonCursor::beginObject() { return beginContainer(Kind::Object); }

bool JsonCursor::nextMember(std::string& key)
{
    if (!nextEntry('}')) return false;
    ws();
    if (p_ >= s_.size() || s_[p_] != '"') {
        fail();
        return false;
    }
    key.clear();
    if (!readStringBody(&key)) return false;
    ws();
    if (p_ >= s_.size() || s_[p_] != ':') {
        fail();
        return false;
    }
    ++p_;
    return true;
}

bool JsonCursor::beginArray() { return beginContainer(Kind::Array); }

bool JsonCursor::nextItem() { return nextEntry(']'); }

bool JsonCursor::readNumber(double& out)
{
    if (peek() != Kind::Number) {
        skipValue();
        return false;
    }
    return scanNumber(&out);
}

bool JsonCursor::readString(std::string& out)
{
    out.clear();
    if (peek() != Kind::String) {
        skipValue();
        return false;
    }
    return readStringBody(&out);
}

bool JsonCursor::readNumbers(std::vector<double>& out, std::size_t* skipped)
{
    out.clear();
    if (!beginArray()) return false;
    while (nextItem()) {
        double v;
        if (readNumber(v)) out.push_back(v);
        else if (skipped) ++*skipped;
    }
    return !failed_;
}

}  // namespace zelt
