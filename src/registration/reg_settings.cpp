/*
 * Holds the pass and parallel-pair counts to their ranges when read, leaving the stored fields as
 * they were set.
 */
#include "registration/reg_settings.h"

#include <algorithm>

namespace zelt {

std::int32_t RegSettings::passCount() const
{
    return std::clamp(passes, 1, 10);
}

std::int32_t RegSettings::poolSize() const
{
    return std::clamp(parallelPairs, 1, 8);
}

std::int32_t IntRange::clamp(std::int32_t v) const
{
    return std::clamp(v, low, high);
}

}  // namespace zelt
