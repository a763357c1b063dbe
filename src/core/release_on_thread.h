#pragma once
// Letting go of a large value on a thread of its own: freeing millions of records takes the calling thread
// tens of milliseconds, which the UI thread cannot spare in a frame. Where no thread can be had the value is
// let go on the calling thread.
#include "core/thread_start.h"

#include <system_error>
#include <type_traits>
#include <utility>

namespace zelt {

template <class T>
void releaseOnThread(T&& value)
{
    static_assert(!std::is_lvalue_reference_v<T>, "the value is handed over");
    try {
        startThread([held = std::move(value)]() mutable { [[maybe_unused]] T gone = std::move(held); }).detach();
    } catch (const std::system_error&) {
        // Let go here, when `value` goes out of the caller's scope.
    }
}

}  // namespace zelt
