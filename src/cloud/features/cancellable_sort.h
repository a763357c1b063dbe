#pragma once
// std::sort and std::nth_element for the engine's big sorts, which a cancel must not wait for: every 65536th
// comparison looks at the cancel flag, and a raised flag ends the algorithm at once. Without a control, or with
// the flag down throughout, they are exactly the std algorithms.
#include <algorithm>
#include <cstdint>
#include <functional>

#include "cloud/features/chunked_loop.h"

namespace zelt {

namespace cancellable_sort_detail {

struct Cancelled {};

template <class Less>
struct PollingLess {
    const CancelProgress* control;
    Less less;
    std::uint32_t* calls;  // shared by the copies the algorithm makes

    template <class A, class B>
    bool operator()(const A& a, const B& b) const
    {
        if ((++*calls & 0xFFFFu) == 0 && control->cancel.load(std::memory_order_relaxed)) throw Cancelled{};
        return less(a, b);
    }
};

template <class Run>
bool unlessCancelled(const Run& run)
{
    try {
        run();
    } catch (const Cancelled&) {
        return false;
    }
    return true;
}

}  // namespace cancellable_sort_detail

// False when the cancel flag ended the algorithm: the range then holds values it held, in no useful order (some
// may stand twice), and the caller gives up.
template <class It, class Less = std::less<>>
bool sortUnlessCancelled(It first, It last, const CancelProgress* control, Less less = {})
{
    using namespace cancellable_sort_detail;
    std::uint32_t calls = 0;
    if (!control) return std::sort(first, last, less), true;
    return unlessCancelled([&] { std::sort(first, last, PollingLess<Less>{control, less, &calls}); });
}

template <class It, class Less = std::less<>>
bool nthElementUnlessCancelled(It first, It nth, It last, const CancelProgress* control, Less less = {})
{
    using namespace cancellable_sort_detail;
    std::uint32_t calls = 0;
    if (!control) return std::nth_element(first, nth, last, less), true;
    return unlessCancelled([&] { std::nth_element(first, nth, last, PollingLess<Less>{control, less, &calls}); });
}

}  // namespace zelt
