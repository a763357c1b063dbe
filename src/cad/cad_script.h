#pragma once
// Runs a script of command-line input and clicks against a plan view without a window, and reports the
// resulting drawing (texts and hatching included), dimensions, faces when there are any, history and undo
// depth as JSON. Script lines:
//   any text           typed into the command line, then Enter
//   (an empty line)    Enter on an empty line; "!enter" does the same
//   !click x,y         a left click at that world position (!shiftclick with Shift held)
//   !rclick            a right click
//   !esc               Esc
//   !cursor x,y        the cursor rests at that world position
//   !add circle x,y r  geometry to start from (also "!add arc x,y x,y x,y", "!add polyline x,y x,y ...",
//                      "!add line x,y x,y" with points of its own); a point may be x,y,z
//   !editor text       the text editor's OK with that text (empty after "!editor"); !editorcancel: its Cancel
//   !layer NAME        makes the layer current, adding it when missing; !hidelayer NAME hides it
//   // ...             a comment
#include <string>

namespace zelt {

// False with a sentence in *error for a line that is not understood; the JSON of the end state otherwise.
bool runCadScript(const std::string& script, std::string& json, std::string* error);

}  // namespace zelt
