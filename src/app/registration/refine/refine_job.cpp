// The refine job's surface engine records, made where the engine's header is.
#include "app/registration/refine/refine.h"
#include "registration/refine_v2_records.h"

namespace zelt {

RefineJob::RefineJob() : v2ProgressHeld_(std::make_unique<pr::Progress>()), v2ResultHeld_(std::make_unique<pr::Result>()) {}

RefineJob::~RefineJob() = default;

}  // namespace zelt
