/*
 * Reads the paged bytes of an E57 file and turns its XML section into a tree of nodes. openE57
 * drives this: it opens the Reader, takes the header unchecked, sets the page size found there,
 * then reads the XML with checksums and parses it. Callers address logical bytes, which count page
 * payloads only; readPages maps them to pages and keeps the last one loaded, so a Reader carries
 * state between calls. The parser moves one XmlCursor forward, shared with its helpers and its own
 * recursive calls.
 */
#include "cloud/e57/e57_container.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/checksum.h"

namespace e57 {
namespace fs = std::filesystem;

bool Reader::open(const fs::path& path, std::string* error)
{
    file_.close();
    std::string why;
    if (!file_.open(path, zelt::platform::FileMode::Read, why)) {
        if (error) *error = "cannot open " + path.filename().string();
        return false;
    }
    // A size that cannot be read counts as 0, which openE57 then reports as a file too small.
    if (!file_.size(length_, why)) length_ = 0;
    // A provisional size, enough to read the header, which states the real one.
    pageSize_ = 1024;
    cacheValid_ = false;
    return true;
}

void Reader::setPageSize(std::uint64_t pageSize)
{
    // The cached bytes were cut by the old page size, so they are of no use under another. The
    // test has to come before the assignment.
    if (pageSize != pageSize_) cacheValid_ = false;
    pageSize_ = pageSize;
}

// Copies page by page, so a range may cross any number of pages. On failure, `dst` may already
// hold the bytes of the pages before the bad one.
bool Reader::readPages(std::uint64_t logical, void* dst, std::uint64_t length, bool check, std::string* error)
{
    auto fail = [&](const char* msg) {
        if (error) *error = msg;
        return false;
    };
    unsigned char* out = static_cast<unsigned char*>(dst);
    const std::uint64_t pay = payload();
    while (length > 0) {
        // With a payload of 1020 bytes, logical byte 1030 lies on page 1 at offset 10; the
        // checksum bytes of page 0 are not counted.
        const std::uint64_t page = logical / pay, at = logical % pay;
        // A page loaded without a check (the header shares page 0 with the XML) is checked when a checked read
        // needs it; otherwise a damaged first page would go unnoticed.
        if (cacheValid_ && cachedPage_ == page && check && !cacheChecked_) cacheValid_ = false;
        if (!cacheValid_ || cachedPage_ != page) {
            // The first test bounds `page` so that the product in the second cannot overflow for a
            // huge offset.
            if (page > length_ / pageSize_ + 1 || page * pageSize_ > length_)
                return fail("E57 file ends mid-page (truncated?)");
            // The buffer is zeroed first, so a page the file ends within has zeros after its last
            // byte.
            cache_.assign(pageSize_, 0);
            std::size_t got = 0;
            std::string why;
            file_.readSomeAt(page * pageSize_, cache_.data(), pageSize_, got, why);
            if (got == 0) return fail("read past the end of the E57 file (truncated?)");
            // Only a page read in full has its checksum at the expected place. A shorter one is
            // not compared and stays marked unchecked, so a later checked read loads it again.
            if (check && got == pageSize_) {
                const std::uint32_t crc = zelt::crc32c(cache_.data(), pay);
                const unsigned char* c = cache_.data() + pay;
                // The checksum is stored with its high byte first, unlike the header's numbers: 12
                // 34 56 78 is 0x12345678.
                const std::uint32_t stored = (std::uint32_t(c[0]) << 24) | (std::uint32_t(c[1]) << 16) |
                                             (std::uint32_t(c[2]) << 8) | c[3];
                if (crc != stored) return fail("E57 page checksum failed (file corrupt or not a real E57)");
            }
            cachedPage_ = page;
            cacheValid_ = true;
            cacheChecked_ = check && got == pageSize_;
        }
        const std::uint64_t n = std::min(pay - at, length);
        std::memcpy(out, cache_.data() + at, n);
        out += n;
        logical += n;
        length -= n;
    }
    return true;
}

bool readE57Pages(Reader& reader, std::uint64_t logical, void* dst, std::uint64_t length, bool check,
                  std::string* error)
{
    return reader.readPages(logical, dst, length, check, error);
}

// Looks at direct children only and gives the first of that name. The pointer is into `children`,
// so adding to that vector may invalidate it.
const XmlNode* XmlNode::child(std::string_view n) const
{
    for (const auto& c : children)
        if (c.name == n) return &c;
    return nullptr;
}

// A missing attribute and an empty one both give an empty string.
std::string XmlNode::attr(std::string_view n) const
{
    const auto it = attributes.find(std::string(n));
    return it == attributes.end() ? std::string() : it->second;
}

// Text after the number is ignored, so "1.5 m" gives 1.5. `out` is written only on success.
bool readXmlNumber(std::string_view t, double& out)
{
    std::size_t i = 0;
    while (i < t.size() && static_cast<unsigned char>(t[i]) <= 0x20) ++i;
    // std::from_chars takes no leading plus sign and skips no white space, so both are passed over
    // first.
    if (i < t.size() && t[i] == '+') ++i;
    double v;
    const auto r = std::from_chars(t.data() + i, t.data() + t.size(), v);
    // from_chars accepts "inf" and "nan"; the finite test keeps them out of the callers'
    // arithmetic.
    if (r.ec != std::errc() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

double XmlNode::attrNumber(std::string_view n, double fallback) const
{
    const auto it = attributes.find(std::string(n));
    double v;
    return it != attributes.end() && readXmlNumber(it->second, v) ? v : fallback;
}

double XmlNode::textNumber(double fallback) const
{
    double v;
    return !text.empty() && readXmlNumber(text, v) ? v : fallback;
}

double XmlNode::childNumber(std::string_view n, double fallback) const
{
    const XmlNode* c = child(n);
    return c ? c->textNumber(fallback) : fallback;
}

namespace {

bool startsAt(const XmlCursor& c, std::string_view s) { return c.text.substr(c.pos, s.size()) == s; }

// When the end mark is absent the cursor goes to the end of the text, so an unclosed comment stops
// the parser's loops instead of holding them.
void skipPast(XmlCursor& c, std::string_view end)
{
    const auto at = c.text.find(end, c.pos);
    c.pos = at == std::string_view::npos ? c.text.size() : at + end.size();
}

// Names are kept without their namespace prefix, so "nor:normalX" is found as "normalX".
// Attributes that differ only in prefix share one entry, and the later one wins.
std::string withoutPrefix(std::string_view name)
{
    const auto colon = name.find(':');
    return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

bool isNameEnd(char ch) { return ch == '\t' || ch == '\n' || ch == '\r' || ch == ' ' || ch == '/' || ch == '>'; }

}  // namespace

void skipXmlMisc(XmlCursor& c)
{
    // White space, declarations and comments may come in any order, so the loop runs until a round
    // moves nothing.
    for (;;) {
        const std::size_t before = c.pos;
        while (c.pos < c.text.size() && static_cast<unsigned char>(c.text[c.pos]) <= 0x20) ++c.pos;
        if (startsAt(c, "<?")) skipPast(c, "?>");
        else if (startsAt(c, "<!--")) skipPast(c, "-->");
        else if (startsAt(c, "<!DOCTYPE")) skipPast(c, ">");
        if (c.pos == before) return;
    }
}

void xmlUnescape(std::string& t)
{
    // The ampersand has to come last. "&amp;lt;" then ends as the text "&lt;"; decoded first, it
    // would turn into "<" on a later round.
    static const std::pair<const char*, char> entities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    for (const auto& [entity, ch] : entities) {
        const std::size_t len = std::strlen(entity);
        std::size_t at = 0;
        while ((at = t.find(entity, at)) != std::string::npos) {
            t.replace(at, len, 1, ch);
            // Steps past the character just written, so "&amp;amp;" becomes "&amp;" and is not
            // decoded again.
            at += 1;
        }
    }
}

// Expects the cursor at or before an element's opening bracket and leaves it behind that element.
// On failure the cursor and `out` stay wherever the parse stopped.
bool parseE57Xml(XmlCursor& c, XmlNode& out, std::string* error, int depth)
{
    auto fail = [&](const char* msg) {
        if (error) *error = msg;
        return false;
    };
    // Each level of nesting is a level of recursion, so this limit keeps a deeply nested text from
    // using up the stack.
    if (depth > kMaxXmlDepth) return fail("malformed E57 XML (nesting too deep)");
    out = XmlNode{};
    skipXmlMisc(c);
    if (c.pos >= c.text.size() || c.text[c.pos] != '<') return fail("malformed E57 XML (expected an element)");
    ++c.pos;
    std::size_t start = c.pos;
    while (c.pos < c.text.size() && !isNameEnd(c.text[c.pos])) ++c.pos;
    out.name = withoutPrefix(c.text.substr(start, c.pos - start));
    const std::string_view t = c.text;
    for (;;) {
        while (c.pos < t.size() && static_cast<unsigned char>(t[c.pos]) <= 0x20) ++c.pos;
        if (c.pos >= t.size()) return fail("malformed E57 XML (unterminated tag)");
        if (t[c.pos] == '/') {
            ++c.pos;
            if (c.pos < t.size() && t[c.pos] == '>') ++c.pos;
            // An element closed in its own tag has neither children nor text, so the content loop
            // is skipped.
            return true;
        }
        if (t[c.pos] == '>') {
            ++c.pos;
            break;
        }
        start = c.pos;
        while (c.pos < t.size() && t[c.pos] != '=' && !isNameEnd(t[c.pos])) ++c.pos;
        const std::string name = withoutPrefix(t.substr(start, c.pos - start));
        while (c.pos < t.size() && static_cast<unsigned char>(t[c.pos]) <= 0x20) ++c.pos;
        if (c.pos < t.size() && t[c.pos] == '=') {
            ++c.pos;
            while (c.pos < t.size() && static_cast<unsigned char>(t[c.pos]) <= 0x20) ++c.pos;
            char quote = '"';
            if (c.pos < t.size()) {
                if (t[c.pos] != '"' && t[c.pos] != '\'') continue;  // an unquoted value is dropped
                quote = t[c.pos];
                ++c.pos;
            }
            const std::size_t vs = c.pos;
            while (c.pos < t.size() && t[c.pos] != quote) ++c.pos;
            std::string value(t.substr(vs, c.pos - vs));
            if (c.pos < t.size()) ++c.pos;
            // Decoded only after the closing quote has been found, so an encoded quote inside the
            // value does not end it.
            xmlUnescape(value);
            if (!name.empty()) out.attributes[name] = std::move(value);
        } else if (!name.empty()) {
            // An attribute without a value is kept with an empty one.
            out.attributes[name] = std::string();
        } else if (c.pos < t.size() && start == c.pos) {
            ++c.pos;  // a stray byte that starts no name
        }
    }
    std::string buffer;
    for (;;) {
        if (c.pos >= t.size()) return true;  // no closing tag: complete, text dropped
        if (startsAt(c, "<![CDATA[")) {
            c.pos += 9;
            const auto end = t.find("]]>", c.pos);
            if (end == std::string_view::npos) {
                buffer.append(t.substr(c.pos));
                c.pos = t.size();
                break;
            }
            buffer.append(t.substr(c.pos, end - c.pos));
            c.pos = end + 3;
        } else if (startsAt(c, "<!--")) {
            skipPast(c, "-->");
        } else if (startsAt(c, "</")) {
            skipPast(c, ">");
            break;
        } else if (t[c.pos] == '<') {
            XmlNode child;
            // The child shares the cursor, which stands behind it on return. An error in any
            // descendant ends the whole parse.
            if (!parseE57Xml(c, child, error, depth + 1)) return false;
            out.children.push_back(std::move(child));
        } else {
            const auto next = t.find('<', c.pos);
            const std::size_t end = next == std::string_view::npos ? t.size() : next;
            // Text on both sides of a child is joined: "a<b/>c" leaves "ac" as the element's text.
            buffer.append(t.substr(c.pos, end - c.pos));
            c.pos = end;
        }
    }
    std::size_t b = 0, e = buffer.size();
    while (b < e && static_cast<unsigned char>(buffer[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(buffer[e - 1]) <= 0x20) --e;
    out.text = buffer.substr(b, e - b);
    xmlUnescape(out.text);
    return true;
}

bool openE57(const fs::path& path, Reader& reader, XmlNode& root, std::string* error)
{
    auto fail = [&](std::string msg) {
        if (error) *error = std::move(msg);
        return false;
    };
    if (!reader.open(path, error)) return false;
    if (reader.fileLength() < 48) return fail("too small to be an E57 file");
    unsigned char h[48];
    // Unchecked, because the true page size, and with it the checksum's place, is known only after
    // this read.
    if (!reader.readPages(0, h, 48, false, error)) return false;
    if (std::memcmp(h, "ASTM-E57", 8) != 0) return fail(path.filename().string() + ": not an E57 file (bad signature)");
    auto u64 = [&](int o) {
        std::uint64_t v = 0;
        // The header's numbers have their low byte first, so the loop starts at the highest: 00 04
        // and six zero bytes give 1024.
        for (int i = 7; i >= 0; --i) v = v << 8 | h[o + i];
        return v;
    };
    const std::uint64_t xmlOffset = u64(24), xmlLength = u64(32), pageSize = u64(40);
    // Tested before use, since readPages divides by the payload and allocates a buffer of a whole
    // page.
    if (pageSize < 64 || pageSize > (1u << 20) || pageSize % 4 != 0)
        return fail("E57 header declares an implausible page size");
    reader.setPageSize(pageSize);
    if (xmlLength < 1 || xmlLength > kMaxXmlBytes) return fail("E57 XML section is missing or implausibly large");
    // The XML cannot be longer than the file's payload.
    if (xmlLength > reader.fileLength()) return fail("read past the end of the E57 file (truncated?)");
    // Allocated only after both length tests, so a false length in the header cannot ask for more
    // memory than the file's size.
    std::string xml(static_cast<std::size_t>(xmlLength), '\0');
    // The header gives the XML's place as a physical offset in the file, while readPages counts
    // payload bytes, hence logicalOf.
    if (!reader.readPages(reader.logicalOf(xmlOffset), xml.data(), xmlLength, true, error)) return false;
    XmlCursor c{xml, 0};
    skipXmlMisc(c);
    return parseE57Xml(c, root, error);
}

}  // namespace e57
