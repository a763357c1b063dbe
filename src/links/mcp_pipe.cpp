#include "links/mcp_pipe.h"

#include "core/json_value.h"
#include "core/thread_start.h"
#include "links/mcp_mailbox.h"
#include "links/mcp_protocol.h"
#include "links/pipe_request.h"
#include "links/retry_notice.h"
#include "platform/local_pipe.h"
#include "platform/pipe_name.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace zelt::links {
namespace {

// One start of the link: its own stop flag and end signal, so a thread of an earlier start that was let go
// never sees a later start's flags.
struct Run {
    std::atomic<bool> stop{false};
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
};

struct Link {
    std::atomic<bool> running{false};
    std::shared_ptr<Run> run;
    std::thread thread;
};

Link& link()
{
    static Link* l = new Link;  // a detached thread may still use it at exit
    return *l;
}

// Writes one reply frame; a failed or stopped write ends the connection.
bool pipeWriteAll(platform::PipeConnection& conn, const std::string& reply, const std::atomic<bool>& stop)
{
    std::string error;
    return conn.writeMessage(reply, 30000, error, &stop);
}

void serve(platform::PipeServer& server, platform::PipeConnection& conn, const std::atomic<bool>& stop)
{
    std::string body;
    while (!stop.load()) {
        const PipeRead got = readPipeRequest(server, conn, body, kMcpMaxRequestBytes, 30000, stop);
        if (got == PipeRead::Switched) continue;
        if (got == PipeRead::Closed) return;
        if (!pipeWriteAll(conn, handleMcpMessage(body), stop)) return;
    }
}

void mcpPipeThread(std::string pipeName, std::shared_ptr<Run> run)
{
    const std::atomic<bool>& stop = run->stop;
    platform::PipeServer server;
    RetryNotice notice;
    while (!stop.load()) {
        if (!server.listening()) {
            std::string error;
            if (!server.listen(pipeName, error)) {
                if (notice.failed(error)) std::fprintf(stderr, "[assistant link] %s\n", error.c_str());
                for (int i = 0; i < 10 && !stop.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            notice.succeeded();
        }
        platform::PipeConnection conn;
        std::string error;
        const auto got = server.accept(conn, 500, error, &stop);
        if (got == platform::PipeServer::Accept::Refused) std::fprintf(stderr, "[assistant link] %s\n", error.c_str());
        if (got != platform::PipeServer::Accept::Connected) continue;
        try {
            serve(server, conn, stop);
        } catch (const std::exception& e) {
            // The connection goes (its request could not be read into memory); the link listens on.
            std::fprintf(stderr, "[assistant link] a connection was dropped: %s\n", e.what());
        }
    }
    server.close();
    std::lock_guard lock(run->doneMutex);
    run->done = true;
    run->doneCv.notify_all();
}

}  // namespace

namespace {

std::string answerMcpMessage(const std::string& body)
{
    JsonValue request;
    if (!JsonValue::parse(body, request)) return mcpErrorReply("null", -32700, "Parse error");
    // A batch is valid JSON-RPC that this link does not serve: not a parse error.
    if (request.kind == JsonKind::Array) return mcpErrorReply("null", -32600, "Invalid Request");
    if (request.kind != JsonKind::Object) return mcpErrorReply("null", -32700, "Parse error");
    const std::string id = mcpIdText(request);
    const std::string& method = request.get("method").asString();
    if (method == "ping") return mcpResultReply(id, "{}");
    if (method == "tools/call") {
        const JsonValue& params = request.get("params");
        const std::string& name = params.get("name").asString();
        if (name.empty()) return mcpErrorReply(id, -32602, "tools/call needs params.name");
        try {
            return mcpResultReply(id, runMcpToolCall(name, params.get("arguments")));
        } catch (const std::exception& e) {
            return mcpErrorReply(id, -32603, std::string("Internal error: ") + e.what());
        }
    }
    return mcpErrorReply(id, -32601, "Method not found: " + method);
}

}  // namespace

std::string handleMcpMessage(const std::string& body)
{
    // What answering throws (its memory, a wake-up that failed) is the client's error reply, not the end of the
    // pipe thread and with it the program.
    try {
        return answerMcpMessage(body);
    } catch (const std::exception& e) {
        return mcpErrorReply("null", -32603, std::string("Internal error: ") + e.what());
    }
}

bool startMcpPipe()
{
    Link& l = link();
    if (l.running.load()) return true;
    openMcpMailbox();
    l.run = std::make_shared<Run>();
    try {
        l.thread = startThread(mcpPipeThread, mcpPipeName(), l.run);
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "[assistant link] the link could not start: %s\n", e.what());
        l.run.reset();
        closeMcpMailbox();
        return false;
    }
    l.running.store(true);
    return true;
}

void stopMcpPipe()
{
    Link& l = link();
    closeMcpMailbox();
    if (!l.run) return;
    l.run->stop.store(true);
    if (l.thread.joinable()) {
        std::unique_lock lock(l.run->doneMutex);
        const bool ended = l.run->doneCv.wait_for(lock, std::chrono::milliseconds(3000), [&] { return l.run->done; });
        lock.unlock();
        if (ended)
            l.thread.join();
        else
            l.thread.detach();  // it leaves at its next look at its own stop flag
    }
    l.run.reset();
    l.running.store(false);
}

bool mcpLinkRunning()
{
    Link& l = link();
    if (!l.running.load() || !l.run) return false;
    std::lock_guard lock(l.run->doneMutex);
    return !l.run->done;  // a thread that ended by itself shows the link as off
}

std::string mcpPipeNameText()
{
    const std::string name = mcpPipeName();
    const std::string path = platform::pipeSocketPath(name);
    return path.empty() ? name : name + "  (" + path + ")";
}

}  // namespace zelt::links
