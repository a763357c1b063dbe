// Blender where this system installs it: on PATH, in the program folders, as a flatpak; its version read from
// the program itself (stand-ins that print a version here), a Blender too old for the add-on refused, a
// flatpak started through flatpak's own run command, and the add-on written into the per-version settings
// folders of the user's config folder and of a flatpak.
#include <gtest/gtest.h>
#include "app/exchange/mesh_exchange.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/exchange/blender_programs.h"
#include "app/exchange/exchange_fixture.h"
#include "platform/environment.h"
#include "platform/file_faults.h"
#include "platform/outside_programs.h"
#include "support/test_files.h"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using Env = platform::ScopedEnvironmentVariable;

// Keeps every search and start inside the test's temporary folder: the environment points there,
// programs are small scripts, and the link's start function only records what it was given. Asking
// a program for its version still runs the script for real.
struct BlenderFindingTest : test::ExchangeFixture {
    // A shell script standing in for a program: it prints the text whatever it is asked.
    fs::path program(const fs::path& p, const std::string& prints)
    {
        // The text is put between single quotes in the script, so it must not contain one. Calling
        // this again with the same path replaces the program, which a test uses to change the
        // version it reports.
        fs::create_directories(p.parent_path());
        test::writeFile(p, "#!/bin/sh\necho '" + prints + "'\necho '\tbuild date: 2024-01-01'\n");
        // Without the owner's execute permission the script could not be run when it is asked for
        // its version.
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        return p;
    }
    void SetUp() override
    {
        // The program's and Blender's per-user folders of this test only.
        local.emplace("LOCALAPPDATA", (dir.path() / "local").string());
        // These variables are set before the base SetUp, so that whatever it creates already sees
        // the test's folders. They are optionals because their values need the temporary folder's
        // path.
        config.emplace("XDG_CONFIG_HOME", (dir.path() / "config").string());
        home.emplace("HOME", (dir.path() / "home").string());
        test::ExchangeFixture::SetUp();
        platform::setFileTypeOpenCommandProbe({});
        // The settings file lies in the temporary folder too, so the user's saved Blender path
        // neither affects a test nor is overwritten by one.
        link().settingsPath = (dir.path() / "zelta_blender.txt").string();
        // Nothing is launched here. The arguments, the folder and the number of calls are
        // recorded, and the returned number stands for a successful start.
        link().startProgram = [this](const std::vector<std::string>& argv, const std::string& folder, int&) {
            started = argv;
            startedIn = folder;
            ++starts;
            return 4321;
        };
    }
    // Goes through the App, so it may be used only after the base SetUp has run.
    BlenderLink& link() { return app->exchange.blender; }

    // Without a value the variable is unset for the test's lifetime, so that Windows-style program
    // folders from the outer environment do not take part.
    Env noFiles{"ProgramFiles", std::nullopt};
    Env noW6432{"ProgramW6432", std::nullopt};
    Env noAppData{"APPDATA", std::nullopt};
    std::optional<Env> local, config, home;
    // This keeps the last start's arguments until the next one, so a test must clear it before
    // checking that nothing was started.
    std::vector<std::string> started;
    std::string startedIn;
    int starts = 0;
};

TEST_F(BlenderFindingTest, BlenderIsFoundOnPathInTheProgramFoldersAndAsAFlatpak)
{
    const fs::path empty = dir.path() / "empty";
    fs::create_directories(empty);
    // PATH holds only an empty folder at first, so a Blender installed on the machine running the
    // test cannot be found.
    Env path("PATH", empty.string());
    BlenderPlaces places;
    places.programFolders = {dir.path() / "usr/bin", dir.path() / "snap/bin"};
    places.flatpakExports = {dir.path() / "home/.local/share/flatpak/exports/bin", dir.path() / "var/flatpak/exports/bin"};
    EXPECT_EQ(findBlenderIn(places), "");

    // Each place found when it alone holds Blender, and the earlier place wins.
    const fs::path system = program(dir.path() / "var/flatpak/exports/bin/org.blender.Blender", "Blender 4.1.1");
    // The programs are added from the last place searched to the first. Each new one must
    // therefore win over all those already there, which checks the whole order with one call per
    // step.
    EXPECT_EQ(findBlenderIn(places), system.string());
    const fs::path user = program(dir.path() / "home/.local/share/flatpak/exports/bin/org.blender.Blender", "Blender 4.2.0");
    EXPECT_EQ(findBlenderIn(places), user.string()) << "the user's own flatpak first";
    const fs::path snap = program(dir.path() / "snap/bin/blender", "Blender 4.0.2");
    EXPECT_EQ(findBlenderIn(places), snap.string());
    const fs::path usr = program(dir.path() / "usr/bin/blender", "Blender 3.4.1");
    EXPECT_EQ(findBlenderIn(places), usr.string());
    const fs::path onPath = program(dir.path() / "opt/blender-4.2/blender", "Blender 4.2.3");
    // This overrides the PATH set above until the end of the test. The empty folder stays in
    // front, so the search has to go past a folder without Blender.
    Env withBlender("PATH", empty.string() + ":" + onPath.parent_path().string());
    EXPECT_EQ(findBlenderIn(places), onPath.string());

    // The window's first reading of the settings finds it.
    link().loadSettings();
    // No path was saved before, so the one found by the search becomes the setting.
    EXPECT_EQ(link().state.blenderExe, onPath.string());

    // A flatpak's launcher is run through flatpak; any other path as it is.
    EXPECT_EQ(blenderCommand(onPath.string()), std::vector<std::string>{onPath.string()});
    const std::vector<std::string> flatpak = blenderCommand(user.string());
    ASSERT_EQ(flatpak.size(), 3u);
    // Only the file name is compared, because where flatpak itself is installed depends on the
    // machine.
    EXPECT_EQ(fs::path(flatpak[0]).filename(), "flatpak");
    EXPECT_EQ(flatpak[1], "run");
    EXPECT_EQ(flatpak[2], "org.blender.Blender");
}

TEST(BlenderVersion, TheFirstVersionBlenderPrintsIsRead)
{
    // A version needs at least a major and a minor number after the word Blender, so "Blender 4"
    // gives an empty text and zeros. A missing patch counts as 0, lines before the version are
    // passed over, and the first of two versions wins.
    struct Case {
        const char* output;
        const char* text;
        int major, minor, patch;
    } cases[] = {
        {"Blender 3.4.1\n\tbuild date: 2023-01-01\n", "3.4.1", 3, 4, 1},
        {"Read prefs: ...\nBlender 4.2.0 LTS\n", "4.2.0", 4, 2, 0},
        {"Blender 10.0\n", "10.0", 10, 0, 0},
        {"Blender 3.6.15 (hash 1234)\nBlender 2.79\n", "3.6.15", 3, 6, 15},
        {"Blender\n", "", 0, 0, 0},
        {"Blender 4\n", "", 0, 0, 0},
        {"command not found\n", "", 0, 0, 0},
        {"", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const BlenderVersion v = parseBlenderVersion(c.output);
        EXPECT_EQ(v.text, c.text) << c.output;
        EXPECT_EQ(v.major, c.major) << c.output;
        EXPECT_EQ(v.minor, c.minor) << c.output;
        EXPECT_EQ(v.patch, c.patch) << c.output;
    }
    EXPECT_FALSE(parseBlenderVersion("Blender 3.5.1").atLeast(3, 6));
    EXPECT_TRUE(parseBlenderVersion("Blender 3.6.0").atLeast(3, 6));
    // The major number decides first: 4.0 passes for 3.6 although its minor number is smaller.
    EXPECT_TRUE(parseBlenderVersion("Blender 4.0.0").atLeast(3, 6));
}

TEST_F(BlenderFindingTest, ABlenderOlderThanTheAddonNeedsIsNamedAndNotStarted)
{
    const fs::path old = program(dir.path() / "debian/blender", "Blender 3.4.1");
    link().state.blenderExe = old.string();
    startBlenderAndWait();
    // The version is checked before anything is started or the link is switched on, so a refusal
    // leaves only the message behind.
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(status(), "Blender link: Blender 3.4.1 (" + old.string() +
                            ") is too old for the ZELTA link add-on, which needs Blender 3.6 or later. Install a "
                            "newer Blender and choose it with Browse...");
    EXPECT_FALSE(link().state.linkOn) << "nothing else was done";

    // 3.6.5 meets the minimum of 3.6, so this start goes through with the add-on named on the
    // command line.
    const fs::path recent = program(dir.path() / "opt/blender", "Blender 3.6.5");
    link().state.blenderExe = recent.string();
    startBlenderAndWait();
    EXPECT_EQ(started, (std::vector<std::string>{recent.string(), "--addons", "zelta_link"}));
    // Blender is started in the folder that holds its program.
    EXPECT_EQ(startedIn, recent.parent_path().string());
    EXPECT_EQ(status(), "Blender starting with the ZELTA link add-on; your objects are waiting in the link folder");

    // A program that does not say its version is started as before.
    started.clear();
    const fs::path silent = program(dir.path() / "silent/blender", "hello");
    link().state.blenderExe = silent.string();
    startBlenderAndWait();
    // The three are the program, --addons and the add-on's name: an unknown version is no reason
    // to refuse.
    EXPECT_EQ(started.size(), 3u);
}

TEST_F(BlenderFindingTest, AStartWaitsForBlendersVersionInTheBackgroundAndThePumpGoesOnWithIt)
{
    // A Blender slow to say its version: it answers once the test lets it, or after 20 s.
    const fs::path letGo = dir.path() / "let-go";
    const fs::path slow = dir.path() / "slow/blender";
    fs::create_directories(slow.parent_path());
    // The script looks for the file every 0.05 s and gives up after 400 rounds, which makes the 20
    // s. The limit keeps a failing test from leaving it running for good.
    test::writeFile(slow, "#!/bin/sh\nn=0\nwhile [ ! -e '" + letGo.string() +
                              "' ] && [ $n -lt 400 ]; do sleep 0.05; n=$((n+1)); done\necho 'Blender 4.2.0'\n");
    fs::permissions(slow, fs::perms::owner_all);
    link().state.blenderExe = slow.string();

    link().startBlender();
    // The start only asks for the version; the launch itself happens in a later pump, once the
    // answer is there.
    EXPECT_EQ(starts, 0) << "the caller does not wait for Blender";
    EXPECT_TRUE(link().startWaiting());
    EXPECT_EQ(status(), "Blender link: asking " + slow.string() + " for its version; Blender starts when it answers");
    EXPECT_FALSE(link().state.linkOn) << "nothing is done before the version has come";
    // A second press must not queue a second start.
    link().startBlender();
    link().pump();
    EXPECT_EQ(starts, 0) << "pressed again while it waits, and a frame: still waiting";

    test::writeFile(letGo, "");
    // At 2 ms a round this waits at least 40 s, longer than the script's own 20 s limit, so a slow
    // machine does not end the loop early. pump has to be called each time, since it is what takes
    // the answer and starts Blender.
    for (int i = 0; i < 20000 && link().startWaiting(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        link().pump();
    }
    EXPECT_EQ(starts, 1) << "one start for the two presses";
    EXPECT_EQ(started, (std::vector<std::string>{slow.string(), "--addons", "zelta_link"}));
    EXPECT_TRUE(link().state.linkOn);
    EXPECT_EQ(status(), "Blender starting with the ZELTA link add-on; your objects are waiting in the link folder");
}

TEST_F(BlenderFindingTest, AFlatpakBlenderStartsThroughFlatpaksRunCommand)
{
    // flatpak itself, standing in: it answers every run with that Blender's version.
    const fs::path tools = dir.path() / "tools";
    // The search for flatpak goes through PATH, which holds only this folder. The version has to
    // come from this script: the launcher below would print "not run", which has no version in it.
    const fs::path flatpak = program(tools / "flatpak", "Blender 4.1.1");
    Env path("PATH", tools.string());
    const fs::path launcher = program(dir.path() / "flatpak/exports/bin/org.blender.Blender", "not run");
    link().state.blenderExe = launcher.string();
    startBlenderAndWait();
    // The --env option sets the variable inside the flatpak, so that Blender there sees the same
    // LOCALAPPDATA as this program, under which the link folder lies.
    EXPECT_EQ(started, (std::vector<std::string>{flatpak.string(), "run",
                                                 "--env=LOCALAPPDATA=" + (dir.path() / "local").string(),
                                                 "org.blender.Blender", "--addons", "zelta_link"}));
    EXPECT_EQ(link().state.folder, (dir.path() / "local/ZELTA/BlenderLink").string());

    // An old one through flatpak is refused as any other.
    started.clear();
    // Overwrites the same flatpak script, so from here on it answers with 3.3.0. Asking the
    // launcher instead would give no version, and Blender would then be started and not refused.
    program(tools / "flatpak", "Blender 3.3.0");
    const fs::path other = program(dir.path() / "other/flatpak/exports/bin/org.blender.Blender", "not run");
    link().state.blenderExe = other.string();
    startBlenderAndWait();
    EXPECT_TRUE(started.empty());
    // Only the beginning is compared; the message names the launcher the user chose, not the
    // flatpak command.
    EXPECT_EQ(status().rfind("Blender link: Blender 3.3.0 (" + other.string() + ") is too old", 0), 0u) << status();
}

TEST_F(BlenderFindingTest, TheAddonGoesIntoThePerVersionSettingsFoldersOfThisSystem)
{
    // One version folder has a config folder inside and the other is empty: the version folder
    // alone is enough, and the scripts/addons path below it is created as needed.
    fs::create_directories(dir.path() / "config/blender/4.1/config");
    fs::create_directories(dir.path() / "config/blender/3.6");
    fs::create_directories(dir.path() / "home/.var/app/org.blender.Blender/config/blender/4.2");
    // An entry whose name is not a version must be passed over.
    test::writeFile(dir.path() / "config/blender/notes.txt", "not a version");
    std::string message;
    ASSERT_TRUE(link().installAddon(message));
    const std::string copy = (dir.path() / "local/ZELTA/BlenderLink/zelta_link.py").string();
    // The user's own config folder comes first in ascending versions, then the flatpak's, which is
    // marked as such.
    EXPECT_EQ(message, "Installed for Blender 3.6, 4.1, 4.2 (flatpak). In Blender: Edit > Preferences > Add-ons, tick "
                       "\"ZELTA link\" (Start Blender here ticks it for that session). Also at " + copy);
    // The add-on is carried inside the program as text, and every copy must equal it exactly, the
    // one in the link folder included.
    const std::string carried(zeltaLinkAddon());
    for (const fs::path& p : {dir.path() / "config/blender/3.6/scripts/addons/zelta_link.py",
                              dir.path() / "config/blender/4.1/scripts/addons/zelta_link.py",
                              dir.path() / "home/.var/app/org.blender.Blender/config/blender/4.2/scripts/addons/zelta_link.py",
                              fs::path(copy)})
        EXPECT_EQ(test::readFile(p), carried) << p;

    // Without XDG_CONFIG_HOME the config folder is the home folder's .config.
    Env noConfig("XDG_CONFIG_HOME", std::nullopt);
    // With the variable unset, the 3.6 and 4.1 folders under the old config path no longer count.
    // The flatpak's folder hangs on HOME and is still found, and it stays last although 4.2 is
    // below 4.3.
    fs::create_directories(dir.path() / "home/.config/blender/4.3");
    ASSERT_TRUE(link().installAddon(message));
    EXPECT_EQ(message.rfind("Installed for Blender 4.3, 4.2 (flatpak). ", 0), 0u) << message;
}

TEST_F(BlenderFindingTest, TheInstallerNeverOffersACopyItDidNotWrite)
{
    const std::string copy = (dir.path() / "local/ZELTA/BlenderLink/zelta_link.py").string();
    std::string message;
    {
        // No settings folder, and the link folder's copy fails: nothing is offered for Install from Disk.
        platform::FileFailureScope failing(platform::FileOp::Write, 1, ENOSPC, 0);
        // The first write fails as on a full disk. With no settings folder that was the only copy,
        // so the call as a whole fails.
        EXPECT_FALSE(link().installAddon(message));
    }
    // Compared only up to the opening bracket, because the system's reason for the failure follows
    // it.
    EXPECT_EQ(message.rfind("No Blender settings folder found, and the copy for the link folder could not be written "
                            "to " + copy + " (",
                            0),
              0u)
        << message;
    EXPECT_EQ(message.find("Install from Disk"), std::string::npos) << message;
    // The failed write must not leave a partial file under the final name.
    EXPECT_FALSE(fs::exists(copy));

    fs::create_directories(dir.path() / "config/blender/4.1");
    {
        // The version folder gets it (the first write), the link folder's copy does not (the second).
        platform::FileFailureScope failing(platform::FileOp::Write, 2, ENOSPC, 0);
        // One version folder that received the add-on is enough for success; the failed copy is
        // only reported in the message.
        EXPECT_TRUE(link().installAddon(message));
    }
    EXPECT_EQ(message.rfind("Installed for Blender 4.1. In Blender: ", 0), 0u) << message;
    EXPECT_NE(message.find("But the copy for the link folder could not be written to " + copy + " ("), std::string::npos)
        << message;
    // The words "Also at" would point the user to a file that does not exist.
    EXPECT_EQ(message.find("Also at"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(fs::exists(dir.path() / "config/blender/4.1/scripts/addons/zelta_link.py"));
}

}  // namespace
}  // namespace zelt
