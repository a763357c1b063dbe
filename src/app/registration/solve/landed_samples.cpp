/*
 * A job thread queues a pointer to a request on its own stack and sleeps; serveOne pops the
 * oldest, samples it with the lock released and wakes the sleeper.
 */
#include "app/registration/solve/landed_samples.h"

namespace zelt {

std::vector<float> LandedSampleRequests::take(std::size_t scan)
{
    Request request;
    request.scan = scan;
    std::unique_lock hold(lock);
    if (closed) return {};
    asked.push_back(&request);
    // The wake reaches all waiters, so each one checks its own request's flag.
    served.wait(hold, [&] { return request.done; });
    return std::move(request.sample);
}

void LandedSampleRequests::serveOne(const SampleAgain& sample)
{
    Request* request = nullptr;
    {
        std::lock_guard hold(lock);
        if (asked.empty()) return;
        request = asked.front();
        asked.pop_front();
    }
    // Its asker waits until `done`, a sample that cannot be taken handed over empty.
    std::vector<float> taken;
    const auto hand = [&] {
        {
            std::lock_guard hold(lock);
            request->sample = std::move(taken);
            // Once this is set the asker may return and its request is gone, so the sample must be
            // moved in first.
            request->done = true;
        }
        served.notify_all();
    };
    try {
        taken = sample(request->scan);
    } catch (...) {
        hand();
        throw;
    }
    hand();
}

void LandedSampleRequests::close()
{
    {
        std::lock_guard hold(lock);
        closed = true;
        // Ends only requests still queued; one that serveOne has popped is finished there.
        for (Request* request : asked) request->done = true;
        asked.clear();
    }
    served.notify_all();
}

}  // namespace zelt
