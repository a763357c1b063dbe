#include "platform/window_shell.h"

#include <atomic>
#include <csignal>

namespace zelt::platform {
namespace {

std::atomic<bool> gCloseSignalled{false};

void onCloseSignal(int) { gCloseSignalled.store(true); }

}  // namespace

void installCloseRequestSignals()
{
    struct sigaction sa{};
    sa.sa_handler = onCloseSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

bool takeSignalledCloseRequest() { return gCloseSignalled.exchange(false); }

}  // namespace zelt::platform
