// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/objects/edits.h"
#include "app/objects/modifiers.h"
#include "app/objects/object_panels.h"

namespace zelt {

template PartPtr<ObjectEdits> makePart(App&);
template void PartDelete::operator()(ObjectEdits*) const;
template PartPtr<ObjectModifiers> makePart(App&);
template void PartDelete::operator()(ObjectModifiers*) const;
template PartPtr<ObjectPanels> makePart(App&);
template void PartDelete::operator()(ObjectPanels*) const;

}  // namespace zelt
