/*
 * Checks how the phone link's settings are read from text, saved to a per-user file and overridden
 * by environment variables. The fixture points LOCALAPPDATA at a temporary folder, so
 * phoneSettingsPath() resolves inside it and the tests work on a real file. Whether a variable
 * switched the link is recorded outside PhoneLinkSettings, so that record is reset around each
 * test.
 */
#include "links/phone_settings.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace zelt::links {
namespace {

using Env = platform::ScopedEnvironmentVariable;

// A per-user folder of the test's own and none of the link's variables set.
class PhoneSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { setPhoneLinkSwitchedByEnv(false); }
    void TearDown() override { setPhoneLinkSwitchedByEnv(false); }
    // An ofstream creates the file but not its folders, so the folder must exist once
    // phoneSettingsPath() has returned.
    void writeFile(const std::string& text) { std::ofstream(phoneSettingsPath(), std::ios::binary) << text; }
    std::string readFile()
    {
        std::string text, error;
        platform::readWholeFile(phoneSettingsPath(), text, error);
        return text;
    }
    test::TempDir dir_;
    // Must stay below dir_: members are initialised in declaration order and this one calls
    // dir_.path().
    Env home_{"LOCALAPPDATA", dir_.path().string()};
    Env on_{"ZELTA_PHONE", std::nullopt}, port_{"ZELTA_PHONE_PORT", std::nullopt}, bind_{"ZELTA_PHONE_BIND", std::nullopt},
        code_{"ZELTA_PHONE_CODE", std::nullopt}, dry_{"ZELTA_PHONE_DRY", std::nullopt};
};

TEST_F(PhoneSettingsTest, FileValuesAreNormalisedAndClamped)
{
    // Ports outside the range (0, 65536) fall back to 47820, while speeds are clamped: touch=9
    // becomes 5 and window=-3 becomes 0.1. Keys are case-sensitive, so On=1 is ignored; the last
    // of two port lines wins; a code holding a U is dropped whole. A carriage return after aim=45
    // does no harm.
    struct Case {
        const char* text;
        bool on;
        const char* code;
        int port;
        float touch, tilt, aim, window;
    } cases[] = {
        {"on=1\ncode=abcd-2345\nport=0\n", true, "ABCD2345", 47820, 1, 1, 30, 1},
        {"touch=9\naim=1\nwindow=-3\ntilt=0.75\n", false, "", 47820, 5, 0.75f, 5, 0.1f},
        {"on=yes\nport=65536\nOn=1\nport\ncode=ABCDU345\n", false, "", 47820, 1, 1, 30, 1},
        {"port=5000\nport=6000\ntouch=fast\naim=45\r\n", false, "", 6000, 1, 1, 45, 1},
    };
    for (const Case& c : cases) {
        PhoneLinkSettings s;
        readPhoneSettingsText(c.text, s);
        EXPECT_EQ(s.on, c.on) << c.text;
        EXPECT_EQ(s.savedCode, c.code) << c.text;
        EXPECT_EQ(s.port, c.port) << c.text;
        EXPECT_FLOAT_EQ(s.touchSpeed, c.touch) << c.text;
        EXPECT_FLOAT_EQ(s.tiltSpeed, c.tilt) << c.text;
        EXPECT_FLOAT_EQ(s.aimReach, c.aim) << c.text;
        EXPECT_FLOAT_EQ(s.windowStrength, c.window) << c.text;
    }
}

TEST_F(PhoneSettingsTest, WrittenAsSevenLinesReadableByTheUserOnly)
{
    PhoneLinkSettings s;
    s.on = true;
    s.savedCode = "ABCD2345";
    s.code = "ZZZZ9999";  // from the environment: never written
    s.touchSpeed = 0.75f;
    ASSERT_TRUE(savePhoneLinkSettings(s));
    EXPECT_EQ(readFile(), "on=1\ncode=ABCD2345\nport=47820\ntouch=0.75\ntilt=1\naim=30\nwindow=1\n");
    struct stat st {};
    ASSERT_EQ(::stat(phoneSettingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(phoneSettingsPath().parent_path().parent_path(), dir_.path() / "ZELTA");
    PhoneLinkSettings back;
    readPhoneSettingsText(readFile(), back);
    EXPECT_EQ(phoneSettingsText(back), readFile());
}

TEST_F(PhoneSettingsTest, AMissingFileGetsANewCodeAndIsWritten)
{
    PhoneLinkSettings s;
    loadPhoneLinkSettings(s);
    EXPECT_EQ(s.savedCode.size(), 8u);
    EXPECT_EQ(s.code, s.savedCode);
    EXPECT_FALSE(s.on);
    EXPECT_NE(readFile().find("code=" + s.savedCode + "\n"), std::string::npos);
}

TEST_F(PhoneSettingsTest, VariablesSetThisRunOnly)
{
    writeFile("on=1\nport=5000\n");
    Env on{"ZELTA_PHONE", "0"}, port{"ZELTA_PHONE_PORT", "70000"}, code{"ZELTA_PHONE_CODE", "OIL-ab2c3"},
        bind{"ZELTA_PHONE_BIND", "not-an-address"}, dry{"ZELTA_PHONE_DRY", "1"};
    PhoneLinkSettings s;
    loadPhoneLinkSettings(s);
    EXPECT_FALSE(s.on);
    EXPECT_TRUE(phoneLinkSwitchedByEnv());
    EXPECT_EQ(s.port, 5000);  // above 65535: ignored
    EXPECT_EQ(s.code, "011AB2C3");
    // The file has no code line, so a saved code is still made; the variable's code fills only
    // s.code.
    EXPECT_EQ(s.savedCode.size(), 8u);
    EXPECT_NE(s.savedCode, s.code);
    EXPECT_EQ(s.bind, "not-an-address");
    EXPECT_TRUE(s.dryRun);
    // The switch came from the variable: the file is not rewritten, though a code had to be made.
    EXPECT_EQ(readFile(), "on=1\nport=5000\n");

    // A code that is too short is passed over for the saved one, and 6001 now stands in place of
    // the refused 70000.
    Env shortCode{"ZELTA_PHONE_CODE", "ABC"}, port2{"ZELTA_PHONE_PORT", "6001"};
    PhoneLinkSettings t;
    loadPhoneLinkSettings(t);
    EXPECT_EQ(t.code, t.savedCode);
    EXPECT_EQ(t.port, 6001);
}

}  // namespace
}  // namespace zelt::links
