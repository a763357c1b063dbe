// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/panels/docked/desk_panels.h"
#include "app/panels/docked/drawing_panels.h"
#include "app/panels/floating/help_windows.h"
#include "app/panels/host.h"
#include "app/panels/overlay.h"
#include "app/panels/studio/studio_shell.h"
#include "app/panels/floating/surface_delete_dialog.h"
#include "app/panels/floating/tool_windows.h"
#include "app/panels/docked/view3d_panel.h"
#include "ui/skin.h"

namespace zelt {

// The service knows the host from here until the destructor unbinds it, so no call through it can
// reach a deleted host.
PanelHost::PanelHost(App& owner) : app(owner) { app.panelService.bind(*this); }
PanelHost::~PanelHost() { app.panelService.unbind(*this); }

bool PanelHost::fileDialogOpen() const { return fileDialog.isOpen(); }
int PanelHost::pickedFileType() const { return fileDialog.filterIndex(); }
void PanelHost::focusPanel(const std::string& name) { dock.focusPanel(name); }
// A second call with the same name replaces the earlier contents.
void PanelHost::setPanelContents(const std::string& name, std::function<void()> draw) { panelContents[name] = std::move(draw); }
void PanelHost::centralPanel(const std::string& name)
{
    // Names are only added here: a later call moves the central place to its own name, while the
    // earlier name stays in this list.
    dock.keysOwnPanels.push_back(name);
    dock.centralPanel = name;
}
std::string PanelHost::panelFlagsText() { return panelFlagsString(); }
void PanelHost::applyLayoutText(const std::string& text)
{
    // Works like PanelHost::applyLayout, but marks no saved layout as current and writes no file.
    pendingLayoutIni = text;
    layoutCountdown = 2;
}
bool PanelHost::studioTaskBarShown() const { return ui::skinState().skin == kStudioSkin && taskBarShown; }
void PanelHost::mainViewBars(const ImVec2& at, const ImVec2& size, float stripReserve)
{
    // The overlay gets its reserve under every skin; the task bar is drawn for the studio skin
    // alone.
    app.overlay.bottomReserve = stripReserve;
    if (ui::skinState().skin == kStudioSkin) app.studio.drawTaskBar(at, size, stripReserve);
}
// Either cause is enough: a skin countdown still above 0, or studio bars still settling.
bool PanelHost::chromeSettling() const { return skinCountdown > 0 || app.studio.barsSettling(); }

ZELT_APP_OWNS(PanelHost);
ZELT_APP_OWNS(View3dPanel);
ZELT_APP_OWNS(DeskPanels);
ZELT_APP_OWNS(DrawingPanels);
ZELT_APP_OWNS(HelpWindows);
ZELT_APP_OWNS(ToolWindows);
ZELT_APP_OWNS(SurfaceDeleteDialog);
ZELT_APP_OWNS(StudioShell);
ZELT_APP_OWNS(PanelsOverlay);

}  // namespace zelt
