// The UI thread's side of the assistant link, driven frame by frame with a fake program around a real command
// line, shared scene and headless Dear ImGui: the log mirror, the runner's bookkeeping and the tools' frames,
// answers and refusals.
#include "cad/cad_session.h"
#include "cad/cad_console.h"
#include "scene/vr_shared.h"
#include "core/json_value.h"
#include "links/automation_snapshot.h"
#include "links/mcp_assistant.h"
#include "links/mcp_host.h"
#include "links/mcp_mailbox.h"
#include "links/mcp_tool_result.h"
#include "mcp_fake_host.h"
#include "platform/file_faults.h"
#include "render/image_codecs.h"
#include "support/headless_imgui.h"
#include "support/test_files.h"
#include "support/test_paths.h"
#include "ui/property_rows.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <thread>

namespace zelt::links {
namespace {

// The console trims its history, so the history's length cannot tell how many lines are new. The
// mirror is therefore given the running count of logged lines as well, and positions in it are
// such running totals.
TEST(McpLogMirror, NoLineIsLostAcrossTheHistoryTrim)
{
    CadConsole console;
    McpLogMirror mirror;
    for (int i = 0; i < 450; ++i) console.appendLine("old " + std::to_string(i));
    mirror.follow(console.history, console.linesLogged);
    // Marks the place before the new lines, as a caller does who later asks what was printed
    // since.
    const std::uint64_t mark = mirror.total();
    for (int i = 0; i < 200; ++i) console.appendLine("new " + std::to_string(i));  // trims twice meanwhile
    mirror.follow(console.history, console.linesLogged);
    const std::vector<std::string> printed = mirror.lines(mark, 1000);
    ASSERT_EQ(printed.size(), 200u);
    EXPECT_EQ(printed.front(), "new 0");
    EXPECT_EQ(printed.back(), "new 199");
    // A limit keeps the newest lines: of "new 0" to "new 199" the last 80 begin at 200 - 80 = 120.
    EXPECT_EQ(mirror.lines(mark, 80).size(), 80u);
    EXPECT_EQ(mirror.lines(mark, 80).front(), "new 120");
    EXPECT_TRUE(mirror.lines(mirror.total(), 80).empty());
    console.appendLine("one more");
    mirror.follow(console.history, console.linesLogged);
    // Moving the mark on by the 200 lines already read leaves just the one added since.
    EXPECT_EQ(mirror.lines(mark + 200, 10), std::vector<std::string>{"one more"});
    // So many lines between two looks run past the history's limit, and the early ones are gone
    // before the mirror can copy them.
    for (int i = 0; i < 5000; ++i) console.appendLine("flood");
    mirror.follow(console.history, console.linesLogged);
    EXPECT_EQ(mirror.lines(0, 100000).size(), console.history.size()) << "lines gone before a look are not invented";
}

TEST(McpRunner, SummariesAndTheRecentCallsList)
{
    struct Case {
        std::string args;
        std::string summary;
    };
    // A list shows its first six entries, an object such as `box` is left out, and a long text is
    // cut: of the 200 letters 87 stay, with three dots 90 characters in all.
    const Case cases[] = {
        {R"({"lines":["a","b","c","d","e","f","g","h"]})", "zelta_command  lines: a | b | c | d | e | f ..."},
        {R"({"box":{"min":[0,0,0]},"what":"view"})", "zelta_command  what: view"},
        {R"({"steps":2.5,"timeout_s":true})", "zelta_command  steps: 2.5  timeout_s: true"},
        {R"({"path":")" + std::string(200, 'p') + R"("})", "zelta_command  path: " + std::string(87, 'p') + "..."},
    };
    for (const Case& c : cases) {
        JsonValue args;
        ASSERT_TRUE(JsonValue::parse(c.args, args));
        EXPECT_EQ(McpAssistant::callSummary("zelta_command", args), c.summary) << c.args;
    }
    FakeHost host;
    McpAssistant a;
    setMcpCallTimeLimit(30);
    openMcpMailbox();
    std::atomic<bool> done{false};
    // A tool call waits for its answer from the UI side, so the calls come from a thread of their
    // own while this thread plays the frames. `done` is set after the last answer, and it is
    // atomic because both threads use it.
    std::thread pipe([&] {
        for (int i = 0; i < 41; ++i) runMcpToolCall("ZELTA_STATE", JsonValue{});
        done = true;
    });
    while (!done) {
        a.runMcpCall(host, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pipe.join();
    // One call more than the list holds: the total counts all 41, and the oldest line has made
    // room. A call to an unknown tool is listed as well.
    EXPECT_EQ(a.recentCalls().total(), 41u);
    EXPECT_EQ(a.recentCalls().lines().size(), 40u);
    EXPECT_NE(a.recentCalls().lines().back().find("  ZELTA_STATE"), std::string::npos);
}

TEST(McpDispatch, UnknownNamesAndSkippedFrames)
{
    FakeHost host;
    McpAssistant a;
    std::string result;
    // runCall returns the number of frames the call took. Tool names are matched with their case,
    // so the capitals make this an unknown tool, refused in its first frame.
    EXPECT_EQ(runCall(host, a, "ZELTA_STATE", "{}", result), 1);
    EXPECT_EQ(plainText(result), "ZELTA has no tool named ZELTA_STATE.");
    // A tool can ask to be left alone for some frames. With 2 set, two calls return false without
    // touching the result, and the third one runs the tool.
    a.call().skipFrames = 2;
    a.call().tool = "zelta_state";
    std::string untouched = "x";
    EXPECT_FALSE(a.runMcpTool(host, untouched));
    EXPECT_FALSE(a.runMcpTool(host, untouched));
    EXPECT_EQ(untouched, "x");
    EXPECT_TRUE(a.runMcpTool(host, untouched));
}

TEST(McpCommandTool, TypesALineAFrameAndReportsWhatItPrinted)
{
    FakeHost host;
    McpAssistant a;
    std::string result;
    // The empty line is the Enter that ends LINE. After it one entity exists and no command waits,
    // so `command_waiting` is null.
    EXPECT_EQ(runCall(host, a, "zelta_command", R"({"lines":["LINE","#0,0,0","#5,0,0",""]})", result), 14);
    EXPECT_EQ(host.s.entityCount(), 1u);
    JsonValue answer = textOf(result);
    EXPECT_GE(answer.get("printed").size(), 1u) << result;
    EXPECT_EQ(answer.get("command_waiting").kind, JsonKind::Null) << result;
    // The member is absent, not empty, when each line was taken.
    EXPECT_FALSE(answer.has("not_typed"));

    // The first line that is refused ends the typing. It is named in the note, and the two behind
    // it come back in `not_typed`, so the caller can tell which of them never reached the command
    // line.
    runCall(host, a, "zelta_command", R"({"lines":["NOSUCHTHING","LINE","#1,1,0"]})", result);
    answer = textOf(result);
    EXPECT_EQ(answer.get("not_typed").size(), 2u) << result;
    EXPECT_EQ(answer.get("note").asString().rfind("Line 1 (\"NOSUCHTHING\") was not taken; the 2 line(s)", 0), 0u) << result;

    // The user's commands are never typed, by name or short form, whatever their case.
    runCall(host, a, "zelta_command", R"({"lines":["qsave","LINE"]})", result);
    answer = textOf(result);
    EXPECT_EQ(answer.get("not_typed").size(), 1u) << result;
    EXPECT_NE(answer.get("note").asString().find("for the user"), std::string::npos) << result;

    // One line here and 249 from the loop make 250. The first 200 are typed and the other 50 are
    // handed back.
    std::string many = "{\"lines\":[\"\"";
    for (int i = 1; i < 250; ++i) many += ",\"\"";
    runCall(host, a, "zelta_command", (many + "]}").c_str(), result);
    answer = textOf(result);
    EXPECT_EQ(answer.get("not_typed").size(), 50u) << "lines past 200 come back, not dropped in silence" << result;

    // With neither lines nor cancel there is nothing to do, and the call is refused in its first
    // frame.
    EXPECT_EQ(runCall(host, a, "zelta_command", "{}", result), 1);
    EXPECT_EQ(plainText(result), "zelta_command needs lines (what to type) or cancel.");
    // A number other than true is accepted as a yes for `cancel`, and cancelling with no command
    // running is not an error.
    EXPECT_EQ(runCall(host, a, "zelta_command", R"({"cancel":1})", result), 3);
    EXPECT_FALSE(isError(result));
}

TEST(McpListCommandsTool, FiltersWithoutCase)
{
    FakeHost host;
    McpAssistant a;
    std::string result;
    // The filter ignores case, and its text is repeated in the answer as it was given. Finding
    // nothing is an ordinary answer, not an error.
    runCall(host, a, "zelta_list_commands", R"({"filter":"LiNe"})", result);
    EXPECT_NE(plainText(result).find("LINE (L) -- "), std::string::npos) << result;
    runCall(host, a, "zelta_list_commands", R"({"filter":"Zzq"})", result);
    EXPECT_EQ(plainText(result), "No command matches \"Zzq\".");
    EXPECT_FALSE(isError(result));
}

TEST(McpLayersTool, AppliesInOrderAndAnUnknownNameChangesNothing)
{
    FakeHost host;
    {
        // The lock covers the setup alone and is let go before the tool runs. The scene already
        // has layer 0, so the new ones are at 1 and 2.
        std::lock_guard lock(host.s.vr.layersMutex);
        for (const char* n : {"WALLS", "BUILDINGS_3D"}) {
            Layer l;
            draw::setFixedText(l.name, n);
            host.s.vr.layers.push_back(l);
        }
    }
    McpAssistant a;
    std::string result;
    // The revision tells whether a call changed what is visible, so it is the measure for "nothing
    // happened" below.
    const std::uint64_t revision = host.s.vr.layerRevision;
    // `only` names a real layer, in another case, and `hide` an unknown one. The names have to be
    // checked before anything is applied, or the first half would already have hidden layers when
    // the refusal comes.
    EXPECT_EQ(runCall(host, a, "zelta_layers", R"({"only":["buildings_3d"],"hide":["nope"]})", result), 1);
    EXPECT_EQ(plainText(result), "There is no layer \"nope\". The layers: 0, WALLS, BUILDINGS_3D.");
    EXPECT_EQ(host.s.vr.layerRevision, revision);
    EXPECT_EQ(runCall(host, a, "zelta_layers", R"({"current":"walls"})", result), 3);
    EXPECT_EQ(host.s.vr.layerRevision, revision) << "the current layer is not a visibility change";
    // `only` is given as a plain text here and as a list above; both are accepted.
    EXPECT_EQ(runCall(host, a, "zelta_layers", R"({"only":"BUILDINGS_3D","lock":["0"]})", result), 3);
    EXPECT_GT(host.s.vr.layerRevision, revision);
    const JsonValue layers = textOf(result).get("layers");
    ASSERT_EQ(layers.size(), 3u);
    // `only` has hidden layer 0, which can still be locked by the same call. WALLS is current from
    // the call before, as choosing what is visible does not change the current layer.
    EXPECT_FALSE(layers.at(std::uint64_t(0)).get("visible").boolValue);
    EXPECT_TRUE(layers.at(std::uint64_t(0)).get("locked").boolValue);
    EXPECT_TRUE(layers.at(std::uint64_t(1)).get("current").boolValue);
    EXPECT_TRUE(layers.at(std::uint64_t(2)).get("visible").boolValue);
}

TEST(McpWaitTool, IdleAfterThreeFramesBusyAtTheDeadlineAndAtMostFiftySeconds)
{
    FakeHost host;
    McpAssistant a;
    std::string result;
    // With no work going on the answer comes in the third frame, not the first, so work that
    // starts a frame late is still noticed.
    EXPECT_EQ(runCall(host, a, "zelta_wait", "{}", result), 3);
    EXPECT_FALSE(textOf(result).get("busy").boolValue);
    host.busy = {"loading a cloud"};
    // A timeout of 0 is a plain question: it is answered in the first frame, with busy still true.
    EXPECT_EQ(runCall(host, a, "zelta_wait", R"({"timeout_s":0})", result), 1);
    EXPECT_TRUE(textOf(result).get("busy").boolValue);
    // Each frame now counts as one second, so the deadline comes after some fifty frames without
    // real waiting. The 300 s asked for are cut to 50.
    host.frameSeconds = 1;
    runCall(host, a, "zelta_wait", R"({"timeout_s":300})", result);
    EXPECT_EQ(textOf(result).get("waited_s").number(0), 50) << "a call waits within an MCP client's request time";
}

TEST(McpUndoTool, CountsStepsAndSaysWhenItStopped)
{
    FakeHost host;
    // The four inputs draw one line and make one step to undo. Asked for 80, the tool stops as
    // soon as a step fails and tells that it undid 1, which is a result and not an error.
    host.s.type("LINE");
    host.s.type("#0,0,0");
    host.s.type("#1,0,0");
    host.s.type("");
    McpAssistant a;
    std::string result;
    EXPECT_EQ(runCall(host, a, "zelta_undo", R"({"steps":80})", result), 3);
    EXPECT_EQ(textOf(result).get("result").asString(), "1 step(s) undone (nothing more to undo, or ZELTA refused)");
    EXPECT_EQ(host.s.entityCount(), 0u);
}

TEST(McpStateTool, ReportsTheSessionAndSamplesFrames)
{
    FakeHost host;
    // The command is left unfinished on purpose, so the state has one to report: its name and that
    // it waits for a point.
    host.s.type("LINE");
    McpAssistant a;
    std::string result;
    // A text where a number belongs does not spoil the call; the state is still reported, in one
    // frame.
    EXPECT_EQ(runCall(host, a, "zelta_state", R"({"objects":"ten"})", result), 1);
    JsonValue state = textOf(result);
    EXPECT_EQ(state.get("app").get("name").asString(), "ZELTA");
    EXPECT_EQ(state.get("clouds").size(), 0u);
    EXPECT_EQ(state.get("command_waiting").get("name").asString(), "LINE") << result;
    EXPECT_EQ(state.get("command_waiting").get("waits_for").asString(), "point");
    EXPECT_FALSE(state.get("frames").get("sampled_at_full_rate").boolValue);
    EXPECT_EQ(state.get("jobs").get("loading").get("queued").number(0), 2);
    // Thirty frames are sampled and the call takes 32, so the frames it needs around the sampling
    // are not counted as samples.
    EXPECT_EQ(runCall(host, a, "zelta_state", R"({"sample_frames":30})", result), 32);
    state = textOf(result);
    EXPECT_EQ(state.get("frames").get("counted").number(0), 30);
    EXPECT_TRUE(state.get("frames").get("sampled_at_full_rate").boolValue);
}

TEST(McpStateTool, TheStateViewAndCommandAnswersNameTheProjectsLengthUnit)
{
    struct Case {
        // Unstated and other units are answered in metres, and just the name tells them from a
        // project in metres. Both kinds of foot share the symbol "ft", so there too the name has
        // to tell which one it is.
        LengthUnit unit;
        const char* symbol;  // what every length of the answers is in
        const char* name;
    } cases[] = {{LengthUnit::unstated, "m", "not stated"},
                 {LengthUnit::metre, "m", "metres"},
                 {LengthUnit::usSurveyFoot, "ft", "US survey feet"},
                 {LengthUnit::foot, "ft", "international feet"},
                 {LengthUnit::other, "m", "other"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        // Without a project frame the view tool refuses, and there would be no camera to read the
        // unit from.
        host.hasFrame = true;
        host.s.vr.lengthUnit.store(c.unit);
        McpAssistant a;
        std::string result;
        runCall(host, a, "zelta_state", "{}", result);
        const JsonValue project = textOf(result).get("project");
        EXPECT_EQ(project.get("length_unit").asString(), c.symbol) << result;
        EXPECT_EQ(project.get("length_unit_name").asString(), c.name) << result;
        runCall(host, a, "zelta_view", "{}", result);
        EXPECT_EQ(textOf(result).get("camera").get("length_unit").asString(), c.symbol) << result;
        runCall(host, a, "zelta_command", R"({"lines":["LINE","#0,0,0","#5,0,0",""]})", result);
        EXPECT_EQ(textOf(result).get("length_unit").asString(), c.symbol) << result;
    }
}

TEST(McpStateTool, SelectionCountsTheSelectedLinesAndCloudPoints)
{
    FakeHost host;
    {
        // Lines and points are guarded by different mutexes. Each is taken in its own block, so
        // the two are never held together and both are free when the tool reads them.
        std::lock_guard lock(host.s.vr.stateMutex);
        host.s.vr.selectedLines = {0, 1};
    }
    {
        std::lock_guard lock(host.s.vr.pointSelectionMutex);
        // This is the largest 32-bit signed value. A double holds it exactly, so it must come
        // through the JSON unchanged.
        host.s.vr.selectedPointCount = 2147483647;  // the capped count of a huge selection
    }
    McpAssistant a;
    std::string result;
    runCall(host, a, "zelta_state", "{}", result);
    const JsonValue state = textOf(result);
    const JsonValue& selection = state.get("selection");
    // The fallback -1 cannot be a real count, so a missing member fails the check instead of
    // passing for zero.
    EXPECT_EQ(selection.get("lines").number(-1), 2) << result;
    EXPECT_EQ(selection.get("points").number(-1), 2147483647.0) << result;
}

TEST(McpStateTool, NotesCloudMemoryRenderAndPhoneMembers)
{
    FakeHost host;
    host.s.vr.editDrawing([](draw::Drawing& d) {
        d.addText(draw::KindText, d.createPoint({10, 20, 3}), "NORTH WALL", 0.5, 0.0, {0, 0, 1}, 0, 0.0);
        return true;
    });
    // Has a name but no figures. The answer must give null for its memory and its loaded points,
    // since 0 would read as a cloud that is loaded and empty.
    McpCloudInfo listed;  // listed, not in memory
    listed.name = "far";
    McpCloudInfo loaded;
    loaded.name = "scan";
    loaded.loaded = true;
    loaded.pointsLoaded = 1000;
    loaded.pointsInFile = 5000;
    // 0.05 MiB is 52428.8 bytes, so 52429 is the first whole number above it: the 3.05 MiB lie
    // just over the half step and round up to 3.1.
    loaded.memory.points = 3 * 1048576 + 52429;  // 3.05 MiB
    host.cloudList = {listed, loaded};
    host.render.pointsDrawn = 1234;
    // Six different counts, one for each range of spacing, so a mix-up of the ranges would show:
    // the last, 6, has to appear as `ge4`.
    host.render.bySpacing = {1, 2, 3, 4, 5, 6};
    // Times are rounded to two decimals, 1.23456 to 1.23, while the phone's cursor below keeps
    // three, 1.23456 to 1.235.
    host.render.gpuWaitMs = 1.23456;
    host.memoryFigures.workingSetBytes = 512ull << 20;
    McpAssistant a;
    std::string result;
    runCall(host, a, "zelta_state", "{}", result);
    JsonValue state = textOf(result);
    const JsonValue& note = state.get("drawing").get("notes").at(std::uint64_t(0));
    EXPECT_EQ(note.get("text").asString(), "NORTH WALL") << result;
    EXPECT_EQ(note.get("at").at(std::uint64_t(0)).number(0), 10);
    EXPECT_EQ(note.get("at").at(std::uint64_t(1)).number(0), 20);
    EXPECT_EQ(note.get("x_dir").at(std::uint64_t(0)).number(0), 1);
    EXPECT_EQ(note.get("normal").at(std::uint64_t(2)).number(0), 1);
    const JsonValue& clouds = state.get("clouds");
    ASSERT_EQ(clouds.size(), 2u);
    EXPECT_EQ(clouds.at(std::uint64_t(0)).get("memory_mb").kind, JsonKind::Null);
    EXPECT_EQ(clouds.at(std::uint64_t(0)).get("points_loaded").kind, JsonKind::Null);
    EXPECT_EQ(clouds.at(std::uint64_t(1)).get("points_in_file").number(0), 5000);
    EXPECT_EQ(clouds.at(std::uint64_t(1)).get("memory_mb").get("points").number(0), 3.1);  // rounded to 0.1
    EXPECT_EQ(state.get("render").get("points_drawn").number(0), 1234);
    EXPECT_EQ(state.get("render").get("gpu_wait_ms").number(0), 1.23);
    EXPECT_EQ(state.get("render").get("points_by_screen_spacing_px").get("ge4").number(0), 6);
    EXPECT_EQ(state.get("memory_mb").get("working_set").number(0), 512);
    EXPECT_EQ(state.get("phone").kind, JsonKind::Null) << "absent while the phone link is off";
    EXPECT_EQ(plainText(result).find("\"work_plane\""), std::string::npos);

    // The link is on but no phone has joined: the member appears with `connected` false, and the
    // window offset, which nobody has set, is null.
    host.phoneState.on = true;
    host.phoneState.cursorShown = true;
    host.phoneState.cursor = {1.23456, 2, 3};
    runCall(host, a, "zelta_state", "{}", result);
    state = textOf(result);
    EXPECT_FALSE(state.get("phone").get("connected").boolValue);
    EXPECT_EQ(state.get("phone").get("cursor").at(std::uint64_t(0)).number(0), 1.235);
    EXPECT_EQ(state.get("phone").get("window_offset").kind, JsonKind::Null);
    // The members keep their documented order: the phone after the VR flag, the render figures after the window.
    const std::string text = plainText(result);
    // The loaded cloud has a "memory_mb" of its own earlier in the text, so the search includes
    // the first member of the program's figures. The quotes around the other names keep them from
    // matching inside a longer word.
    const std::size_t vr = text.find("vr_session"), phone = text.find("\"phone\""),
                      window = text.find("\"window\""), render = text.find("\"render\""),
                      memory = text.find("\"memory_mb\":{\"private"), frames = text.find("\"frames\"");
    EXPECT_TRUE(vr < phone && phone < window && window < render && render < memory && memory < frames) << text;
}

TEST(McpUnbuiltTools, AnswerWithTheirOwnRefusal)
{
    FakeHost host;
    McpAssistant a;
    std::string result;
    // Each tool gives its own reason when it cannot work: an empty list of tools, a name not in
    // that list, a view without a project frame, a path that was not given. None of them may end
    // as an unknown tool.
    runCall(host, a, "zelta_run_tool", R"({"tool":"list"})", result);
    EXPECT_EQ(plainText(result), "{\"tools\":[]}");
    runCall(host, a, "zelta_run_tool", R"({"tool":"roads"})", result);
    EXPECT_EQ(plainText(result), "No such tool: roads (tool = list gives them).");
    runCall(host, a, "zelta_view", "{}", result);
    EXPECT_EQ(plainText(result), "The 3D view has no project frame yet: open a project or a cloud first.");
    runCall(host, a, "zelta_open", "{}", result);
    EXPECT_EQ(plainText(result), "zelta_open needs path.");
    EXPECT_TRUE(isError(result));
}

TEST(McpScreenshotTool, SendsAScaledJpegAndSavesOnlyANewPng)
{
    FakeHost host;
    McpAssistant a;
    std::string result;
    // The width asked for is raised to 200. The picture of 300 x 100 is then shown 200 wide and
    // 100 * 200 / 300 = 66.7, so 67, high.
    runCall(host, a, "zelta_screenshot", R"({"max_width":100})", result);
    JsonValue r;
    ASSERT_TRUE(JsonValue::parse(result, r));
    EXPECT_EQ(r.get("content").at(std::uint64_t(0)).get("mimeType").asString(), "image/jpeg");
    EXPECT_EQ(r.get("content").at(std::uint64_t(1)).get("text").asString(), "window, 300 x 100 px; shown at 200 x 67");
    // A name without .png stops the saving but not the screenshot: the picture is still sent, and
    // the text beside it says why no file was written.
    runCall(host, a, "zelta_screenshot", R"({"save_to":"/tmp/shot"})", result);
    JsonValue::parse(result, r);
    EXPECT_EQ(r.get("content").at(std::uint64_t(1)).get("text").asString(),
              "window, 300 x 100 px; NOT saved: save_to must end in .png");
    runCall(host, a, "zelta_screenshot", R"({"what":"view"})", result);
    EXPECT_EQ(plainText(result), "Screenshot: what = view needs a point cloud open; use what = window.");

    // One loaded cloud is enough for what = view, which was refused just before.
    McpCloudInfo cloud;
    cloud.loaded = true;
    host.cloudList = {cloud};
    runCall(host, a, "zelta_screenshot", R"({"what":"view"})", result);
    JsonValue::parse(result, r);
    EXPECT_EQ(r.get("content").at(std::uint64_t(1)).get("text").asString(), "view, 120 x 80 px") << result;
    // A view that cannot be captured gives its reason as the whole answer, with no picture.
    host.viewFails = true;
    runCall(host, a, "zelta_screenshot", R"({"what":"view"})", result);
    EXPECT_EQ(plainText(result), "Screenshot: the view has not been drawn yet.");
    runCall(host, a, "zelta_screenshot", R"({"what":"views"})", result);
    EXPECT_EQ(plainText(result), "what must be window or view.");
}

TEST(McpScreenshotTool, ASaveThatFailsSaysWhyLeavesNoFileAndCanBeRetried)
{
    FakeHost host;
    McpAssistant a;
    test::TempDir dir;
    const std::string shot = (dir / "shot.png").string();
    const std::string args = R"({"save_to":")" + shot + R"("})";
    std::string result;
    JsonValue r;
    {
        // Makes the write fail as on a full disk. The scope ends with the block, so the same call
        // can succeed afterwards.
        platform::FileFailureScope diskFull(platform::FileOp::Write, 1, ENOSPC, 0);
        runCall(host, a, "zelta_screenshot", args.c_str(), result);
    }
    ASSERT_TRUE(JsonValue::parse(result, r));
    EXPECT_EQ(r.get("content").at(std::uint64_t(1)).get("text").asString(),
              "window, 300 x 100 px; NOT saved: cannot write " + shot);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "neither the picture nor a temporary is left";

    runCall(host, a, "zelta_screenshot", args.c_str(), result);
    ASSERT_TRUE(JsonValue::parse(result, r));
    EXPECT_EQ(r.get("content").at(std::uint64_t(1)).get("text").asString(), "window, 300 x 100 px; saved full size to " + shot);
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;
    const std::string png = test::readFile(shot);
    // The file is decoded again to prove that it is a whole picture, at the full 300 x 100.
    ASSERT_TRUE(decodeImageRgba(reinterpret_cast<const std::uint8_t*>(png.data()), png.size(), &pixels, &w, &h, nullptr));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 100);
}

TEST(McpStateTool, TheWorkPlaneIsReportedInWorldCoordinatesWithTheViewsSelection)
{
    FakeHost host;
    // The first number is the selected faces and the second the selected surfaces, as the answer
    // shows below.
    host.viewPicks = {3, 1};
    VrShared& vr = host.s.vr;
    {
        std::lock_guard lock(vr.workPlanesMutex);
        WorkPlane p;
        p.name = "Wall A";
        vr.workPlanes = {p};
        // An index into the list of planes, from which the answer takes the name; where the plane
        // lies is kept apart, under another mutex.
        vr.activePlane = 0;
    }
    {
        // A vertical plane facing +X, 2 m east of the cloud's origin (positions are cloud-relative).
        std::lock_guard lock(vr.workPlaneMutex);
        vr.workPlaneOrigin = {2.0f, 0.5f, 1.0f};
        vr.workPlaneNormal = {1.0f, 0.0f, 0.0f};
    }
    vr.workPlaneOn = 1;
    // Added to the plane's relative position: 500000 + 2 = 500002 and 100 + 1 = 101. The sum needs
    // doubles, as a float near 4200000 has steps of half a metre.
    host.origin = {500000.0, 4200000.0, 100.0};
    McpAssistant a;
    std::string result;
    runCall(host, a, "zelta_state", "{}", result);
    EXPECT_EQ(plainText(result).find("\"work_plane\""), std::string::npos) << "absent with no cloud open";
    EXPECT_EQ(textOf(result).get("selection").get("faces").number(-1), 3);
    EXPECT_EQ(textOf(result).get("selection").get("surfaces").number(-1), 1);

    McpCloudInfo cloud;
    cloud.loaded = true;
    host.cloudList = {cloud};
    runCall(host, a, "zelta_state", "{}", result);
    const JsonValue plane = textOf(result).get("work_plane");
    EXPECT_EQ(plane.get("name").asString(), "Wall A") << result;
    EXPECT_EQ(plane.get("origin").at(std::uint64_t(0)).number(0), 500002.0);
    EXPECT_EQ(plane.get("origin").at(std::uint64_t(2)).number(0), 101.0);
    // The normal along +X is the plane's z axis. Up crossed with it, (0,0,1) x (1,0,0), gives
    // (0,1,0), the level line along +Y. A vertical plane is tilted by 90 degrees, and facing east
    // is an azimuth of 90 counted clockwise from north.
    EXPECT_EQ(plane.get("z_axis").at(std::uint64_t(0)).number(0), 1.0);
    EXPECT_EQ(plane.get("x_axis").at(std::uint64_t(1)).number(0), 1.0) << "its level line runs along +Y";
    EXPECT_EQ(plane.get("tilt_deg").number(0), 90.0);
    EXPECT_EQ(plane.get("azimuth_deg").number(-1), 90.0);

    vr.workPlaneOn = 0;
    runCall(host, a, "zelta_state", "{}", result);
    EXPECT_EQ(plainText(result).find("\"work_plane\""), std::string::npos) << "absent with no plane active";
}

// A small panel in a headless UI: the tool finds, presses and types into its controls as a user would.
class McpUiTool : public testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = test::createHeadlessImGui(ImVec2(800, 600));
        // No backend fills in the key map here. Without this entry Dear ImGui would not recognise
        // the Enter that ends typing in the text field.
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = 257;
        armAutomationRegistry(ctx_, nullptr);
    }
    // The registry is disarmed while its context still exists.
    void TearDown() override
    {
        disarmAutomationRegistry();
        ImGui::DestroyContext(ctx_);
    }
    // One frame of the panel. The counters and values it sets are how a test sees that a control
    // has really reacted, whatever the tool's answer says.
    void panel()
    {
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("##dock-left");  // the dock model's region, with the panel as its child
        ImGui::BeginChild("##panel Layers");
        if (ImGui::Button("Apply")) ++applied;
        ImGui::Checkbox("Show grid", &grid);
        // With this flag the field returns true on Enter alone, so `entered` tells a finished
        // input from letters that merely reached the buffer.
        if (ImGui::InputText("Name##field", name, sizeof name, ImGuiInputTextFlags_EnterReturnsTrue)) entered = name;
        if (ImGui::Button("Save project")) ++saved;
        // The popup is opened and begun in the same child window, because Dear ImGui forms a
        // popup's id from the window it is in.
        if (ImGui::Button("Open the question")) ImGui::OpenPopup("Unsaved changes");
        if (ImGui::BeginPopupModal("Unsaved changes")) {
            if (ImGui::Button("Yes")) ++discarded;
            ImGui::EndPopup();
        }
        // Drawn inside the child, so a test's own controls belong to the window "Layers" too.
        if (more) more();
        ImGui::EndChild();
        ImGui::End();
    }
    // Runs one call and draws the panel in each of its frames. The tool looks for controls in the
    // published snapshot, so a test first makes one call whose frames publish it.
    int run(McpAssistant& a, const char* args, std::string& result)
    {
        return runCall(host, a, "zelta_ui", args, result, [this] { panel(); });
    }
    ImGuiContext* ctx_ = nullptr;
    FakeHost host;
    std::function<void()> more;  // a test's own controls, drawn below the others
    int applied = 0, saved = 0, discarded = 0;
    bool grid = true;
    char name[64] = "old";
    std::string entered;
};

TEST_F(McpUiTool, PressesTypesListsAndLeavesTheUsersControlsAlone)
{
    McpAssistant a;
    std::string result;
    run(a, R"({"action":"list","window":"Layers"})", result);  // a first frame publishes the snapshot
    run(a, R"({"action":"list","window":"Layers","filter":"show"})", result);
    JsonValue list = textOf(result);
    ASSERT_EQ(list.get("total").number(0), 1) << result;
    EXPECT_EQ(list.get("controls").at(std::uint64_t(0)).get("kind").asString(), "checkbox");

    // A press takes several frames, since Dear ImGui has to see the button go down in one frame
    // and up in a later one.
    EXPECT_EQ(run(a, R"({"action":"press","label":"Apply"})", result), 4);
    EXPECT_EQ(applied, 1) << result;
    EXPECT_EQ(textOf(result).get("result").asString(), "pressed");

    // `value` is the state wanted, not a click. The box is already checked, and pressing it would
    // have unchecked it.
    run(a, R"({"action":"press","label":"Show grid","value":true})", result);
    EXPECT_EQ(textOf(result).get("result").asString(), "already so; not pressed");
    EXPECT_TRUE(grid);

    // The label is given without its ## part. The typing has to replace "old", not add to it, and
    // end with Enter, or `entered` would stay empty.
    EXPECT_EQ(run(a, R"({"action":"set","label":"Name","value":"new name"})", result), 10) << result;
    EXPECT_EQ(entered, "new name") << result << " field: " << name;

    run(a, R"({"action":"set","label":"Apply","value":1})", result);
    EXPECT_NE(plainText(result).find("is not a field that takes typing"), std::string::npos) << result;

    // Saving is left to the user, so the press is refused and the button's counter stays at 0.
    run(a, R"({"action":"press","label":"Save project"})", result);
    EXPECT_TRUE(isError(result));
    EXPECT_EQ(saved, 0);
    run(a, R"({"action":"windows"})", result);
    const JsonValue windows = textOf(result);
    // The panel's child window "##panel Layers" is listed as plain "Layers". The comparison is on
    // the written JSON, so the order of the members counts too.
    EXPECT_EQ(jsonWrite(windows.get("windows")),
              R"([{"name":"Layers","shown":true},{"name":"Open","note":"open, behind another tab","shown":false}])");
    EXPECT_EQ(jsonWrite(windows.get("panels_closed")), R"(["Beta tools"])");
    EXPECT_EQ(textOf(result).get("dialog_waiting").kind, JsonKind::Null);
    // Opening the dialog is allowed, and from then on `dialog_waiting` names it. Its "Yes" is
    // refused just as saving is.
    run(a, R"({"action":"press","label":"Open the question"})", result);
    run(a, R"({"action":"windows"})", result);
    EXPECT_EQ(textOf(result).get("dialog_waiting").asString(), "Unsaved changes") << result;
    run(a, R"({"action":"press","label":"Yes"})", result);
    EXPECT_TRUE(isError(result)) << "a question about unsaved work is the user's to answer";
    EXPECT_EQ(discarded, 0);
}

// A section and a button that show the same text, and a combo: each is listed by a label that a press of it
// reaches, and the press opens the section, presses the button and opens the combo, whose choices are then
// listed and pressed like any control.
TEST_F(McpUiTool, EveryListedControlIsReachedByTheLabelItIsListedBy)
{
    bool sectionOpen = false;
    int registered = 0, method = 0;
    const char* const methods[] = {"Coarse and fine", "Fine only", "Planes"};
    // The lambda holds references to this test's locals. That works because the panel is drawn
    // only within `run`, and TearDown draws nothing.
    more = [&] {
        sectionOpen = ImGui::CollapsingHeader("Register");
        // The header above shows the same text; the ## part gives the button an id of its own.
        if (ImGui::Button("Register##regpair")) ++registered;
        ui::reportedCombo("Method##regmethod", &method, methods, 3);
    };
    McpAssistant a;
    std::string result;
    run(a, R"({"action":"list","window":"Layers"})", result);  // a first frame publishes the snapshot
    run(a, R"({"action":"list","window":"Layers","filter":"re"})", result);
    const JsonValue list = textOf(result);
    std::vector<std::string> labels;
    for (const JsonValue& c : list.get("controls").items) labels.push_back(c.get("label").asString());
    // The header is listed by the bare text and the button by its full label, in the order they
    // are drawn, so neither label leads to the other control.
    EXPECT_EQ(labels, (std::vector<std::string>{"Register", "Register##regpair"})) << result;

    run(a, R"({"action":"press","label":"Register"})", result);
    EXPECT_TRUE(sectionOpen) << result;
    // The bare text went to the section, whose label equals it, and not to the button that merely
    // shows it.
    EXPECT_EQ(registered, 0);
    run(a, R"({"action":"press","label":"Register##regpair"})", result);
    EXPECT_EQ(registered, 1) << result;

    run(a, R"({"action":"list","window":"Layers","filter":"method"})", result);
    ASSERT_EQ(textOf(result).get("total").number(0), 1) << result;
    // No other control shows "Method", so the part behind ## is left off.
    EXPECT_EQ(textOf(result).get("controls").at(std::uint64_t(0)).get("label").asString(), "Method") << result;
    run(a, R"({"action":"press","label":"Method"})", result);
    EXPECT_TRUE(textOf(result).get("open").boolValue) << result;
    // Asked without a window, because Dear ImGui draws an open combo's choices in a popup window
    // of its own, not in the panel.
    run(a, R"({"action":"list","filter":"fine only"})", result);
    ASSERT_EQ(textOf(result).get("total").number(0), 1) << "the open combo's choices are listed: " << result;
    run(a, R"({"action":"press","label":"Fine only"})", result);
    // The choices count from 0, so "Fine only" is 1.
    EXPECT_EQ(method, 1) << result;
}

// While the panels are still being laid out (the window's first frames) a control is not looked for: the press
// lands once they settle. A layout that never settles holds the call only for a while.
TEST_F(McpUiTool, WaitsForThePanelsToSettleBeforeItLooksForAControl)
{
    McpAssistant a;
    std::string result;
    run(a, R"({"action":"list","window":"Layers"})", result);  // a first frame publishes the snapshot
    // The number of frames a press takes when nothing holds it back, which the next press is
    // measured against.
    const int unsettled = run(a, R"({"action":"press","label":"Apply"})", result);
    ASSERT_EQ(applied, 1) << result;
    // Thirty unsettled frames must add exactly 30 to the call: it neither gives up nor goes on
    // waiting once the panels are still.
    host.settlingFrames = 30;
    EXPECT_EQ(run(a, R"({"action":"press","label":"Apply"})", result), unsettled + 30) << result;
    EXPECT_EQ(applied, 2) << result;

    // More frames than the call will ever wait for. At 60 a second, 20 s are 1200 frames, within
    // the limits checked below, and the press is then made all the same.
    host.settlingFrames = 1 << 30;
    const int held = run(a, R"({"action":"press","label":"Apply"})", result);
    EXPECT_GT(held, 1000) << "held for some 20 s of frames";
    EXPECT_LT(held, 5000);
    EXPECT_EQ(applied, 3) << result;
}

}  // namespace
}  // namespace zelt::links
