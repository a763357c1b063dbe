#pragma once
// The phone link is not built yet: it never starts and no phone input ever waits.
namespace zelt::pending {

struct RemoteLinks {
    void startPhoneLink() {}
    void stopPhoneLink() {}
    void applyPhoneInput() {}
    void drawPhoneLinkWindow() {}
};

}  // namespace zelt::pending
