#pragma once
// Threads of one call, started by the caller and joined before it returns: what a thread's body throws is kept
// and thrown again on the caller's thread after the join, so no exception leaves a thread (which would end the
// program), and a thread the system refuses leaves the started ones joined rather than abandoned.
#include "core/thread_start.h"

#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zelt {

class JoinedThreads {
public:
    JoinedThreads() = default;
    JoinedThreads(const JoinedThreads&) = delete;
    JoinedThreads& operator=(const JoinedThreads&) = delete;
    ~JoinedThreads() { join(); }

    void reserve(std::size_t n) { threads_.reserve(n); }
    // Starts a thread running body(); throws std::system_error when the system refuses it.
    template <class Body>
    void start(Body body)
    {
        // Room first: a started thread must never be dropped unjoined because the list could not grow.
        if (threads_.size() == threads_.capacity()) threads_.reserve(threads_.empty() ? 8 : 2 * threads_.size());
        threads_.push_back(startThread([this, body = std::move(body)]() mutable {
            try {
                body();
            } catch (...) {
                std::lock_guard lock(mutex_);
                if (!first_) first_ = std::current_exception();
            }
        }));
    }
    std::size_t size() const { return threads_.size(); }
    // Whether a body has thrown (for a caller that waits on the threads' progress meanwhile).
    bool failed()
    {
        std::lock_guard lock(mutex_);
        return first_ != nullptr;
    }
    void join()
    {
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }
    // Joins every thread, then throws what the first failing body threw.
    void joinAndRethrow()
    {
        join();
        if (first_) std::rethrow_exception(first_);
    }

private:
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::exception_ptr first_;
};

}  // namespace zelt
