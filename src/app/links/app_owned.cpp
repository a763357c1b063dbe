// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/links/assistant_link.h"
#include "app/links/phone_link.h"

namespace zelt {

ZELT_APP_OWNS(PhoneLinkPart);
ZELT_APP_OWNS(AssistantLink);

}  // namespace zelt
