#include "app/drafting/cad_push_debounce.h"

namespace zelt {

std::uint64_t cadPushHash(const DrawingRevisions& r)
{
    return r.layers + 10007ull * r.dimensions + 1000003ull * r.lines + 100000007ull * r.faces +
           10000000019ull * r.surfaces;
}

bool CadPushDebounce::update(std::uint64_t hash, double nowSeconds)
{
    if (hash != lastPushed_ && hash != pending_) {
        pending_ = hash;
        changeTime_ = nowSeconds;
    }
    if (pending_ != lastPushed_ && nowSeconds - changeTime_ >= kDelaySeconds) {
        lastPushed_ = pending_;
        return true;
    }
    return false;
}

}  // namespace zelt
