/*
 * Checks the QR encoder in two ways: versions, capacities and mask choice are compared with fixed
 * numbers or with a second encoding, and finished symbols are drawn to a PNG and read back by
 * zbarimg. encodeQr picks the mask itself, while encodeQrWithMask takes it from the caller, which
 * lets the tests reach all eight. The decoding tests are skipped when zbarimg is not installed.
 */
#include "links/qr_code.h"
#include "links/qr_zbar.h"

#include <gtest/gtest.h>

namespace zelt::links {
namespace {

TEST(QrCode, VersionFollowsLengthAtTheCapacityBoundaries)
{
    struct Case {
        std::size_t length;
        int minVersion;
        int version;  // 0: does not fit
    };
    // The second number is a lower bound for the version: 4 bytes fit version 1, but 7 is used
    // when asked for. The bound is brought into 1 to 10, so -5 acts as 1 and 11 as 10; 214 bytes
    // fit nowhere.
    const Case cases[] = {{0, 1, 1},   {14, 1, 1},  {15, 1, 2},   {26, 1, 2},  {27, 1, 3},   {42, 1, 3},
                          {43, 1, 4},  {62, 1, 4},  {84, 1, 5},   {85, 1, 6},  {122, 1, 7},  {123, 1, 8},
                          {180, 1, 9}, {181, 1, 10}, {213, 1, 10}, {214, 1, 0}, {4, 7, 7},   {4, 0, 1},
                          {4, -5, 1},  {4, 11, 10}, {214, 11, 0}, {152, 8, 8}, {153, 8, 9}};
    for (const Case& c : cases) {
        QrCode qr = encodeQr(std::string(c.length, 'x'), c.minVersion);
        EXPECT_EQ(qr.version, c.version) << c.length << " bytes from version " << c.minVersion;
        EXPECT_EQ(qr.size, c.version ? 4 * c.version + 17 : 0);
        EXPECT_EQ(qr.modules.size(), static_cast<std::size_t>(qr.size) * qr.size);
        if (!c.version) {
            EXPECT_EQ(qr.mask, 0);
        }
    }
}

TEST(QrCode, CapacityTableOfLevelM)
{
    // Byte capacity is the data codewords less the header: 4 mode bits and an 8-bit count cost two
    // codewords (16 - 2 = 14), and at version 10 the 16-bit count makes it three (216 - 3 = 213).
    const int dataCodewords[] = {16, 28, 44, 64, 86, 108, 124, 154, 182, 216};
    const int bytes[] = {14, 26, 42, 62, 84, 106, 122, 152, 180, 213};
    for (int v = 1; v <= kQrMaxVersion; ++v) {
        EXPECT_EQ(qrDataCodewords(v), dataCodewords[v - 1]) << "version " << v;
        EXPECT_EQ(qrByteCapacity(v), bytes[v - 1]) << "version " << v;
    }
}

TEST(QrCode, SameTextGivesTheSameSymbol)
{
    QrCode a = encodeQr("ZELTA1 ABCD2345 47820 192.168.1.20", 1);
    QrCode b = encodeQr("ZELTA1 ABCD2345 47820 192.168.1.20", 1);
    EXPECT_EQ(a.mask, b.mask);
    EXPECT_EQ(a.modules, b.modules);
}

TEST(QrCode, ForcedMaskReproducesTheChoiceAndOthersDiffer)
{
    // The scored choice is one of the eight; each forced mask gives a different, equally readable symbol.
    const std::string text = "ZTM0";
    QrCode chosen = encodeQr(text, 7);
    QrCode same = encodeQrWithMask(text, 7, chosen.mask);
    EXPECT_EQ(chosen.modules, same.modules);
    for (int k = 0; k < 8; ++k) {
        if (k != chosen.mask) {
            EXPECT_NE(encodeQrWithMask(text, 7, k).modules, chosen.modules) << "mask " << k;
        }
    }
}

TEST(QrCode, EveryVersionAndEveryMaskDecodesToTheSameBytes)
{
    ZELT_REQUIRE_ZBAR();
    test::TempDir dir;
    for (int v = 1; v <= kQrMaxVersion; ++v) {
        // The text fills the version exactly; one byte more would push it into the next version.
        const std::string text = test::qrTestBytes(static_cast<std::size_t>(qrByteCapacity(v)), static_cast<unsigned>(v));
        for (int k = 0; k < 8; ++k) {
            QrCode qr = encodeQrWithMask(text, v, k);
            ASSERT_EQ(qr.version, v);
            ASSERT_EQ(qr.mask, k);
            EXPECT_EQ(test::decodeWithZbar(qr, dir / "qr.png"), text) << "version " << v << " mask " << k;
        }
    }
}

TEST(QrCode, PairingTextAndMarkerDecode)
{
    ZELT_REQUIRE_ZBAR();
    test::TempDir dir;
    for (const char* text : {"ZELTA1 ABCD2345 47820 192.168.1.20 10.0.0.5", "ZTM0"}) {
        QrCode qr = encodeQr(text, 1);
        EXPECT_EQ(test::decodeWithZbar(qr, dir / "qr.png"), std::string(text));
    }
    QrCode marker = encodeQr("ZTM0", 7);
    // Version 7 has 4 * 7 + 17 = 45 modules a side.
    EXPECT_EQ(marker.size, 45);
    EXPECT_EQ(test::decodeWithZbar(marker, dir / "marker.png"), std::string("ZTM0"));
}

}  // namespace
}  // namespace zelt::links
