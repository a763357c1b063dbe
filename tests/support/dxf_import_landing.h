#pragma once
// The DXF import's job run to its landing as the frames run it: the worker waited for, then its result put in
// (or the job started again when the drawing changed meanwhile).
#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/project/flow.h"

namespace zelt::test {

// The read of a picked DXF waited for and landed, as the frames land it.
inline void landDxfRead(App& app)
{
    while (app.project.dxfReadRunning()) {
        if (app.project.dxfRead->finished()) app.project.landDxfRead();
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Returns the milliseconds the landing took (what the UI thread spent on it).
inline double landDxfImport(App& app)
{
    double landing = 0;
    while (app.project.dxfImportRunning()) {
        if (app.project.dxfJob->finished()) {
            const auto start = std::chrono::steady_clock::now();
            app.project.landDxfImport();
            landing += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return landing;
}

}  // namespace zelt::test
