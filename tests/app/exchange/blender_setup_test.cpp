// What the user sets up for the Blender link: the settings file, finding Blender, the add-on the program
// carries and installs, and starting Blender.
#include <gtest/gtest.h>
#include "app/exchange/mesh_exchange.h"

#include <filesystem>

#include "app/exchange/blender_files.h"
#include "app/exchange/blender_programs.h"
#include "app/exchange/exchange_fixture.h"
#include "core/thread_start.h"
#include "platform/environment.h"
#include "platform/outside_programs.h"
#include "support/outside_tools.h"
#include "support/test_files.h"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using Env = platform::ScopedEnvironmentVariable;

// Checks the Blender link by feeding it controlled surroundings and reading back its state, files
// and status line. The settings test needs no program object: it applies text to a bare state and
// writes it out again. The fixture tests point environment variables into a temporary folder
// before the link looks for anything, and put small dummy files where Blender would be. Starting
// goes through a replaceable startProgram hook, so the tests see the arguments and choose the
// result without launching Blender.
TEST(BlenderSettings, ValuesAreReadAndHeldToTheirRanges)
{
    // Each line is applied alone to a fresh state. Point counts are held to 1000 through 5000000,
    // so 999 becomes 1000. Text that is no number also ends at the minimum, while a line with no
    // equals sign leaves the default of 300000. Sending and receiving are on by default, so "yes"
    // is shown to switch sending off, and a trailing carriage return is shown not to spoil a 1.
    struct Case {
        const char* line;
        std::function<bool(const BlenderLinkState&)> holds;
    } cases[] = {
        {"cloudpts=999", [](const BlenderLinkState& s) { return s.cloudPoints == 1000; }},
        {"cloudpts=99999999", [](const BlenderLinkState& s) { return s.cloudPoints == 5000000; }},
        {"cloudpts=lots", [](const BlenderLinkState& s) { return s.cloudPoints == 1000; }},
        {"cloudmargin=-3", [](const BlenderLinkState& s) { return s.cloudMargin == 0.0f; }},
        {"pointsize=5", [](const BlenderLinkState& s) { return s.pointSize == 1.0f; }},
        {"autosend=yes", [](const BlenderLinkState& s) { return !s.autoSend; }},
        {"autorecv=1\r", [](const BlenderLinkState& s) { return s.autoReceive; }},
        {"dir=", [](const BlenderLinkState& s) { return s.folder == "default"; }},
        {"dir=/data/link", [](const BlenderLinkState& s) { return s.folder == "/data/link"; }},
        {"no equals sign", [](const BlenderLinkState& s) { return s.cloudPoints == 300000; }},
    };
    for (const Case& c : cases) {
        BlenderLinkState s;
        // A folder set beforehand makes the empty "dir=" case meaningful: the value must survive
        // instead of being blanked.
        s.folder = "default";
        applyBlenderSettingsText(c.line, s);
        EXPECT_TRUE(c.holds(s)) << c.line;
    }
    BlenderLinkState s;
    s.folder = "/f";
    // Apart from the folder these are the defaults. The comparison is exact, so key order, number
    // format and the line for an empty exe are all fixed by it.
    EXPECT_EQ(blenderSettingsText(s), "dir=/f\nexe=\nautosend=1\nautorecv=1\ncloud=0\ncloudpts=300000\ncloudnear=1\n"
                                      "cloudmargin=5\npointsize=0.02\nselonly=0\n");
    BlenderLinkState back;
    applyBlenderSettingsText(blenderSettingsText(s), back);
    EXPECT_EQ(blenderSettingsText(back), blenderSettingsText(s));
}

struct BlenderSetupTest : test::ExchangeFixture {
    // Creates the missing parent folders and writes a three-letter text file. That is enough for a
    // search that looks for existing files, but the result is no runnable program.
    fs::path make(const fs::path& p)
    {
        fs::create_directories(p.parent_path());
        test::writeFile(p, "exe");
        return p;
    }
};

TEST_F(BlenderSetupTest, FindingBlender)
{
    const fs::path files = dir.path() / "Program Files";
    Env programFiles("ProgramFiles", files.string());
    // Taken away so that this second variable cannot lead the search to a Blender installed on the
    // test machine.
    Env programW6432("ProgramW6432", std::nullopt);
    platform::setFileTypeOpenCommandProbe({});
    EXPECT_EQ(findBlenderExe(), "") << "no Blender, no open command";

    make(files / "Blender Foundation/Blender 3.6/blender.exe");
    make(files / "Blender Foundation/Blender 4.2/blender.exe");
    EXPECT_EQ(findBlenderExe(), (files / "Blender Foundation/Blender 4.2/blender.exe").string());
    make(files / "Blender Foundation/Blender 10.0/blender.exe");
    make(files / "Blender Foundation/Blender 9.0/blender.exe");
    // Folder names compare as text, so "9" sorts after "1" and Blender 9.0 is chosen over 10.0.
    EXPECT_EQ(findBlenderExe(), (files / "Blender Foundation/Blender 9.0/blender.exe").string()) << "text order";

    // The open command of .blend files, through the launcher.
    Env none("ProgramFiles", std::nullopt);
    const fs::path launcher = make(dir.path() / "Blender 4.1/blender-launcher.exe");
    const fs::path exe = make(dir.path() / "Blender 4.1/blender.exe");
    // Answers for one file type only. The path is quoted because its folder name holds a space,
    // and the expected result is the blender.exe beside the launcher, not the launcher itself.
    platform::setFileTypeOpenCommandProbe([&](const std::string& type) -> std::optional<std::string> {
        if (type != "blendfile") return std::nullopt;
        return "\"" + launcher.string() + "\" \"%1\"";
    });
    EXPECT_EQ(findBlenderExe(), exe.string());
    // An open command that names a file which does not exist must count as finding nothing.
    platform::setFileTypeOpenCommandProbe([&](const std::string&) -> std::optional<std::string> {
        return (dir.path() / "missing.exe").string() + " %1";
    });
    EXPECT_EQ(findBlenderExe(), "");
    // The probe captured this test's locals by reference, so it must be dropped before they go out
    // of scope.
    platform::setFileTypeOpenCommandProbe({});
}

TEST_F(BlenderSetupTest, TheAddonIsInstalledByteForByteAndPassesItsChecks)
{
    Env localAppData("LOCALAPPDATA", dir.path().string());
    Env config("XDG_CONFIG_HOME", (dir.path() / "config").string());
    Env home("HOME", (dir.path() / "home").string());
    // Asked for only after the three variables above are set, since the folder's place depends on
    // the environment.
    const std::string linkFolder = blenderLinkFolder();
    std::string message;
    {
        Env noAppData("APPDATA", std::nullopt);
        EXPECT_FALSE(installBlenderAddon(linkFolder, message));
        EXPECT_EQ(message, "No Blender settings folder found: in Blender, Edit > Preferences > Add-ons > Install from "
                           "Disk: " + (fs::path(linkFolder) / "zelta_link.py").string());
    }
    const fs::path appData = dir.path() / "Roaming";
    // Two version folders exist, so one install must fill both and name both in its message.
    fs::create_directories(appData / "Blender Foundation/Blender/3.6");
    fs::create_directories(appData / "Blender Foundation/Blender/4.2");
    Env roaming("APPDATA", appData.string());
    ASSERT_TRUE(installBlenderAddon(linkFolder, message));
    // Searching backwards from position 0 can match only at the start, so this checks the opening
    // words and leaves the rest of the message free.
    EXPECT_EQ(message.rfind("Installed for Blender 3.6, 4.2. In Blender: Edit > Preferences > Add-ons, tick", 0), 0u) << message;
    const std::string carried(zeltaLinkAddon());
    // Without a minimum size, an empty add-on would match equally empty installed copies.
    ASSERT_GT(carried.size(), 20000u);
    for (const fs::path& p : {appData / "Blender Foundation/Blender/3.6/scripts/addons/zelta_link.py",
                              appData / "Blender Foundation/Blender/4.2/scripts/addons/zelta_link.py",
                              fs::path(linkFolder) / "zelta_link.py"})
        EXPECT_EQ(test::readFile(p), carried) << p;
    // Ties the carried copy to the source resource, so a stale one fails here.
    EXPECT_EQ(carried, test::readFile(test::sourceDir() / "resources/zelta_link.py"));

    const std::string installed = (fs::path(linkFolder) / "zelta_link.py").string();
    std::string out;
    EXPECT_TRUE(test::runTool({test::kPython, "-m", "py_compile", installed}, out)) << out;
    if (test::havePythonModules("pyflakes")) {
        EXPECT_TRUE(test::runTool({test::kPython, "-m", "pyflakes", installed}, out)) << out;
    }
    ZELT_REQUIRE_PYTHON("numpy");
    // The helpers against a push the program wrote.
    app->exchange.blender.settingsPath = (dir.path() / "zelta_blender.txt").string();
    addBox(1, 2, 3);
    app->exchange.blender.send(true, false);
    // The push is written in the background. Polling every 2 ms, for about 20 seconds or more at
    // most, keeps the script from reading a folder still being written.
    for (int i = 0; i < 10000 && app->exchange.blender.state.writer->busy.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(test::runTool({test::kPython, (test::sourceDir() / "tests/app/exchange/addon_check.py").string(),
                               installed, linkFolder},
                              out))
        << out;
    EXPECT_EQ(out, "ok\n");
}

TEST_F(BlenderSetupTest, StartingBlender)
{
    Env localAppData("LOCALAPPDATA", dir.path().string());
    Env config("XDG_CONFIG_HOME", (dir.path() / "config").string());
    Env home("HOME", (dir.path() / "home").string());
    Env noAppData("APPDATA", std::nullopt);
    Env noFiles("ProgramFiles", std::nullopt);
    Env noW6432("ProgramW6432", std::nullopt);
    BlenderLink& link = app->exchange.blender;
    link.settingsPath = (dir.path() / "zelta_blender.txt").string();
    std::vector<std::string> started;
    std::string startedIn;
    int answer = 1234, code = 0;
    // Captures by reference, so changing answer or code later changes what the next start reports.
    link.startProgram = [&](const std::vector<std::string>& argv, const std::string& folder, int& errorCode) {
        started = argv;
        startedIn = folder;
        errorCode = code;
        return answer;
    };
    startBlenderAndWait();
    EXPECT_EQ(status(), "Blender link: say where blender.exe is (Browse...)");
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(link.state.blenderExe, "") << "none found: the window shows (blender.exe not found)";

    const fs::path exe = make(dir.path() / "Blender 4.2/blender.exe");
    // The dummy file cannot tell a version, yet the start is expected to go ahead.
    link.state.blenderExe = exe.string();
    startBlenderAndWait();
    EXPECT_EQ(started, (std::vector<std::string>{exe.string(), "--addons", "zelta_link"}));
    EXPECT_EQ(startedIn, exe.parent_path().string());
    EXPECT_TRUE(link.state.linkOn);
    EXPECT_EQ(status(), "Blender starting with the ZELTA link add-on; your objects are waiting in the link folder");
    EXPECT_TRUE(fs::exists(fs::path(link.state.folder) / "zelta_link.py"));

    // A negative answer means the start failed, and the error code 8 appears in brackets in the
    // status.
    answer = -1, code = 8;
    startBlenderAndWait();
    EXPECT_EQ(status(), "Blender link: Blender did not start (8)");
}

TEST_F(BlenderSetupTest, AVersionReadTheSystemRefusesLetsBlenderStartAndTheNextStartReadsIt)
{
    // A Blender too old for the add-on, which says its version as Blender does.
    Env localAppData("LOCALAPPDATA", dir.path().string());
    Env config("XDG_CONFIG_HOME", (dir.path() / "config").string());
    Env home("HOME", (dir.path() / "home").string());
    Env noAppData("APPDATA", std::nullopt);
    const fs::path exe = dir.path() / "old/blender";
    fs::create_directories(exe.parent_path());
    test::writeFile(exe, "#!/bin/sh\necho 'Blender 2.79 (sub 7)'\n");
    // The script must be executable, or it could not be run to print its version.
    fs::permissions(exe, fs::perms::owner_all);
    BlenderLink& link = app->exchange.blender;
    link.settingsPath = (dir.path() / "zelta_blender.txt").string();
    link.loadSettings();
    link.state.blenderExe = exe.string();
    int starts = 0;
    // Returns 1 on the first call, which counts as a successful start, and the counter shows
    // whether the hook was reached.
    link.startProgram = [&](const std::vector<std::string>&, const std::string&, int&) { return ++starts; };

    {
        // Its version unknown, the start goes ahead as without the check.
        ThreadStartFailureScope refused(1);
        startBlenderAndWait();
        // Proves that a thread start was really attempted, so the single refusal hit this start.
        EXPECT_GE(threadStartCalls(), 1u);
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(status(), "Blender starting with the ZELTA link add-on; your objects are waiting in the link folder");

    // The refused read is not kept: the next start reads the version and names it.
    startBlenderAndWait();
    // Still 1: the version check stopped the second start before the hook.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(status(), "Blender link: Blender 2.79 (" + exe.string() +
                            ") is too old for the ZELTA link add-on, which needs Blender 3.6 or later. Install a newer "
                            "Blender and choose it with Browse...");
}

}  // namespace
}  // namespace zelt
