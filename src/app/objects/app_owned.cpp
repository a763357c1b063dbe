// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/objects/edits.h"
#include "app/objects/modifiers.h"
#include "app/objects/object_panels.h"

namespace zelt {

ZELT_APP_OWNS(ObjectEdits);
ZELT_APP_OWNS(ObjectModifiers);
ZELT_APP_OWNS(ObjectPanels);

}  // namespace zelt
