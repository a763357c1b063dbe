#pragma once
// The small icon toggles of list rows: an eye (shown / hidden) that can be painted down a column, a padlock and
// a drag grip. Each registers its id label and checked state with the UI item registry, so tests and the
// automation link find them like any other item.
#include <imgui.h>

namespace zelt::ui::rows {

enum EyeResult { EyeNone = 0, EyeClicked = 1, EyeAltClicked = 2, EyePainted = 3 };

// An eye over `shown`. A click toggles it (EyeClicked); Alt+click leaves it as it is (EyeAltClicked); pressing
// on one eye and dragging over others gives them the first eye's new value (EyePainted).
int eyeToggle(const char* id, bool* shown);
// A padlock over `locked`; true when clicked (the value is toggled).
bool padlockButton(const char* id, bool* locked);
// A grip of six dots; returns whether it is hovered. Make it a drag source right after.
bool dragGrip(const char* id);
// The hover tooltip of the last item, also when it is disabled.
void itemTooltip(const char* text);

}  // namespace zelt::ui::rows
