#include "platform/crash_self_test.h"

#include "platform/notes.h"
#include "platform/environment.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace zelt {
namespace {

// Read through a volatile pointer, so the compiler cannot see the null and replace the store by a trap.
int* volatile gNullTarget = nullptr;

__attribute__((noinline)) void writeThroughNull() { *gNullTarget = 1; }

// Not a tail call and with a frame of its own, so it cannot become a loop.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int recurseWithoutEnd(int depth)
{
    volatile char frame[512];
    frame[0] = char(depth);
    return recurseWithoutEnd(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

[[noreturn]] __attribute__((noinline)) void throwOnThisThread(const char* text) { throw std::runtime_error(text); }

}  // namespace

void crashSelfTest()
{
    const auto env = platform::environmentValue("ZELTA_CRASH_TEST", 32);
    if (!env) return;
    const char* value = env->c_str();
    note("self-test: %s", value);

    if (std::strcmp(value, "av") == 0) {
        writeThroughNull();
    } else if (std::strcmp(value, "avthread") == 0) {
        std::thread worker([] {
            note("worker about to fault");
            writeThroughNull();
        });
        worker.join();
    } else if (std::strcmp(value, "throwthread") == 0) {
        std::thread worker([] { throwOnThisThread("self-test on a worker"); });
        worker.join();
    } else if (std::strcmp(value, "throwmain") == 0) {
        throwOnThisThread("self-test on the main thread");
    } else if (std::strcmp(value, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(value, "stack") == 0) {
        volatile int sink = recurseWithoutEnd(0);
        (void)sink;
    }
}

}  // namespace zelt
