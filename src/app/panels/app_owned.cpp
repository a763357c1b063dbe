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

namespace zelt {

PanelHost::PanelHost(App& owner) : app(owner) {}

template PartPtr<PanelHost> makePart(App&);
template void PartDelete::operator()(PanelHost*) const;
template PartPtr<View3dPanel> makePart(App&);
template void PartDelete::operator()(View3dPanel*) const;
template PartPtr<DeskPanels> makePart(App&);
template void PartDelete::operator()(DeskPanels*) const;
template PartPtr<DrawingPanels> makePart(App&);
template void PartDelete::operator()(DrawingPanels*) const;
template PartPtr<HelpWindows> makePart(App&);
template void PartDelete::operator()(HelpWindows*) const;
template PartPtr<ToolWindows> makePart(App&);
template void PartDelete::operator()(ToolWindows*) const;
template PartPtr<SurfaceDeleteDialog> makePart(App&);
template void PartDelete::operator()(SurfaceDeleteDialog*) const;
template PartPtr<StudioShell> makePart(App&);
template void PartDelete::operator()(StudioShell*) const;
template PartPtr<PanelsOverlay> makePart(App&);
template void PartDelete::operator()(PanelsOverlay*) const;

}  // namespace zelt
