#include "core/job_thread_start.h"

#include <exception>
#include <new>
#include <system_error>

namespace zelt {

bool startJobThread(const char* job, std::atomic<bool>& running, std::string* error, const std::function<void()>& start)
{
    try {
        start();
        return true;
    } catch (const std::system_error& e) {
        if (error) *error = std::string("the ") + job + " thread could not start: " + e.what();
    } catch (const std::bad_alloc&) {
        if (error) *error = "there is not enough memory for a copy of the points";
    }
    running = false;
    return false;
}

bool runJobBody(std::string& error, const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory to finish it";
    } catch (const std::exception& e) {
        error = e.what();
    }
    return false;
}

}  // namespace zelt
