// The assistant link's pipe: exact reply bytes, frame limits, calls answered frames later, the time-out and
// closing answers, and sequence numbers that keep a late answer from reaching a later call.
#include "core/json_value.h"
#include "core/thread_start.h"
#include "links/mcp_mailbox.h"
#include "links/mcp_pipe.h"
#include "links/mcp_protocol.h"
#include "platform/local_pipe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

namespace zelt::links {
namespace {

using namespace std::chrono_literals;

// The frame loop's part: takes each call and answers it after `frames` turns of 10 ms.
class FakeUiThread {
public:
    // The thread starts in the initialiser list and reads frames_, answer_ and quit_ at once, so
    // thread_ has to stay the last member: members are built in the order they are declared.
    explicit FakeUiThread(int frames, std::string answer = "{\"content\":[],\"isError\":false}")
        : frames_(frames), answer_(std::move(answer)), thread_([this] { loop(); })
    {
    }
    ~FakeUiThread()
    {
        // A countdown still running is abandoned here, so a call taken but not yet answered gets
        // no answer from this object.
        quit_ = true;
        thread_.join();
    }
    // Plain vectors filled by the loop's thread; the tests read them only after the reply to the
    // last call has come back.
    std::vector<std::uint64_t> sequences;  // in the order taken
    std::vector<std::string> tools;
    std::atomic<int> pendingFrames{0};  // frames in which a call was pending

private:
    void loop()
    {
        McpCall call;
        // -1 means idle, 0 means answer in this turn, above 0 is the turns still to wait. With
        // frames_ 0 a call is taken and answered in one turn; with 5 it is answered five turns
        // after the one that took it.
        int left = -1;
        while (!quit_) {
            if (mcpCallPending()) ++pendingFrames;
            // The idle test comes first, so no second call is taken, and `call` is not
            // overwritten, while an answer is still owed.
            if (left < 0 && takePendingMcpCall(call)) {
                sequences.push_back(call.sequence);
                tools.push_back(call.tool + (call.arguments.kind == JsonKind::Null ? ":null" : ":args"));
                left = frames_;
            }
            // The answer carries the number of the call it was made for, even when that call has
            // ended meanwhile; the time-out test relies on this.
            if (left == 0) postMcpResult(call.sequence, answer_);
            if (left >= 0) --left;
            std::this_thread::sleep_for(10ms);
        }
    }
    int frames_;
    std::string answer_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

class McpPipe : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side off each other's pipe, and the
        // name uses only letters and digits, which mcpLinkName leaves as they are.
        name_ = "zeltamcptest" + std::to_string(::getpid());
        ::setenv("ZELTA_MCP_PIPE", name_.c_str(), 1);
        // The limit, in seconds, outlives a fixture, so it is set anew for each test; one of them
        // lowers it to 0.3.
        setMcpCallTimeLimit(330);
        ASSERT_TRUE(startMcpPipe());
    }
    void TearDown() override
    {
        // Runs after a failed SetUp too, and after tests that stopped the link themselves, so it
        // can meet a link that is already off.
        stopMcpPipe();
        ::unsetenv("ZELTA_MCP_PIPE");
    }
    // A function that returns a value cannot use ASSERT, so a failed connect is recorded and the
    // test goes on with an unconnected object.
    platform::PipeConnection connect()
    {
        platform::PipeConnection c;
        std::string error;
        EXPECT_TRUE(platform::connectPipe(mcpPipeName(), 5000, c, error)) << error;
        return c;
    }
    // Transport failures come back as text in place of the reply, so the caller's comparison fails
    // and prints the reason.
    std::string ask(platform::PipeConnection& c, const std::string& body)
    {
        std::string error, reply;
        if (!c.writeMessage(body, 5000, error)) return "write failed: " + error;
        if (!c.readMessage(reply, kMcpMaxReplyBytes, 10000, error)) return "no reply: " + error;
        return reply;
    }
    // True when the server closed the connection without a reply.
    bool closedWithoutReply(platform::PipeConnection& c)
    {
        std::string error, reply;
        // A failed read alone is not enough: an error that contains "within" counts as running out
        // of time, so a server that keeps the connection open and stays silent fails the check.
        return !c.readMessage(reply, kMcpMaxReplyBytes, 5000, error) && error.find("within") == std::string::npos;
    }
    std::string name_;
};

TEST(McpProtocol, PipeNamesAndIds)
{
    struct Name {
        const char* variable;
        std::string link;
    };
    // Characters other than letters, digits, _ and - are dropped, and the default applies after
    // that: "***" becomes empty and so ends as zelta-mcp, just like an unset variable.
    const Name names[] = {{nullptr, "zelta-mcp"}, {"", "zelta-mcp"}, {"my pipe!2", "mypipe2"},
                          {"***", "zelta-mcp"}, {"a_b-C", "a_b-C"}, {"../x", "x"}};
    for (const Name& n : names) EXPECT_EQ(mcpLinkName(n.variable), n.link) << (n.variable ? n.variable : "unset");
    EXPECT_EQ(mcpLinkName(std::string(100, 'q').c_str()), std::string(64, 'q'));

    struct Id {
        const char* request;
        const char* text;
    };
    // Numbers come back bare, strings quoted, and a bool, a null or a missing id as null. Large
    // numbers show 17 significant digits, so 9223372036854775807 does not return digit for digit.
    const Id ids[] = {{R"({"id":7})", "7"},          {R"({"id":7.5})", "7.5"},   {R"({"id":"7"})", "\"7\""},
                      {R"({"id":true})", "null"},    {R"({})", "null"},          {R"({"id":-3})", "-3"},
                      {R"({"id":1e300})", "1.0000000000000001e+300"},            {R"({"id":5.25})", "5.25"},
                      {R"({"id":9223372036854775807})", "9.2233720368547758e+18"}, {R"({"id":null})", "null"}};
    for (const Id& i : ids) {
        JsonValue v;
        ASSERT_TRUE(JsonValue::parse(i.request, v));
        EXPECT_EQ(mcpIdText(v), i.text) << i.request;
    }
}

TEST_F(McpPipe, ExactRepliesForFramingCases)
{
    FakeUiThread ui(0, "{\"content\":[{\"type\":\"text\",\"text\":\"done\"}],\"isError\":false}");
    auto c = connect();
    struct Case {
        const char* body;
        const char* reply;
    };
    // Without a method the name reads as empty, hence the message ending in a space. The jsonrpc
    // member is not demanded, and a request without an id is still answered, with id null.
    const Case cases[] = {
        {"[1,2]", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
        {"\"text\"", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
        {"{nope", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
        {R"({"id":3})", R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method not found: "}})"},
        {R"({"jsonrpc":"2.0","id":"a","method":"tools/list"})",
         R"({"jsonrpc":"2.0","id":"a","error":{"code":-32601,"message":"Method not found: tools/list"}})"},
        {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"jsonrpc":"2.0","id":7,"result":{}})"},
        {R"({"jsonrpc":"2.0","method":"ping"})", R"({"jsonrpc":"2.0","id":null,"result":{}})"},
        {R"({"id":4,"method":"tools/call","params":{"name":""}})",
         R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"tools/call needs params.name"}})"},
        {R"({"id":5,"method":"tools/call","params":{"name":7}})",
         R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"tools/call needs params.name"}})"},
        {R"({"id":6,"method":"tools/call","params":{"name":"zelta_state"}})",
         R"({"jsonrpc":"2.0","id":6,"result":{"content":[{"type":"text","text":"done"}],"isError":false}})"},
    };
    // Every case on one connection: replies come back one for one, in order.
    for (const Case& k : cases) EXPECT_EQ(ask(c, k.body), k.reply) << k.body;
    // Only the last case may reach the frame loop; the nine before it are answered on the pipe's
    // side.
    ASSERT_EQ(ui.tools.size(), 1u);
    EXPECT_EQ(ui.tools[0], "zelta_state:null") << "no arguments member: the tool sees null arguments";
}

TEST_F(McpPipe, FrameLimitsCloseTheConnectionWithoutAReply)
{
    {
        auto c = connect();
        std::string error;
        // writeExactly sends these bytes raw, as the length head of a frame, which lets the test
        // state lengths of its own choosing.
        const unsigned char zero[4] = {0, 0, 0, 0};
        ASSERT_TRUE(c.writeExactly(zero, 4, 2000, error)) << error;
        EXPECT_TRUE(closedWithoutReply(c)) << "a length of 0";
    }
    {
        auto c = connect();
        std::string error;
        const std::uint32_t n = kMcpMaxRequestBytes + 1;
        // Lowest byte first: 8,388,609 is 0x00800001 and goes out as 01 00 80 00. No body follows,
        // so the server has to refuse on the length alone.
        const unsigned char head[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                       static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
        ASSERT_TRUE(c.writeExactly(head, 4, 2000, error)) << error;
        EXPECT_TRUE(closedWithoutReply(c)) << "a length of 8,388,609";
    }
    auto c = connect();
    std::string exact = R"({"id":1,"method":"ping"})";
    // JSON allows trailing blanks, so the 24-byte ping padded to the limit is still a valid
    // request.
    exact.resize(kMcpMaxRequestBytes, ' ');
    EXPECT_EQ(ask(c, exact), R"({"jsonrpc":"2.0","id":1,"result":{}})") << "8,388,608 bytes are served";
    // The first connection is still held by this test, so serving the second must not depend on
    // the first client leaving.
    auto next = connect();
    EXPECT_EQ(ask(next, R"({"id":2,"method":"ping"})"), R"({"jsonrpc":"2.0","id":2,"result":{}})")
        << "the next client is served";
}

TEST_F(McpPipe, ASlowToolAnswersFramesLaterAndCallsAreNumberedTwoApart)
{
    FakeUiThread ui(5);
    auto c = connect();
    for (int id : {1, 2}) {
        const std::string reply = ask(c, R"({"id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":"slow","arguments":{}}})");
        EXPECT_EQ(reply, R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":{"content":[],"isError":false}})");
    }
    ASSERT_EQ(ui.sequences.size(), 2u);
    // If the first call is numbered n the second is n + 2; the loop never sees n + 1.
    EXPECT_EQ(ui.sequences[1], ui.sequences[0] + 2);
    // Each call is counted in the five turns after the one that took it, and in that one too
    // unless it arrived between the pending check and the take. Two calls thus give 10 to 12.
    EXPECT_GE(ui.pendingFrames.load(), 10) << "the frame loop sees the call pending on every frame until it ends";
    EXPECT_FALSE(mcpCallPending());
}

TEST_F(McpPipe, ATimedOutCallIsAnsweredSoAndItsLateAnswerReachesNoLaterCall)
{
    setMcpCallTimeLimit(0.3);
    std::string late;
    {
        FakeUiThread slow(60, "{\"late\":true}");  // answers after 0.6 s, past the limit
        auto c = connect();
        late = ask(c, R"({"id":1,"method":"tools/call","params":{"name":"x"}})");
        // The reply came at about 0.3 s and the loop posts at about 0.6 s; waiting until about 1.0
        // s makes sure the post happens before the destructor ends the loop.
        std::this_thread::sleep_for(700ms);  // the late answer is posted and dropped meanwhile
    }
    EXPECT_EQ(late, mcpResultReply("1", mcpErrorContent(kMcpTimeOutText)));
    // With 0.3 s still in force the second call could time out on a slow machine. The slow loop is
    // gone by now, so only the quick one can take that call.
    setMcpCallTimeLimit(330);
    FakeUiThread quick(0, "{\"mine\":true}");
    auto c = connect();
    EXPECT_EQ(ask(c, R"({"id":2,"method":"tools/call","params":{"name":"x"}})"),
              R"({"jsonrpc":"2.0","id":2,"result":{"mine":true}})");
}

TEST_F(McpPipe, SwitchingTheLinkOffAnswersAWaitingCallAndTheLinkComesBack)
{
    std::string reply;
    // ask blocks until a reply comes, so it needs its own thread. `reply` is read only after the
    // join.
    std::thread caller([&] {
        auto c = connect();
        reply = ask(c, R"({"id":9,"method":"tools/call","params":{"name":"never_taken"}})");
    });
    // Waits up to 200 x 10 ms, about 2 s, for the call to be pending; stopping earlier would not
    // test a waiting call.
    for (int i = 0; i < 200 && !mcpCallPending(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(mcpCallPending());
    const auto before = std::chrono::steady_clock::now();
    stopMcpPipe();
    caller.join();
    // The span covers the stop and the caller's end, and lies far below the 330 s limit, so a
    // time-out cannot pass for the closing answer.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2500ms) << "the waiting call wakes at once";
    EXPECT_EQ(reply, mcpResultReply("9", mcpErrorContent(kMcpClosingText)));
    EXPECT_FALSE(mcpLinkRunning());

    // Started again, a call is served: nothing of the old thread holds the pipe or resets the new call.
    ASSERT_TRUE(startMcpPipe());
    EXPECT_TRUE(mcpLinkRunning());
    FakeUiThread ui(2, "{\"again\":true}");
    auto c = connect();
    EXPECT_EQ(ask(c, R"({"id":10,"method":"tools/call","params":{"name":"x"}})"),
              R"({"jsonrpc":"2.0","id":10,"result":{"again":true}})");
}

// A call whose wake-up of the frame loop throws (its memory) is answered with the reason, is taken back so
// the frame loop never runs it, and the pipe answers the next call; a link whose thread the system refuses
// is off, and the next switch-on starts it.
TEST_F(McpPipe, ACallThatThrowsOnThePipeThreadIsAnsweredWithItsReasonAndTheLinkGoesOn)
{
    platform::PipeConnection c = connect();
    setMcpWake([] { throw std::bad_alloc(); });
    EXPECT_EQ(ask(c, R"({"id":1,"method":"tools/call","params":{"name":"zelta_state"}})"),
              R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"Internal error: std::bad_alloc"}})");
    EXPECT_FALSE(mcpCallPending()) << "no call is left for the frame loop";
    // The wake function stays set until replaced, so leaving the throwing one would fail the next
    // call as well.
    setMcpWake({});
    // Started only after the failed call: had that call been left in the mailbox, this loop would
    // take it and the count at the end would be 2.
    FakeUiThread ui(1);
    EXPECT_EQ(ask(c, R"({"id":2,"method":"tools/call","params":{"name":"zelta_state"}})"),
              R"({"jsonrpc":"2.0","id":2,"result":{"content":[],"isError":false}})");
    EXPECT_EQ(ui.tools.size(), 1u) << "only the answered call ran";
}

TEST_F(McpPipe, ALinkWhoseThreadTheSystemRefusesIsOffUntilTheNextStart)
{
    // SetUp has already started the link, so it must be off before a start can be refused.
    stopMcpPipe();
    {
        // The forced refusal ends with this block, which lets the next start get its thread.
        ThreadStartFailureScope refused(1);
        EXPECT_FALSE(startMcpPipe());
    }
    EXPECT_FALSE(mcpLinkRunning());
    ASSERT_TRUE(startMcpPipe());
    EXPECT_TRUE(mcpLinkRunning());
    platform::PipeConnection c = connect();
    EXPECT_EQ(ask(c, R"({"id":3,"method":"ping"})"), R"({"jsonrpc":"2.0","id":3,"result":{}})");
}

}  // namespace
}  // namespace zelt::links
