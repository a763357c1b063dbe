// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "app/view/tools/transform_tool.h"
#include "app/view/windows.h"

namespace zelt {

ZELT_APP_OWNS(ViewWindows);
ZELT_APP_OWNS(ViewTools);
ZELT_APP_OWNS(ViewObjectTools);
ZELT_APP_OWNS(ViewTransformTool);
ZELT_APP_OWNS(ViewShell);

}  // namespace zelt
