// Reading the DXF file: group-code pairs, records grouped into the ENTITIES list and the block table, the
// walk, and the final lists with their layer colours.
#include "cad/dxf_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "cad/dxf_records.h"
#include "platform/file.h"

namespace zelt {
namespace dxfin {

double atofC(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f'))
        ++i;
    if (i < s.size() && s[i] == '+') ++i;
    double v = 0;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(v)) return 0.0;
    return v;
}

std::int32_t atoiC(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i < s.size() && s[i] == '+') ++i;
    long long v = 0;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
    if (r.ec == std::errc::result_out_of_range) return std::numeric_limits<std::int32_t>::min();
    if (r.ec != std::errc()) return 0;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

namespace {

bool validUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0 || i + std::size_t(n) >= s.size() + (n == 0 ? 1 : 0)) {
            if (n != 0) return false;
        }
        for (int k = 1; k <= n; ++k)
            if (i + std::size_t(k) >= s.size() || (static_cast<unsigned char>(s[i + std::size_t(k)]) & 0xC0) != 0x80)
                return false;
        i += std::size_t(n) + 1;
    }
    return true;
}

void appendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
    else if (cp < 0x10000)
        out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    else
        out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F)),
            out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
}

// Windows-1252, the code page of Western-European drawings before 2007, for the bytes 0x80 to 0x9F.
const std::uint16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                       0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

std::string fromCp1252(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 8);
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) out += ch;
        else if (c < 0xA0) appendUtf8(out, kCp1252High[c - 0x80]);
        else appendUtf8(out, c);
    }
    return out;
}

}  // namespace

std::string Walker::text(std::string_view raw) const
{
    if (codePageText && !validUtf8(raw)) return dxfDecodeUnicode(fromCp1252(raw));
    if (raw.find("\\U+") == std::string_view::npos && raw.find("\\u+") == std::string_view::npos)
        return std::string(raw);
    return dxfDecodeUnicode(std::string(raw));
}

}  // namespace dxfin

using namespace dxfin;

void trimDxfLine(std::string& s)
{
    if (!s.empty() && s.back() == '\r') s.pop_back();
    std::size_t e = s.size();
    while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    std::size_t b = 0;
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    s = s.substr(b, e - b);
}

namespace {

std::string_view trimView(std::string_view s)
{
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

const DxfImport::Rgba kPalette[12] = {{66, 133, 244, 255}, {52, 168, 83, 255},  {251, 188, 5, 255},
                                      {234, 67, 53, 255},  {255, 109, 0, 255},  {70, 189, 198, 255},
                                      {161, 66, 244, 255}, {236, 64, 122, 255}, {171, 71, 188, 255},
                                      {38, 166, 154, 255}, {156, 204, 101, 255}, {120, 144, 156, 255}};

// The group-code pairs of the file one at a time, as views into its bytes: records are cut from the stream as
// it goes, so the pairs of the whole file are never held (and copied) at once.
class PairStream {
public:
    explicit PairStream(std::string_view bytes) : bytes_(bytes) {}

    bool next(Pair& p)
    {
        std::string_view codeLine, value;
        if (!nextLine(codeLine) || !nextLine(value)) return false;
        codeLine = trimView(codeLine);
        if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
        p.code = smallCode(codeLine);
        p.value = (codeLine == "1" || codeLine == "3") ? value : trimView(value);
        return true;
    }

private:
    // Group codes are short runs of digits; anything else goes the general way.
    static std::int32_t smallCode(std::string_view s)
    {
        if (s.empty() || s.size() > 6) return atoiC(s);
        std::int32_t v = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return atoiC(s);
            v = v * 10 + (c - '0');
        }
        return v;
    }

    bool nextLine(std::string_view& line)
    {
        if (pos_ >= bytes_.size()) return false;
        const void* nl = std::memchr(bytes_.data() + pos_, '\n', bytes_.size() - pos_);
        const std::size_t e = nl ? std::size_t(static_cast<const char*>(nl) - bytes_.data()) : bytes_.size();
        line = bytes_.substr(pos_, e - pos_);
        pos_ = e + 1;
        return true;
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
};

bool isPaperSpace(const Rec& r)
{
    const Pair* p = r.first(67);
    return p && atoiC(p->value) == 1;
}

}  // namespace

std::string dxfStripMText(const std::string& text) { return stripMText(text, ' '); }

std::uint8_t dxfLinetypeKind(const std::string& name, float& dashLength)
{
    std::string up = name;
    for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
    dashLength = 0.5f;
    if (up.rfind("ZL", 0) == 0) {
        std::size_t u = up.find('_');
        if (u != std::string::npos) dashLength = float(std::max(1.0, atofC(std::string_view(up).substr(u + 1))) / 1000.0);
    }
    if (up.find("DASHDOT") != std::string::npos || up.find("CENTER") != std::string::npos) return 3;
    if (up.find("DASH") != std::string::npos || up.find("HIDDEN") != std::string::npos) return 1;
    if (up.find("DOT") != std::string::npos) return 2;
    return 0;
}

DxfImport::Rgba dxfLayerColour(std::vector<std::string>& layers, const std::string& name)
{
    std::size_t i = 0;
    while (i < layers.size() && layers[i] != name) ++i;
    if (i == layers.size()) layers.push_back(name);
    if (name == "0") return {255, 234, 0, 255};
    return kPalette[i % 12];
}

std::string dxfDecodeUnicode(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    auto hexv = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 7 <= s.size() && (s[i + 1] == 'U' || s[i + 1] == 'u') && s[i + 2] == '+') {
            std::uint32_t cp = 0;
            bool ok = true;
            for (int k = 0; ok && k < 4; ++k) {
                int h = hexv(s[i + 3 + std::size_t(k)]);
                if (h < 0) ok = false;
                else cp = cp * 16 + std::uint32_t(h);
            }
            if (ok) {
                appendUtf8(out, cp);
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool readDxf(const std::string& path, DxfImport& out, std::string* error, bool textsAsPoints,
             const DxfReadLimits& limits)
{
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    std::string bytes, why;
    if (!platform::readWholeFile(path, bytes, why)) return fail("cannot open " + path);
    if (bytes.size() >= 18 && std::memcmp(bytes.data(), "AutoCAD Binary DXF", 18) == 0)
        return fail(path + " is a binary DXF -- save it as ASCII DXF (SAVEAS, any ASCII version)");
    if (bytes.find('\0') != std::string::npos)
        return fail(path + " is not a text DXF file (it holds NUL bytes)");

    PairStream stream(bytes);
    Pair pair;
    bool more = stream.next(pair);
    while (more && pair.code != 0) more = stream.next(pair);
    std::vector<Pair> codes;  // the pairs of the record being read; its storage is reused from record to record

    // Group the pairs into records.
    std::map<std::string, Block, std::less<>> blocks;
    std::vector<Rec> top;
    std::string section;
    Block* openBlock = nullptr;
    std::vector<Rec>* polyList = nullptr;  // the open polyline is the last record of this list
    std::string version, codePage;
    std::map<std::string, std::int64_t> skipped;
    while (more) {
        Rec rec;
        rec.type = pair.value;
        codes.clear();
        while ((more = stream.next(pair)) && pair.code != 0) codes.push_back(pair);
        // Only section starts and the records of BLOCKS and ENTITIES are looked at again; the rest (tables,
        // objects) are passed over without keeping their pairs.
        if (rec.type == "SECTION" || section == "BLOCKS" || section == "ENTITIES")
            rec.codes.assign(codes.begin(), codes.end());
        if (rec.type == "SECTION") {
            section = std::string(rec.str(2));
            polyList = nullptr;
            if (section == "HEADER") {
                for (std::size_t k = 0; k + 1 < rec.codes.size(); ++k) {
                    if (rec.codes[k].code != 9) continue;
                    if (rec.codes[k].value == "$ACADVER") version = std::string(rec.codes[k + 1].value);
                    if (rec.codes[k].value == "$DWGCODEPAGE") codePage = std::string(rec.codes[k + 1].value);
                }
            }
            continue;
        }
        if (rec.type == "ENDSEC") {
            section.clear();
            polyList = nullptr;
            continue;
        }
        std::vector<Rec>* target = nullptr;
        if (section == "BLOCKS") {
            if (rec.type == "BLOCK") {
                auto it = blocks.find(rec.str(2));
                if (it == blocks.end()) it = blocks.emplace(std::string(rec.str(2)), Block{}).first;
                openBlock = &it->second;
                openBlock->base = {rec.num(10, 0), rec.num(20, 0), rec.num(30, 0)};
                polyList = nullptr;
                continue;
            }
            if (rec.type == "ENDBLK") {
                openBlock = nullptr;
                polyList = nullptr;
                continue;
            }
            if (!openBlock) continue;
            target = &openBlock->entities;
        } else if (section == "ENTITIES") {
            target = &top;
        } else {
            continue;
        }
        if (rec.type == "VERTEX") {
            if (polyList) polyList->back().vertices.push_back(std::move(rec));
            continue;
        }
        if (rec.type == "SEQEND") {
            polyList = nullptr;
            continue;
        }
        // Paper-space entities (title blocks, viewport frames) are drawn in sheet units, not in the model's.
        const bool paper = target == &top && isPaperSpace(rec);
        if (rec.type == "ATTRIB") {
            ++skipped[paper ? "paper space" : "ATTRIB"];
            continue;
        }
        if (paper) {
            ++skipped["paper space"];
            polyList = nullptr;
            continue;
        }
        const bool poly = rec.type == "POLYLINE";
        target->push_back(std::move(rec));
        polyList = poly ? target : nullptr;
    }

    Walker w(blocks);
    w.skipped = std::move(skipped);
    w.textsAsPoints = textsAsPoints;
    w.limits = limits;
    // Before AutoCAD 2007 (AC1021) text is in the drawing's code page, not UTF-8.
    w.codePageText = !version.empty() && version < "AC1021" &&
                     (codePage.empty() || codePage == "ANSI_1252" || codePage == "ansi_1252");
    w.readDxfEntity(top, DxfMatrix{}, std::string(), 0);
    if (w.overBudget)
        return fail("cannot import " + path + ": " + w.budgetError +
                    " -- explode or purge the nested blocks in the CAD program first");
    if (w.lines.empty() && w.arcs.empty() && w.polylines.empty() && w.splines.empty() && w.points.empty() &&
        w.texts.empty() && w.ellipses.empty() && w.xlines.empty() && w.leaders.empty())
        return fail("no LINE, POLYLINE, CIRCLE, ARC, SPLINE, POINT, TEXT or INSERT found in the DXF");

    DxfImport result;
    std::vector<std::string> layerNames;
    result.lines.reserve(w.lines.size());
    result.lineInsert.reserve(w.lines.size());
    for (const Walker::Line& l : w.lines) {
        LineRecord r;
        r.a = l.a;
        r.b = l.b;
        r.colour = dxfLayerColour(layerNames, l.layer);
        draw::setFixedText(r.layer, l.layer.c_str());
        r.ownColour = 0;
        r.dashStyle = l.lineType;
        r.dashLength = l.dashLength;
        result.lines.push_back(r);
        result.lineInsert.push_back(l.insert);
    }
    auto colour = [&](auto& list) {
        for (auto& e : list) e.colour = dxfLayerColour(layerNames, e.layer);
    };
    colour(w.arcs);
    colour(w.polylines);
    colour(w.splines);
    colour(w.points);
    colour(w.texts);
    colour(w.ellipses);
    colour(w.xlines);
    colour(w.leaders);
    result.arcs = std::move(w.arcs);
    result.polylines = std::move(w.polylines);
    result.splines = std::move(w.splines);
    result.points = std::move(w.points);
    result.texts = std::move(w.texts);
    result.ellipses = std::move(w.ellipses);
    result.xlines = std::move(w.xlines);
    result.leaders = std::move(w.leaders);
    result.inserts = std::move(w.inserts);
    result.skipped = std::move(w.skipped);
    out = std::move(result);
    return true;
}

}  // namespace zelt
