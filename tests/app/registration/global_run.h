#pragma once
// Global register as the frame loop drives it, for the tests that run whole jobs headless: the search's landing
// asked each frame until it has landed, then the batch's passes pumped until they are over.
#include "app/registration/part.h"

#include <chrono>
#include <thread>

namespace zelt::test {

inline void landGlobalSearch(RegistrationPart& reg)
{
    while (reg.globalState == 1) {
        reg.globalSearchEnd();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

inline void pumpBatchPasses(RegistrationPart& reg)
{
    while (reg.batchBusy || reg.passCounter > 0) {
        reg.batchPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace zelt::test
