#include "core/base64.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, EncodesWithPaddingAndDecodesBothWays)
{
    EXPECT_EQ(zelt::base64Encode(bytesOf("")), "");
    EXPECT_EQ(zelt::base64Encode(bytesOf("f")), "Zg==");
    EXPECT_EQ(zelt::base64Encode(bytesOf("fo")), "Zm8=");
    EXPECT_EQ(zelt::base64Encode(bytesOf("foobar")), "Zm9vYmFy");
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(zelt::base64DecodeStrict("Zm9v\r\nYm E=", out));
    EXPECT_EQ(out, bytesOf("fooba"));
    EXPECT_EQ(zelt::base64Decode("Zm9v*YmE="), bytesOf("fooba"));
}

TEST(Base64, StrictFormStopsAtPaddingAndRefusesOtherCharacters)
{
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(zelt::base64DecodeStrict("Zg==Zm9v", out));
    EXPECT_EQ(out, bytesOf("f"));
    EXPECT_FALSE(zelt::base64DecodeStrict("Zm9v\tYmE=", out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(zelt::base64DecodeStrict("Zm-9", out));
}

}  // namespace
