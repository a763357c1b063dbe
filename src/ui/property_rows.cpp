/*
 * Draws label-and-control rows, icon toggles and plain text with ImGui, and turns a sideways drag
 * on a label into a change of its number. A float row runs in a fixed order: the label leaves its
 * rectangle in the one shared RowState, scrubLabel uses up that record, watchTyped copies text
 * being typed, the library's field runs, and noteHeld explains a number cut back to the range. The
 * order matters because these steps read ImGui's last item or what the step before left behind.
 * Text and toggles are reported straight after they are drawn for the same reason. The shared
 * state has no lock, so calls belong on the thread that drives the ImGui context.
 */
#include "ui/property_rows.h"

#include "ui/section_cards.h"
#include "ui/skin.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace zelt::ui {
namespace {

// One instance serves all rows. The label and scrub records count only in the frame and window
// stored beside them; a frame of -1 matches no real frame and so marks a record as used up.
struct RowState {
    std::string lastLabel;
    ImGuiID lastWindow = 0;
    int lastFrame = -1;
    int scrubFrame = -1;
    ImGuiID scrubWindow = 0;
    ImRect scrubRect;
    // The part of a unit that integer scrubbing has not yet applied, strictly between -1 and 1.
    double intCarry = 0;
    // True from a click on one eye until an eye is drawn with the mouse button up; paintValue is
    // the state that click produced and that the drag copies onto other eyes.
    bool painting = false;
    bool paintValue = false;
    // The text being typed into a field (the library's text entry of a drag or slider), and the field whose
    // typed number was held at its range's end, with the note that says so.
    ImGuiID typingId = 0;
    std::string typed;
    ImGuiID heldId = 0;
    std::string heldNote;
};

RowState& rows()
{
    static RowState r;
    return r;
}

ImVec4 dimmed(ImVec4 c) { return ImVec4(c.x * 0.76f, c.y * 0.76f, c.z * 0.76f, c.w); }

// The plain text stands in when no symbol font is loaded. helpMarkerWidth measures this same
// string, so the room kept for the marker follows the choice.
const char* markerText() { return skinState().symbolFont ? "\xE2\x93\x98" : "(?)"; }

// The change per pixel of a label drag. Without a speed, a ranged field crosses its range in 400
// pixels: 0 to 1 gives 0.0025. Otherwise the speed is used, with a tiny floor that keeps the step
// above zero.
float scrubStep(float speed, float min, float max)
{
    if (max > min && speed <= 0) return (max - min) / 400;
    return std::max(speed, 1e-6f);
}

// The tooltip's text is reported to the item hooks under its own words, so that what a hover shows can be read
// from outside as the other texts of the window are.
void tooltipV(const char* format, va_list args)
{
    // Formatting consumes an argument list, so the measuring pass works on a copy and leaves args
    // for the pass that writes.
    va_list counting;
    va_copy(counting, args);
    const int n = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    // A formatting error gives a negative count, which becomes an empty text here.
    std::string text(std::size_t(std::max(n, 0)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 20);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    // Must come before EndTooltip, while the tooltip is the current window and the text is its
    // last item.
    reportLastText(text.c_str());
    ImGui::EndTooltip();
}

// Strokes scale with the icon but stay at least 1.2 px: size 16 gives 1.2 and size 24 gives 1.8.
float iconThickness(float s) { return std::max(0.075f * s, 1.2f); }

// Invisible buttons tell the item hooks nothing; the icon toggles report themselves so the automation snapshot
// and the settings search see them with their state.
void reportToggle(const char* id, bool on)
{
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads g
    // Reads the last item's id and flags, so it must run before anything else is submitted. In a
    // build without the test hooks the macro is empty, and the casts below keep the parameters
    // from counting as unused.
    IMGUI_TEST_ENGINE_ITEM_INFO(ImGui::GetItemID(), id,
                                GImGui->LastItemData.StatusFlags | ImGuiItemStatusFlags_Checkable |
                                    (on ? ImGuiItemStatusFlags_Checked : 0));
    (void)id;
    (void)on;
}

// Before a ranged field: keeps what is typed into it, which the field does not keep once it is held.
void watchTyped(ImGuiID id)
{
    RowState& r = rows();
    if (!ImGui::TempInputIsActive(id)) return;
    const ImGuiInputTextState* state = ImGui::GetInputTextState(id);
    // The library's UTF-8 copy is read only while it is marked valid; until then the text kept
    // earlier stays.
    if (!state || !state->TextAIsValid) return;
    r.typingId = id;
    r.typed = state->TextA.Data;
}

// After it: the library holds a number typed past the range of a clamped field at the range's end without a word;
// the note under the field says so until the field is changed again. The field tells the automation its value.
void noteHeld(ImGuiID id, double value, double min, double max, const char* format, bool clamped)
{
    RowState& r = rows();
    // A mouse drag also ends in a deactivation, but leaves typingId alone, so only an entry seen
    // by watchTyped gets in here.
    if (ImGui::IsItemDeactivated() && r.typingId == id) {
        r.typingId = 0;
        const char* start = r.typed.c_str();
        char* end = nullptr;
        const double typed = std::strtod(start, &end);
        // With a range of 0 to 1 and "%.2f", typing 5 gives typed = 5 > 1, and the note reads "5
        // is past the top of this field: held at 1.00 (it takes 0.00 to 1.00)." Text that does not
        // start with a number leaves end at start and gives no note. Bounds that are equal or
        // reversed count as no range.
        const bool past = clamped && min < max && end != start && std::isfinite(typed) && (typed > max || typed < min);
        if (past) {
            char shown[64], low[64], high[64];
            ImFormatString(shown, sizeof shown, format, value);
            ImFormatString(low, sizeof low, format, min);
            ImFormatString(high, sizeof high, format, max);
            r.heldId = id;
            r.heldNote = r.typed + (typed > max ? " is past the top of this field: held at " : " is below the bottom of this field: held at ") +
                         shown + " (it takes " + low + " to " + high + ").";
        } else if (r.heldId == id) {
            // The new entry was not past an end, so the note from an earlier one no longer
            // applies.
            r.heldId = 0;
        }
    } else if (ImGui::IsItemEdited() && r.heldId == id && !ImGui::TempInputIsActive(id)) {
        // Dragging the field drops the note at once. During typing it stays, and the branch above
        // decides when the entry ends.
        r.heldId = 0;
    }
    char shown[64];
    ImFormatString(shown, sizeof shown, format, value);
    reportItemValue(id, shown);
    // Drawn last because the note becomes ImGui's last item; the checks above need the field to be
    // the last item still.
    if (r.heldId == id) dimTextItem("%s", r.heldNote.c_str());
}

}  // namespace

std::string propControlId(const char* label)
{
    std::string id = std::string("##p_") + label;
    // The prefix takes 4 bytes, so 91 bytes of the label remain. Labels in one id scope that agree
    // in those 91 bytes get the same control id.
    if (id.size() > 95) id.resize(95);
    return id;
}

// Draws the label, leaves the cursor at the control column and sets the next item's width. Two
// records are made: the visible words for takeLastPropLabel and the rectangle for scrubLabel.
void propLabel(const char* label)
{
    RowState& r = rows();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Stops at "##", so "Size##2" shows and records "Size", while propControlId still uses the
    // whole label and keeps the ids apart.
    const char* end = ImGui::FindRenderedTextEnd(label);
    // A window that is skipping its items shows no row, so no label is recorded for it.
    if (!window->SkipItems) {
        r.lastLabel.assign(label, end);
        r.lastWindow = window->ID;
        r.lastFrame = ImGui::GetFrameCount();
    }
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, dimmed(ImGui::GetStyle().Colors[ImGuiCol_Text]));
    // A label wider than its column wraps inside it at its blanks instead of running under the field.
    const float column = kPropColumnX - ImGui::GetStyle().ItemSpacing.x;
    const bool wraps = ImGui::GetCursorPosX() + ImGui::CalcTextSize(label, end).x > column;
    if (wraps) ImGui::PushTextWrapPos(column);
    ImGui::TextUnformatted(label, end);
    if (wraps) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    // Taken while the label is still the last item. The calls after this add no item, which lets
    // scrubLabel recognise the label by its rectangle.
    r.scrubFrame = ImGui::GetFrameCount();
    r.scrubWindow = window->ID;
    r.scrubRect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ImGui::SameLine(kPropColumnX);
    float w = ImGui::GetContentRegionAvail().x;
    // Without extra room beside the work area, the marker's width, the spacing and 2 px come off
    // the control. With 300 px available, a 20 px marker and 8 px spacing, the control gets 270.
    if (helpMarkerRoom() == 0) w -= helpMarkerWidth() + ImGui::GetStyle().ItemSpacing.x + 2;
    ImGui::SetNextItemWidth(std::clamp(w, 40.0f, 320.0f));
}

// Call it after propLabel and before the field, with the field's own id. It returns true only when
// the drag changed *value, so the field drawn next already shows the new number. In other skins it
// does nothing.
bool scrubLabel(const char* id, double* value, double min, double max, double step, bool logarithmic, bool round)
{
    RowState& r = rows();
    if (skinState().skin != kSkinStudio) return false;
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect last = g.LastItemData.Rect;
    // An item drawn since the label has another rectangle and ends the attempt, so a field without
    // a label of its own does not take over an earlier row's.
    if (r.scrubFrame != ImGui::GetFrameCount() || r.scrubWindow != window->ID || r.scrubRect.Min.x != last.Min.x ||
        r.scrubRect.Min.y != last.Min.y || r.scrubRect.Max.x != last.Max.x)
        return false;
    // Used up here, so the first field after a label is the one it scrubs, even when that field
    // turns out to be disabled.
    r.scrubFrame = -1;
    if (g.CurrentItemFlags & ImGuiItemFlags_Disabled) return false;
    ImRect zone = r.scrubRect;
    // The drag zone is one frame height from the label's top, however many lines the label wrapped
    // to.
    zone.Max.y = zone.Min.y + ImGui::GetFrameHeight();
    // Derived from the field's id but different from it, so holding the label does not activate
    // the field.
    const ImGuiID itemId = window->GetID(id) ^ 0x5c2b7a11u;
    ImGui::KeepAliveID(itemId);  // a derived id is not kept alive by the id stack
    if (!ImGui::ItemAdd(zone, itemId)) return false;
    bool hovered = false, held = false;
    ImGui::ButtonBehavior(zone, itemId, &hovered, &held);
    if (hovered || held) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        window->DrawList->AddLine(ImVec2(zone.Min.x, zone.Max.y - 3), ImVec2(zone.Max.x, zone.Max.y - 3),
                                  ImGui::GetColorU32(skinAccent()), 1);
    }
    if (!held) return false;
    const ImGuiIO& io = ImGui::GetIO();
    const double dx = io.MouseDelta.x;
    const double m = io.KeyShift ? 0.1 : io.KeyCtrl ? 10.0 : 1.0;
    // A plain drag adds: 10 px at step 0.0025 gives 0.025, a tenth of that with Shift and ten
    // times with Ctrl. A logarithmic drag multiplies: 10 px on 100 gives 100 * exp(0.06), about
    // 106.2. Multiplying cannot leave zero or cross it, so values at or below zero use the plain
    // form.
    double next = logarithmic && *value > 0 ? *value * std::exp(dx * 0.006 * m) : *value + dx * step * m;
    // As in noteHeld, bounds that are equal or reversed mean no limits.
    if (min < max) next = std::clamp(next, min, max);
    if (round) next = std::round(next);
    // Covers a still mouse and a value already at its limit, so neither is reported as a change.
    if (next == *value) return false;
    *value = next;
    ImGui::MarkItemEdited(itemId);
    return true;
}

// The scrub works on a double copy and writes back only on a change, so an untouched value is not
// rewritten by it. The result is true when either the label or the field changed the number.
bool propDragFloat(const char* label, float* value, float speed, float min, float max, const char* format)
{
    propLabel(label);
    const std::string id = propControlId(label);
    double v = *value;
    bool changed = false;
    if (scrubLabel(id.c_str(), &v, min, max, scrubStep(speed, min, max), false, false)) {
        *value = float(v);
        changed = true;
    }
    const ImGuiID itemId = ImGui::GetID(id.c_str());
    watchTyped(itemId);
    changed |= ImGui::DragFloat(id.c_str(), value, speed, min, max, format, ImGuiSliderFlags_AlwaysClamp);
    // The field above is always clamped, so typed numbers past the range are held and the note
    // applies.
    noteHeld(itemId, *value, min, max, format, true);
    return changed;
}

bool propSliderFloat(const char* label, float* value, float min, float max, const char* format, ImGuiSliderFlags flags)
{
    propLabel(label);
    const std::string id = propControlId(label);
    double v = *value;
    bool changed = false;
    if (scrubLabel(id.c_str(), &v, min, max, (max - min) / 400, (flags & ImGuiSliderFlags_Logarithmic) != 0, false)) {
        *value = float(v);
        changed = true;
    }
    const ImGuiID itemId = ImGui::GetID(id.c_str());
    watchTyped(itemId);
    changed |= ImGui::SliderFloat(id.c_str(), value, min, max, format, flags);
    // Without the clamp flag the slider keeps a typed number outside its range, so there is
    // nothing to explain and the note is left off.
    noteHeld(itemId, *value, min, max, format, (flags & ImGuiSliderFlags_AlwaysClamp) != 0);
    return changed;
}

bool propColour(const char* label, float rgb[3])
{
    propLabel(label);
    return ImGui::ColorEdit3(propControlId(label).c_str(), rgb, ImGuiColorEditFlags_NoInputs);
}

bool propCombo(const char* label, int* current, const char* items)
{
    propLabel(label);
    return reportedCombo(propControlId(label).c_str(), current, items, 20);
}

// Returns true on any click, including one on the choice already selected. A *current outside 0 to
// count - 1 highlights no button.
bool choiceButtons(const char* id, int* current, const char* const items[], int count, int perRow, float wrapX)
{
    bool clicked = false;
    ImGui::PushID(id);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, ImGui::GetStyle().ItemSpacing.y));
    const bool studio = skinState().skin == kSkinStudio;
    const ImVec4 accent = skinAccent();
    const float F = studioGrey(3);
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            // The cursor already stands on a new line after a button, so a break only sets its x.
            // With five items and perRow 2, breaks fall before items 2 and 4; perRow 0 keeps one
            // line.
            if (perRow >= 1 && i % perRow == 0)
                ImGui::SetCursorPosX(wrapX);
            else
                ImGui::SameLine();
        }
        // Read before the button, so a click changes the highlight from the next frame on.
        const bool selected = *current == i;
        ImVec4 button, hovered, active;
        if (studio) {
            button = selected ? ImVec4(accent.x * 0.8f, accent.y * 0.8f, accent.z * 0.8f, 1) : ImVec4(F, F, F, 1);
            hovered = selected ? accent : ImVec4(F + 0.07f, F + 0.07f, F + 0.07f, 1);
            active = accent;
        } else {
            button = selected ? ImVec4(0.13f, 0.47f, 0.58f, 1) : ImVec4(0.16f, 0.19f, 0.25f, 1);
            hovered = selected ? ImVec4(0.16f, 0.58f, 0.70f, 1) : ImVec4(0.23f, 0.29f, 0.38f, 1);
            active = ImVec4(0.16f, 0.72f, 0.85f, 1);
        }
        ImGui::PushStyleColor(ImGuiCol_Button, button);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hovered);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, active);
        // The index keeps buttons with equal texts apart.
        ImGui::PushID(i);
        if (ImGui::Button(items[i])) {
            *current = i;
            clicked = true;
        }
        ImGui::PopID();
        ImGui::PopStyleColor(3);
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
    return clicked;
}

// Draws its label without propLabel, so the row leaves nothing for takeLastPropLabel or scrubLabel
// to pick up.
bool propChoiceRow(const char* label, int* current, const char* const items[], int count, int perRow)
{
    ImGui::AlignTextToFramePadding();
    const char* end = ImGui::FindRenderedTextEnd(label);
    ImGui::PushStyleColor(ImGuiCol_Text, dimmed(ImGui::GetStyle().Colors[ImGuiCol_Text]));
    ImGui::TextUnformatted(label, end);
    ImGui::PopStyleColor();
    ImGui::SameLine(kPropColumnX);
    return choiceButtons(propControlId(label).c_str(), current, items, count, perRow, kPropColumnX);
}

void dimText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ImGui::PushStyleColor(ImGuiCol_Text, dimmed(ImGui::GetStyle().Colors[ImGuiCol_Text]));
    ImGui::TextV(format, args);
    ImGui::PopStyleColor();
    va_end(args);
}

void reportLastText(const char* text)
{
    const ImGuiID id = ImGui::GetID(text);
    // Lays an item with an id over the rectangle just drawn. No size is added, so the layout does
    // not move, and keyboard navigation passes over it. Equal texts in one id scope get equal ids.
    ImGui::ItemAdd(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), id, nullptr, ImGuiItemFlags_NoNav);
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads the context as g
    IMGUI_TEST_ENGINE_ITEM_INFO(id, text, 0);
}

void dimTextItem(const char* format, ...)
{
    // Longer text is cut to 511 bytes before it is drawn, so the line shown and the line reported
    // are the same.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Passed as an argument, so percent signs in the finished text are not read as formats.
    dimText("%s", text);
    reportLastText(text);
}

void colouredTextItem(const ImVec4& colour, const std::string& text)
{
    ImGui::TextColored(colour, "%s", text.c_str());
    reportLastText(text.c_str());
}

void reportedHeadersRow()
{
    if (!ImGui::GetCurrentTable()) return;
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, ImGui::TableGetHeaderRowHeight());
    for (int column = 0; column < ImGui::TableGetColumnCount(); ++column) {
        // False for a column that is not being drawn, such as a hidden one; its header is neither
        // drawn nor reported.
        if (!ImGui::TableSetColumnIndex(column)) continue;
        const char* name = ImGui::TableGetColumnName(column);
        ImGui::PushID(column);
        ImGui::TableHeader(name);
        // Popped before the report, so the reported id comes from the name and not from the
        // column's index.
        ImGui::PopID();
        reportLastText(name);
    }
}

// The label here is the field's ImGui id. Drawn straight after propLabel, the field can be
// scrubbed by that label; anywhere else scrubLabel declines and this is an ordinary drag field.
bool dragFloatScrub(const char* label, float* value, float speed, float min, float max, const char* format,
                    ImGuiSliderFlags flags)
{
    double v = *value;
    bool changed = false;
    if (scrubLabel(label, &v, min, max, scrubStep(speed, min, max), (flags & ImGuiSliderFlags_Logarithmic) != 0, false)) {
        *value = float(v);
        changed = true;
    }
    const ImGuiID itemId = ImGui::GetID(label);
    watchTyped(itemId);
    changed |= ImGui::DragFloat(label, value, speed, min, max, format, flags);
    noteHeld(itemId, *value, min, max, format, (flags & ImGuiSliderFlags_AlwaysClamp) != 0);
    return changed;
}

bool sliderFloatScrub(const char* label, float* value, float min, float max, const char* format, ImGuiSliderFlags flags)
{
    double v = *value;
    bool changed = false;
    if (scrubLabel(label, &v, min, max, (max - min) / 400, (flags & ImGuiSliderFlags_Logarithmic) != 0, false)) {
        *value = float(v);
        changed = true;
    }
    const ImGuiID itemId = ImGui::GetID(label);
    watchTyped(itemId);
    changed |= ImGui::SliderFloat(label, value, min, max, format, flags);
    noteHeld(itemId, *value, min, max, format, (flags & ImGuiSliderFlags_AlwaysClamp) != 0);
    return changed;
}

bool dragDoubleHeld(const char* label, double* value, float speed, double min, double max, const char* format)
{
    const ImGuiID itemId = ImGui::GetID(label);
    watchTyped(itemId);
    // Tells only of an edit in the field. The clamp after it runs on every call, so a stored value
    // outside the range is pulled in without being reported as a change. It needs min <= max.
    const bool changed =
        ImGui::DragScalar(label, ImGuiDataType_Double, value, speed, &min, &max, format, ImGuiSliderFlags_AlwaysClamp);
    *value = std::clamp(*value, min, max);
    noteHeld(itemId, *value, min, max, format, true);
    return changed;
}

bool sliderIntScrub(const char* label, int* value, int min, int max, const char* format, ImGuiSliderFlags flags)
{
    const int entry = *value;
    // At least 0.02 per pixel, so a short range takes no more than 50 px per unit: 0 to 4 would
    // give 0.01 and is raised to 0.02.
    const double step = std::max(double(max - min) / 400, 0.02);
    double copy = *value;
    // Rounding is left off, since it would throw away the fractions that are carried below.
    if (scrubLabel(label, &copy, min, max, step, false, false)) {
        // Slow drags move less than one unit a frame: the fraction is carried to the next scrub.
        const double d = (copy - *value) + rows().intCarry;
        // Truncation treats both directions alike. Moves of 0.4 a frame build up 0.4, then 0.8,
        // then 1.2, which moves the value by 1 and keeps 0.2; a sum of -1.2 moves it by -1 and
        // keeps -0.2.
        const double whole = std::trunc(d);
        *value = int(std::clamp(double(*value) + whole, double(min), double(max)));
        rows().intCarry = d - whole;
    }
    const bool slid = ImGui::SliderInt(label, value, min, max, format, flags);
    // The comparison with the entry value catches a scrub that moved the number. One that only
    // added to the carried fraction is not a change.
    return slid || *value != entry;
}

bool takeLastPropLabel(ImGuiID window, std::string& out)
{
    RowState& r = rows();
    if (r.lastFrame != ImGui::GetFrameCount() || r.lastWindow != window || r.lastFrame < 0) return false;
    out = std::move(r.lastLabel);
    // A moved-from string may hold anything, so it is emptied; the frame is reset too, and a
    // second call in the same frame returns false.
    r.lastLabel.clear();
    r.lastFrame = -1;
    return true;
}

float helpMarkerWidth() { return ImGui::CalcTextSize(markerText()).x; }

// Meant as an ImGui item width, where a negative number is the distance kept from the right edge.
float helpMarkerReserve()
{
    if (helpMarkerRoom() > 0) return -1;
    return -(helpMarkerWidth() + ImGui::GetStyle().ItemSpacing.x + 2);
}

void helpMarker(const char* text)
{
    ImGui::SameLine();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float width = helpMarkerWidth();
    // The marker may use the extra room past the work area, but not go beyond the part of the
    // window that is visible.
    const float limit = std::min(window->InnerClipRect.Max.x, window->WorkRect.Max.x + helpMarkerRoom()) - 2;
    const float x = ImGui::GetCursorScreenPos().x;
    // Moves an overflowing marker left to end at the limit, though not past the work area's left
    // edge: with limit 300 and width 20, a marker due at 290 is drawn at 280.
    if (x + width > limit) ImGui::SetCursorScreenPos(ImVec2(std::max(window->WorkRect.Min.x, limit - width), ImGui::GetCursorScreenPos().y));
    ImGui::TextDisabled("%s", markerText());
    if (ImGui::IsItemHovered()) showTooltip("%s", text);
}

void itemTooltip(const char* format, ...)
{
    if (!ImGui::IsItemHovered()) return;  // the library version in use shows tooltips without a delay
    va_list args;
    va_start(args, format);
    tooltipV(format, args);
    va_end(args);
}

void showTooltip(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    tooltipV(format, args);
    va_end(args);
}

void disabledTooltip(const char* text)
{
    // An ordinary hover test is false for a disabled item, hence the flag. Enabled items get no
    // tooltip from here.
    if ((GImGui->LastItemData.InFlags & ImGuiItemFlags_Disabled) &&
        ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        showTooltip("%s", text);
}

int eyeToggle(const char* id, bool* visible)
{
    RowState& r = rows();
    const float s = ImGui::GetFrameHeight();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Reacts to the press and not the release, so the new state is known while the button is still
    // down and can be painted onward.
    const bool pressed = ImGui::InvisibleButton(id, ImVec2(s, s), ImGuiButtonFlags_PressedOnClick);
    int result = kEyeNone;
    const ImGuiIO& io = ImGui::GetIO();
    if (pressed) {
        if (io.KeyAlt) {
            // Leaves *visible as it was and starts no painting; showing only this one is up to the
            // caller.
            result = kEyeSolo;
        } else {
            *visible = !*visible;
            r.painting = true;
            r.paintValue = *visible;
            result = kEyeToggled;
        }
    } else if (r.painting && io.MouseDown[0] && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
               *visible != r.paintValue) {
        *visible = r.paintValue;
        // The first eye stays ImGui's active item while the button is down, so the hover test must
        // allow for that. An eye already in the painted state is passed over, so resting on it
        // reports nothing more.
        result = kEyePainted;
    }
    // Cleared after the test above by whichever eye is drawn first once the button is up.
    if (!io.MouseDown[0]) r.painting = false;
    reportToggle(id, *visible);
    ImDrawList* list = iconButtonBackground(pos, ImVec2(s, s));
    const ImU32 colour = ImGui::GetColorU32(*visible ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    const float t = iconThickness(s);
    const ImVec2 c(pos.x + s * 0.5f, pos.y + s * 0.5f);
    if (*visible) {
        const ImVec2 l(c.x - 0.4f * s, c.y), rr(c.x + 0.4f * s, c.y);
        // A quadratic curve rises half way to its control point, so the lids peak 0.21 of the size
        // above and below the centre.
        list->AddBezierQuadratic(l, ImVec2(c.x, c.y - 0.42f * s), rr, colour, t);
        list->AddBezierQuadratic(l, ImVec2(c.x, c.y + 0.42f * s), rr, colour, t);
        list->AddCircleFilled(c, 0.14f * s, colour);
    } else {
        const ImVec2 l(c.x - 0.4f * s, pos.y + 0.4f * s), rr(c.x + 0.4f * s, pos.y + 0.4f * s);
        const ImVec2 ctrl(c.x, pos.y + 0.76f * s);
        list->AddBezierQuadratic(l, ctrl, rr, colour, t);
        for (float u : {0.22f, 0.5f, 0.78f}) {
            // The curve's own weights, which put each lash's root on the lid. At u = 0.5 they are
            // 0.25, 0.5 and 0.25, giving a y of 0.58 of the size.
            const float a = (1 - u) * (1 - u), b = 2 * (1 - u) * u, d = u * u;
            const ImVec2 p(a * l.x + b * ctrl.x + d * rr.x, a * l.y + b * ctrl.y + d * rr.y);
            // Outer lashes lean outwards and the middle one points straight down; dividing by the
            // length makes all three equally long.
            ImVec2 dir((u - 0.5f) * 1.3f, 1);
            const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y);
            list->AddLine(p, ImVec2(p.x + dir.x / len * 0.17f * s, p.y + dir.y / len * 0.17f * s), colour, t);
        }
    }
    return result;
}

// Flips on release over the button, unlike the eye, since there is no painting to start.
bool padlockButton(const char* id, bool* locked)
{
    const float s = ImGui::GetFrameHeight();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(s, s));
    if (clicked) *locked = !*locked;
    reportToggle(id, *locked);
    ImDrawList* list = iconButtonBackground(pos, ImVec2(s, s));
    const ImU32 colour = ImGui::GetColorU32(*locked ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    const float t = iconThickness(s);
    list->AddRectFilled(ImVec2(pos.x + 0.24f * s, pos.y + 0.46f * s), ImVec2(pos.x + 0.76f * s, pos.y + 0.82f * s),
                        colour, 0.06f * s);
    const float radius = 0.17f * s;
    // Unlocked, the shackle moves right by 0.9 of its radius and sits a little higher, so it looks
    // swung open.
    const float cx = pos.x + 0.5f * s + (*locked ? 0 : 0.9f * radius);
    const float cy = pos.y + (*locked ? 0.30f : 0.24f) * s;
    // With y growing downwards, the angles from pi to 2 pi are the upper half of the circle.
    list->PathArcTo(ImVec2(cx, cy), radius, IM_PI, 2 * IM_PI, 12);
    list->PathStroke(colour, 0, t);
    const float bodyTop = pos.y + 0.46f * s;
    if (*locked) {
        list->AddLine(ImVec2(cx - radius, cy), ImVec2(cx - radius, bodyTop), colour, t);
        list->AddLine(ImVec2(cx + radius, cy), ImVec2(cx + radius, bodyTop), colour, t);
    } else {
        // Open shackle: the right leg is a short stub, and the left one stops 0.06 of the size
        // above the body.
        list->AddLine(ImVec2(cx + radius, cy), ImVec2(cx + radius, cy + 0.06f * s), colour, t);
        list->AddLine(ImVec2(cx - radius, cy), ImVec2(cx - radius, bodyTop - 0.06f * s), colour, t);
    }
    return clicked;
}

bool linkToggle(const char* id, bool* linked)
{
    const float s = ImGui::GetFrameHeight();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(s, s));
    if (clicked) *linked = !*linked;
    reportToggle(id, *linked);
    ImDrawList* list = iconButtonBackground(pos, ImVec2(s, s));
    const ImU32 colour = ImGui::GetColorU32(*linked ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    const float w = 0.36f * s, h = 0.44f * s, mid = pos.x + 0.5f * s, cy = pos.y + 0.5f * s;
    // Half the space between the two links. Linked it is -0.054 of the size, so they overlap by
    // 0.108; unlinked it is 0.0216, which leaves a gap of about 0.043.
    const float g = (*linked ? -0.3f : 0.12f) * w * 0.5f;
    const float rounding = 0.95f * 0.22f * s, t = iconThickness(s);
    list->AddRect(ImVec2(mid - w - g, cy - h / 2), ImVec2(mid - g, cy + h / 2), colour, rounding, 0, t);
    list->AddRect(ImVec2(mid + g, cy - h / 2), ImVec2(mid + g + w, cy + h / 2), colour, rounding, 0, t);
    return clicked;
}

// Only draws the handle and reports a click on release. It moves nothing, so a caller that
// reorders rows must follow the drag itself.
bool dragGrip(const char* id)
{
    const float s = ImGui::GetFrameHeight();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(0.55f * s, s));
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads g
    IMGUI_TEST_ENGINE_ITEM_INFO(ImGui::GetItemID(), id, GImGui->LastItemData.StatusFlags);
    // The active test keeps the highlight and the cursor while a drag has left the handle.
    const bool hot = ImGui::IsItemHovered() || ImGui::IsItemActive();
    if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    const ImU32 colour = ImGui::GetColorU32(hot ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (float x : {0.17f, 0.38f})
        for (float y : {0.3f, 0.5f, 0.7f})
            list->AddCircleFilled(ImVec2(pos.x + x * s, pos.y + y * s), std::max(0.055f * s, 1.0f), colour);
    return clicked;
}

std::string fmtThousands(std::uint64_t n)
{
    std::string digits = std::to_string(n);
    std::string out;
    const int len = int(digits.size());
    for (int i = 0; i < len; ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three: 1234567 breaks at i = 1 and i = 4 into "1,234,567". The test on i keeps "123"
        // from starting with a comma.
        if (i > 0 && (len - i) % 3 == 0) out += ',';
        out += digits[std::size_t(i)];
    }
    return out;
}

// pos is the text's top left corner in screen coordinates; the box reaches 4 px past it sideways
// and 1 px above and below. It draws straight into the list, adding no item and leaving the layout
// alone.
void drawTextBox(ImDrawList* list, ImVec2 pos, const char* text, ImU32 colour)
{
    const ImVec2 size = ImGui::CalcTextSize(text);
    list->AddRectFilled(ImVec2(pos.x - 4, pos.y - 1), ImVec2(pos.x + size.x + 4, pos.y + size.y + 1),
                        IM_COL32(10, 12, 18, 175), 4);
    list->AddText(pos, colour, text);
}

}  // namespace zelt::ui
