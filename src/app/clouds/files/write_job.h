#pragma once
// A job that writes clouds out on a thread of its own from copies taken when it starts (the LAS save, the
// merge): its progress, cancel flag and outcome shared with the UI thread, which takes the outcome once.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zelt {

struct CloudWriteJob {
    std::atomic<bool> busy{false};
    std::atomic<float> progress{0};
    std::atomic<int> result{0};  // 0 none, 1 written, 2 failed
    std::atomic<bool> cancel{false};
    std::thread thread;

    // Runs body on the job's thread (the last run has ended: busy is clear). Body answers success and leaves
    // its message (the error when it failed); an exception it throws is a failure with its text. False with
    // the reason when no thread could be started, so a UI handler reports it instead of ending the program.
    bool start(std::string firstText, std::function<bool(CloudWriteJob&, std::string&)> body, std::string& why);
    // The finished outcome (0 while running or taken), the thread joined by the call that takes it; the message
    // in `text`.
    int takeResult(std::string& text);
    // Asks a running body to stop and waits for it.
    void stop();
    void setText(std::string value);
    std::string textNow();

private:
    std::mutex mutex_;
    std::string text_;
};

}  // namespace zelt
