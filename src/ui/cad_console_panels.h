#pragma once
// The command line's interface: the Command line panel, the windows it opens, the drafting switches of the
// status bar, and what it takes from and draws over the 3D view each frame. The console's state, its commands
// and what they do are cad/cad_console.h's; these draw it and hand it the user's input.
#include "imgui.h"

namespace zelt {

class CadConsole;
struct CadCtx;

// The panel's body: history, the prompt with its keyword buttons, and the input field.
void drawCadCommandLine(CadConsole& console, CadCtx& ctx);
// The input field's callback: blanks act as Enter, Up/Down recall, Tab completes a command name.
int cadCompletionCallback(ImGuiInputTextCallbackData* data);

// The history, Drafting Settings, Quick Select, Geometric Tolerance and text editor windows, in this order, each
// while its flag is set.
void drawCadDialogs(CadConsole& console, CadCtx& ctx);
void drawCadHistoryWindow(CadConsole& console);
void drawCadSettingsWindow(CadConsole& console);
void drawCadQuickSelectWindow(CadConsole& console, CadCtx& ctx);
void drawCadToleranceWindow(CadConsole& console, CadCtx& ctx);
void drawCadTextEditor(CadConsole& console, CadCtx& ctx);

// ORTHO, POLAR, OSNAP, OTRACK, DYN and the Drafting Settings button, on one status bar line.
void drawCadStatusToggles(CadConsole& console, CadCtx& ctx);
// A pill-shaped switch of the status bar: lit when on; true when clicked.
bool statusToggleButton(const char* label, bool on);

// Keys, the cursor point and clicks over the 3D view. `origin` is the view image's screen position, `mouse` the
// mouse in screen pixels, `overView` whether it is over the view and free of overlays.
void handleCadViewInput(CadConsole& console, CadCtx& ctx, const ImVec2& origin, const ImVec2& mouse, bool overView);
// Whether the view's input used that key in this frame (the shortcuts that follow then leave it alone).
bool cadKeyTaken(const CadConsole& console, int imguiKey);
// The running command's preview, the selection rectangle and the dynamic-input readout, over the view.
void drawCadPreview(CadConsole& console, CadCtx& ctx, ImDrawList* list, const ImVec2& origin);

// A line of dashes about `dash` pixels long, gaps as long.
void drawDashedLine2d(ImDrawList* list, const ImVec2& a, const ImVec2& b, ImU32 colour, float thickness,
                      float dash = 6.0f);
// Draws a snap kind's marker (a dark halo, then the kind's colour) and its label at a screen point.
void drawSnapMarker(ImDrawList* list, const ImVec2& at, int kind);

}  // namespace zelt
