// The "Phone link" window in the running program: the link started from the variables at start-up, the
// switch, the pairing code as a QR that an outside reader decodes from a screenshot, and the connected phone.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "links/automation_pipe.h"
#include "links/phone_peer.h"
#include "links/qr_zbar.h"
#include "platform/child_process.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace zelt {
namespace {

std::string ask(platform::PipeConnection& c, const std::string& request) { return test::askAutomation(c, request); }

// Clicks the centre of the item with this label; false when it is not there.
bool clickItem(platform::PipeConnection& c, const std::string& label)
{
    const std::string found = ask(c, R"({"cmd":"find","label":")" + label + R"("})");
    std::smatch m;
    if (found.find("\"found\":true") == std::string::npos ||
        !std::regex_search(found, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re")))
        return false;
    const int x = std::stoi(m[1]) + std::stoi(m[3]) / 2, y = std::stoi(m[2]) + std::stoi(m[4]) / 2;
    // The pointer arrives first, so the frame that sees the press already has it over the item.
    return test::sendInput(c, "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1") == 0;
}

std::string waitForItem(platform::PipeConnection& c, const std::string& label)
{
    std::string found;
    for (int i = 0; !test::pastTestDeadline(); ++i) {
        found = ask(c, R"({"cmd":"find","label":")" + label + R"("})");
        if (found.find("\"found\":true") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return found;
}

TEST(PhoneWindowGui, ShowsTheSwitchThePairingQrAndTheConnectedPhone)
{
    ZELT_REQUIRE_DISPLAY();
    ZELT_REQUIRE_ZBAR();
    test::TempDir dir;
    const int port = test::freeUdpPort();
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {"LOCALAPPDATA=" + (dir / "user").string(), "ZELTA_PHONE=1",
                                       "ZELTA_PHONE_PORT=" + std::to_string(port), "ZELTA_PHONE_BIND=127.0.0.1",
                                       "ZELTA_PHONE_CODE=k7m2-9qrt"}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    platform::PipeConnection c;
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;

    bool menuOpen = false;
    for (int attempt = 0; attempt < 3 && !menuOpen; ++attempt) {
        ASSERT_TRUE(clickItem(c, "File"));
        menuOpen = waitForItem(c, "Phone link...").find("\"found\":true") != std::string::npos;
    }
    ASSERT_TRUE(menuOpen) << "the File menu lists the Phone link window";
    ASSERT_TRUE(clickItem(c, "Phone link..."));
    const std::string sw = waitForItem(c, "Let a phone drive this ZELTA");
    ASSERT_NE(sw.find("\"found\":true"), std::string::npos) << sw;
    EXPECT_NE(sw.find("\"checked\":true"), std::string::npos) << "ZELTA_PHONE=1 switched the link on: " << sw;
    EXPECT_NE(waitForItem(c, "New code").find("\"found\":true"), std::string::npos);
    test::sendInput(c, "mousemove 5 890");  // no tooltip over the window
    test::settleFrames(c, 10);

    // The QR on the screen carries the code in force, the port and the bind address.
    const auto shot = dir / "phone_window.png";
    ASSERT_EQ(test::runShell("import -window root " + shot.string()), 0);
    platform::ChildRun run;
    run.argv = {"zbarimg", "-q", "-Sdisable", "-Sqrcode.enable", "-Sbinary", "--raw", shot.string()};
    run.timeoutMs = 20000;
    platform::ChildResult read;
    ASSERT_TRUE(platform::runProcess(run, read, error)) << error;
    EXPECT_EQ(read.output, "ZELTA1 K7M29QRT " + std::to_string(port) + " 127.0.0.1") << read.errors;

    // A phone pairs: the window names it and offers to disconnect it. The phone keeps sending, as the app does.
    test::PhonePeer phone(port);
    ASSERT_TRUE(phone.pair("K7M29QRT", "Gui phone"));
    std::uint32_t counter = 0;
    auto sendUntil = [&](const char* label, bool present) {
        for (int i = 0; !test::pastTestDeadline(); ++i) {
            phone.send(phone.stateBytes(++counter, links::PhoneState{}, {}));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const bool found = ask(c, std::string(R"({"cmd":"find","label":")") + label + R"("})")
                                   .find("\"found\":true") != std::string::npos;
            if (found == present) return true;
        }
        return false;
    };
    ASSERT_TRUE(sendUntil("Disconnect", true)) << "the connected phone is shown with its Disconnect button";
    EXPECT_EQ(test::runShell("import -window root " + (dir / "phone_connected.png").string()), 0);
    ASSERT_TRUE(clickItem(c, "Disconnect"));
    EXPECT_TRUE(sendUntil("Disconnect", false)) << "after Disconnect the phone's datagrams are refused";
    c.close();

    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
    // The pairing code never reaches the program's output.
    EXPECT_EQ(app.stderrText().find("K7M29QRT"), std::string::npos);
}

}  // namespace
}  // namespace zelt
