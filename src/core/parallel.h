#pragma once
// Parallel loops over an index range: contiguous chunks run as tasks on the process's one worker pool, so a loop
// called many times does not pay for starting and joining threads on every call. The pool lives in parallel.cpp:
// the loops reach it through a borrowed reference to the body, so their callers do not parse the pool's headers.
#include <cstdint>

namespace zelt {

// The threads the worker pool runs on: the hardware threads this process may use, fewer than the machine's where
// its CPUs are restricted (parallel.cpp, so that callers do not parse the pool's headers).
unsigned reportedHardwareThreads();

// Hardware thread count, at least 1 (a platform that reports 0 counts as one): loops sized for more threads than
// the pool runs would split their work into more parts than can run at once, each with its own scratch.
inline std::uint64_t hardwareThreads()
{
    unsigned h = reportedHardwareThreads();
    return h <= 1 ? 1 : h;
}

// Threads for a loop over n items: each gets at least 65,536 items, at most one per hardware thread.
inline std::uint64_t parallelWorkerCount(std::uint64_t n, std::uint64_t hardware = hardwareThreads())
{
    std::uint64_t h = hardware <= 1 ? 1 : hardware;
    std::uint64_t perItems = n / 65536;
    std::uint64_t count = h < perItems ? h : perItems;
    return count < 1 ? 1 : count;
}

// A loop body borrowed for the length of one call: a pointer to the caller's callable and the function that calls
// it. It owns nothing; the loops below wait for every chunk before they return, so the callable outlives its use.
template <class... Args>
class LoopBodyRef {
public:
    template <class Body>
    explicit LoopBodyRef(Body& body) noexcept
        : object_(const_cast<void*>(static_cast<const void*>(&body)))
        , call_([](void* object, Args... args) { (*static_cast<Body*>(object))(args...); })
    {
    }
    void operator()(Args... args) const { call_(object_, args...); }

private:
    void* object_;
    void (*call_)(void*, Args...);
};

// The pool's side of the loops below (parallel.cpp): n > 0 and threads > 1, or n > 1.
void runChunksOnPool(std::uint64_t n, std::uint64_t threads,
                     LoopBodyRef<std::uint64_t, std::uint64_t, std::uint64_t> body);
void runItemsOnPool(std::uint64_t n, LoopBodyRef<std::uint64_t> body);

// Runs body(chunkIndex, begin, end) over [0, n) in `threads` contiguous chunks. With threads <= 1 the body runs
// inline as body(0, 0, n); otherwise the chunks run on the worker pool while the caller waits (and helps). Bodies
// write only inside their own range, their own chunk's result slot, or atomic counters, and never wait for another
// chunk: chunks may run one after another.
template <class Body>
void parallelFor(std::uint64_t n, std::uint64_t threads, Body&& body)
{
    if (n == 0) return;
    if (threads <= 1) {
        body(std::uint64_t(0), std::uint64_t(0), n);
        return;
    }
    runChunksOnPool(n, threads, LoopBodyRef<std::uint64_t, std::uint64_t, std::uint64_t>(body));
}

// The pool's side of parallelForFromCaller below (parallel.cpp): runs > 1.
void runFromCaller(std::uint64_t n, std::uint64_t runs, LoopBodyRef<std::uint64_t, std::uint64_t, std::uint64_t> body);

// Runs body(run, begin, end) over [0, n) in `runs` contiguous runs, for a caller that must not be held (the UI
// thread): the caller takes the runs one after another itself while the pool's free workers take the others, so
// on a busy pool it does them all rather than wait for workers that have not started, and it never takes up other
// work of the pool while it waits for the runs under way. The same rules for bodies as parallelFor's.
template <class Body>
void parallelForFromCaller(std::uint64_t n, std::uint64_t runs, Body&& body)
{
    if (n == 0) return;
    if (runs <= 1) {
        body(std::uint64_t(0), std::uint64_t(0), n);
        return;
    }
    runFromCaller(n, runs, LoopBodyRef<std::uint64_t, std::uint64_t, std::uint64_t>(body));
}

// Runs body(i) for every i in [0, n) as tasks of their own, taken by whichever worker is free: for items of
// uneven size. The same rules for bodies as above.
template <class Body>
void parallelForEach(std::uint64_t n, Body&& body)
{
    if (n == 0) return;
    if (n == 1) {
        body(std::uint64_t(0));
        return;
    }
    runItemsOnPool(n, LoopBodyRef<std::uint64_t>(body));
}

// The pool's side of parallelForEachApart below (parallel.cpp): n > 1.
void runItemsApartOnPool(std::uint64_t n, LoopBodyRef<std::uint64_t> body);

// parallelForEach whose caller, while it waits, takes only this loop's items (and the work they start), never
// other work of the pool: a loop inside a long task (one fit of a wave of fits) then returns once its own items
// are done, not after some other task the waiting thread took up, and a body that holds a lock across an inner
// loop never meets that lock again on its own thread. The same rules for bodies as above.
template <class Body>
void parallelForEachApart(std::uint64_t n, Body&& body)
{
    if (n <= 1) return parallelForEach(n, body);  // inline: nothing to wait on
    runItemsApartOnPool(n, LoopBodyRef<std::uint64_t>(body));
}

// The pool's side of withAtMostThreads below (parallel.cpp).
void runWithAtMostThreads(std::uint64_t threads, LoopBodyRef<> work);

// Runs work() on the calling thread with the loops above inside it on at most `threads` threads (hardwareThreads()
// reports that many there), so that a long job leaves cores to the rest of the program. Exceptions pass through.
template <class Work>
void withAtMostThreads(std::uint64_t threads, Work&& work)
{
    runWithAtMostThreads(threads, LoopBodyRef<>(work));
}

}  // namespace zelt
