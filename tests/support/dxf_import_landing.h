#pragma once
// The DXF import's job run to its landing as the frames run it: the worker waited for, then its result put in
// (or the job started again when the drawing changed meanwhile).
#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/project/flow.h"

namespace zelt::test {

inline void landDxfImport(App& app)
{
    while (app.project.dxfImportRunning()) {
        if (app.project.dxfJob->finished())
            app.project.landDxfImport();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace zelt::test
