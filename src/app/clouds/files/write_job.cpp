#include "app/clouds/files/write_job.h"

#include "core/thread_start.h"

#include <exception>

namespace zelt {

bool CloudWriteJob::start(std::string firstText, std::function<bool(CloudWriteJob&, std::string&)> body, std::string& why)
{
    if (thread.joinable()) thread.join();
    progress = 0;
    result = 0;
    cancel = false;
    busy = true;
    setText(std::move(firstText));
    auto run = [this, body = std::move(body)] {
        std::string message;
        bool ok = false;
        try {
            ok = body(*this, message);
        } catch (const std::exception& e) {
            ok = false;
            message = e.what();
        }
        setText(std::move(message));
        result = ok ? 1 : 2;
        busy = false;
    };
    try {
        thread = startThread(std::move(run));
    } catch (const std::exception& e) {  // no thread (std::system_error) or no memory for its state
        busy = false;
        why = e.what();
        return false;
    }
    return true;
}

int CloudWriteJob::takeResult(std::string& text)
{
    const int r = result.exchange(0);
    if (r == 0) return 0;
    // The outcome is the body's last word: the thread only clears busy after it, so the join waits for no work.
    // Left joinable, the thread would end the program when the job is destroyed.
    if (thread.joinable()) thread.join();
    text = textNow();
    return r;
}

void CloudWriteJob::stop()
{
    cancel = true;
    if (thread.joinable()) thread.join();
}

void CloudWriteJob::setText(std::string value)
{
    std::lock_guard lock(mutex_);
    text_ = std::move(value);
}

std::string CloudWriteJob::textNow()
{
    std::lock_guard lock(mutex_);
    return text_;
}

}  // namespace zelt
