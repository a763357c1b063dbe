#include "platform/child_process.h"
#include "platform/local_pipe.h"
#include "platform/pipe_name.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zp = zelt::platform;
using namespace std::chrono_literals;

namespace {

std::string clientProgram() { return (zelt::test::binaryDir() / "tests" / "tools" / "zelt_pipe_client").string(); }

zp::ChildResult runClient(const std::string& pipe, const std::string& mode, const std::string& arg)
{
    zp::ChildRun run;
    run.argv = {clientProgram(), pipe, mode, arg};
    run.timeoutMs = 20000;
    zp::ChildResult result;
    std::string error;
    EXPECT_TRUE(zp::runProcess(run, result, error)) << error;
    return result;
}

// An echo server on its own thread, as a pipe thread runs one: one client at a time, a size limit, a read
// time limit, a stop flag.
struct EchoServer {
    static constexpr std::uint32_t kLimit = 64;
    zp::PipeServer server;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<std::string> refusals;
    int served = 0;
    std::thread thread;

    void start()
    {
        thread = std::thread([this] {
            while (!stop) {
                zp::PipeConnection conn;
                std::string error;
                if (server.accept(conn, 1000, error, &stop) != zp::PipeServer::Accept::Connected) continue;
                for (;;) {
                    std::string body;
                    if (!conn.readMessage(body, kLimit, 500, error, &stop)) {
                        if (!conn.peerClosed()) {
                            std::lock_guard lock(mutex);
                            refusals.push_back(error);
                        }
                        break;
                    }
                    conn.writeMessage("echo:" + body, 1000, error, &stop);
                    std::lock_guard lock(mutex);
                    ++served;
                }
            }
        });
    }
    ~EchoServer()
    {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

TEST(PipeName, MapsWindowsPipeNamesIntoTheUsersFolder)
{
    zelt::test::TempDir dir;
    const std::string run = (dir / "run").string(), tmp = (dir / "tmp").string();
    std::filesystem::create_directories(dir / "run" / "1000");
    std::filesystem::create_directories(dir / "run" / "2000");
    ASSERT_EQ(::chown((dir / "run" / "1000").c_str(), 1000, 1000), 0);
    ASSERT_EQ(::chown((dir / "run" / "2000").c_str(), 4242, 4242), 0);  // someone else's
    std::filesystem::create_directories(dir / "run" / "4000");
    ASSERT_EQ(::chown((dir / "run" / "4000").c_str(), 4000, 4000), 0);
    ASSERT_EQ(::chmod((dir / "run" / "1000").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((dir / "run" / "4000").c_str(), 0755), 0);  // the user's, but open to others
    std::filesystem::create_directory_symlink(dir / "run" / "1000", dir / "run" / "3000");

    struct Case {
        std::string name;
        unsigned uid;
        std::string expected;
    } cases[] = {
        {"\\\\.\\pipe\\zelta-mcp", 1000, run + "/1000/zelta/zelta-mcp"},
        {"\\\\.\\pipe\\zelta-automation", 1000, run + "/1000/zelta/zelta-automation"},
        {"zelta-mcp", 1000, run + "/1000/zelta/zelta-mcp"},  // a bare name is taken as it is
        {"\\\\.\\pipe\\zelta-mcp", 2000, tmp + "/zelta-2000/zelta-mcp"},  // /run/user/<uid> of another owner
        {"\\\\.\\pipe\\zelta-mcp", 3000, tmp + "/zelta-3000/zelta-mcp"},  // a symlink does not count
        {"\\\\.\\pipe\\zelta-mcp", 5000, tmp + "/zelta-5000/zelta-mcp"},  // no such folder
        {"\\\\.\\pipe\\zelta-mcp", 4000, tmp + "/zelta-4000/zelta-mcp"},  // a folder others can enter
        {"\\\\.\\pipe\\", 1000, ""},
        {"\\\\.\\pipe\\..", 1000, ""},
        {"\\\\.\\pipe\\../../etc/x", 1000, ""},
        {"\\\\.\\pipe\\a/b", 1000, ""},
        {"\\\\.\\pipe\\sp ace", 1000, ""},
        {"\\\\.\\pipe\\" + std::string(200, 'a'), 1000, ""},  // longer than a socket address holds
    };
    for (const Case& c : cases) EXPECT_EQ(zp::pipeSocketPathFor(c.name, c.uid, run, tmp), c.expected) << c.name;

    // The real rule uses the user id, whatever the environment says.
    std::string real = zp::pipeSocketPath("\\\\.\\pipe\\zelta-mcp");
    EXPECT_EQ(real, zp::pipeSocketFolder(::geteuid()) + "/zelta-mcp");
}

TEST(PipeFolder, IsTheUsersOwnAndClosedToOthers)
{
    zelt::test::TempDir dir;
    std::string error;
    const unsigned me = ::geteuid();

    const std::string fresh = (dir / "fresh").string();
    ASSERT_TRUE(zp::ensurePrivateFolder(fresh, me, error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string open = (dir / "open").string();
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0777);
    ASSERT_TRUE(zp::ensurePrivateFolder(open, me, error)) << error;
    ASSERT_EQ(::stat(open.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::filesystem::create_directory_symlink(fresh, dir / "link");
    EXPECT_FALSE(zp::ensurePrivateFolder((dir / "link").string(), me, error));
    EXPECT_NE(error.find("is a link or a file"), std::string::npos) << error;

    // Ownership can only be given away as root.
    if (me == 0) {
        const std::string theirs = (dir / "theirs").string();
        std::filesystem::create_directory(theirs);
        ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
        EXPECT_FALSE(zp::ensurePrivateFolder(theirs, me, error));
        EXPECT_NE(error.find("belongs to another user (user id 4242)"), std::string::npos) << error;
    }
}

TEST(LocalPipe, AnotherProcessTalksToTheServerAndTheLimitsHold)
{
    const std::string name = "\\\\.\\pipe\\zelt-test-" + std::to_string(::getpid());
    EchoServer echo;
    std::string error;
    ASSERT_TRUE(echo.server.listen(name, error)) << error;
    EXPECT_EQ(echo.server.path(), zp::pipeSocketPath(name));
    echo.start();

    // A message within the limit is answered; one over it, or an empty one, ends the connection unanswered.
    auto ok = runClient(name, "send", "hello");
    EXPECT_TRUE(ok.succeeded()) << ok.errors;
    EXPECT_EQ(ok.output, "echo:hello");

    auto over = runClient(name, "length", std::to_string(EchoServer::kLimit + 1));
    EXPECT_TRUE(over.succeeded()) << over.errors;
    EXPECT_EQ(over.output, "closed\n");
    auto empty = runClient(name, "length", "0");
    EXPECT_EQ(empty.output, "closed\n") << empty.errors;

    // A client that connects and says nothing holds the server only until its read limit: the next client,
    // started while the silent one still waits, is served.
    zp::ChildRun silent;
    silent.argv = {clientProgram(), name, "silent", "2500"};
    silent.timeoutMs = 20000;
    std::thread silentThread([&] {
        zp::ChildResult r;
        std::string e;
        zp::runProcess(silent, r, e);
    });
    std::this_thread::sleep_for(300ms);
    auto start = std::chrono::steady_clock::now();
    auto next = runClient(name, "send", "after the silent one");
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(next.output, "echo:after the silent one") << next.errors;
    EXPECT_LT(waited, 2000ms);  // well before the silent client gives up by itself
    silentThread.join();

    std::lock_guard lock(echo.mutex);
    EXPECT_EQ(echo.served, 2);
    bool overLimitSaid = false;
    for (const auto& r : echo.refusals)
        overLimitSaid |= r == "A message of 65 bytes came through the pipe, over the limit of 64 bytes; it was refused.";
    EXPECT_TRUE(overLimitSaid);
}

TEST(LocalPipe, StaleSocketsAreReplacedButALiveServerIsNot)
{
    zelt::test::TempDir dir;
    const std::string folder = (dir / "pipes").string();
    const std::string path = folder + "/p";
    std::string error;
    {
        zp::PipeServer first;
        ASSERT_TRUE(first.listenAt(path, error)) << error;
        zp::PipeServer second;
        EXPECT_FALSE(second.listenAt(path, error));
        EXPECT_NE(error.find("in use by another running program"), std::string::npos) << error;
    }
    EXPECT_FALSE(std::filesystem::exists(path));  // closing removes it

    // A socket left by a program that ended without closing.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    zp::PipeServer third;
    ASSERT_TRUE(third.listenAt(path, error)) << error;

    // No server at all: a client gives up after its time limit with a sentence.
    zp::PipeConnection conn;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(zp::connectPipeAt(folder + "/nobody", 200, conn, error));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_NE(error.find("Could not connect to the pipe"), std::string::npos) << error;
}

TEST(LocalPipe, AcceptAndReadEndOnTimeAndOnStop)
{
    zelt::test::TempDir dir;
    zp::PipeServer server;
    std::string error;
    ASSERT_TRUE(server.listenAt((dir / "p").string(), error)) << error;
    zp::PipeConnection conn;
    EXPECT_EQ(server.accept(conn, 50, error), zp::PipeServer::Accept::TimedOut);

    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stop = true;
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server.accept(conn, -1, error, &stop), zp::PipeServer::Accept::Stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    stopper.join();

    // A message trickling in slower than the limit is cut off; a reply bigger than the socket buffer still
    // goes through whole.
    zp::PipeConnection client;
    ASSERT_TRUE(zp::connectPipeAt((dir / "p").string(), 1000, client, error)) << error;
    ASSERT_EQ(server.accept(conn, 1000, error), zp::PipeServer::Accept::Connected) << error;
    ASSERT_TRUE(client.writeExactly("\x0a\x00\x00\x00" "abc", 7, 1000, error));
    std::string body;
    EXPECT_FALSE(conn.readMessage(body, 100, 150, error));
    EXPECT_FALSE(conn.peerClosed());
    EXPECT_NE(error.find("within"), std::string::npos) << error;

    std::string big(3u << 20, 'x');
    big.back() = 'y';
    std::thread writer([&] {
        std::string e;
        EXPECT_TRUE(conn.writeMessage(big, 5000, e)) << e;
    });
    std::string got;
    EXPECT_TRUE(client.readMessage(got, 4u << 20, 5000, error)) << error;
    writer.join();
    EXPECT_EQ(got, big);

    conn.close();
    EXPECT_FALSE(client.readMessage(got, 100, 1000, error));
    EXPECT_TRUE(client.peerClosed());
}

TEST(LocalPipe, PeersOfAnotherUserAreRefusedAtBothEnds)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
    constexpr uid_t kOther = 65534;
    zelt::test::TempDir dir;
    std::string error;

    // Server side: a client of another user reaches the socket (the folder is opened up for the test only)
    // and is refused by its credentials.
    const std::string path = (dir / "srv" / "p").string();
    zp::PipeServer server;
    ASSERT_TRUE(server.listenAt(path, error)) << error;
    ::chmod((dir / "srv").c_str(), 0711);
    ::chmod(path.c_str(), 0777);
    ::chmod(dir.path().c_str(), 0711);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(3);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(4);
        char c;
        ::_exit(::read(fd, &c, 1) == 0 ? 0 : 5);  // the server hangs up without a byte
    }
    zp::PipeConnection conn;
    EXPECT_EQ(server.accept(conn, 5000, error), zp::PipeServer::Accept::Refused);
    EXPECT_NE(error.find("another user (user id 65534)"), std::string::npos) << error;
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Client side: a server of another user is not trusted.
    std::filesystem::create_directory(dir / "theirs");
    ::chown((dir / "theirs").c_str(), kOther, kOther);
    const std::string theirs = (dir / "theirs" / "p").string();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid = ::fork();
    if (pid == 0) {
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(3);
        zp::PipeServer s;
        std::string e;
        if (!s.listenAt(theirs, e)) ::_exit(4);
        ::chmod(theirs.c_str(), 0777);
        (void)::write(ready[1], "r", 1);
        zp::PipeConnection c;
        s.accept(c, 5000, e);  // ours is refused as root is not this user either
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_FALSE(zp::connectPipeAt(theirs, 1000, conn, error));
    EXPECT_NE(error.find("runs as another user (user id 65534)"), std::string::npos) << error;
    ::waitpid(pid, &status, 0);
    ::close(ready[0]), ::close(ready[1]);
}

TEST(LocalPipe, BrokenFramesEndWithASentenceNotAMessage)
{
    zelt::test::TempDir dir;
    const std::string path = (dir / "p").string();
    zp::PipeServer server;
    std::string error;
    ASSERT_TRUE(server.listenAt(path, error)) << error;
    struct Case {
        std::string sent;  // then the client hangs up
        bool message;
        const char* said;  // part of the sentence, or the message
    } cases[] = {
        {std::string("\x05\x00\x00\x00hello", 9), true, "hello"},
        {std::string("\x05\x00\x00\x00hello!!", 11), true, "hello"},  // the rest waits for the next read
        {"", false, "The other end closed the pipe."},
        {std::string("\x05\x00\x00", 3), false, "closed in the middle of a message"},
        {std::string("\x05\x00\x00\x00hel", 7), false, "closed in the middle of a message"},
        {"\xff\xff\xff\xff", false, "A message of 4294967295 bytes came through the pipe, over the limit of 64"},
        {std::string("\x00\x00\x00\x00", 4), false, "An empty message came through the pipe; it was refused."},
    };
    for (const Case& c : cases) {
        zp::PipeConnection client, conn;
        ASSERT_TRUE(zp::connectPipeAt(path, 1000, client, error)) << error;
        ASSERT_EQ(server.accept(conn, 1000, error), zp::PipeServer::Accept::Connected) << error;
        ASSERT_TRUE(client.writeExactly(c.sent.data(), c.sent.size(), 1000, error));
        client.close();
        std::string body;
        error.clear();
        EXPECT_EQ(conn.readMessage(body, 64, 1000, error), c.message) << error;
        if (c.message) {
            EXPECT_EQ(body, c.said);
        } else {
            EXPECT_TRUE(body.empty());
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
            EXPECT_EQ(conn.peerClosed(), c.sent.empty());
        }
    }
}
