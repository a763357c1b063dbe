#pragma once
// The Beta tools panel's rows: sliders that also step with the mouse wheel, and the panel's setting row (a
// label in the left column, a slider filling the row, its tooltip). A setting whose 0 means automatic or never
// shows that word in its slider instead of the number.
#include <imgui.h>

#include "core/length_text.h"

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace zelt {
struct AnalysisSettings;
}

namespace zelt::beta {

constexpr ImGuiSliderFlags kLogSlider = 32;  // ImGuiSliderFlags_Logarithmic

// A float slider; hovered, each wheel notch moves it by (maximum - minimum) / 400. True when the value changed.
bool sliderFloatWheel(const char* id, float* value, float min, float max, const char* format, ImGuiSliderFlags flags = 0);
// An integer slider; the wheel adds (maximum - minimum) / 400 a notch (at least 0.02), the fraction carried
// between frames so that slow wheels still move it.
bool sliderIntWheel(const char* id, std::int32_t* value, std::int32_t min, std::int32_t max, const char* format,
                    ImGuiSliderFlags flags = 0);

// The slider's format: the number's own above 0, else the word (null: always the number's).
inline const char* zeroWordFormat(float value, const char* format, const char* zeroWord)
{
    return zeroWord && !(value > 0) ? zeroWord : format;
}

// The row pattern: propLabel, the slider filling the row, the tooltip (a printf format taking one text, or none).
// The format and the tooltip are written in metres and shown in the project's unit (`lengths`).
bool settingRow(const LengthText& lengths, const char* label, const char* id, float* value, float min, float max, const char* format,
                const char* zeroWord, ImGuiSliderFlags flags, const char* tooltip, const char* tooltipArg = nullptr);

// One row of a card's table of settings, as settingRow draws it (a plain tooltip).
struct SettingRowSpec {
    const char* label;
    const char* id;
    float AnalysisSettings::*value;
    float min, max;
    const char* format;
    const char* zeroWord;
    ImGuiSliderFlags flags;
    const char* tooltip;
};
// The rows one under the other.
void settingRows(const LengthText& lengths, AnalysisSettings& settings, std::initializer_list<SettingRowSpec> rows);

// A start button: off (with its reason as the disabled tooltip) unless `enabled`; true when pressed.
bool startButton(const char* label, ImVec4 colour, bool enabled, const char* whyOff);

// A small cancel button under a running job: "Cancel##id", "Cancelling...##id" once the flag is set; pressing
// it sets the flag.
void cancelButton(const char* id, bool cancelling, const char* tooltip, const std::function<void()>& cancel);

}  // namespace zelt::beta
