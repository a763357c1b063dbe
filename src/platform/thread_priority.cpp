#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zelt::platform {

bool lowerThisThreadPriority(int steps)
{
    // On Linux the nice value belongs to the thread (its kernel task id), not to the whole process.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, tid);
    if (now == -1 && errno != 0) return false;
    return ::setpriority(PRIO_PROCESS, tid, std::min(19, now + std::clamp(steps, 0, 19))) == 0;
}

}  // namespace zelt::platform
