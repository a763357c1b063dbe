#pragma once
// Starting a worker thread, with a process-wide seam for tests: a system out of threads refuses a start with
// std::system_error, which tests cannot bring about otherwise, so they arm the nth start to be refused the same
// way. Every worker family starts its threads here so that each one's refusal can be tested.
#include <system_error>
#include <thread>
#include <utility>

namespace zelt {

// Throws std::system_error (resource_unavailable_try_again) when a test armed this start to fail.
void refuseThreadStartIfArmed();

// std::thread(f, args...), unless a test armed this start to fail.
template <class F, class... Args>
std::thread startThread(F&& f, Args&&... args)
{
    refuseThreadStartIfArmed();
    return std::thread(std::forward<F>(f), std::forward<Args>(args)...);
}

// From now on the nth start (1 = the next one) is refused, and so are the (times - 1) starts after it; times 0
// refuses every start from the nth on. A later call replaces the plan.
void injectThreadStartFailure(unsigned nth, unsigned times = 1);
void clearThreadStartFailures();
// Starts asked for since the last inject or clear.
unsigned threadStartCalls();

// Clears the plan when it goes out of scope, so a failing test cannot leave it armed.
class ThreadStartFailureScope {
public:
    explicit ThreadStartFailureScope(unsigned nth, unsigned times = 1)
    {
        clearThreadStartFailures();
        injectThreadStartFailure(nth, times);
    }
    ~ThreadStartFailureScope() { clearThreadStartFailures(); }
    ThreadStartFailureScope(const ThreadStartFailureScope&) = delete;
    ThreadStartFailureScope& operator=(const ThreadStartFailureScope&) = delete;
};

}  // namespace zelt
