/*
 * Each row edits a local copy, because the widgets need a plain pointer and the settings are
 * atomics.
 */
#include "ui/shared_setting_rows.h"

#include "ui/property_rows.h"

#include <imgui.h>

#include <algorithm>

namespace zelt::ui {

bool sharedFlagBox(const char* label, std::atomic<std::uint8_t>& flag)
{
    bool on = flag.load() != 0;
    if (!ImGui::Checkbox(label, &on)) return false;
    flag.store(on ? 1 : 0);
    return true;
}

bool sharedDrag(const char* label, std::atomic<float>& value, float speed, float lo, float hi, const char* format)
{
    float v = value.load();
    if (!propDragFloat(label, &v, speed, lo, hi, format)) return false;
    // Clamped here, so the stored value keeps the range whatever the row gives back.
    value.store(std::clamp(v, lo, hi));
    return true;
}

}  // namespace zelt::ui
