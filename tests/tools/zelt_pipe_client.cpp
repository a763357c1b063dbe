// A second process for the pipe tests: connects to a pipe (a pipe name, or a socket path beginning with '/')
// and plays one kind of client.
//   zelt_pipe_client PIPE send TEXT    send TEXT as one message, print the reply; exit 0
//   zelt_pipe_client PIPE silent MS    connect, send nothing for MS milliseconds, exit 0
//   zelt_pipe_client PIPE length N     announce an N-byte message and send nothing of it; exit 0 when the
//                                      server closes the connection without a reply, 2 when it replies
// Failures print one line on stderr and exit 1.
#include "platform/local_pipe.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace zp = zelt::platform;

static int fail(const std::string& what)
{
    std::fprintf(stderr, "[pipe-client] %s\n", what.c_str());
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 4) return fail("usage: zelt_pipe_client PIPE send TEXT | silent MS | length N");
    std::string pipe = argv[1], mode = argv[2], arg = argv[3];
    zp::PipeConnection conn;
    std::string error;
    bool ok = pipe.front() == '/' ? zp::connectPipeAt(pipe, 3000, conn, error) : zp::connectPipe(pipe, 3000, conn, error);
    if (!ok) return fail(error);

    if (mode == "send") {
        std::string reply;
        if (!conn.writeMessage(arg, 3000, error) || !conn.readMessage(reply, 1u << 20, 5000, error)) return fail(error);
        std::fwrite(reply.data(), 1, reply.size(), stdout);
        return 0;
    }
    unsigned long n = 0;
    std::from_chars(arg.data(), arg.data() + arg.size(), n);
    if (mode == "silent") {
        std::this_thread::sleep_for(std::chrono::milliseconds(n));
        return 0;
    }
    if (mode == "length") {
        unsigned char head[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                 static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
        if (!conn.writeExactly(head, 4, 3000, error)) return fail(error);
        std::string reply;
        if (conn.readMessage(reply, 1u << 20, 5000, error)) return 2;
        if (!conn.peerClosed()) return fail(error);
        std::printf("closed\n");
        return 0;
    }
    return fail("unknown mode " + mode);
}
