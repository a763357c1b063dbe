/*
 * Checks the automation requests, the snapshot behind them and the pipe that carries them, using a
 * headless Dear ImGui context with a small known panel. Drawing a frame publishes a snapshot; the
 * request tests then hand JSON text straight to handleAutomationCommand and compare the reply
 * text. The pipe tests start a server under a name holding the process id and reach it by a real
 * connection, in one case from a forked child. The registry, the dock space id and the pipe are
 * set through free functions, so what a test arms or starts has to be ended again before its
 * context is destroyed.
 */
#include "core/thread_start.h"
#include "links/automation_pipe.h"
#include "links/automation_requests.h"
#include "links/automation_snapshot.h"
#include "links/retry_notice.h"
#include "platform/local_pipe.h"
#include "ui/dock_space.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include "support/headless_imgui.h"

namespace {

using zelt::links::handleAutomationCommand;

// A headless UI context with a built font atlas; frames run without a renderer.
class HeadlessUi {
public:
    // The context has to exist first, since the registry is armed with it.
    HeadlessUi()
    {
        ctx_ = zelt::test::createHeadlessImGui(ImVec2(800, 600));
        zelt::links::armAutomationRegistry(ctx_, nullptr);
    }
    // Goes in the reverse order of the constructor: the registry lets go of the context before the
    // context is destroyed.
    ~HeadlessUi()
    {
        zelt::links::disarmAutomationRegistry();
        ImGui::DestroyContext(ctx_);
    }
    // Runs one whole UI frame and publishes after Render, when the frame's controls are complete,
    // so a request made right after this call sees what `draw` has just drawn.
    template <class Draw>
    void frame(Draw&& draw)
    {
        // No platform backend runs here to set the time step, and Dear ImGui asserts a positive
        // one from the second frame on.
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        draw();
        ImGui::Render();
        zelt::links::publishAutomationSnapshot();
    }

private:
    ImGuiContext* ctx_;
};

// Shared by the tests that draw the panel. None of them clicks the checkbox, so it stays true,
// which the find reply is checked against.
bool checked = true;

// The window has a fixed place and size so the replies can be compared with exact numbers. Two
// buttons show the same text "Save" and differ after the ##, and "Save as" merely begins with it,
// which tells a match on the shown text from a match on a part of it.
void panel()
{
    ImGui::SetNextWindowPos(ImVec2(10, 20));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("Layers");
    ImGui::Button("Save##first");
    ImGui::Button("Save##second");
    ImGui::Button("Save as");
    ImGui::Checkbox("Show grid", &checked);
    ImGui::End();
}

// Cuts the raw text of a member's value out of a reply, up to the next comma or closing brace, and
// gives an empty string when the key is missing. That suits numbers and booleans; a string keeps
// its quotes, and an array would end at its first comma.
std::string field(const std::string& json, const std::string& key)
{
    const std::size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos) return {};
    // The 3 stands for the two quotes and the colon: for the key "id" the pattern "id": is 2 + 3 =
    // 5 characters long, and the value begins right behind it.
    std::size_t from = at + key.size() + 3, to = from;
    while (to < json.size() && json[to] != ',' && json[to] != '}') ++to;
    return json.substr(from, to - from);
}

TEST(AutomationRequests, ErrorRepliesAndTheReader)
{
    HeadlessUi ui;
    ui.frame(panel);
    struct Case {
        const char* request;
        const char* reply;
    };
    // An empty object is valid JSON without a command, so it gets "unknown cmd". An array, a
    // trailing comma and an object as a value are refused by the reader itself. A label that is a
    // number counts as no label.
    const Case cases[] = {
        {"{}", "{\"ok\":false,\"error\":\"unknown cmd\"}"},
        {"[]", "{\"ok\":false,\"error\":\"bad json\"}"},
        {"{\"cmd\":\"ping\",}", "{\"ok\":false,\"error\":\"bad json\"}"},
        {"{\"cmd\":{}}", "{\"ok\":false,\"error\":\"bad json\"}"},
        {"not json", "{\"ok\":false,\"error\":\"bad json\"}"},
        {"{\"cmd\":\"fly\"}", "{\"ok\":false,\"error\":\"unknown cmd\"}"},
        {"{\"cmd\":\"find\",\"label\":5}", "{\"ok\":false,\"error\":\"find needs label\"}"},
        {"{\"cmd\":\"find\",\"label\":\"nothing like it\"}", "{\"ok\":true,\"found\":false,\"matches\":0}"},
    };
    for (const Case& c : cases) EXPECT_EQ(handleAutomationCommand(c.request), c.reply) << c.request;
    // What follows the closing brace is ignored. The frame number is 1 because a single frame has
    // been drawn.
    const std::string ping = handleAutomationCommand("{\"cmd\":\"ping\"} trailing bytes");
    EXPECT_EQ(ping.rfind("{\"ok\":true,\"frame\":1,", 0), 0u) << ping;
    zelt::links::AutomationArgs args;
    // The escapes must come out as UTF-8: 00e9 gives the two bytes C3 A9, and the pair d83d de00
    // joins into the one code point 1F600, which takes the four bytes F0 9F 98 80.
    ASSERT_TRUE(zelt::links::automationParseJson(R"({"a":"\u00e9\ud83d\ude00","b":-2.5e1,"c":true,"d":null})", args));
    EXPECT_EQ(args["a"].text, "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(args["b"].number, -25);
    EXPECT_TRUE(args["c"].boolean);
    EXPECT_EQ(args["d"].kind, 3);
}

TEST(AutomationRequests, FindRanksLabelsAndQueryAndListAgree)
{
    HeadlessUi ui;
    ui.frame(panel);
    ui.frame(panel);
    // `nth` counts from 0, so 1 asks for the second match. Asking for 2 further down runs past the
    // end: nothing is found, yet the reply still tells that there are 2 matches.
    const std::string second = handleAutomationCommand(R"({"cmd":"find","label":"Save","nth":1})");
    EXPECT_EQ(field(second, "matches"), "2") << "the two display-part matches; \"Save as\" is not one";
    EXPECT_NE(second.find("\"label\":\"Save##second\""), std::string::npos) << second;
    EXPECT_NE(second.find("\"window\":\"Layers\""), std::string::npos);
    EXPECT_EQ(handleAutomationCommand(R"({"cmd":"find","label":"Save","nth":2})"),
              "{\"ok\":true,\"found\":false,\"matches\":2}");
    EXPECT_EQ(field(handleAutomationCommand(R"({"cmd":"find","label":"Save##first","contains":true})"), "matches"), "1")
        << "an exact label outranks labels that only contain the text";
    // No label equals "Sav", so the three that contain it count: both Save buttons and "Save as".
    EXPECT_EQ(field(handleAutomationCommand(R"({"cmd":"find","label":"Sav","contains":true})"), "matches"), "3");

    const std::string grid = handleAutomationCommand(R"({"cmd":"find","label":"Show grid"})");
    EXPECT_NE(grid.find("\"checkable\":true,\"checked\":true"), std::string::npos) << grid;
    // The id goes back into the query as the digits the find reply gave, so the two commands must
    // agree on how an id is written.
    const std::string id = field(grid, "id");
    ASSERT_FALSE(id.empty());
    const std::string byId = handleAutomationCommand("{\"cmd\":\"query\",\"id\":" + id + "}");
    EXPECT_NE(byId.find("\"label\":\"Show grid\""), std::string::npos) << byId;
    // Ids are 32-bit, and converting a number far outside that range to an integer is undefined in
    // C++; the request has to end as a plain "not found".
    EXPECT_EQ(handleAutomationCommand(R"({"cmd":"query","id":1e300})"), "{\"ok\":true,\"found\":false}");

    // Zero, a negative, a large and a huge limit must all leave this short list whole, so the
    // count returned equals the total.
    for (const char* max : {"0", "10000", "1e300", "-5"}) {
        const std::string all = handleAutomationCommand(std::string("{\"cmd\":\"list\",\"max\":") + max + "}");
        EXPECT_EQ(field(all, "count"), field(all, "total")) << max;
    }
    // The limit cuts what is returned, not what is counted: three labels contain "Save" in the
    // window whose name contains "Lay", so the total is 3 while the count is 1.
    const std::string one = handleAutomationCommand(R"({"cmd":"list","max":1,"q":"Save","window":"Lay"})");
    EXPECT_EQ(field(one, "count"), "1");
    EXPECT_EQ(field(one, "total"), "3");

    const std::string wins = handleAutomationCommand(R"({"cmd":"windows"})");
    EXPECT_NE(wins.find("{\"name\":\"Layers\""), std::string::npos) << wins;
    // A rectangle is written as x, y, width, height, here the panel's position 10,20 and its size
    // 300 x 200.
    EXPECT_NE(wins.find("\"rect\":[10,20,300,200]"), std::string::npos) << wins;
    EXPECT_NE(wins.find("\"view\":null"), std::string::npos);
    EXPECT_NE(wins.find("\"cloud\":{\"state\":\"none\""), std::string::npos);
}

// A test's press waits until the UI holds it: ping and windows tell the buttons and the number of keys held in
// the frame just drawn, nothing once they are let go, and count each press once, in the frame it began.
TEST(AutomationRegistry, PingAndWindowsTellTheHeldButtonsAndKeys)
{
    HeadlessUi ui;
    ImGuiIO& io = ImGui::GetIO();
    // Buttons are reported as bits and keys as a number: buttons 0 and 2 give 1 + 4 = 5, the two
    // keys give 2, and the four that went down together give 4 presses.
    io.MouseDown[0] = io.MouseDown[2] = true;
    io.KeysDown[65] = io.KeysDown[341] = true;
    ui.frame(panel);
    for (const char* cmd : {R"({"cmd":"ping"})", R"({"cmd":"windows"})"}) {
        const std::string reply = handleAutomationCommand(cmd);
        EXPECT_NE(reply.find("\"mouse_down\":5,\"keys_down\":2,\"presses\":4"), std::string::npos) << reply;
    }
    ui.frame(panel);
    EXPECT_NE(handleAutomationCommand(R"({"cmd":"ping"})").find("\"presses\":4"), std::string::npos) << "held, not pressed again";
    io.MouseDown[0] = io.MouseDown[2] = false;
    io.KeysDown[65] = io.KeysDown[341] = false;
    ui.frame(panel);
    const std::string reply = handleAutomationCommand(R"({"cmd":"ping"})");
    EXPECT_NE(reply.find("\"mouse_down\":0,\"keys_down\":0,\"presses\":4"), std::string::npos) << reply;
}

TEST(AutomationRegistry, ViewRectsLastOneFrameAndLabelsAreRemembered)
{
    HeadlessUi ui;
    // The rectangle is set by its two corners but reported as position and size: 1,2 to 101,52
    // becomes 1,2,100,50. It belongs to the frame drawn next, and the frame after that has none
    // unless it is set again.
    zelt::links::automationSetViewRect(1, 2, 101, 52);
    ui.frame(panel);
    EXPECT_NE(handleAutomationCommand(R"({"cmd":"windows"})").find("\"view\":[1,2,100,50]"), std::string::npos);
    ui.frame(panel);
    EXPECT_NE(handleAutomationCommand(R"({"cmd":"windows"})").find("\"view\":null"), std::string::npos);
    // The snapshot is read directly here and not through a request, so the test takes its mutex
    // itself.
    std::lock_guard lock(zelt::links::automationSnapshotMutex());
    bool sawLabel = false;
    for (const auto& it : zelt::links::publishedAutomationSnapshot().items)
        if (zelt::links::lastItemLabel(it.id) == "Show grid") sawLabel = true;
    EXPECT_TRUE(sawLabel);
}

TEST(AutomationRegistry, AnIdKeepsItsLabelForTheWholeRun)
{
    HeadlessUi ui;
    ui.frame(panel);
    std::uint32_t gridId = 0;
    {
        // The lock ends with this block, before the frames below publish new snapshots.
        std::lock_guard lock(zelt::links::automationSnapshotMutex());
        for (const auto& it : zelt::links::publishedAutomationSnapshot().items)
            if (zelt::links::lastItemLabel(it.id) == "Show grid") gridId = it.id;
    }
    // Zero means the checkbox was not seen; without this stop the label check at the end would be
    // asked about no control.
    ASSERT_NE(gridId, 0u);
    // At 1/60 s a frame this is about 21.7 s of UI time.
    for (int i = 0; i < 1300; ++i) ui.frame([] {});  // the control is not drawn for many frames
    std::lock_guard lock(zelt::links::automationSnapshotMutex());
    EXPECT_EQ(zelt::links::lastItemLabel(gridId), "Show grid");
}

TEST(AutomationRegistry, TheCentralNodeIsFoundFromTheDockSpaceId)
{
    HeadlessUi ui;
    zelt::ui::DockSpace dock;
    dock.centralPanel = "Spectator 3D";
    // The dock space fills an area 800 wide and 580 high below a strip of 20, and each panel
    // counts as open.
    auto drawDock = [&] {
        dock.draw(ImVec2(0, 20), ImVec2(800, 580), [](const std::string&) { return true; },
                  [](const std::string&) {});
    };
    struct Case {
        std::uint32_t id;
        // The first expected rectangle follows from that area: 0.45 * 800 = 360 from the left
        // leaves a width of 440, and 0.84 * 580 = 487.2 is reported as 487. The other two ids name
        // no dock space drawn here, so the reply has to say null.
        const char* central;
    };
    // The default layout's views region: from 0.45 of the width, down to 0.84 of the height.
    const Case cases[] = {
        {dock.id(), "\"central\":[360,20,440,487]"},
        {0, "\"central\":null"},
        {dock.id() + 1, "\"central\":null"},
    };
    for (const Case& c : cases) {
        // Set before the frame, because the frame's own snapshot is the one that reports the
        // central node.
        zelt::links::automationSetDockspace(c.id);
        ui.frame(drawDock);
        EXPECT_NE(handleAutomationCommand(R"({"cmd":"windows"})").find(c.central), std::string::npos) << c.central;
    }
    zelt::links::automationSetDockspace(dock.id());
    ui.frame([] {});
    EXPECT_NE(handleAutomationCommand(R"({"cmd":"windows"})").find("\"central\":null"), std::string::npos)
        << "a frame without the dock space has no central node";
    // The id does not belong to the fixture object, so it is put back for the tests that follow.
    zelt::links::automationSetDockspace(0);
}

TEST(AutomationPipe, ARetriedFailureIsSaidOnce)
{
    struct Step {
        const char* failure;  // null: listening worked
        bool said;
    };
    // A failure is said when it differs from the one before it. "in use" is said again after "not
    // yours", and again after a success, since a success makes the notice forget the last failure.
    const Step steps[] = {{"in use", true}, {"in use", false}, {"in use", false}, {"not yours", true},
                          {"in use", true}, {nullptr, false},  {"in use", true},  {"in use", false}};
    zelt::links::RetryNotice notice;
    int n = 0;
    for (const Step& s : steps) {
        ++n;
        if (!s.failure) {
            notice.succeeded();
            continue;
        }
        EXPECT_EQ(notice.failed(s.failure), s.said) << "step " << n;
    }
}

TEST(AutomationPipe, APipeThatAnotherProgramHoldsIsReportedOnceWhileItRetries)
{
    HeadlessUi ui;
    // The process id keeps test programs that run at the same time from meeting on one pipe name.
    const std::string name = "zelta-automation-busy-" + std::to_string(::getpid());
    zelt::platform::PipeServer other;
    std::string error;
    ASSERT_TRUE(other.listen(name, error)) << error;
    // Sixty waits of 50 ms last about 3 s when nobody connects, longer than the 2.2 s in which the
    // pipe under test keeps retrying.
    std::thread answering([&] {
        // The other program answers, so the pipe counts as in use (not as left behind).
        for (int i = 0; i < 60; ++i) {
            zelt::platform::PipeConnection c;
            std::string e;
            other.accept(c, 50, e);
        }
    });
    testing::internal::CaptureStderr();
    zelt::links::startAutomationPipeNamed(ImGui::GetCurrentContext(), nullptr, name.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));  // four retries or more
    // The pipe is stopped before the captured text is fetched, so no retry can write to standard
    // error after the capture has ended.
    zelt::links::stopAutomationPipe();
    const std::string said = testing::internal::GetCapturedStderr();
    answering.join();
    std::size_t lines = 0;
    for (std::size_t at = said.find("[automation]"); at != std::string::npos; at = said.find("[automation]", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << said;
    EXPECT_NE(said.find("is in use by another running program."), std::string::npos) << said;
}

// A pipe thread the system refuses is said on standard error and leaves the pipe off, not the program ended;
// the next start serves.
TEST(AutomationPipe, APipeThreadTheSystemRefusesIsSaidAndTheNextStartServes)
{
    HeadlessUi ui;
    const std::string name = "zelta-automation-refused-" + std::to_string(::getpid());
    testing::internal::CaptureStderr();
    {
        // The refusal lasts for this block, so the second start further down gets its thread.
        zelt::ThreadStartFailureScope refused(1);
        zelt::links::startAutomationPipeNamed(ImGui::GetCurrentContext(), nullptr, name.c_str());
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("[automation] the pipe could not start: "), std::string::npos) << said;
    EXPECT_FALSE(zelt::links::automationPipeRunning());
    // A stop after a start that failed must do no harm: the next start under the same name has to
    // serve.
    zelt::links::stopAutomationPipe();

    zelt::links::startAutomationPipeNamed(ImGui::GetCurrentContext(), nullptr, name.c_str());
    EXPECT_TRUE(zelt::links::automationPipeRunning());
    zelt::platform::PipeConnection c;
    std::string error, reply;
    ASSERT_TRUE(zelt::platform::connectPipe(name, 5000, c, error)) << error;
    ASSERT_TRUE(c.writeMessage("{\"cmd\":\"ping\"}", 5000, error)) << error;
    ASSERT_TRUE(c.readMessage(reply, 1 << 24, 8000, error)) << error;
    EXPECT_EQ(reply.rfind("{\"ok\":true", 0), 0u) << reply;
    c.close();
    zelt::links::stopAutomationPipe();
}

// A busy client's length and bytes can come apart by more than the server's wait between requests: the request is
// still answered whole, and the connection goes on.
TEST(AutomationPipe, ARequestWhoseBytesComeLateIsAnsweredAndTheConnectionGoesOn)
{
    HeadlessUi ui;
    ui.frame(panel);
    const std::string name = "zelta-automation-late-" + std::to_string(::getpid());
    zelt::links::startAutomationPipeNamed(ImGui::GetCurrentContext(), nullptr, name.c_str());
    zelt::platform::PipeConnection c;
    std::string error, reply;
    ASSERT_TRUE(zelt::platform::connectPipe(name, 5000, c, error)) << error;
    const std::string ping = "{\"cmd\":\"ping\"}";
    // A message is preceded by its length in four bytes, the lowest first. The ping is 14
    // characters long, so the head is 14, 0, 0, 0.
    const unsigned char head[4] = {static_cast<unsigned char>(ping.size()), 0, 0, 0};
    ASSERT_TRUE(c.writeExactly(head, 4, 5000, error)) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the server's wait between requests
    ASSERT_TRUE(c.writeExactly(ping.data(), ping.size(), 5000, error)) << error;
    ASSERT_TRUE(c.readMessage(reply, 1 << 24, 8000, error)) << error;
    EXPECT_EQ(reply.rfind("{\"ok\":true", 0), 0u) << reply;
    // A second request on the same connection shows that the server is still in step with where
    // one message ends and the next begins.
    ASSERT_TRUE(c.writeMessage(ping, 5000, error)) << error;
    EXPECT_TRUE(c.readMessage(reply, 1 << 24, 8000, error)) << "the connection goes on: " << error;
    c.close();
    zelt::links::stopAutomationPipe();
}

TEST(AutomationPipe, ASecondProcessTalksAndBadFramesCloseOnlyTheirConnection)
{
    HeadlessUi ui;
    ui.frame(panel);
    // A pipe of its own: a program started by another test may be serving the real name meanwhile.
    const std::string name = "zelta-automation-test-" + std::to_string(::getpid());
    zelt::links::startAutomationPipeNamed(ImGui::GetCurrentContext(), nullptr, name.c_str());
    // The child gets a copy of the process with just the forking thread, so the server goes on in
    // the parent alone. The child has to leave through _exit, which skips the test program's own
    // exit handlers and its report.
    pid_t child = ::fork();
    if (child == 0) {
        // Each check has its own bit, so the exit status can tell several failures at once. A
        // status keeps 8 bits, which makes 1 << 7 the last one usable.
        int failures = 0;
        std::string error, reply;
        // A silent client first: it must not keep the next one waiting.
        zelt::platform::PipeConnection silent;
        if (!zelt::platform::connectPipe(name, 5000, silent, error)) ::_exit(10);
        zelt::platform::PipeConnection c;
        if (!zelt::platform::connectPipe(name, 5000, c, error)) ::_exit(11);
        if (!c.writeMessage("{\"cmd\":\"ping\"}", 5000, error)) failures |= 1 << 1;
        if (!c.readMessage(reply, 1 << 24, 8000, error) || reply.rfind("{\"ok\":true", 0) != 0) failures |= 1 << 2;
        if (!c.writeMessage("{\"cmd\":\"windows\"}", 5000, error)) failures |= 1 << 3;
        if (!c.readMessage(reply, 1 << 24, 8000, error) || reply.find("Layers") == std::string::npos) failures |= 1 << 4;
        // Over the limit: the server drops this connection without a reply (the write itself may already
        // fail when the server closes while the body is still being sent).
        if (c.writeMessage(std::string(65537, ' '), 5000, error) && c.readMessage(reply, 1 << 24, 3000, error))
            failures |= 1 << 6;
        // The oversized message has cost `c` its connection, so the limit itself is tried on a new
        // one: 65536 bytes are answered where 65537 were not. The padding is blanks behind the
        // closing brace, which the reader ignores.
        zelt::platform::PipeConnection d;
        if (!zelt::platform::connectPipe(name, 5000, d, error)) ::_exit(12);
        std::string exact = "{\"cmd\":\"ping\"}";
        exact.resize(65536, ' ');
        if (!d.writeMessage(exact, 5000, error) || !d.readMessage(reply, 1 << 24, 8000, error)) failures |= 1 << 7;
        ::_exit(failures);
    }
    int status = 0;
    for (int i = 0; i < 400 && ::waitpid(child, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    zelt::links::stopAutomationPipe();
    ASSERT_TRUE(WIFEXITED(status)) << "the client did not finish";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
