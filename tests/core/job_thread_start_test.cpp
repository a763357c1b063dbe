// A job whose thread or copy cannot be made reports a sentence and is not left marked as running.
#include "core/job_thread_start.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <system_error>

namespace zelt {
namespace {

TEST(JobThreadStart, WhatTheStartThrowsBecomesTheJobsSentence)
{
    struct Case {
        std::function<void()> start;
        bool started;
        std::string error;
    } cases[] = {
        {[] {}, true, ""},
        {[] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); }, false,
         "the noise thread could not start: "},
        {[] { throw std::bad_alloc(); }, false, "there is not enough memory for a copy of the points"},
    };
    for (const Case& c : cases) {
        std::atomic<bool> running{true};
        std::string error;
        EXPECT_EQ(startJobThread("noise", running, &error, c.start), c.started);
        EXPECT_EQ(running.load(), c.started) << "a job that did not start is not running";
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        EXPECT_EQ(error.empty(), c.started);
    }
}

// What a job's body throws on its thread (an array of a large cloud that cannot be had) ends the job with a
// sentence instead of ending the program.
TEST(JobThreadStart, WhatTheBodyThrowsBecomesTheJobsError)
{
    std::string error;
    EXPECT_TRUE(runJobBody(error, [] {}));
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(runJobBody(error, [] { throw std::bad_alloc(); }));
    EXPECT_EQ(error, "there is not enough memory to finish it");
    EXPECT_FALSE(runJobBody(error, [] { throw std::length_error("vector::reserve"); }));
    EXPECT_EQ(error, "vector::reserve");
}

}  // namespace
}  // namespace zelt
