#include "links/mcp_mailbox.h"

#include "links/mcp_protocol.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zelt::links {
namespace {

enum : int { kIdle = 0, kPending = 1, kRunning = 2, kDone = 3 };

struct Mailbox {
    std::mutex mutex;
    std::condition_variable cv;
    int state = kIdle;
    McpCall call;
    std::uint64_t counter = 0;
    std::string result;
    std::atomic<bool> pending{false};
    bool closing = false;         // under the mutex
    std::uint64_t closeCount = 0;  // every close counts, so a wait that began before one always sees it
    std::atomic<bool> closingSeen{false};
    std::function<void()> wake;
    double timeLimit = 330.0;
};

Mailbox& box()
{
    static Mailbox* m = new Mailbox;  // a detached pipe thread may still use it at exit
    return *m;
}

// The pipe side's wait: until the call is answered or the link closes, at most `seconds` from now.
bool waitMcpResult(std::unique_lock<std::mutex>& lock, double seconds, std::uint64_t closeCount)
{
    Mailbox& m = box();
    const auto limit = std::chrono::duration<double>(seconds < 0 ? 0 : seconds > 1e6 ? 1e6 : seconds);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(limit);
    return m.cv.wait_until(lock, deadline, [&] { return m.state == kDone || m.closing || m.closeCount != closeCount; });
}

}  // namespace

bool mcpCallPending() { return box().pending.load(); }

bool takePendingMcpCall(McpCall& out)
{
    Mailbox& m = box();
    if (!m.pending.load()) return false;
    std::lock_guard lock(m.mutex);
    if (m.state != kPending) return false;
    out = m.call;
    m.state = kRunning;
    return true;
}

void postMcpResult(std::uint64_t sequence, const std::string& result)
{
    Mailbox& m = box();
    {
        std::lock_guard lock(m.mutex);
        if (m.state != kRunning || m.call.sequence != sequence) return;
        m.result = result;
        m.state = kDone;
    }
    m.cv.notify_all();
}

std::string runMcpToolCall(const std::string& tool, const JsonValue& arguments)
{
    Mailbox& m = box();
    std::unique_lock lock(m.mutex);
    if (m.closing) return mcpErrorContent(kMcpClosingText);
    m.call = McpCall{};
    m.call.tool = tool;
    m.call.arguments = arguments;
    const std::uint64_t sequence = ++m.counter;
    m.call.sequence = sequence;
    m.result.clear();
    m.state = kPending;
    m.pending.store(true);
    if (m.wake) {
        try {
            m.wake();
        } catch (...) {
            // A call whose wake-up failed is taken back, so the frame loop never runs one nobody waits for.
            m.state = kIdle;
            ++m.counter;
            m.pending.store(false);
            throw;
        }
    }
    const std::uint64_t closeCount = m.closeCount;
    const bool ended = waitMcpResult(lock, m.timeLimit, closeCount);
    std::string answer;
    if (ended && m.state == kDone && m.call.sequence == sequence)
        answer = std::move(m.result);
    else if (m.closing || m.closeCount != closeCount)
        answer = mcpErrorContent(kMcpClosingText);
    else
        answer = mcpErrorContent(kMcpTimeOutText);
    // Only this call's own state is put back: a thread of an earlier start that wakes late must not reset a
    // call of the thread that replaced it.
    if (m.call.sequence == sequence) {
        m.state = kIdle;
        ++m.counter;
        m.pending.store(false);
    }
    return answer;
}

void setMcpWake(std::function<void()> wake)
{
    std::lock_guard lock(box().mutex);
    box().wake = std::move(wake);
}

void setMcpCallTimeLimit(double seconds)
{
    std::lock_guard lock(box().mutex);
    box().timeLimit = seconds;
}

void openMcpMailbox()
{
    Mailbox& m = box();
    std::lock_guard lock(m.mutex);
    m.closing = false;
    m.closingSeen.store(false);
}

void closeMcpMailbox()
{
    Mailbox& m = box();
    std::lock_guard lock(m.mutex);
    m.closing = true;
    ++m.closeCount;
    m.closingSeen.store(true);
    m.cv.notify_all();
}

bool mcpMailboxClosing() { return box().closingSeen.load(); }

}  // namespace zelt::links
