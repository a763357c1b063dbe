#pragma once
// Property rows and small widgets. A row is a dimmed label in a left column and one control starting 195 px from
// the window's left edge, with room kept at the right for a help marker:
//
//     ui::propLabel("Point size");  ImGui::DragFloat("##size", &size);      // any control after a label
//     ui::propDragFloat("Opacity", &opacity, 0, 0, 1, "%.2f");              // label + drag in one call
//     ui::helpMarker("How transparent the points are.");
//
// The control's id is "##p_" followed by the whole label (cut to 95 bytes), so a test or the automation socket
// finds the control of row "Opacity" as "##p_Opacity". In the studio skin dragging a row's label sideways scrubs
// its number (Shift finer, Ctrl coarser).
#include "ui/imgui_glue/reported_combo.h"

#include <imgui.h>

#include <cstdint>
#include <string>

namespace zelt::ui {

constexpr float kPropColumnX = 195;

void propLabel(const char* label);
bool propDragFloat(const char* label, float* value, float speed, float min, float max, const char* format = "%.3f");
bool propSliderFloat(const char* label, float* value, float min, float max, const char* format = "%.3f",
                     ImGuiSliderFlags flags = 0);
bool propColour(const char* label, float rgb[3]);
// items: zero-separated strings ending with an empty one ("A\0B\0").
bool propCombo(const char* label, int* current, const char* items);
bool propChoiceRow(const char* label, int* current, const char* const items[], int count, int perRow = 0);
bool choiceButtons(const char* id, int* current, const char* const items[], int count, int perRow, float wrapX);
void dimText(const char* format, ...) IM_FMTARGS(1);
// The text just drawn, told to the item hooks under its own words so the UI automation reads it like a label.
void reportLastText(const char* text);
// A dimmed line that is also an item of its own, so the UI automation reads it like any label: for a line
// that shows the program's state.
void dimTextItem(const char* format, ...) IM_FMTARGS(1);
// The same for a line in a colour of its own (a warning).
void colouredTextItem(const ImVec4& colour, const std::string& text);
// The current table's header row, as ImGui::TableHeadersRow draws it, with each header also told to the item hooks
// under its name over its column's width: the UI automation reads where a column lies and whether it shows whole.
void reportedHeadersRow();

bool dragFloatScrub(const char* label, float* value, float speed, float min, float max, const char* format = "%.3f",
                    ImGuiSliderFlags flags = 0);
bool sliderFloatScrub(const char* label, float* value, float min, float max, const char* format = "%.3f",
                      ImGuiSliderFlags flags = 0);
// A double field held to [min, max], as the rows above are: a number typed past either end is held there with
// the note under the field that says so.
bool dragDoubleHeld(const char* label, double* value, float speed, double min, double max, const char* format);
bool sliderIntScrub(const char* label, int* value, int min, int max, const char* format = "%d", ImGuiSliderFlags flags = 0);
bool scrubLabel(const char* id, double* value, double min, double max, double step, bool logarithmic, bool round);

// The visible label of the latest row drawn in that window this frame (moved out; the settings search takes it).
bool takeLastPropLabel(ImGuiID window, std::string& out);

void helpMarker(const char* text);
float helpMarkerWidth();
float helpMarkerReserve();
void itemTooltip(const char* format, ...) IM_FMTARGS(1);
void showTooltip(const char* format, ...) IM_FMTARGS(1);
void disabledTooltip(const char* text);

// 0 nothing, 1 clicked (toggled), 2 Alt+click (unchanged: show only this one), 3 painted by a drag over the eyes.
enum EyeResult { kEyeNone = 0, kEyeToggled = 1, kEyeSolo = 2, kEyePainted = 3 };
int eyeToggle(const char* id, bool* visible);
bool padlockButton(const char* id, bool* locked);
bool linkToggle(const char* id, bool* linked);
bool dragGrip(const char* id);

std::string fmtThousands(std::uint64_t n);
void drawTextBox(ImDrawList* list, ImVec2 pos, const char* text, ImU32 colour);

// The row control id of a label: "##p_" + label, cut to 95 bytes.
std::string propControlId(const char* label);

}  // namespace zelt::ui
