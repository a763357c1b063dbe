#pragma once
// The assistant link and the phone link are not built yet: neither starts, no call or phone input ever waits.
namespace zelt::pending {

struct RemoteLinks {
    void startAssistantLink() {}
    void startPhoneLink() {}
    void stopAssistantLink() {}
    void stopPhoneLink() {}
    void runMcpCall() {}
    bool assistantCallWaiting() const { return false; }
    void applyPhoneInput() {}
    void drawAssistantLinkWindow() {}
    void drawPhoneLinkWindow() {}
};

}  // namespace zelt::pending
