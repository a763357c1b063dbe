#pragma once
// The landed check's samples asked for again. The free-space measure reads every scan's sample at once, the range
// stretch's measures and fits a wave of scans at a time: held from the first to the last, the samples (three
// quarters of the loaded points' own records at 100,000 points a station) sit under every step of the check. So
// they are let go after the free space and the check's job asks the UI thread for each one again when its wave
// comes up. A sample is taken on the UI thread only (the cloud's hidden points are put back for it), one a frame.
// `take` runs on any job thread, `serveOne` and `close` on the UI thread.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace zelt {

// Scan `scan`'s sample taken again, as the check's measures ask for it.
using SampleAgain = std::function<std::vector<float>(std::size_t scan)>;

class LandedSampleRequests {
public:
    // Asks for scan `scan`'s sample and waits until the UI thread has taken it; empty once the requests are closed.
    std::vector<float> take(std::size_t scan);
    // Takes the sample asked for first, by `sample`, when one is asked for.
    void serveOne(const SampleAgain& sample);
    // Hands every waiting and later `take` an empty sample: the UI thread takes no more (the program ends while
    // the job waits).
    void close();

private:
    struct Request {
        std::size_t scan = 0;
        std::vector<float> sample;
        bool done = false;
    };
    std::mutex lock;
    std::condition_variable served;
    std::deque<Request*> asked;
    bool closed = false;
};

}  // namespace zelt
