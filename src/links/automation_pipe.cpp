#include "links/automation_pipe.h"

#include "core/thread_start.h"
#include "links/automation_requests.h"
#include "links/automation_snapshot.h"
#include "links/pipe_request.h"
#include "links/retry_notice.h"
#include "platform/local_pipe.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace zelt::links {
namespace {

struct PipeThread {
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    std::string pipeName = kAutomationPipeName;
    std::thread thread;
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
};

PipeThread& state()
{
    static PipeThread* t = new PipeThread;  // a detached thread may still use it at exit
    return *t;
}

// Writes one reply frame (length, then the bytes; partial writes continue); false ends the connection.
bool writeAllPipe(platform::PipeConnection& conn, const std::string& reply, std::atomic<bool>& stop)
{
    std::string error;
    return conn.writeMessage(reply, 10000, error, &stop);
}

// Serves one connection until the client leaves, breaks the framing, or another client is waiting while this
// one is silent (a client that connects and sends nothing must not hold the pipe).
void serve(platform::PipeServer& server, platform::PipeConnection& conn, std::atomic<bool>& stop)
{
    while (!stop.load()) {
        std::string request;
        const PipeRead got = readPipeRequest(server, conn, request, kAutomationMaxRequest, 10000, stop);
        if (got == PipeRead::Switched) continue;
        if (got == PipeRead::Closed) return;
        std::string reply;
        try {
            reply = handleAutomationCommand(request);
        } catch (const std::exception& e) {
            // A request that cannot be answered (its memory) is answered so; the pipe thread goes on.
            reply = "{\"ok\":false,\"error\":";
            appendJsonString(reply, std::string("the request could not be answered: ") + e.what());
            reply += "}";
        }
        if (!writeAllPipe(conn, reply, stop)) return;
    }
}

void automationPipeThread()
{
    PipeThread& t = state();
    platform::PipeServer server;
    RetryNotice notice;
    while (!t.stop.load()) {
        if (!server.listening()) {
            std::string error;
            if (!server.listen(t.pipeName, error)) {
                if (notice.failed(error)) std::fprintf(stderr, "[automation] %s\n", error.c_str());
                for (int i = 0; i < 5 && !t.stop.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            notice.succeeded();
        }
        platform::PipeConnection conn;
        std::string error;
        const auto got = server.accept(conn, 500, error, &t.stop);
        if (got != platform::PipeServer::Accept::Connected) continue;
        automationSetClientConnected(true);
        serve(server, conn, t.stop);
        conn.close();
        automationSetClientConnected(false);
    }
    server.close();
    std::lock_guard lock(t.doneMutex);
    t.done = true;
    t.doneCv.notify_all();
}

}  // namespace

void startAutomationPipe(ImGuiContext* context, GLFWwindow* mainWindow)
{
    startAutomationPipeNamed(context, mainWindow, kAutomationPipeName);
}

void startAutomationPipeNamed(ImGuiContext* context, GLFWwindow* mainWindow, const char* pipeName)
{
    PipeThread& t = state();
    armAutomationRegistry(context, mainWindow);
    if (t.running.exchange(true)) return;  // at most once a run
    t.pipeName = pipeName;
    t.stop.store(false);
    try {
        t.thread = startThread(automationPipeThread);
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "[automation] the pipe could not start: %s\n", e.what());
        t.running.store(false);
    }
}

void stopAutomationPipe()
{
    PipeThread& t = state();
    t.stop.store(true);
    if (t.thread.joinable()) {
        std::unique_lock lock(t.doneMutex);
        const bool ended = t.doneCv.wait_for(lock, std::chrono::milliseconds(3000), [&] { return t.done; });
        lock.unlock();
        if (ended) {
            t.thread.join();
            // The program starts the pipe once; tests start it again (never beside a thread still running).
            std::lock_guard again(t.doneMutex);
            t.done = false;
            t.running.store(false);
        } else {
            t.thread.detach();
        }
    }
    disarmAutomationRegistry();
}

bool automationPipeRunning() { return state().running.load() && !state().stop.load(); }

}  // namespace zelt::links
