// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/drafting/command_host.h"

namespace zelt {

template PartPtr<CommandHost> makePart(App&);
template void PartDelete::operator()(CommandHost*) const;

}  // namespace zelt
