#pragma once
// The assistant link is not built yet: it does not start and no call ever waits.
namespace zelt::pending {

struct RemoteLinks {
    void startAssistantLink() {}
    void stopAssistantLink() {}
    void runMcpCall() {}
    bool assistantCallWaiting() const { return false; }
    void drawAssistantLinkWindow() {}
};

}  // namespace zelt::pending
