#include "platform/process_cpus.h"

#include <sched.h>

#include <cerrno>
#include <cstddef>
#include <thread>

namespace zelt::platform {

unsigned cpusThisProcessMayRunOn()
{
    // The set is sized for the machine's processor numbers, which may run past the fixed cpu_set_t's 1024.
    const unsigned hardware = std::thread::hardware_concurrency();
    for (int size = 1024; size <= (1 << 16); size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (!set) break;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        const bool read = ::sched_getaffinity(0, bytes, set) == 0;
        const int count = read ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (read) return count > 0 ? unsigned(count) : hardware;
        if (errno != EINVAL) break;  // EINVAL: the set is smaller than the kernel's
    }
    return hardware;
}

}  // namespace zelt::platform
