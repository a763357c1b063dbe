/*
 * Keeps the program's settings as one section of ImGui's settings text. ImGui calls openFn, readFn
 * and writeFn, which hand over to the context-free panelsIniOpen, panelsIniRead and panelsIniText.
 * Most values read land in staged, while the animation time, the studio brightness and the
 * auto-collapse names go straight to where they are used. The writer takes its values from current
 * and never from staged, so a value that was read is written again only after it has been carried
 * over.
 */
#include "ui/panels_ini.h"

#include "ui/section_cards.h"
#include "ui/skin.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelt::ui {
namespace {

constexpr const char* kTypeName = "ZELTA";

void* openFn(ImGuiContext*, ImGuiSettingsHandler*, const char* name)
{
    // ImGui passes on the lines of a section only when this is not null. The pointer serves as
    // that signal; readFn ignores it.
    return panelsIniOpen(name) ? &panelsIni() : nullptr;
}

void readFn(ImGuiContext*, ImGuiSettingsHandler*, void*, const char* line) { panelsIniRead(line); }

void writeFn(ImGuiContext*, ImGuiSettingsHandler*, ImGuiTextBuffer* out)
{
    const std::string text = panelsIniText();
    out->append(text.c_str());
}

// The keys passed in end with '=', so a longer name that starts the same way does not match. value
// points into line and lives no longer than it does.
bool startsWith(const char* line, const char* key, const char*& value)
{
    const std::size_t n = std::strlen(key);
    if (std::strncmp(line, key, n) != 0) return false;
    value = line + n;
    return true;
}

// Text without a number gives 0, which differs from the -1 that marks a value absent from the
// file.
int readInt(const char* value) { return std::atoi(value); }

}  // namespace

PanelsIni& panelsIni()
{
    static PanelsIni ini;
    return ini;
}

void registerPanelsIniHandler()
{
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (!ctx) return;
    ImGuiSettingsHandler handler;
    handler.TypeName = kTypeName;
    handler.TypeHash = ImHashStr(kTypeName);
    handler.ReadOpenFn = openFn;
    handler.ReadLineFn = readFn;
    handler.WriteAllFn = writeFn;
    // The list takes a copy, so the local handler may go. Each call adds another entry: register
    // once per context.
    ctx->SettingsHandlers.push_back(handler);
}

bool panelsIniOpen(const char* entryName)
{
    if (std::strcmp(entryName, "Panels") != 0) return false;
    // The AutoCollapse lines can only switch panels on, so names from an earlier read must go
    // first or they would stay on.
    clearAutoCollapseForRead();
    return true;
}

void panelsIniRead(const char* line)
{
    PanelsIniValues& s = panelsIni().staged;
    const char* v = nullptr;
    if (startsWith(line, "SectionAnimMs=", v)) {
        const float ms = float(std::atof(v));
        // atof accepts "nan", and a NaN is the one value that differs from itself.
        setSectionAnimMs(ms == ms ? ms : 0.0f);  // a malformed number reads as 0
    } else if (startsWith(line, "Skin=", v)) {
        s.skin = readInt(v);
    } else if (startsWith(line, "StudioBright=", v)) {
        skinState().studioBright = std::clamp(readInt(v), 0, 2);
    } else if (startsWith(line, "StudioWs=", v)) {
        s.workspace = readInt(v);
    } else if (startsWith(line, "StudioTwoCol=", v)) {
        s.twoColumns = readInt(v);
    } else if (startsWith(line, "StudioTaskBar=", v)) {
        s.taskBar = readInt(v);
    } else if (startsWith(line, "PanelsOverlay=", v)) {
        s.overlay = readInt(v);
    } else if (startsWith(line, "StudioOptionsBar=", v)) {
        s.optionsBar = readInt(v);
    } else if (startsWith(line, "StudioFlags=", v)) {
        s.panelVisibility = v;
    } else if (startsWith(line, "AutoCollapse=", v)) {
        if (*v) setPanelAutoCollapse(v, true);
    }
}

std::string panelsIniText()
{
    const PanelsIniValues& c = panelsIni().current;
    // Holds the number lines only; the flags and panel names have no fixed length and are appended
    // to the string directly.
    char buf[512];
    std::string out = "[";
    out += kTypeName;
    out += "][Panels]\n";
    std::snprintf(buf, sizeof buf, "SectionAnimMs=%g\n", double(sectionAnimMs()));
    out += buf;
    std::snprintf(buf, sizeof buf, "Skin=%d\nStudioBright=%d\n", skinState().skin, skinState().studioBright);
    out += buf;
    std::snprintf(buf, sizeof buf, "StudioWs=%d\nStudioTwoCol=%d\nStudioTaskBar=%d\n", c.workspace, c.twoColumns,
                  c.taskBar);
    out += buf;
    std::snprintf(buf, sizeof buf, "PanelsOverlay=%d\n", c.overlay);
    out += buf;
    std::snprintf(buf, sizeof buf, "StudioOptionsBar=%d\n", c.optionsBar);
    out += buf;
    // Left out when empty, so that reading the file back leaves the staged text empty, meaning not
    // in the file.
    if (!c.panelVisibility.empty()) out += "StudioFlags=" + c.panelVisibility + "\n";
    for (const std::string& name : autoCollapsePanels()) out += "AutoCollapse=" + name + "\n";
    out += "\n";
    return out;
}

}  // namespace zelt::ui
