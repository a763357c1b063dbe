/*
 * Turns one JSON request into one JSON reply. handleAutomationCommand parses the text into a map
 * of typed arguments, picks a handler by the "cmd" argument, and returns what that handler built.
 * The slow-frame and stage commands are answered first, before the snapshot mutex is taken; the
 * rest run under it, because they read the published snapshot, its label text or the frame
 * counters in place. Replies are built by appending to one growing string, so the order of the
 * append calls is the order of the members in the JSON, and commas and braces are written by hand.
 */
#include "links/automation_requests.h"

#include "links/automation_snapshot.h"
#include "links/automation_stage_hold.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <vector>

#include "core/utf8.h"

namespace zelt::links {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A cursor over text it does not own, so the request must outlive it. Copying one is cheap, which
// readJsonString uses to look ahead without moving the real position.
struct Reader {
    std::string_view s;
    std::size_t i = 0;
    void skip()
    {
        while (i < s.size() && isSpace(s[i])) ++i;
    }
    bool at(char c) const { return i < s.size() && s[i] == c; }
};


// Moves the cursor only when all four digits were valid; on failure v may hold a partial value and
// must not be used.
bool readHex4(Reader& r, unsigned& v)
{
    if (r.i + 4 > r.s.size()) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
        const int h = hexDigitValue(r.s[r.i + std::size_t(k)]);
        if (h < 0) return false;
        v = v * 16 + unsigned(h);
    }
    r.i += 4;
    return true;
}


// Expects the cursor on the opening quote and leaves it just after the closing one. Decoded text
// is appended to out, so the caller passes an empty string; on failure out keeps whatever was read
// so far. Bytes other than quotes and backslashes are copied unchanged, which lets multi-byte
// UTF-8 through.
bool readJsonString(Reader& r, std::string& out)
{
    if (!r.at('"')) return false;
    ++r.i;
    while (r.i < r.s.size()) {
        const char c = r.s[r.i++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (r.i >= r.s.size()) return false;
        const char e = r.s[r.i++];
        switch (e) {
        case '"': out += '"'; break;
        case '/': out += '/'; break;
        case '\\': out += '\\'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            unsigned v;
            if (!readHex4(r, v)) return false;
            if (isHighSurrogate(v) && r.i + 6 <= r.s.size() && r.s[r.i] == '\\' && r.s[r.i + 1] == 'u') {
                Reader peek = r;
                peek.i += 2;
                unsigned low;
                if (readHex4(peek, low) && isLowSurrogate(low)) {
                    r.i = peek.i;
                    v = combineSurrogates(v, low);
                }
            }
            appendUtf8(out, v);
            break;
        }
        default: return false;
        }
    }
    return false;
}

// An argument of another kind counts as absent, here and in the two functions below: {"label":5}
// gives an empty string, so find answers that it needs a label.
std::string argString(const AutomationArgs& a, const char* key)
{
    auto it = a.find(key);
    return it != a.end() && it->second.kind == 0 ? it->second.text : std::string();
}
bool argBool(const AutomationArgs& a, const char* key, bool def)
{
    auto it = a.find(key);
    return it != a.end() && it->second.kind == 2 ? it->second.boolean : def;
}
double argNumber(const AutomationArgs& a, const char* key, double def)
{
    auto it = a.find(key);
    return it != a.end() && it->second.kind == 1 ? it->second.number : def;
}

// Whole number from an outside double: compared with the range before it is converted.
std::int64_t clampedInteger(double x, std::int64_t lo, std::int64_t hi)
{
    // std::from_chars accepts the texts "inf" and "nan", so non-finite values can get this far.
    // NaN compares false with 0 and therefore ends at lo.
    if (!std::isfinite(x)) return x > 0 ? hi : lo;
    const double t = std::trunc(x);
    // Converting a double outside the integer's range is undefined behaviour, so both ends return
    // before the cast is reached. Fractions are cut toward zero: 2.9 becomes 2.
    if (t <= double(lo)) return lo;
    if (t >= double(hi)) return hi;
    return std::int64_t(t);
}

std::string resolvedLabel(const AutomationSnapshot& s, const AutomationItem& it)
{
    // The label is a slice of the snapshot's shared text. The offset check keeps substr from
    // throwing, and the length is cut to what remains. An item with no slice of its own falls back
    // to the label its id last had, which is why the snapshot mutex must be held here.
    if (it.labelOffset >= 0 && std::size_t(it.labelOffset) <= s.labels.size()) {
        const std::size_t n = std::min<std::size_t>(std::size_t(it.labelLength), s.labels.size() - std::size_t(it.labelOffset));
        return s.labels.substr(std::size_t(it.labelOffset), n);
    }
    return lastItemLabel(it.id);
}

void appendBool(std::string& out, bool b) { out += b ? "true" : "false"; }

// Writes one complete object. The caller passes the label in because it has already resolved it
// for matching or filtering. The window may be absent from the snapshot; then the names are empty,
// the visibility flags false and the scroll member null.
void automationItemJson(std::string& out, const AutomationSnapshot& s, const AutomationItem& it, const std::string& label)
{
    const AutomationWindow* w = findSnapshotWindow(s, it.windowId);
    out += "{\"id\":";
    out += std::to_string(it.id);
    out += ",\"label\":";
    appendJsonString(out, label);
    out += ",\"window\":";
    appendJsonString(out, w ? w->name : "");
    out += ",\"root\":";
    appendJsonString(out, w ? w->root : "");
    out += ",\"rect\":";
    const double width = double(it.maxX) - it.minX, height = double(it.maxY) - it.minY;
    appendJsonRect(out, it.minX, it.minY, width, height, s.offsetX, s.offsetY);
    // An item with no extent in either direction counts as clipped even if marked visible; one
    // that is flat in a single direction does not.
    const bool clipped = !it.visible || (width <= 0 && height <= 0);
    out += ",\"clipped\":";
    appendBool(out, clipped);
    out += ",\"label_w\":";
    appendJsonNumber(out, it.labelWidth);
    out += ",\"frame_pad_x\":";
    appendJsonNumber(out, it.framePaddingX);
    out += ",\"missing_glyphs\":";
    out += std::to_string(it.missingGlyphs);
    out += ",\"win_visible\":";
    appendBool(out, w && w->visible);
    out += ",\"tab_visible\":";
    // A window that is not docked has no tab to hide behind, so it counts as having its tab
    // visible.
    appendBool(out, w && (!w->docked || w->tabVisible));
    out += ",\"has_info\":";
    appendBool(out, it.hasInfo);
    // Unlike the label, a value is never shortened: if its slice does not fit in the text, the
    // member is left out, so clients must expect it to be missing.
    if (it.valueOffset >= 0 && std::size_t(it.valueOffset) + std::size_t(it.valueLength) <= s.labels.size()) {
        out += ",\"value\":";
        appendJsonString(out, s.labels.substr(std::size_t(it.valueOffset), std::size_t(it.valueLength)));
    }
    out += ",\"status\":{\"raw\":";
    out += std::to_string(it.status);
    out += ",\"checkable\":";
    appendBool(out, it.status & kStatusCheckable);
    out += ",\"checked\":";
    appendBool(out, it.status & kStatusChecked);
    out += ",\"openable\":";
    appendBool(out, it.status & kStatusOpenable);
    out += ",\"opened\":";
    appendBool(out, it.status & kStatusOpened);
    out += ",\"inputable\":";
    appendBool(out, it.status & kStatusInputable);
    out += ",\"disabled\":";
    appendBool(out, it.disabled);
    out += "},\"scroll\":";
    if (!w) {
        out += "null}";
        return;
    }
    const AutomationWindow* sw = w;
    // Looks for the window that really scrolls the item. A child window with at most half a pixel
    // of scroll range passes the search on to its parent: an item in a child with range 0 inside a
    // window with range 300 reports the outer window's scroll. The eight steps bound the walk even
    // if parent ids formed a loop.
    for (int step = 0; step < 8; ++step) {
        if (!sw->child || sw->scrollMaxX > 0.5f || sw->scrollMaxY > 0.5f || sw->parentId == 0) break;
        const AutomationWindow* parent = findSnapshotWindow(s, sw->parentId);
        if (!parent) break;
        sw = parent;
    }
    out += "{\"x\":";
    appendJsonNumber(out, sw->scrollX);
    out += ",\"y\":";
    appendJsonNumber(out, sw->scrollY);
    out += ",\"max_x\":";
    appendJsonNumber(out, sw->scrollMaxX);
    out += ",\"max_y\":";
    appendJsonNumber(out, sw->scrollMaxY);
    // The centre of the scrolling window's clip rectangle, a point inside the area that moves. The
    // offset is added only when the point is written, since cy is used again below in snapshot
    // coordinates.
    const double cx = 0.5 * (double(sw->clipMinX) + sw->clipMaxX), cy = 0.5 * (double(sw->clipMinY) + sw->clipMaxY);
    out += ",\"pt\":[";
    out += std::to_string(std::llround(cx + s.offsetX));
    out += ",";
    out += std::to_string(std::llround(cy + s.offsetY));
    out += "],\"dy\":";
    // How far the item's centre lies below (positive) or above (negative) the centre of the clip
    // area. With a clip from 100 to 500 and a clipped item from 700 to 720, it is 710 - 300 = 410.
    // Items that are not clipped, or have no height, report 0.
    const double dy = clipped && height > 0 ? 0.5 * (double(it.minY) + it.maxY) - cy : 0.0;
    appendJsonNumber(out, dy);
    out += "}}";
}

void automationWindowJson(std::string& out, const AutomationSnapshot& s, const AutomationWindow& w)
{
    out += "{\"name\":";
    appendJsonString(out, w.name);
    out += ",\"id\":" + std::to_string(w.id) + ",\"root\":";
    appendJsonString(out, w.root);
    out += ",\"rect\":";
    appendJsonRect(out, w.x, w.y, w.w, w.h, s.offsetX, s.offsetY);
    out += ",\"clip\":";
    // The clip area is stored as two corners while the reply's rectangles are position and size,
    // hence the subtraction, done in double.
    appendJsonRect(out, w.clipMinX, w.clipMinY, double(w.clipMaxX) - w.clipMinX, double(w.clipMaxY) - w.clipMinY,
                   s.offsetX, s.offsetY);
    out += ",\"visible\":";
    appendBool(out, w.visible);
    out += ",\"tab_visible\":";
    appendBool(out, !w.docked || w.tabVisible);
    out += ",\"docked\":";
    appendBool(out, w.docked);
    // The tab rectangle is present only for a docked window whose tab has a width.
    if (w.docked && w.tabW > 0) {
        out += ",\"tab\":";
        appendJsonRect(out, w.tabX, w.tabY, w.tabW, w.tabH, s.offsetX, s.offsetY);
    }
    out += ",\"collapsed\":";
    appendBool(out, w.collapsed);
    out += ",\"focused\":";
    appendBool(out, w.focused);
    out += ",\"child\":";
    appendBool(out, w.child);
    out += ",\"popup\":";
    appendBool(out, w.popup);
    out += ",\"modal\":";
    appendBool(out, w.modal);
    out += ",\"scroll\":{\"x\":";
    appendJsonNumber(out, w.scrollX);
    out += ",\"y\":";
    appendJsonNumber(out, w.scrollY);
    out += ",\"max_x\":";
    appendJsonNumber(out, w.scrollMaxX);
    out += ",\"max_y\":";
    appendJsonNumber(out, w.scrollMaxY);
    out += "}}";
}

// The filter is case-sensitive: any part of the window's name will do, but the root's name must
// match whole. An item whose window is not in the snapshot passes only an empty filter.
bool windowPasses(const AutomationSnapshot& s, const AutomationItem& it, const std::string& filter)
{
    if (filter.empty()) return true;
    const AutomationWindow* w = findSnapshotWindow(s, it.windowId);
    return w && (w->name == filter || w->root == filter || w->name.find(filter) != std::string::npos);
}


// Starts with a comma, as appendHeldInput does, so both must follow a member already written in
// the same object.
void appendFrame(std::string& out, const AutomationSnapshot& s)
{
    out += ",\"frame\":" + std::to_string(s.frame);
}

void appendHeldInput(std::string& out, const AutomationSnapshot& s)
{
    out += ",\"mouse_down\":" + std::to_string(s.mouseDown) + ",\"keys_down\":" + std::to_string(s.keysDown) +
           ",\"presses\":" + std::to_string(s.presses);
}

std::string ping(const AutomationSnapshot& s)
{
    std::string out = "{\"ok\":true";
    appendFrame(out, s);
    appendHeldInput(out, s);
    out += ",\"time\":";
    appendJsonNumber(out, s.time);
    out += ",\"fps\":";
    appendJsonNumber(out, s.fps);
    out += ",\"mirror_pictures\":" + std::to_string(s.mirrorPictures);
    return out + "}";
}

// The frame loop's gaps since the mark the caller set (`mark` sets a new one).
std::string frameGaps(bool mark)
{
    const AutomationFrameGaps g = automationFrameGaps(mark);
    std::string out = "{\"ok\":true,\"frame\":" + std::to_string(g.frame) + ",\"frames\":" + std::to_string(g.frames);
    out += ",\"longest_ms\":";
    appendJsonNumber(out, g.longestMs);
    out += ",\"seconds\":";
    appendJsonNumber(out, g.seconds);
    return out + "}";
}

// Works in two passes, because the best rank is known only after all items were seen: the first
// collects matches of any rank, the second keeps those of the best one. The "nth" argument and the
// "matches" count refer to that second set, in snapshot order, so one exact match hides any number
// of partial ones.
std::string automationFind(const AutomationSnapshot& s, const AutomationArgs& a)
{
    const std::string text = argString(a, "label");
    if (text.empty()) return "{\"ok\":false,\"error\":\"find needs label\"}";
    const std::string window = argString(a, "window");
    const bool contains = argBool(a, "contains", false), visibleOnly = argBool(a, "visible_only", false);
    struct Match {
        int rank;
        const AutomationItem* item;
        std::string label;
    };
    std::vector<Match> matches;
    // Larger than any rank labelMatchRank returns, so the first match replaces it.
    int best = 1 << 30;
    for (const AutomationItem& it : s.items) {
        std::string label = resolvedLabel(s, it);
        const int rank = labelMatchRank(label, text, contains);
        if (rank < 0 || !windowPasses(s, it, window)) continue;
        if (visibleOnly) {
            const AutomationWindow* w = findSnapshotWindow(s, it.windowId);
            if (!w || !w->visible || (w->docked && !w->tabVisible)) continue;
        }
        best = std::min(best, rank);
        matches.push_back({rank, &it, std::move(label)});
    }
    if (matches.empty()) return "{\"ok\":true,\"found\":false,\"matches\":0}";
    // Points into matches, so it is filled only once that vector has stopped growing; a later
    // push_back could move the elements.
    std::vector<const Match*> top;
    for (const Match& m : matches)
        if (m.rank == best) top.push_back(&m);
    // The limits lie one step outside the valid indexes, so a bad "nth" stays bad instead of
    // turning into the first or last match. With three matches, 7 becomes 3 and -5 becomes -1, and
    // both give "found" false.
    const std::int64_t n = clampedInteger(argNumber(a, "nth", 0), -1, std::int64_t(top.size()));
    if (n < 0 || n >= std::int64_t(top.size()))
        return "{\"ok\":true,\"found\":false,\"matches\":" + std::to_string(top.size()) + "}";
    std::string out = "{\"ok\":true,\"found\":true,\"matches\":" + std::to_string(top.size());
    appendFrame(out, s);
    out += ",\"item\":";
    automationItemJson(out, s, *top[std::size_t(n)]->item, top[std::size_t(n)]->label);
    return out + "}";
}

std::string automationQuery(const AutomationSnapshot& s, const AutomationArgs& a)
{
    const double x = argNumber(a, "id", 0);
    // The bound is just below 2^63, which keeps the conversion to a signed 64-bit integer defined.
    if (std::isfinite(x) && std::fabs(x) < 9.2e18) {
        // Going through the unsigned types wraps modulo 2^32, so a client that prints ids as
        // signed numbers still finds its item: -1 looks up 4294967295.
        const std::uint32_t id = std::uint32_t(std::uint64_t(std::int64_t(std::trunc(x))));
        for (const AutomationItem& it : s.items)
            if (it.id == id) {
                std::string out = "{\"ok\":true,\"found\":true";
                appendFrame(out, s);
                out += ",\"item\":";
                automationItemJson(out, s, it, resolvedLabel(s, it));
                return out + "}";
            }
    }
    return "{\"ok\":true,\"found\":false}";
}

std::string automationList(const AutomationSnapshot& s, const AutomationArgs& a)
{
    std::int64_t max = clampedInteger(argNumber(a, "max", 400), 0, 10000);
    // Zero, negative and too large limits all mean the cap of 5000, while a missing "max" gives
    // 400. For example, -3 is first clamped to 0 and then becomes 5000.
    if (max < 1 || max > 5000) max = 5000;
    const std::string window = argString(a, "window"), q = argString(a, "q");
    const bool labeledOnly = argBool(a, "labeled_only", false);
    std::string items;
    std::int64_t count = 0, total = 0;
    for (const AutomationItem& it : s.items) {
        const std::string label = resolvedLabel(s, it);
        if (labeledOnly && label.empty()) continue;
        if (!q.empty() && label.find(q) == std::string::npos) continue;
        if (!windowPasses(s, it, window)) continue;
        // Counts items that pass the filters even after the limit is reached, so a "total" above
        // "count" tells the client that the list was cut.
        ++total;
        if (count < max) {
            if (count) items += ",";
            automationItemJson(items, s, it, label);
            ++count;
        }
    }
    std::string out = "{\"ok\":true";
    appendFrame(out, s);
    out += ",\"items\":[" + items + "],\"count\":" + std::to_string(count) + ",\"total\":" + std::to_string(total);
    return out + "}";
}

std::string windows(const AutomationSnapshot& s)
{
    // The busy flag and the cloud's state come from this call and not from the snapshot, so the
    // frame number in the reply does not date them.
    const AutomationLive live = automationLive();
    std::string out = "{\"ok\":true";
    appendFrame(out, s);
    appendHeldInput(out, s);
    out += ",\"time\":";
    appendJsonNumber(out, s.time);
    out += ",\"viewports\":";
    appendBool(out, s.viewports);
    out += ",\"offset\":[";
    appendJsonNumber(out, s.offsetX);
    out += ",";
    appendJsonNumber(out, s.offsetY);
    // The mouse position gets the same offset as the rectangles, so a client can compare the two
    // directly.
    out += "],\"mouse\":[" + std::to_string(std::llround(double(s.mouseX) + s.offsetX)) + "," +
           std::to_string(std::llround(double(s.mouseY) + s.offsetY)) + "],\"want_text_input\":";
    appendBool(out, s.wantTextInput);
    out += ",\"nav_window\":";
    appendJsonString(out, s.navWindow);
    out += ",\"hovered_window\":";
    appendJsonString(out, s.hoveredWindow);
    out += ",\"modal\":";
    if (s.hasModal) {
        out += "{\"name\":";
        appendJsonString(out, s.modalName);
        out += ",\"rect\":";
        appendJsonRect(out, s.modalX, s.modalY, s.modalW, s.modalH, s.offsetX, s.offsetY);
        out += "}";
    } else {
        out += "null";
    }
    out += ",\"central\":";
    if (s.hasCentral)
        appendJsonRect(out, s.centralX, s.centralY, s.centralW, s.centralH, s.offsetX, s.offsetY);
    else
        out += "null";
    out += ",\"view\":";
    if (s.hasView)
        appendJsonRect(out, s.viewMinX, s.viewMinY, double(s.viewMaxX) - s.viewMinX, double(s.viewMaxY) - s.viewMinY,
                       s.offsetX, s.offsetY);
    else
        out += "null";
    out += ",\"busy\":";
    appendBool(out, live.busy);
    // Any state other than 1 or 2 is reported as "none".
    const char* state = live.cloudState == 1 ? "loading" : live.cloudState == 2 ? "loaded" : "none";
    out += ",\"cloud\":{\"state\":\"" + std::string(state) + "\",\"points\":" + std::to_string(live.points) +
           ",\"open\":" + std::to_string(live.cloudsOpen) + "},\"windows\":[";
    for (std::size_t i = 0; i < s.windows.size(); ++i) {
        if (i) out += ",";
        automationWindowJson(out, s, s.windows[i]);
    }
    return out + "]}";
}

}  // namespace

// For the label "Save##dlg", the text "Save##dlg" ranks 0 and "Save" ranks 1; with contains, "av"
// ranks 2 and "dlg" ranks 3. The tests run from best to worst, so the first hit is the label's
// rank. Matching is case-sensitive, and an empty label matches nothing.
int labelMatchRank(const std::string& label, const std::string& text, bool contains)
{
    if (label.empty()) return -1;
    if (label == text) return 0;
    const std::string display = labelDisplayPart(label);
    if (!display.empty() && display == text) return 1;
    if (contains && !text.empty()) {
        if (display.find(text) != std::string::npos) return 2;
        if (label.find(text) != std::string::npos) return 3;
    }
    return -1;
}

// Empties args first, so nothing from an earlier request survives. On failure args may still hold
// the pairs read before the error and should be ignored.
bool automationParseJson(std::string_view text, AutomationArgs& args)
{
    args.clear();
    Reader r{text};
    r.skip();
    if (!r.at('{')) return false;
    ++r.i;
    r.skip();
    if (r.at('}')) return true;
    for (;;) {
        r.skip();
        std::string key;
        if (!readJsonString(r, key)) return false;
        r.skip();
        if (!r.at(':')) return false;
        ++r.i;
        r.skip();
        AutomationArg v;
        if (r.at('"')) {
            if (!readJsonString(r, v.text)) return false;
            v.kind = 0;
        } else if (r.s.substr(r.i, 4) == "true") {
            r.i += 4;
            v.boolean = true;
            v.kind = 2;
        } else if (r.s.substr(r.i, 5) == "false") {
            r.i += 5;
            // The value itself needs no assignment, because a new AutomationArg starts out false.
            v.kind = 2;
        } else if (r.s.substr(r.i, 4) == "null") {
            r.i += 4;
            v.kind = 3;
        } else {
            // Whatever is not a string or one of the three words must be a number, so a nested
            // object or array fails here. So does a number too large for a double, such as 1e999.
            // from_chars takes an explicit end, which suits a view that need not be
            // null-terminated, and it ignores the locale.
            const char* b = r.s.data() + r.i;
            auto res = std::from_chars(b, r.s.data() + r.s.size(), v.number);
            if (res.ec != std::errc() || res.ptr == b) return false;
            r.i += std::size_t(res.ptr - b);
            v.kind = 1;
        }
        // A repeated key overwrites the earlier value, so the last one wins.
        args[key] = std::move(v);
        r.skip();
        if (r.at(',')) {
            ++r.i;
            r.skip();
            if (r.at('}')) return false;
            continue;
        }
        return r.at('}');
    }
}

// The calling thread must not already hold the snapshot mutex: it is locked below and is not
// recursive. A missing or non-text "cmd" becomes an empty string and ends as an unknown command.
std::string handleAutomationCommand(std::string_view request)
{
    AutomationArgs args;
    if (!automationParseJson(request, args)) return "{\"ok\":false,\"error\":\"bad json\"}";
    const std::string cmd = argString(args, "cmd");
    // Answered without the snapshot's lock: the frame loop publishes a snapshot before it takes the sleep.
    if (cmd == "slow_frame")
        return automationSlowNextFrame(int(clampedInteger(argNumber(args, "ms", 0), 0, 10000))) ? "{\"ok\":true}"
                                                                                            : "{\"ok\":false,\"error\":\"not honoured\"}";
    // A test's hold of a run's stage: answered without the snapshot's lock too, the frames going on.
    if (cmd == "hold_stage")
        return automationHoldStage(argString(args, "stage")) ? "{\"ok\":true}" : "{\"ok\":false,\"error\":\"not honoured\"}";
    if (cmd == "stage_held") return "{\"ok\":true,\"waiting\":" + std::to_string(automationJobsHeld()) + "}";
    if (cmd == "release_stage") return "{\"ok\":true,\"released\":" + std::to_string(automationReleaseStage()) + "}";
    // Held until the reply is complete. The handlers keep references and pointers into the
    // snapshot, and both lastItemLabel and automationFrameGaps expect their caller to hold this
    // mutex.
    std::lock_guard lock(automationSnapshotMutex());
    const AutomationSnapshot& s = publishedAutomationSnapshot();
    if (cmd == "ping") return ping(s);
    if (cmd == "find") return automationFind(s, args);
    if (cmd == "query") return automationQuery(s, args);
    if (cmd == "list") return automationList(s, args);
    if (cmd == "windows") return windows(s);
    if (cmd == "frame_gaps") return frameGaps(argBool(args, "mark", false));
    return "{\"ok\":false,\"error\":\"unknown cmd\"}";
}

std::string answerAutomationRequest(std::string_view request) { return handleAutomationCommand(request); }

void appendJsonNumber(std::string& out, double x)
{
    char buf[64];
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(x)) {
        out += "null";
        return;
    }
    // Whole numbers are written without decimals, so 2.0 gives 2. The limit of 1e15 keeps the cast
    // well within long long and within the range where a double holds whole numbers exactly.
    if (x == std::trunc(x) && std::fabs(x) < 1e15) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(x));
        out.append(buf, r.ptr);
        return;
    }
    // Fractions get exactly three decimals: 59.94 becomes 59.940, and 0.0004 becomes 0.000.
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 3);
    out.append(buf, r.ptr);
}

void appendJsonRect(std::string& out, double x, double y, double w, double h, double offsetX, double offsetY)
{
    // llround is given only finite values that fit in a long long; a non-finite one is written as
    // 0, so the array always has four numbers.
    auto n = [](double v) { return std::isfinite(v) ? std::to_string(std::llround(std::clamp(v, -9e15, 9e15))) : std::string("0"); };
    // The offset moves the position but not the size, and each number is rounded after it is
    // added: x 10.6 with offset 100 gives 111.
    out += "[" + n(x + offsetX) + "," + n(y + offsetY) + "," + n(w) + "," + n(h) + "]";
}

void appendJsonString(std::string& out, std::string_view bytes)
{
    out += '"';
    // The loop variable is unsigned so that UTF-8 bytes from 0x80 up are not negative; as plain
    // char they could fall below 0x20 and be escaped as control characters.
    for (unsigned char c : bytes) {
        switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

}  // namespace zelt::links
