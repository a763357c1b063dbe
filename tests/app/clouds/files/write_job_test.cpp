// The clouds' write job: its thread is joined once its outcome is taken, whichever way the outcome went.
#include "app/clouds/files/write_job.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace zelt {
namespace {

// The UI takes the outcome as soon as it is there: the thread, which still has its last step to take then, must be
// joined by that call and not left for the job's end (a joinable thread destroyed ends the program).
TEST(CloudWriteJob, TakingTheOutcomeJoinsTheThreadAtOnce)
{
    for (const bool ok : {true, false}) {
        for (int run = 0; run < 1000; ++run) {
            CloudWriteJob job;
            std::string why, text;
            ASSERT_TRUE(job.start("Writing...", [ok](CloudWriteJob&, std::string& message) {
                message = ok ? "written" : "failed";
                return ok;
            }, why)) << why;
            int result = 0;
            // Asked in a tight loop, so that a call comes right after the outcome is there; now and then the
            // thread is let run on a busy machine.
            for (int polls = 1; (result = job.takeResult(text)) == 0; ++polls)
                if (polls % 1000 == 0) std::this_thread::yield();
            ASSERT_EQ(result, ok ? 1 : 2);
            EXPECT_EQ(text, ok ? "written" : "failed");
            const bool leftUnjoined = job.thread.joinable();
            if (leftUnjoined) job.thread.join();  // the failure is reported, not the program ended
            ASSERT_FALSE(leftUnjoined) << (ok ? "written" : "failed") << ", run " << run << ": the thread is left unjoined";
            EXPECT_FALSE(job.busy.load());
        }
    }
}

}  // namespace
}  // namespace zelt
