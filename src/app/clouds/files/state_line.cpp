/*
 * Turns a cloud slot's settings into one line of space-separated tokens and reads such a line
 * back. The line starts with values known by their position, the transform first, and goes on with
 * items that each start with a key word; names and paths are written as hex so that no token holds
 * a space. The reader applies items as it meets them and stops at the first one it cannot read,
 * keeping what it already applied. Settings kept outside the slot go into tables under its source
 * path, so that path must be set beforehand. The slot id is a last item, added and read by
 * functions of its own.
 */
#include "app/clouds/files/state_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <sstream>

namespace zelt {

namespace {

// Numbers are written and read without the locale.
void appendNumber(std::string& out, double v, int precision)
{
    // At most 17 significant digits are asked for, which with sign, point and exponent come to 24
    // characters, so the buffer cannot run out and the error code needs no check.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
    out.push_back(' ');
    out.append(buf, r.ptr);
}

void appendInt(std::string& out, long long v)
{
    out.push_back(' ');
    out += std::to_string(v);
}

// Splits the line once and hands the tokens out in order. A single read that fails leaves its
// token in place, so the caller can still read it as something else.
class Tokens {
public:
    explicit Tokens(const std::string& line)
    {
        std::istringstream in(line);
        std::string t;
        while (in >> t) tokens_.push_back(t);
    }
    bool done() const { return at_ >= tokens_.size(); }
    // The position never passes the end, so this cannot wrap around.
    std::size_t left() const { return tokens_.size() - at_; }
    bool word(std::string& out)
    {
        if (done()) return false;
        out = tokens_[at_++];
        return true;
    }
    bool number(double& out) { return parsed(out); }
    bool integer(long long& out) { return parsed(out); }
    // Stops at the first bad token, but the numbers before it are already taken and stored, so a
    // caller should give the item up on false.
    template <std::size_t N>
    bool numbers(std::array<double, N>& out)
    {
        for (double& v : out)
            if (!number(v)) return false;
        return true;
    }

private:
    // The next token read as a T, all of it; nothing is taken when it is not one.
    template <class T>
    bool parsed(T& out)
    {
        if (done()) return false;
        const std::string& t = tokens_[at_];
        auto r = std::from_chars(t.data(), t.data() + t.size(), out);
        // The whole token has to be used: 12abc is refused, and so is 1.5 read as an integer. The
        // words nan and inf do pass as doubles, which is why callers test for them.
        if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
        ++at_;
        return true;
    }

    std::vector<std::string> tokens_;
    std::size_t at_ = 0;
};

// Expects the lowercase digits hexText writes: 7 gives 7 and c gives 12.
int hexDigit(char c)
{
    return c < 'a' ? c - '0' : c - 'a' + 10;
}

template <std::size_t N>
bool allFinite(const std::array<double, N>& values)
{
    return std::all_of(values.begin(), values.end(), [](double x) { return std::isfinite(x); });
}

}  // namespace

std::string hexText(const std::string& text)
{
    // An empty token would vanish when the line is split and shift everything after it, so a dash
    // stands in for it.
    if (text.empty()) return "-";
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 2);
    // Unsigned, so that bytes above 127 in UTF-8 text do not become negative indexes. The text "A
    // b" becomes 412062.
    for (unsigned char c : text) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string unhexText(const std::string& token)
{
    if (token == "-") return {};
    std::string out;
    // Takes two digits per byte; a single digit left at the end is dropped.
    for (std::size_t i = 0; i + 1 < token.size(); i += 2)
        out.push_back(char((hexDigit(token[i]) << 4) | hexDigit(token[i + 1])));
    return out;
}

// The order up to the pivots is fixed and must match applyCloudStateLine, which reads these values
// by position.
std::string cloudStateLine(const CloudSlot& slot, const StateLineInputs& in)
{
    std::string line;
    // Position and shift carry full double precision: georeferenced clouds sit kilometres from the origin.
    for (double v : slot.position) appendNumber(line, v, 17);
    for (double v : slot.rotation) appendNumber(line, v, 9);
    appendNumber(line, slot.scale, 9);
    appendInt(line, slot.locked ? 1 : 0);
    appendInt(line, in.visible ? 1 : 0);
    appendInt(line, slot.layer);
    appendInt(line, slot.activePivot);
    // The count comes before the pivots, and each pivot takes four tokens; the reader checks the
    // count against that.
    appendInt(line, (long long)slot.pivots.size());
    for (const NamedPivot& p : slot.pivots) {
        line += ' ' + hexText(p.name);
        appendNumber(line, p.x, 9);
        appendNumber(line, p.y, 9);
        appendNumber(line, p.z, 9);
    }
    if (slot.shift[0] != 0 || slot.shift[1] != 0 || slot.shift[2] != 0) {
        line += " shift";
        for (double v : slot.shift) appendNumber(line, v, 17);
    }
    if (slot.bundleLinked) line += " glock 1";
    // Added unchanged, as is regionText below, so the text must bring its own leading space and
    // key word.
    line += in.guidedText;
    for (const StateLineLink& link : in.links) {
        line += " link " + hexText(link.otherPath);
        appendNumber(line, link.quality0, 6);
        appendNumber(line, link.quality1, 6);
        // The matrix is stored by columns but written by rows, and its fourth row is left out. The
        // fourth number written is element 12, the x translation.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col) appendNumber(line, link.relPose[std::size_t(col * 4 + row)], 9);
    }
    if (slot.nameSet && !slot.name.empty()) line += " name " + hexText(slot.name);
    const CloudPointStyle& s = in.style;
    // The twelve values that follow have no keys of their own, so their order and number must
    // match the reader's array.
    line += " pstyle";
    appendNumber(line, s.pointSize, 6);
    appendInt(line, s.biggerWhenClose);
    appendNumber(line, s.baseDistance, 6);
    appendInt(line, s.roundPoints);
    appendNumber(line, s.pointOpacity, 6);
    appendInt(line, s.mixingMode);
    appendNumber(line, s.glowAmount, 6);
    appendInt(line, s.intensityColor);
    appendInt(line, s.intensityRamp);
    appendInt(line, in.colourByNormal);
    appendInt(line, in.hideHorizontal);
    appendNumber(line, in.flatterThanDeg, 6);
    line += in.regionText;
    // Must come after pstyle: reading pstyle replaces the whole filter entry, which would wipe a
    // height setting read earlier.
    if (in.colourByHeight) line += " hcol 1";
    // Each item puts a space before itself, so the first one is cut off.
    return line.empty() ? line : line.substr(1);
}

// Returns false only when the transform or the two flags after it are unusable, and then the slot
// is unchanged. A line that breaks off later still gives true with what was read so far.
bool applyCloudStateLine(const std::string& line, CloudSlot& slot, StateLineTables& tables, bool* visible)
{
    Tokens t(line);
    std::array<double, 7> head{};
    long long locked = 0, shown = 0;
    if (!t.numbers(head) || !t.integer(locked) || !t.integer(shown)) return false;
    for (double v : head)
        if (!std::isfinite(v)) return false;
    // Keeps out a zero or negative scale as well as an extreme one.
    if (!(head[6] > 1e-9) || head[6] > 1e9) return false;
    std::copy(head.begin(), head.begin() + 3, slot.position);
    std::copy(head.begin() + 3, head.begin() + 6, slot.rotation);
    slot.scale = head[6];
    slot.locked = locked != 0;
    if (visible) *visible = shown != 0;

    long long layer = 0, active = 0, count = 0;
    if (!t.integer(layer) || !t.integer(active) || !t.integer(count)) return true;
    // Any count the line can hold is accepted: dropping a long pivot list would drop every keyed item after it.
    if (count < 0 || std::size_t(count) > t.left() / 4) return true;
    // The count is already held to what the line can contain: 1000 pivots with 8 tokens left is
    // refused, as 8 / 4 is 2. The list is filled apart from the slot, so a bad pivot leaves the
    // slot's own list intact.
    std::vector<NamedPivot> pivots(static_cast<std::size_t>(count));
    for (NamedPivot& p : pivots) {
        std::string name;
        if (!t.word(name) || !t.number(p.x) || !t.number(p.y) || !t.number(p.z)) return true;
        p.name = unhexText(name);
    }
    slot.pivots = std::move(pivots);
    // An index outside the list becomes -1: with three pivots only 0 to 2 are kept.
    slot.activePivot = active >= 0 && active < count ? std::int32_t(active) : -1;
    slot.layer = std::int32_t(layer);

    std::string key;
    while (t.word(key)) {
        if (key == "shift") {
            std::array<double, 3> v{};
            if (!t.numbers(v) || !allFinite(v)) break;
            std::copy(v.begin(), v.end(), slot.shift);
        } else if (key == "name") {
            std::string token;
            if (!t.word(token)) break;
            // One character cannot hold a byte, and this also passes over the dash of an empty
            // name.
            if (token.size() >= 2) {
                std::string name = unhexText(token);
                if (!name.empty()) {
                    slot.name = name;
                    slot.nameSet = true;
                }
            }
        } else if (key == "glock") {
            long long v = 0;
            if (!t.integer(v)) break;
            slot.bundleLinked = v != 0;
        } else if (key == "guided") {
            long long a[4] = {};
            std::string word;
            long long b[2] = {};
            if (!t.integer(a[0]) || !t.integer(a[1]) || !t.integer(a[2]) || !t.integer(a[3]) || !t.word(word) ||
                !t.integer(b[0]) || !t.integer(b[1]))
                break;
            // Stored without the key word and with single spaces, and only when there is a path to
            // file it under.
            if (!slot.sourcePath.empty())
                tables.guidedCloudTexts[slot.sourcePath] = std::to_string(a[0]) + ' ' + std::to_string(a[1]) + ' ' +
                                                           std::to_string(a[2]) + ' ' + std::to_string(a[3]) + ' ' +
                                                           word + ' ' + std::to_string(b[0]) + ' ' +
                                                           std::to_string(b[1]);
        } else if (key == "link") {
            std::string token;
            std::array<double, 2> q{};
            std::array<double, 12> rows{};
            if (!t.word(token) || !t.numbers(q) || !t.numbers(rows) || !allFinite(q) || !allFinite(rows)) break;
            PendingCloudLink link;
            link.sourcePathA = slot.sourcePath;
            link.sourcePathB = unhexText(token);
            // Undoes the writer's order: rows[3] goes to element 12. The fourth row keeps whatever
            // a new PendingCloudLink starts with.
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 4; ++col) link.relPose[std::size_t(col * 4 + row)] = rows[std::size_t(row * 4 + col)];
            link.quality0 = q[0];
            link.quality1 = q[1];
            // A link with the same two paths in the same order is added once, so reading a line
            // again does not double it.
            bool known = std::any_of(tables.pendingCloudLinks.begin(), tables.pendingCloudLinks.end(),
                                     [&](const PendingCloudLink& l) {
                                         return l.sourcePathA == link.sourcePathA && l.sourcePathB == link.sourcePathB;
                                     });
            if (!link.sourcePathA.empty() && !link.sourcePathB.empty() && !known)
                tables.pendingCloudLinks.push_back(link);
        } else if (key == "pstyle") {
            std::array<double, 12> v = {2.5, 0, 8.0, 1, 1.0, 1, 0.5, 0, 0, 0, 0, 20.0};
            // Every value is checked before any is clamped or cast: a NaN cast to an integer is undefined.
            if (!t.numbers(v) || std::any_of(v.begin(), v.end(), [](double x) { return std::isnan(x); })) break;
            CloudPointStyle& s = slot.style;
            s.pointSize = float(std::clamp(v[0], 0.5, 64.0));
            s.biggerWhenClose = v[1] != 0;
            s.baseDistance = float(std::clamp(v[2], 0.05, 1000.0));
            s.roundPoints = v[3] != 0;
            s.pointOpacity = float(std::clamp(v[4], 0.05, 1.0));
            // Infinity passes the check above, and the clamp brings it to a bound before the cast.
            // The ramp's upper limit of 1e9 likewise fits a 32-bit integer.
            s.mixingMode = std::int32_t(std::clamp(v[5], 0.0, 5.0));
            s.glowAmount = float(std::clamp(v[6], 0.0, 1.0));
            s.intensityColor = v[7] != 0;
            s.intensityRamp = v[8] < 0 ? 0 : std::int32_t(std::min(v[8], 1e9));
            if (!slot.sourcePath.empty())
                tables.pendingPointFilters[slot.sourcePath] = {v[9] != 0, v[10] != 0, std::clamp(v[11], 0.0, 89.0),
                                                               false};
        } else if (key == "region") {
            double dropped = 0;
            // Drops up to six numbers. A token that is not a number stays in place, so the next
            // key is still found after a shorter item.
            for (int i = 0; i < 6 && t.number(dropped); ++i) {
            }
        } else if (key == "sid") {
            long long dropped = 0;  // read by savedSlotIdOf when the project lands
            if (!t.integer(dropped)) break;
        } else if (key == "hcol") {
            long long v = 0;
            if (!t.integer(v)) break;
            // Creates the entry when there is none and otherwise changes this one field.
            if (!slot.sourcePath.empty()) tables.pendingPointFilters[slot.sourcePath].colourByHeight = v != 0;
        } else {
            // An unknown key gives no hint how many values follow it, so reading cannot go on past
            // it.
            break;
        }
    }
    return true;
}

// An id of 0 means none and adds nothing to the line.
std::string savedSlotIdText(std::uint64_t id) { return id != 0 ? " sid " + std::to_string(id) : std::string(); }

namespace {

// Where the line's slot id item starts; npos when it has none.
std::size_t savedSlotIdAt(const std::string& line, std::uint64_t& id)
{
    // Names and paths in a line are hex digits, so " sid " is the item itself; it ends the line.
    const std::size_t at = line.rfind(" sid ");
    if (at == std::string::npos) return at;
    const char* end = line.data() + line.size();
    const auto [stop, ec] = std::from_chars(line.data() + at + 5, end, id);
    // The number must run to the very end of the line. With other text after it, the item does not
    // count as an id.
    return ec == std::errc() && stop == end ? at : std::string::npos;
}

}  // namespace

std::uint64_t savedSlotIdOf(const std::string& line)
{
    std::uint64_t id = 0;
    // The position decides, not the number: id may already hold a value when the text after it
    // made the item invalid.
    return savedSlotIdAt(line, id) != std::string::npos ? id : 0;
}

std::string withSavedSlotId(const std::string& line, std::uint64_t id)
{
    std::uint64_t old = 0;
    // Without an old id the position is npos, the largest value, so the minimum keeps the whole
    // line. With one, the line is cut there and the new id takes its place: "... sid 4" with 9
    // becomes "... sid 9", and 0 just removes it.
    return line.substr(0, std::min(savedSlotIdAt(line, old), line.size())) + savedSlotIdText(id);
}

}  // namespace zelt
