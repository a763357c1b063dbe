/*
 * Checks the warning text for point counts and heap sizes either side of 90 % of VRAM, at 32 bytes
 * a point for two copies.
 */
#include "vr/vram_warning.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(VrVramWarning, WarnsWhenTwoCopiesPassNinetyPercent)
{
    const std::uint64_t gb = 1000000000, gib = 1ull << 30;
    EXPECT_EQ(vrVramWarning(150000000, 4 * gib),
              "VR needs its own copy of the cloud: 4.5 GB for two against 4.0 GB of VRAM. If it fails, reload with "
              "'Memory guard' on VR-safe.")
        << "4.8e9 bytes against a 4 GiB heap, both in GB of 2^30 bytes";
    EXPECT_EQ(vrVramWarning(150000000, 6 * gib), "");
    // 115 million points need 3.68e9 bytes, just over the limit of 3.6e9. Divided by 2^30, need
    // and heap print as 3.4 and 3.7.
    EXPECT_EQ(vrVramWarning(115000000, 4 * gb),
              "VR needs its own copy of the cloud: 3.4 GB for two against 3.7 GB of VRAM. If it fails, reload with "
              "'Memory guard' on VR-safe.");
    EXPECT_EQ(vrVramWarning(110000000, 4 * gb), "") << "3.52e9 bytes is within 90 % of 4e9";
    EXPECT_EQ(vrVramWarning(50000000, 2 * gb), "");
    EXPECT_EQ(vrVramWarning(1000000000, 0), "") << "unknown VRAM: no warning";
}

}  // namespace
}  // namespace zelt
