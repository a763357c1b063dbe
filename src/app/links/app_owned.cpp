// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/links/assistant_link.h"
#include "app/links/phone_link.h"

namespace zelt {

template PartPtr<PhoneLinkPart> makePart(App&);
template void PartDelete::operator()(PhoneLinkPart*) const;
template PartPtr<AssistantLink> makePart(App&);
template void PartDelete::operator()(AssistantLink*) const;

}  // namespace zelt
