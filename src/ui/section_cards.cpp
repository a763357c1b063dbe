/*
 * Draws collapsible cards: a coloured header and a child window as tall as its content was when
 * last drawn. The functions share one Cards store, where a card is known by a hash of its window's
 * name and its id. beginCardHeader settles open or closed from waiting states, auto collapse and
 * forced opening, in that order, then runs the animation. beginCard adds the child window;
 * endCard, due only after beginCard returned true, measures and closes it and scrolls a newly
 * opened card into view. States leave as text through cardStatesString and return through
 * parseCardStates or restoreCardStates.
 */
#include "ui/section_cards.h"

#include "ui/property_rows.h"
#include "ui/skin.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>

namespace zelt::ui {
namespace {

struct Animation {
    // Set back in time when a running animation is reversed, so it need not be the moment of the
    // change.
    double start = 0;
    bool opening = true;
};

struct CardFrame {
    ImVec4 colour;
    // 0 stands for no card; endCard then stores no height and scrolls nothing.
    std::uint64_t key = 0;
};

struct Cards {
    // Each header's state when last drawn; a difference from the present one starts an animation.
    std::map<std::uint64_t, bool> known;
    // States waiting for a header to be drawn, keyed by cardKey or, for a card in whatever window,
    // by cardIdHash.
    std::map<std::uint64_t, bool> pending;
    // Cards that have taken their cardIdHash entry. The entry itself stays in pending for cards of
    // that id in other windows, and without this set it would undo the user's clicks every frame.
    std::set<std::uint64_t> consumed;
    // Keys to open when next drawn, even against auto collapse; each is used once.
    std::set<std::uint64_t> forced;
    bool forceAll = false;
    std::unordered_map<ImGuiID, std::uint64_t> headerItems;
    // Names of root windows in which one outermost card is kept open at a time.
    std::set<std::string> autoCollapse;
    // The card that holds a window's one open place under auto collapse; 0 or no entry means the
    // place is free.
    std::unordered_map<ImGuiID, std::uint64_t> openCardOfWindow;
    // Full heights with padding, measured by endCard and used by beginCard the next time.
    std::unordered_map<std::uint64_t, float> heights;
    std::unordered_map<std::uint64_t, Animation> animations;
    // Far enough before time zero that cardsAnimating does not report an animation at the start.
    double lastAnimatedAt = -100;
    std::vector<CardFrame> frames;
    std::vector<CardRecord> records;
    // The room values of the enclosing cards, put back as the inner ones end.
    std::vector<float> roomStack;
    float room = 0;
    float animMs = 60;
    // A card the user has just opened is scrolled into its window's sight over its next frames (its height is known
    // a frame after it is drawn): its foot in view, never its header out of it.
    std::uint64_t revealKey = 0;
    int revealFrames = 0;
    float revealHeaderY = 0;  // the header's top on the screen
};

Cards& cards()
{
    static Cards c;
    return c;
}

// Keys made from these constants are written out by cardStatesString, so a change here would leave
// texts saved earlier matching no card.
constexpr std::uint64_t kFnvStart = 0x14650fb0739d0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

std::uint64_t fnv(std::uint64_t h, const char* s)
{
    // A null string adds nothing and leaves the hash as it was.
    for (; s && *s; ++s) {
        h ^= static_cast<unsigned char>(*s);
        h *= kFnvPrime;
    }
    return h;
}

ImVec4 plus(ImVec4 c, float d) { return ImVec4(c.x + d, c.y + d, c.z + d, 1); }
ImVec4 times(ImVec4 c, float f, float a) { return ImVec4(c.x * f, c.y * f, c.z * f, a); }

std::string visibleTitle(const char* title)
{
    // The library shows a label only up to "##"; the rest serves its id.
    const char* end = ImGui::FindRenderedTextEnd(title);
    return std::string(title, end);
}

// Pairs "key:state," into a map; stops at the first pair without a colon.
std::map<std::uint64_t, bool> parsePairs(const std::string& text)
{
    std::map<std::uint64_t, bool> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        const std::string pair = text.substr(at, comma - at);
        const std::size_t colon = pair.find(':');
        // A comma at the end is harmless, since the loop is over by then, but an empty pair
        // between two commas ends the reading.
        if (colon == std::string::npos) break;
        const std::uint64_t key = std::strtoull(pair.substr(0, colon).c_str(), nullptr, 10);
        // strtoull gives 0 for text without digits, so such pairs are dropped. "12:1,34:0" gives
        // 12 open and 34 closed; of repeated keys the last wins.
        if (key != 0) out[key] = colon + 1 < pair.size() && pair[colon + 1] == '1';
        at = comma + 1;
    }
    return out;
}

// Eases 0..1 with a slow start and end: 0.25 becomes 0.0625 * 2.5 = 0.156, while 0 and 1 stay put.
float smoothstep(float x) { return x * x * (3 - 2 * x); }

}  // namespace

std::uint64_t cardKey(const char* windowName, const char* cardId)
{
    std::uint64_t h = fnv(kFnvStart, windowName);
    // Mixing in a separator keeps window "ab" with card "c" apart from window "a" with card "bc".
    h ^= 0x1Fu;
    h *= kFnvPrime;
    return fnv(h, cardId);
}

// Leaves the window out, so one entry in pending can serve cards of this id in several windows.
std::uint64_t cardIdHash(const char* cardId) { return fnv(kFnvStart, cardId); }

bool beginCardHeader(const char* title, ImVec4 colour, bool openByDefault, const char* id, std::uint64_t* keyOut,
                     float* fractionOut, bool studio)
{
    Cards& c = cards();
    const int skin = skinState().skin;
    ImFont* font = studio ? skinState().chromeFont : skinState().headerFont;
    const float fontSize = studio ? bodyFontSize() : cardFontSize();
    if (studio) {
        ImGui::PushStyleColor(ImGuiCol_Header, ImVec4(colour.x, colour.y, colour.z, 1));
        ImGui::PushStyleColor(ImGuiCol_HeaderHovered, plus(colour, 0.05f));
        ImGui::PushStyleColor(ImGuiCol_HeaderActive, plus(colour, 0.08f));
    } else {
        // The new look's header is transparent because its gradient is painted underneath
        // beforehand.
        ImGui::PushStyleColor(ImGuiCol_Header, skin == kSkinNewLook ? ImVec4(0, 0, 0, 0) : times(colour, 0.55f, 0.55f));
        ImGui::PushStyleColor(ImGuiCol_HeaderHovered, times(colour, 0.7f, 0.7f));
        ImGui::PushStyleColor(ImGuiCol_HeaderActive, times(colour, 0.8f, 0.85f));
    }
    pushScaledFont(font, fontSize);

    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const char* cardId = id ? id : title;
    const std::uint64_t key = cardKey(window->Name, cardId);
    const std::uint64_t idHash = cardIdHash(cardId);
    // In a window that skips its items the header is not really drawn, so waiting states are kept
    // and nothing is recorded.
    const bool skipped = window->SkipItems;

    if (!studio && skin == kSkinNewLook && !skipped) {
        // The new look's header is a gradient bar with rounded end caps.
        const ImVec2 p = ImGui::GetCursorScreenPos();
        const float w = ImGui::GetContentRegionAvail().x, h = ImGui::GetFrameHeight();
        if (w > 4 && h > 1) {
            const ImU32 left = ImGui::GetColorU32(times(colour, 0.7f, 0.7f));
            const ImU32 right = ImGui::GetColorU32(ImVec4(colour.x * 0.055f + 0.15f, colour.y * 0.055f + 0.17f,
                                                          colour.z * 0.055f + 0.21f, 0.85f));
            const float r = std::min(ImGui::GetStyle().FrameRounding, h / 2);
            ImDrawList* list = window->DrawList;
            if (r > 0.5f) {
                // The library's multicolour rectangle has no rounding, so two plain rounded caps
                // carry the ends and the gradient runs between them, starting one radius in.
                list->AddRectFilled(p, ImVec2(p.x + 2 * r, p.y + h), left, r, ImDrawFlags_RoundCornersLeft);
                list->AddRectFilled(ImVec2(p.x + w - 2 * r, p.y), ImVec2(p.x + w, p.y + h), right, r,
                                    ImDrawFlags_RoundCornersRight);
                list->AddRectFilledMultiColor(ImVec2(p.x + r, p.y), ImVec2(p.x + w - r, p.y + h), left, right, right, left);
            } else {
                list->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + h), left, right, right, left);
            }
        }
    }

    bool autoCollapse = false;
    if (!skipped) {
        // Each later SetNextItemOpen replaces an earlier one, so the order of these steps is their
        // priority. An entry under the full key is erased once used, which leaves the next click
        // to the user.
        if (auto it = c.pending.find(key); it != c.pending.end()) {
            ImGui::SetNextItemOpen(it->second, ImGuiCond_Always);
            c.pending.erase(it);
        } else if (!c.consumed.count(key)) {
            if (auto byId = c.pending.find(idHash); byId != c.pending.end()) {
                ImGui::SetNextItemOpen(byId->second, ImGuiCond_Always);
                c.consumed.insert(key);
            }
        }
        // Only outermost cards take part: inside a card the record stack is not empty.
        autoCollapse = c.records.empty() && c.autoCollapse.count(window->RootWindow->Name) != 0;
        if (autoCollapse) {
            // While another card holds the place, this one is closed on every frame. A click still
            // opens it, because the library applies the click after this state, and it then takes
            // the place below.
            auto open = c.openCardOfWindow.find(window->ID);
            if (open != c.openCardOfWindow.end() && open->second != 0 && open->second != key)
                ImGui::SetNextItemOpen(false, ImGuiCond_Always);
        }
        // Comes last so that it beats auto collapse, and takes the window's place so that the card
        // is not closed again on the next frame.
        if (c.forceAll || c.forced.count(key)) {
            ImGui::SetNextItemOpen(true, ImGuiCond_Always);
            if (autoCollapse) c.openCardOfWindow[window->ID] = key;
            c.forced.erase(key);
        }
    }

    // With an id of its own, the header's library state follows the id, so two cards of one title stay apart.
    const std::string label = id ? visibleTitle(title) + "###card_" + id : std::string(title);
    // The default counts only while the library has no stored state for this header and none was
    // set above.
    const bool open = ImGui::CollapsingHeader(label.c_str(), openByDefault ? ImGuiTreeNodeFlags_DefaultOpen : 0);
    float fraction = -1;
    if (!skipped) {
        // True for a click but not for a state set through SetNextItemOpen, so restored cards do
        // not scroll the window.
        if (open && ImGui::IsItemToggledOpen()) {
            c.revealKey = key;
            c.revealFrames = 10;
        }
        if (c.revealKey == key) c.revealHeaderY = ImGui::GetItemRectMin().y;
        const ImGuiID item = ImGui::GetItemID();
        c.headerItems[item] = key;
        // Read before known is overwritten. A card drawn for the first time has no earlier state
        // and appears without animation.
        auto knownIt = c.known.find(key);
        const bool wasKnown = knownIt != c.known.end();
        const bool before = wasKnown && knownIt->second;
        c.known[key] = open;
        if (autoCollapse) {
            auto& current = c.openCardOfWindow[window->ID];
            if ((open && current == 0) || (open && ImGui::IsItemToggledOpen()))
                current = key;
            else if (!open && current == key)
                current = 0;
        }
        const double now = ImGui::GetTime();
        const double duration = c.animMs / 1000.0;
        // Also keeps a zero duration out of the divisions below.
        if (c.animMs <= 0) {
            c.animations.clear();
        } else {
            if (wasKnown && before != open) {
                // u is how far open the card is now. To reverse without a jump, the start is set
                // back to match: 15 ms into a 60 ms opening u is 0.25, so closing starts 45 ms ago
                // and goes on from 0.25.
                double u = before ? 1.0 : 0.0;
                if (auto running = c.animations.find(key); running != c.animations.end()) {
                    const double t = std::clamp((now - running->second.start) / duration, 0.0, 1.0);
                    u = running->second.opening ? t : 1 - t;
                }
                const bool closing = !open;
                c.animations[key] = {now - (closing ? 1 - u : u) * duration, open};
            }
            if (auto a = c.animations.find(key); a != c.animations.end()) {
                const double t = std::clamp((now - a->second.start) / duration, 0.0, 1.0);
                if (t >= 1) {
                    c.animations.erase(a);
                } else if (a->second.opening == open) {
                    // From 0 to 1 while moving; the -1 set above tells beginCard that the card is
                    // at rest.
                    fraction = smoothstep(float(open ? t : 1 - t));
                    c.lastAnimatedAt = now;
                } else {
                    c.animations.erase(a);
                }
            }
        }
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        if (!studio && skin == kSkinNewLook) {
            const ImGuiStyle& s = ImGui::GetStyle();
            // The library centres an arrow at half the font size times its scale, so 1.22 lowers
            // it by 0.11 of the font size; the offset lifts it back.
            ImGui::RenderArrow(window->DrawList,
                               ImVec2(min.x + s.FramePadding.x, min.y + s.FramePadding.y - 0.11f * ImGui::GetFontSize()),
                               ImGui::GetColorU32(ImVec4(0.07f, 0.08f, 0.10f, 1)), open ? ImGuiDir_Down : ImGuiDir_Right, 1.22f);
        }
        if (studio && open)
            window->DrawList->AddRectFilled(min, ImVec2(min.x + 3, max.y), ImGui::GetColorU32(skinAccent()),
                                            ImGui::GetStyle().FrameRounding, ImDrawFlags_RoundCornersLeft);
    }
    // These match the pushes at the top and must run for a skipped window too.
    popScaledFont();
    ImGui::PopStyleColor(3);
    if (keyOut) *keyOut = key;
    if (fractionOut) *fractionOut = fraction;
    return open;
}

bool beginCard(const char* title, ImVec4 colour, bool openByDefault, const char* id)
{
    Cards& c = cards();
    const bool studio = skinState().skin == kSkinStudio;
    const ImVec4 headerColour = studio ? ImVec4(studioGrey(2), studioGrey(2), studioGrey(2), 1) : colour;
    std::uint64_t key = 0;
    float fraction = -1;
    const bool open = beginCardHeader(title, headerColour, openByDefault, id, &key, &fraction, studio);
    // A closing card goes on with its content until the animation ends, so the result can be true
    // although the header is already closed.
    if (!open && fraction < 0) return false;
    const int skin = skinState().skin;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, studio ? ImVec4(studioGrey(1), studioGrey(1), studioGrey(1), 1)
                                            : skin == kSkinOldLook ? ImVec4(0.115f, 0.13f, 0.165f, 1)
                                                                   : ImVec4(0.095f, 0.105f, 0.13f, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, studio ? 3.0f : 6.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 8));
    const std::string childId = std::string("##card_") + (id ? id : title);
    if (fraction >= 0) {
        auto h = c.heights.find(key);
        const float full = h == c.heights.end() ? 0.0f : h->second;
        // The height is held to at least one pixel because the library takes 0 as all the space
        // that is left.
        ImGui::BeginChild(childId.c_str(), ImVec2(0, std::max(1.0f, std::floor(full * fraction))), false,
                          ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar |
                              ImGuiWindowFlags_NoScrollWithMouse);
    } else {
        // The library version in use has no automatic child height: the card is as tall as its content was
        // in the last frame it was drawn.
        auto h = c.heights.find(key);
        // A card never measured starts at two rows; endCard gives the right height for the next
        // frame.
        const float full = h == c.heights.end() ? ImGui::GetFrameHeightWithSpacing() * 2 : h->second;
        ImGui::BeginChild(childId.c_str(), ImVec2(0, std::max(1.0f, full)), false,
                          ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar |
                              ImGuiWindowFlags_NoScrollWithMouse);
    }
    const float w = helpMarkerWidth() + ImGui::GetStyle().ItemSpacing.x + 2;
    ImGuiWindow* child = ImGui::GetCurrentWindow();
    // Narrows the content on the right so that a help marker fits beside full-width items.
    child->WorkRect.Max.x -= w;
    child->ContentRegionRect.Max.x -= w;
    c.roomStack.push_back(c.room);
    c.room = w;
    // Keeps the caller's colour, not the studio header's grey, for the side bar in endCard.
    c.frames.push_back({colour, key});
    c.records.push_back({visibleTitle(title), key, ImGui::GetItemID()});
    return true;
}

void endCard()
{
    Cards& c = cards();
    // Used when the stack is empty, as it is if resetCards ran since beginCard.
    CardFrame frame{ImVec4(1, 1, 1, 1), 0};
    if (!c.frames.empty()) {
        frame = c.frames.back();
        c.frames.pop_back();
    }
    if (!c.records.empty()) c.records.pop_back();
    ImGuiWindow* child = ImGui::GetCurrentWindow();
    if (frame.key != 0 && !child->SkipItems) {
        // Measures what was laid out, not the child's size, so a card cut short by its animation
        // still records its full height.
        const float content = child->DC.CursorMaxPos.y - child->DC.CursorStartPos.y;
        c.heights[frame.key] = content + 2 * child->WindowPadding.y;
    }
    c.room = c.roomStack.empty() ? 0.0f : c.roomStack.back();
    if (!c.roomStack.empty()) c.roomStack.pop_back();
    const ImVec2 pos = child->Pos, size = child->Size;
    // The side bar goes into the child's own list, over its background, so it must be added before
    // EndChild.
    ImDrawList* list = child->DrawList;
    if (skinState().skin == kSkinStudio) {
        const float b = studioGrey(4);
        list->AddLine(ImVec2(pos.x + 1, pos.y), ImVec2(pos.x + 1, pos.y + size.y), ImGui::GetColorU32(ImVec4(b, b, b, 1)), 1);
    } else {
        const float width = skinState().skin == kSkinNewLook ? 5.0f : 3.0f;
        list->AddRectFilled(pos, ImVec2(pos.x + width, pos.y + size.y),
                            ImGui::GetColorU32(ImVec4(frame.colour.x, frame.colour.y, frame.colour.z, 0.9f)), 3,
                            ImDrawFlags_RoundCornersLeft);
    }
    // From here on the window around the card is current again; the pops match the pushes in
    // beginCard.
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    ImGui::Spacing();
    if (frame.key != 0 && frame.key == c.revealKey && c.revealFrames > 0) {
        --c.revealFrames;
        ImGuiWindow* parent = ImGui::GetCurrentWindow();
        const float below = pos.y + size.y + ImGui::GetStyle().ItemSpacing.y - parent->InnerClipRect.Max.y;
        const float headerRoom = c.revealHeaderY - parent->InnerClipRect.Min.y;
        // Scrolls until the foot is in sight, but no further than the header can rise: with the
        // foot 120 pixels too low and the header 80 below the top, it moves 80. Measured anew each
        // frame, since the height may still be growing.
        const float down = std::min(below, headerRoom);
        if (down > 0.5f) ImGui::SetScrollY(parent, parent->Scroll.y + down);
    }
}

// Lists the cards whose headers have been drawn, in key order, as "12:1,34:0".
std::string cardStatesString()
{
    std::string out;
    for (const auto& [key, open] : cards().known) {
        out += std::to_string(key) + ':' + (open ? '1' : '0') + ',';
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// The states wait until each header is drawn. Clearing consumed lets entries by cardIdHash apply
// once more to every card.
void parseCardStates(const std::string& text)
{
    Cards& c = cards();
    c.pending.clear();
    c.consumed.clear();
    for (const auto& [key, open] : parsePairs(text)) c.pending[key] = open;
}

// Unlike parseCardStates, covers every card drawn so far: one that the text does not list is
// closed. The places under auto collapse are freed, or their old holders would close the restored
// cards.
void restoreCardStates(const std::string& text)
{
    Cards& c = cards();
    const auto listed = parsePairs(text);
    c.pending.clear();
    for (const auto& [key, open] : c.known) {
        auto it = listed.find(key);
        c.pending[key] = it != listed.end() && it->second;
    }
    c.forced.clear();
    c.openCardOfWindow.clear();
}

// The pending entry alone would lose to auto collapse; the forced one is applied after it. Key 0,
// which cardKeyOfItem gives for an unknown item, is ignored.
void openCard(std::uint64_t key)
{
    if (key == 0) return;
    cards().pending[key] = true;
    cards().forced.insert(key);
}

void setForceCardsOpen(bool on) { cards().forceAll = on; }

bool cardsAnimating()
{
    Cards& c = cards();
    const double now = ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0;
    const double limit = c.animMs / 1000.0 + 0.05;
    // A header that is no longer drawn cannot end its own animation, so entries older than the
    // duration plus 50 ms are dropped here; otherwise this would stay true.
    for (auto it = c.animations.begin(); it != c.animations.end();) {
        if (now - it->second.start > limit)
            it = c.animations.erase(it);
        else
            ++it;
    }
    // Stays true for a tenth of a second after the last animated frame.
    return !c.animations.empty() || now - c.lastAnimatedAt < 0.1;
}

std::uint64_t cardKeyOfItem(ImGuiID item)
{
    auto it = cards().headerItems.find(item);
    return it == cards().headerItems.end() ? 0 : it->second;
}

// Outermost card first. The reference is to the live stack, which beginCard and endCard change.
const std::vector<CardRecord>& cardStack() { return cards().records; }

void setPanelAutoCollapse(const std::string& panel, bool on)
{
    Cards& c = cards();
    if (on)
        c.autoCollapse.insert(panel);
    else
        c.autoCollapse.erase(panel);
    // Frees the place in every window; the first open card drawn next takes it.
    c.openCardOfWindow.clear();
    // The library call needs a context, while the setting can also be changed without one.
    if (ImGui::GetCurrentContext()) ImGui::MarkIniSettingsDirty();
}

bool panelAutoCollapse(const std::string& panel) { return cards().autoCollapse.count(panel) != 0; }

const std::vector<std::string> autoCollapsePanels()
{
    return std::vector<std::string>(cards().autoCollapse.begin(), cards().autoCollapse.end());
}

// Unlike setPanelAutoCollapse, does not mark the library's settings for saving.
void clearAutoCollapseForRead()
{
    cards().autoCollapse.clear();
    cards().openCardOfWindow.clear();
}

float sectionAnimMs() { return cards().animMs; }
// 0 turns the animation off.
void setSectionAnimMs(float ms) { cards().animMs = std::clamp(ms, 0.0f, 1000.0f); }
// The width kept free at the right of the innermost card, 0 outside cards.
float helpMarkerRoom() { return cards().room; }

// Forgets all states, heights and stacks but keeps the animation's duration.
void resetCards()
{
    const float ms = cards().animMs;
    cards() = Cards{};
    cards().animMs = ms;
}

}  // namespace zelt::ui
