#pragma once
// The program's own section of "imgui.ini" ("[ZELTA][Panels]"): skin, studio brightness, workspace and bars,
// panels over the 3D view, the studio panel visibility, the card animation time and the panels with Section Auto
// Collapse. Read values are staged (applied once on the first frame); the writer writes the values the frame
// loop copies in each frame.
#include <string>

struct ImGuiTextBuffer;

namespace zelt::ui {

struct PanelsIniValues {
    int skin = -1;
    int workspace = -1;
    int twoColumns = -1;
    int taskBar = -1;
    int optionsBar = -1;
    int overlay = -1;
    std::string panelVisibility;
};

struct PanelsIni {
    PanelsIniValues staged;   // as read; -1 / empty: not in the file
    PanelsIniValues current;  // what the writer writes
};
PanelsIni& panelsIni();

// Registers the handler with the current context; call before the settings text is read.
void registerPanelsIniHandler();

// The handler's pieces, callable without a context.
bool panelsIniOpen(const char* entryName);
void panelsIniRead(const char* line);
std::string panelsIniText();

}  // namespace zelt::ui
