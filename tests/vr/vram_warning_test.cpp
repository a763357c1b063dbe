#include "vr/vram_warning.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(VrVramWarning, WarnsWhenTwoCopiesPassNinetyPercent)
{
    const std::uint64_t gb = 1000000000;
    EXPECT_EQ(vrVramWarning(115000000, 4 * gb),
              "VR needs its own copy of the cloud: 3.7 GB for two against 4.0 GB of VRAM. If it fails, reload with "
              "'Memory guard' on VR-safe.");
    EXPECT_EQ(vrVramWarning(110000000, 4 * gb), "") << "3.5 GB is within 90 %";
    EXPECT_EQ(vrVramWarning(50000000, 2 * gb), "");
    EXPECT_EQ(vrVramWarning(1000000000, 0), "") << "unknown VRAM: no warning";
}

}  // namespace
}  // namespace zelt
