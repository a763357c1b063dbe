#include "project/dxf_read_job.h"

#include <exception>
#include <system_error>

#include "core/thread_start.h"

namespace zelt {

DxfReadJob::~DxfReadJob() { join(); }

bool DxfReadJob::start(std::string& why)
{
    try {
        thread_ = startThread([this] { run(); });
    } catch (const std::system_error& e) {
        why = std::string("the DXF could not be read: no thread (") + e.what() + ")";
        return false;
    }
    return true;
}

void DxfReadJob::join()
{
    if (thread_.joinable()) thread_.join();
}

void DxfReadJob::run()
{
    try {
        read = readDxf(path, import, &error, textsAsPoints);
        if (read) import.applyPlacementInverse(placement);
    } catch (const std::exception& e) {
        read = false;
        error = e.what();
    }
    if (!read) import = DxfImport{};
    finished_.store(true);
}

}  // namespace zelt
