// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/view/shell.h"
#include "app/view/surfaces.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "app/view/tools/transform_tool.h"
#include "app/view/windows.h"

namespace zelt {

ViewWindows::ViewWindows(App& owner) : app(owner) {}

template PartPtr<ViewWindows> makePart(App&);
template void PartDelete::operator()(ViewWindows*) const;
template PartPtr<ViewTools> makePart(App&);
template void PartDelete::operator()(ViewTools*) const;
template PartPtr<ViewObjectTools> makePart(App&);
template void PartDelete::operator()(ViewObjectTools*) const;
template PartPtr<ViewTransformTool> makePart(App&);
template void PartDelete::operator()(ViewTransformTool*) const;
template PartPtr<ViewSurfaces> makePart(App&);
template void PartDelete::operator()(ViewSurfaces*) const;
template PartPtr<ViewShell> makePart(App&);
template void PartDelete::operator()(ViewShell*) const;

}  // namespace zelt
