#include "app/registration/solve/landed_samples.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zelt {
namespace {

std::vector<float> sampleOf(std::size_t scan) { return {float(scan), float(scan) + 0.5f}; }

// Threads asking side by side each get their own scan's sample, taken on the serving thread.
TEST(LandedSampleRequests, EachAskerGetsItsOwnScansSampleTakenOnTheServingThread)
{
    LandedSampleRequests requests;
    const std::thread::id server = std::this_thread::get_id();
    std::atomic<int> answered{0};
    std::vector<std::vector<float>> got(12);
    std::vector<std::thread> askers;
    for (std::size_t t = 0; t < 3; ++t)
        askers.emplace_back([&, t] {
            for (std::size_t scan = t; scan < got.size(); scan += 3) {
                got[scan] = requests.take(scan);
                answered.fetch_add(1);
            }
        });
    while (answered.load() < int(got.size()))
        requests.serveOne([&](std::size_t scan) {
            EXPECT_EQ(std::this_thread::get_id(), server);
            return sampleOf(scan);
        });
    for (std::thread& a : askers) a.join();
    for (std::size_t scan = 0; scan < got.size(); ++scan) EXPECT_EQ(got[scan], sampleOf(scan)) << scan;
}

// Closed while a job asks (the program ending): its ask and every later one get an empty sample, none hangs.
TEST(LandedSampleRequests, AClosedQueueAnswersTheAskWaitingOnItAndEveryLaterOneEmpty)
{
    LandedSampleRequests requests;
    std::atomic<bool> asking{false};
    std::vector<float> got = {1};
    std::thread asker([&] {
        asking.store(true);
        got = requests.take(4);
    });
    while (!asking.load()) std::this_thread::yield();
    requests.close();
    asker.join();
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(requests.take(5).empty());
}

}  // namespace
}  // namespace zelt
