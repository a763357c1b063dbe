// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/panels/desk_panels.h"
#include "app/panels/drawing_panels.h"
#include "app/panels/help_windows.h"
#include "app/panels/host.h"
#include "app/panels/overlay.h"
#include "app/panels/studio_shell.h"
#include "app/panels/surface_delete_dialog.h"
#include "app/panels/tool_windows.h"
#include "app/panels/view3d_panel.h"
#include "ui/skin.h"

namespace zelt {

PanelHost::PanelHost(App& owner) : app(owner)
{
    app.onPickFile = [this](ui::FileDialogRequest request, std::function<void(const std::string&)> done) {
        pickFile(std::move(request), std::move(done));
    };
    app.onPanelShown = [this](const std::string& name) { return panelShown(name); };
    app.onSetPanelShown = [this](const std::string& name, bool shown) { setPanelShown(name, shown); };
    app.onFocusPanel = [this](const std::string& name) { dock.focusPanel(name); };
    app.onPanelContents = [this](const std::string& name, std::function<void()> draw) {
        panelContents[name] = std::move(draw);
    };
    app.onFileDialogOpen = [this] { return fileDialog.isOpen(); };
    app.onPickedFileType = [this] { return fileDialog.filterIndex(); };
    app.onSaveChangedScales = [this] { saveChangedScales(); };
    app.onPanelFlagsText = [this] { return panelFlagsString(); };
    app.onApplyPanelFlags = [this](const std::string& text, bool placeWindow) { applyPanelFlags(text, placeWindow); };
    app.onTaskBarShown = [this] { return ui::skinState().skin == kStudioSkin && taskBarShown; };
    app.onCentralPanel = [this](const std::string& name) {
        dock.keysOwnPanels.push_back(name);
        dock.centralPanel = name;
    };
    app.onMainViewBars = [this](const ImVec2& at, const ImVec2& size, float stripReserve) {
        app.overlay.bottomReserve = stripReserve;
        if (ui::skinState().skin == kStudioSkin) app.studio.drawTaskBar(at, size, stripReserve);
    };
    app.onChromeSettling = [this] { return skinCountdown > 0 || app.studio.barsSettling(); };
    app.onApplyLayoutText = [this](const std::string& text) {
        pendingLayoutIni = text;
        layoutCountdown = 2;
    };
}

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
