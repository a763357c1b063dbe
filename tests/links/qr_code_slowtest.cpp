/*
 * Encodes every length from 0 to the largest capacity, leaving version and mask to the encoder,
 * and has zbarimg read each symbol back, so a fault at a single length shows up.
 */
#include "links/qr_code.h"
#include "links/qr_zbar.h"

#include <gtest/gtest.h>

namespace zelt::links {
namespace {

TEST(QrCodeSlow, EveryLengthDecodesToTheSameBytes)
{
    ZELT_REQUIRE_ZBAR();
    test::TempDir dir;
    const int largest = qrByteCapacity(kQrMaxVersion);
    for (int length = 0; length <= largest; ++length) {
        const std::string text = test::qrTestBytes(static_cast<std::size_t>(length), 7);
        QrCode qr = encodeQr(text, 1);
        ASSERT_GT(qr.size, 0) << length;
        EXPECT_EQ(test::decodeWithZbar(qr, dir / "qr.png"), text) << length << " bytes, version " << qr.version
                                                                    << ", mask " << qr.mask;
    }
    // One byte over the largest capacity yields size 0, not a shortened symbol.
    EXPECT_EQ(encodeQr(std::string(static_cast<std::size_t>(largest) + 1, 'x'), 1).size, 0);
}

}  // namespace
}  // namespace zelt::links
