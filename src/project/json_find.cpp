#include "project/json_find.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "project/json_cursor.h"
#include "project/json_text.h"

namespace zelt {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

std::size_t skipSpace(std::string_view t, std::size_t p)
{
    while (p < t.size() && isSpace(t[p])) ++p;
    return p;
}

// Past the closing quote of the string whose opening quote is at p; the end of the text when it is not closed.
std::size_t stringEnd(std::string_view t, std::size_t p, bool& closed)
{
    for (++p; p < t.size(); ++p) {
        if (t[p] == '\\') ++p;
        else if (t[p] == '"') {
            closed = true;
            return p + 1;
        }
    }
    closed = false;
    return t.size();
}

// Past the end of the value that starts at p: a string, a container (strings inside skipped) or a bare word.
std::size_t valueEnd(std::string_view t, std::size_t p, bool& closed)
{
    closed = true;
    if (p >= t.size()) return p;
    const char c = t[p];
    if (c == '"') return stringEnd(t, p, closed);
    if (c == '{' || c == '[') {
        std::size_t depth = 0;
        while (p < t.size()) {
            const char ch = t[p];
            if (ch == '"') {
                bool strClosed = false;
                p = stringEnd(t, p, strClosed);
                continue;
            }
            if (ch == '{' || ch == '[') ++depth;
            else if ((ch == '}' || ch == ']') && --depth == 0) return p + 1;
            ++p;
        }
        closed = false;
        return p;
    }
    while (p < t.size() && !isSpace(t[p]) && t[p] != ',' && t[p] != '}' && t[p] != ']') ++p;
    return p;
}

struct Member {
    std::string_view value;
    bool found = false, closed = false;
};

// Walks the scope's own members: when the scope is an object with its braces, the members inside them;
// otherwise the members of the text itself. visit(key, keyStart, value, closed) returns true to stop.
template <class Visit>
void walkMembers(std::string_view scope, Visit&& visit)
{
    std::size_t p = skipSpace(scope, 0);
    if (p < scope.size() && scope[p] == '{') ++p;
    while (p < scope.size()) {
        p = skipSpace(scope, p);
        if (p >= scope.size() || scope[p] == '}') break;
        if (scope[p] == ',') {
            ++p;
            continue;
        }
        bool closed = false;
        if (scope[p] == '"') {
            const std::size_t keyEnd = stringEnd(scope, p, closed);
            if (!closed) break;
            const std::string_view key = scope.substr(p + 1, keyEnd - p - 2);
            const std::size_t colon = skipSpace(scope, keyEnd);
            if (colon < scope.size() && scope[colon] == ':') {
                const std::size_t start = skipSpace(scope, colon + 1);
                const std::size_t end = valueEnd(scope, start, closed);
                if (visit(key, p, scope.substr(start, end - start), closed)) return;
                p = end;
                continue;
            }
            p = keyEnd;
            continue;
        }
        const std::size_t end = valueEnd(scope, p, closed);
        p = end > p ? end : p + 1;
    }
}

Member findMember(std::string_view scope, std::string_view name)
{
    Member m;
    walkMembers(scope, [&](std::string_view key, std::size_t, std::string_view value, bool closed) {
        if (key != name) return false;
        m.value = value;
        m.found = true;
        m.closed = closed;
        return true;
    });
    return m;
}

std::string_view containerText(std::string_view scope, std::string_view name, char open)
{
    const Member m = findMember(scope, name);
    if (!m.found || !m.closed || m.value.size() < 2 || m.value.front() != open) return {};
    return m.value.substr(1, m.value.size() - 2);
}

}  // namespace

std::unordered_map<std::string_view, std::string_view> jsonMemberScopes(std::string_view scope)
{
    std::unordered_map<std::string_view, std::string_view> scopes;
    walkMembers(scope, [&](std::string_view key, std::size_t keyStart, std::string_view value, bool) {
        const std::size_t end = std::size_t(value.data() + value.size() - scope.data());
        scopes.try_emplace(key, scope.substr(keyStart, end - keyStart));
        return false;
    });
    return scopes;
}

bool jsonMemberValue(std::string_view scope, std::string_view name, std::string_view& value)
{
    const Member m = findMember(scope, name);
    if (m.found) value = m.value;
    return m.found;
}

std::string_view jsonObjectText(std::string_view scope, std::string_view name) { return containerText(scope, name, '{'); }

std::string_view jsonArrayText(std::string_view scope, std::string_view name) { return containerText(scope, name, '['); }

std::vector<std::string_view> jsonSplitRecords(std::string_view text)
{
    std::vector<std::string_view> records;
    long depth = 0;
    std::size_t start = 0;
    for (std::size_t p = 0; p < text.size();) {
        const char c = text[p];
        if (c == '"') {
            bool closed = false;
            p = stringEnd(text, p, closed);
            continue;
        }
        if (c == '{') {
            if (depth == 0) start = p;
            ++depth;
        } else if (c == '}') {
            if (--depth == 0) records.push_back(text.substr(start, p + 1 - start));
        }
        ++p;
    }
    return records;
}

std::vector<double> parseNumbers(std::string_view text)
{
    std::vector<double> out;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const bool starts = isDigit(c) || c == '+' || c == '-' || (c == '.' && i + 1 < text.size() && isDigit(text[i + 1]));
        if (!starts) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() &&
               (isDigit(text[j]) || text[j] == '.' || text[j] == '+' || text[j] == '-' || text[j] == 'e' || text[j] == 'E'))
            ++j;
        // The conversion of the C library reads one leading '+'; the locale-free one reads none.
        std::size_t from = i;
        if (text[from] == '+') ++from;
        if (from < j && text[from] != '+' && !(from > i && text[from] == '-')) {
            double v = 0;
            const auto r = std::from_chars(text.data() + from, text.data() + j, v);
            if (r.ec == std::errc() && r.ptr != text.data() + from && std::isfinite(v)) out.push_back(v);
        }
        i = j;
    }
    return out;
}

double jsonNumber(std::string_view scope, std::string_view name, double fallback)
{
    const Member m = findMember(scope, name);
    if (!m.found || m.value.empty() || m.value.front() == '"' || m.value.front() == '{' || m.value.front() == '[')
        return fallback;
    const std::vector<double> v = parseNumbers(m.value.substr(0, 32));
    return v.empty() ? fallback : v.front();
}

bool jsonDecodeString(std::string_view quoted, std::string& out)
{
    JsonCursor c(quoted);
    return c.readString(out);
}

std::string jsonString(std::string_view scope, std::string_view name)
{
    std::string s;
    const Member m = findMember(scope, name);
    if (m.found && !m.value.empty() && m.value.front() == '"' && !jsonDecodeString(m.value, s)) s.clear();
    return s;
}

void jsonStringList(std::string_view scope, std::string_view name, std::vector<std::string>& out)
{
    out.clear();
    const Member m = findMember(scope, name);
    if (!m.found || !m.closed || m.value.empty() || m.value.front() != '[') return;
    JsonCursor c(m.value);
    if (!c.beginArray()) return;
    std::string s;
    while (c.nextItem())
        if (c.readString(s) && !s.empty()) out.push_back(s);
}

void jsonFixedString(std::string_view scope, std::string_view name, char* buffer, std::size_t size)
{
    const Member m = findMember(scope, name);
    std::string s;
    if (size == 0 || !m.found || m.value.empty() || m.value.front() != '"' || !jsonDecodeString(m.value, s)) return;
    s = fixedText(s, size - 1);
    std::memcpy(buffer, s.data(), s.size());
    std::memset(buffer + s.size(), 0, size - s.size());
}

bool jsonCloseCutText(std::string_view text, std::string& out, std::size_t* cutAt)
{
    // The open containers, and per container whether a key is expected next (objects only).
    std::string open;
    std::vector<char> expectKey;
    // The end of the last complete member or record: inside the document's object or one level below it,
    // so that a record cut short is left out whole rather than read with its missing members defaulted.
    std::size_t goodAt = 0, goodDepth = 0;
    const auto valueDone = [&](std::size_t at) {
        if (open.size() == 1 || open.size() == 2) goodAt = at, goodDepth = open.size();
    };
    std::size_t p = 0;
    while (p < text.size()) {
        const char c = text[p];
        if (isSpace(c)) {
            ++p;
        } else if (c == '{' || c == '[') {
            open += c;
            expectKey.push_back(c == '{');
            ++p;
            if (open.size() <= 2) goodAt = p, goodDepth = open.size();
        } else if (c == '}' || c == ']') {
            if (open.empty()) return false;
            open.pop_back();
            expectKey.pop_back();
            ++p;
            if (open.empty()) return false;  // the document is whole
            valueDone(p);
        } else if (c == ',') {
            if (!expectKey.empty() && open.back() == '{') expectKey.back() = 1;
            ++p;
        } else if (c == ':') {
            if (!expectKey.empty()) expectKey.back() = 0;
            ++p;
        } else if (c == '"') {
            bool closed = false;
            const std::size_t end = stringEnd(text, p, closed);
            if (!closed) break;
            const bool isKey = !expectKey.empty() && expectKey.back();
            p = end;
            if (!isKey) valueDone(p);
        } else {
            bool closed = false;
            const std::size_t end = valueEnd(text, p, closed);
            if (end >= text.size()) break;  // a word or number that the cut may have shortened
            p = end > p ? end : p + 1;
            valueDone(p);
        }
    }
    if (open.empty()) return false;
    out.assign(text.substr(0, goodAt));
    for (std::size_t d = goodDepth; d-- > 0;) out += open[d] == '{' ? '}' : ']';
    if (cutAt) *cutAt = goodAt;
    return true;
}

}  // namespace zelt
