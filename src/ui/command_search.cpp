/*
 * Ranks the entries against the typed letters, draws the best ones and runs the action of the one
 * chosen. draw ranks afresh in each open frame, before the query field is drawn, so typed letters
 * change the rows from the next frame on. selection_ is therefore a row of the current results,
 * not an index into the entries, and is clamped before use. The results hold indexes into the
 * caller's list, which has to stay unchanged while the rows are drawn.
 */
#include "ui/command_search.h"

#include "ui/keys.h"
#include "ui/imgui_glue/window_appearing.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>

namespace zelt::ui {
namespace {

// The cast is needed because std::tolower is undefined for negative values, which bytes above 127
// have where char is signed.
char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

// Walks the text once and takes each query letter at its first chance. "ci" in "Circle" gives 3 +
// 10 for the C at a word start, then 3 * 2 + 2 for the i as second of a run: 21 in all.
int searchScore(std::string_view text, std::string_view query)
{
    // With nothing typed every entry scores 0, so rankSearch lists the first kSearchRows entries
    // in their own order.
    if (query.empty()) return 0;
    int score = 0, run = 0;
    std::size_t q = 0;
    auto skipBlanks = [&] {
        while (q < query.size() && query[q] == ' ') ++q;
    };
    for (std::size_t t = 0; t < text.size(); ++t) {
        skipBlanks();
        if (q >= query.size()) break;
        if (lower(text[t]) == lower(query[q])) {
            ++q;
            ++run;
            const bool wordStart = t == 0 || text[t - 1] == ' ' || text[t - 1] == '>' || text[t - 1] == ':';
            score += 3 * run + (wordStart ? 10 : 2);
        } else {
            run = 0;
        }
    }
    // Passes over blanks left after the last match; without this "line " would not match the text
    // "Line".
    skipBlanks();
    if (q < query.size()) return kSearchNoMatch;
    // Takes off one point per 8 bytes of text, so 40 bytes cost 5. The floor of 0 keeps a weak
    // match from being mistaken for kSearchNoMatch, which is -1.
    return std::max(0, score - int(text.size() / 8));
}

std::vector<std::pair<int, int>> rankSearch(const std::vector<SearchEntry>& entries, std::string_view query)
{
    std::vector<std::pair<int, int>> results;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int label = searchScore(entries[i].label, query);
        const int keys = entries[i].keys.empty() ? kSearchNoMatch : searchScore(entries[i].keys, query);
        if (label == kSearchNoMatch && keys == kSearchNoMatch) continue;
        // The better of the two columns counts: a label score of 12 and a keys score of 20 give
        // max(12, 16) = 16.
        const int s = std::max({label, keys == kSearchNoMatch ? kSearchNoMatch : keys - 4, 0});
        results.emplace_back(s, int(i));
    }
    std::stable_sort(results.begin(), results.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (results.size() > kSearchRows) results.resize(kSearchRows);
    return results;
}

// focus_ is a request that stays set until draw sees the field active, which may take more than
// one frame.
void CommandSearch::open()
{
    open_ = true;
    focus_ = true;
    query_[0] = '\0';
    selection_ = 0;
}

bool CommandSearch::draw(const std::vector<SearchEntry>& entries)
{
    if (!open_ || !windowMayAppear("Search##f3")) return false;
    const std::vector<std::pair<int, int>> results = rankSearch(entries, query_);
    // Stays 0 for an empty result list, so the clamp below has a valid range.
    const int last = std::max(int(results.size()) - 1, 0);
    selection_ = std::clamp(selection_, 0, last);

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float width = std::min(vp->WorkSize.x - 40, 760.0f);
    // The pivot (0.5, 0) centres the window sideways but fixes its top edge, so it grows and
    // shrinks downward as the number of rows changes.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + 90), ImGuiCond_Always,
                            ImVec2(0.5f, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Always);
    bool keepOpen = true;
    const SearchEntry* chosen = nullptr;
    if (ImGui::Begin("Search##f3", &keepOpen,
                     ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                         ImGuiWindowFlags_NoSavedSettings)) {
        // A window's first frame may be skipped for its size, so the focus is asked for until the field has it.
        if (focus_) ImGui::SetKeyboardFocusHere();
        ImGui::SetNextItemWidth(-1);
        // True only in a frame where the text changed; the highlight then returns to the best row.
        if (ImGui::InputTextWithHint("##q", "Search commands, actions, panels, settings, layers and clouds...", query_,
                                     sizeof query_))
            selection_ = 0;
        if (ImGui::IsItemActive()) focus_ = false;
        const bool enter = isKeyPressed(Key::Enter, false) || isKeyPressed(Key::KeypadEnter, false);
        if (isKeyPressed(Key::Down, true)) selection_ = std::min(selection_ + 1, last);
        if (isKeyPressed(Key::Up, true)) selection_ = std::max(selection_ - 1, 0);
        const SearchEntry* clicked = nullptr;
        for (std::size_t r = 0; r < results.size(); ++r) {
            const SearchEntry& e = entries[std::size_t(results[r].second)];
            ImGui::PushID(int(r));
            // Measured before the Selectable moves the cursor, to right-align the keys: start 8,
            // width 700 and keys 60 wide put them at 8 + 700 - 60 - 4 = 644.
            const float lineStart = ImGui::GetCursorPosX();
            const float avail = ImGui::GetContentRegionAvail().x;
            if (ImGui::Selectable(e.label.c_str(), int(r) == selection_)) clicked = &e;
            if (!e.keys.empty()) {
                const float keysWidth = ImGui::CalcTextSize(e.keys.c_str()).x;
                ImGui::SameLine(lineStart + avail - keysWidth - 4);
                ImGui::TextDisabled("%s", e.keys.c_str());
            }
            ImGui::PopID();
        }
        if (results.empty()) ImGui::TextDisabled("Nothing matches.");
        // Enter takes the highlighted row and wins over a mouse click in the same frame.
        if (enter && !results.empty())
            chosen = &entries[std::size_t(results[std::size_t(selection_)].second)];
        else
            chosen = clicked;
        if (isKeyPressed(Key::Escape, false)) keepOpen = false;
        if (chosen) {
            keepOpen = false;
            // Runs before open_ is cleared below, so isOpen() is still true inside the action.
            if (chosen->action) chosen->action();
        }
    }
    ImGui::End();
    if (keepOpen) return false;
    open_ = false;
    return true;
}

}  // namespace zelt::ui
