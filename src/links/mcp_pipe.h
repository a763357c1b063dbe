#pragma once
// The assistant-link pipe: a thread of its own serves one client at a time with length-prefixed JSON-RPC 2.0
// requests, answers ping itself and hands every tools/call to the UI thread through the mailbox. Only
// programs of the same user on this computer can connect (the platform layer's private pipe).
#include <string>

namespace zelt::links {

// True when the link runs (or already ran). The pipe name is taken from the environment at each start.
bool startMcpPipe();
// Closes the mailbox (a waiting call is answered "ZELTA is closing."), then waits up to 3 s for the thread.
void stopMcpPipe();
bool mcpLinkRunning();
// The pipe name and the socket it lives at, as the link window shows them.
std::string mcpPipeNameText();

// One request body to one reply body (never empty); a tools/call blocks until the UI thread answers.
std::string handleMcpMessage(const std::string& body);

}  // namespace zelt::links
