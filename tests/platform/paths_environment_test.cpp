#include "platform/environment.h"
#include "platform/paths.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zp = zelt::platform;
using Env = zp::ScopedEnvironmentVariable;
using std::nullopt;

TEST(UserDataDir, LocalAppDataThenXdgDataHomeThenHome)
{
    zelt::test::TempDir dir;
    const std::string L = (dir / "local").string(), X = (dir / "xdg").string(), H = (dir / "home").string();
    struct Case {
        std::optional<std::string> local, xdg, home;
        std::filesystem::path expected;
    } cases[] = {
        {L, X, H, dir / "local" / "ZELTA"},
        {"", X, H, dir / "xdg" / "ZELTA"},  // set but empty counts as unset
        {nullopt, X, H, dir / "xdg" / "ZELTA"},
        {nullopt, "", H, dir / "home" / ".local" / "share" / "ZELTA"},
        {nullopt, nullopt, H, dir / "home" / ".local" / "share" / "ZELTA"},
    };
    for (const Case& c : cases) {
        Env a("LOCALAPPDATA", c.local), b("XDG_DATA_HOME", c.xdg), h("HOME", c.home);
        EXPECT_EQ(zp::userDataDir(), c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(c.expected));  // made on first use
    }
    {
        Env a("LOCALAPPDATA", L);
        EXPECT_EQ(zp::userSubDir("crashes"), dir / "local" / "ZELTA" / "crashes");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "local" / "ZELTA" / "crashes"));
    }
    // Folders it makes are the user's alone; one that existed keeps its mode.
    {
        ::mkdir((dir / "shared").c_str(), 0755);
        Env a("LOCALAPPDATA", (dir / "shared" / "deeper").string());
        zp::userSubDir("Autosave");
        struct Mode {
            std::filesystem::path path;
            unsigned mode;
        } modes[] = {{dir / "shared", 0755}, {dir / "shared" / "deeper", 0700},
                     {dir / "shared" / "deeper" / "ZELTA", 0700}, {dir / "shared" / "deeper" / "ZELTA" / "Autosave", 0700}};
        for (const Mode& m : modes) {
            struct stat st {};
            ASSERT_EQ(::stat(m.path.c_str(), &st), 0) << m.path;
            EXPECT_EQ(st.st_mode & 0777, m.mode) << m.path;
        }
    }
}

TEST(UserDataDir, ABareEnvironmentFallsBackToTheAccountsHome)
{
    // Assistant clients start the bridge with no HOME at all.
    struct passwd* pw = ::getpwuid(::geteuid());
    if (!pw || !pw->pw_dir || !std::filesystem::is_directory(pw->pw_dir)) GTEST_SKIP() << "no home folder";
    Env a("LOCALAPPDATA", nullopt), b("XDG_DATA_HOME", nullopt), h("HOME", nullopt);
    EXPECT_EQ(zp::userDataDir(), std::filesystem::path(pw->pw_dir) / ".local" / "share" / "ZELTA");
}

TEST(SettingsDir, ExecutableFolderWhenWritableElseTheSettingsSubFolder)
{
    zelt::test::TempDir dir;
    Env a("LOCALAPPDATA", dir.path().string());
    const auto exeDir = zp::executableDir();
    ASSERT_FALSE(exeDir.empty());
    EXPECT_EQ(exeDir, zp::executablePath().parent_path());

    struct Case {
        bool writable;
        std::filesystem::path expected;
    } cases[] = {{true, exeDir}, {false, dir / "ZELTA" / "settings"}};
    for (const Case& c : cases) {
        std::filesystem::path asked;
        zp::setFolderWritableProbe([&](const std::filesystem::path& p) {
            asked = p;
            return c.writable;
        });
        EXPECT_EQ(zp::settingsDir(), c.expected);
        EXPECT_EQ(zp::besideExecutable("imgui.ini"), c.expected / "imgui.ini");
        EXPECT_EQ(asked, exeDir);  // the probe is asked about the executable's own folder
    }
    zp::setFolderWritableProbe({});
    EXPECT_EQ(zp::settingsDirFor({}, [](auto&) { return true; }), dir / "ZELTA" / "settings");

    zp::overrideSettingsDir(dir / "elsewhere");
    EXPECT_EQ(zp::besideExecutable("zelta_recent.txt"), dir / "elsewhere" / "zelta_recent.txt");
    zp::overrideSettingsDir({});
}

TEST(SettingsDir, RealProbeSeesMissingFoldersAsNotWritable)
{
    zelt::test::TempDir dir;
    EXPECT_TRUE(zp::folderIsWritable(dir.path()));
    EXPECT_FALSE(zp::folderIsWritable(dir / "nope"));
    EXPECT_FALSE(zp::folderIsWritable({}));
}

TEST(Environment, ValuesAreBoundedLikeAFixedBuffer)
{
    struct Case {
        std::optional<std::string> value;
        std::size_t buffer;
        std::optional<std::string> expected;
    } cases[] = {
        {nullopt, 8, nullopt},      {"", 8, nullopt},        {"1", 8, "1"},
        {"1234567", 8, "1234567"},  {"12345678", 8, nullopt},  // eight characters do not fit a buffer of 8
        {std::string(300, 'a'), 260, nullopt},
    };
    for (const Case& c : cases) {
        Env e("ZELT_TEST_VALUE", c.value);
        EXPECT_EQ(zp::environmentValue("ZELT_TEST_VALUE", c.buffer), c.expected) << c.value.value_or("(unset)");
    }
}

TEST(Environment, NumbersParseWholeTextsOnly)
{
    struct IntCase {
        const char* text;
        std::optional<long long> expected;
    } ints[] = {
        {"47820", 47820}, {"-3", -3}, {"+7", 7}, {"0", 0}, {"", nullopt}, {" 5", nullopt}, {"5 ", nullopt},
        {"5x", nullopt}, {"0x10", nullopt}, {"1e3", nullopt}, {"+-1", nullopt}, {"++1", nullopt}, {"-", nullopt},
        {"99999999999999999999", nullopt},
    };
    for (const IntCase& c : ints) EXPECT_EQ(zp::parseInteger(c.text), c.expected) << '"' << c.text << '"';

    struct NumCase {
        const char* text;
        std::optional<double> expected;
    } nums[] = {
        {"0.75", 0.75}, {"-2.5e3", -2500.0}, {"3", 3.0}, {"+1.5", 1.5}, {"1,5", nullopt}, {"nan", nullopt},
        {"inf", nullopt}, {"1e999", nullopt}, {".", nullopt}, {"1.5.", nullopt}, {"", nullopt},
    };
    for (const NumCase& c : nums) EXPECT_EQ(zp::parseNumber(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Environment, NumberVariablesRefuseGarbageWithASentence)
{
    {
        Env e("ZELTA_PHONE_PORT", "47821");
        EXPECT_EQ(zp::environmentInteger("ZELTA_PHONE_PORT", 1, 65535), 47821);
    }
    {
        Env e("ZELTA_PHONE_PORT", nullopt);
        std::string complaint;
        EXPECT_EQ(zp::environmentInteger("ZELTA_PHONE_PORT", 1, 65535, &complaint), nullopt);
        EXPECT_TRUE(complaint.empty());  // unset is not a mistake
    }
    struct Case {
        const char* value;
    } bad[] = {{"abc"}, {"70000"}, {"0"}, {"12\x01"}};
    for (const Case& c : bad) {
        Env e("ZELTA_PHONE_PORT", c.value);
        std::string complaint;
        EXPECT_EQ(zp::environmentInteger("ZELTA_PHONE_PORT", 1, 65535, &complaint), nullopt) << c.value;
        EXPECT_NE(complaint.find("ZELTA_PHONE_PORT is \""), std::string::npos) << complaint;
        EXPECT_NE(complaint.find("not a whole number from 1 to 65535"), std::string::npos) << complaint;
    }
    {
        Env e("ZELTA_LOD_PXFLOOR", std::string(5000, '1'));  // absurdly long: refused, the sentence stays short
        std::string complaint;
        EXPECT_EQ(zp::environmentNumber("ZELTA_LOD_PXFLOOR", 0.0, 16.0, &complaint), nullopt);
        EXPECT_LT(complaint.size(), 200u);
        Env f("ZELTA_LOD_PXFLOOR", "1.25");
        EXPECT_EQ(zp::environmentNumber("ZELTA_LOD_PXFLOOR", 0.0, 16.0), 1.25);
    }
}
