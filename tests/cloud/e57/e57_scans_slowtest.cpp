/*
 * Writes 1.3 million records into one scan, converts it and compares every point of the LAS with
 * the record of the same index. The value of x counts the records, so a lost, repeated or swapped
 * point shows at once.
 */
#include <gtest/gtest.h>

#include "cloud/e57/e57_convert.h"
#include "cloud/e57/e57_test_writer.h"
#include "cloud/las_writer_readback.h"
#include "support/test_paths.h"

namespace {

// More records than one decoding batch, with odd bit widths, so that batches start inside bytes and straddle
// packets: every point comes back in file order.
TEST(E57ReaderSlow, ManyRecordsDecodeInOrderAcrossBatches)
{
    zelt::test::TempDir dir;
    zelt::test::E57Scan s;
    s.name = "big";
    // The integer ranges need 21 bits for x, 3 for y and 7 for a colour, none a whole number of
    // bytes.
    s.fields = {{"cartesianX", "ScaledInteger", false, 0, 2000000, 0.001, 0},
                {"cartesianY", "ScaledInteger", false, -3, 4, 1, 0},
                {"cartesianZ", "Float", true},
                {"colorRed", "Integer", false, 0, 100},
                {"colorGreen", "Integer", false, 0, 100},
                {"colorBlue", "Integer", false, 0, 100}};
    const int n = 1300000;
    s.records.reserve(n);
    for (int i = 0; i < n; ++i) s.records.push_back({i * 0.001, double(i % 8 - 3), float(i % 1000), 0, 50, 100});
    zelt::test::E57TestWriter w;
    w.packetBytes = 4000;
    w.add(std::move(s));
    w.write(dir / "big.e57");
    std::filesystem::path las;
    std::string text;
    ASSERT_TRUE(e57::convertToLas(dir / "big.e57", las, &text, {})) << text;
    const auto r = zelt::test::readLasForTest(las);
    ASSERT_EQ(r.points.size(), std::size_t(n));
    for (int i = 0; i < n; ++i) {
        // x is i millimetres and the LAS step is 0.001, so the stored integer is i itself and can
        // be compared exactly.
        ASSERT_EQ(r.points[i].X, i) << i;
        ASSERT_NEAR(r.y(i), i % 8 - 3, 1e-9) << i;
        ASSERT_NEAR(r.z(i), i % 1000, 1e-9) << i;
    }
    // 50 / 100 * 255 = 127.5 rounds to 128, which is then widened by 257.
    EXPECT_EQ(r.points[7].green, 128 * 257);  // 50 of 0..100
}

}  // namespace
