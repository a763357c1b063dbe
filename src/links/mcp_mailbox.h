#pragma once
// The one-call mailbox between the assistant pipe thread and the UI thread: the pipe side posts a tool call and
// waits; the frame loop takes it, runs it over as many frames as it needs, and posts the answer. Sequence
// numbers of successive calls differ by 2, so a late answer never matches a later call.
#include "core/json_value.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zelt::links {

struct McpCall {
    std::string tool;
    JsonValue arguments;  // null when the request had none
    std::uint64_t sequence = 0;
};

// ---- UI side ----
// One atomic load: whether a call is posted and not yet over (the frame loop then polls instead of waiting).
bool mcpCallPending();
bool takePendingMcpCall(McpCall& out);
// Dropped without a word when the call is no longer the one running (the pipe side gave up on it).
void postMcpResult(std::uint64_t sequence, const std::string& result);

// ---- pipe side ----
// Posts the call, wakes the UI thread and waits for its answer; a time-out or the link closing gives the tool
// error content that says so. Returns the tool result text.
std::string runMcpToolCall(const std::string& tool, const JsonValue& arguments);

// How the UI thread is woken at once (the program posts an empty window event); none in tests.
void setMcpWake(std::function<void()> wake);
// The pipe side's wait for one call: 330 s; tests shorten it.
void setMcpCallTimeLimit(double seconds);

// ---- the link's closing flag, set and cleared under the mailbox lock ----
void openMcpMailbox();
// Sets closing and wakes a waiting call under the lock, so the wake-up cannot be lost.
void closeMcpMailbox();
bool mcpMailboxClosing();

inline constexpr const char* kMcpClosingText = "ZELTA is closing.";
inline constexpr const char* kMcpTimeOutText =
    "ZELTA did not finish this call in time (its window may be minimised, or a dialog is waiting for the user). "
    "The call may still complete; read zelta_state before trying again.";

}  // namespace zelt::links
