// A view job whose thread or copy cannot be made reports a sentence and is not left marked as running.
#include "render/job_thread_start.h"

#include <gtest/gtest.h>

#include <new>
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

}  // namespace
}  // namespace zelt
