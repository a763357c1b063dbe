#pragma once
// Starting a job's thread: what the standard library throws while the job copies what it reads and starts
// its thread becomes the job's error sentence, never an exception out of a UI handler.
#include <atomic>
#include <functional>
#include <string>

namespace zelt {

// Runs `start`; when it throws, running is cleared, error (when given) names the job ("the noise thread could
// not start: ..." or the memory sentence) and the result is false.
bool startJobThread(const char* job, std::atomic<bool>& running, std::string* error, const std::function<void()>& start);

// Runs a job's body on its thread; what the standard library throws there becomes `error` (the memory sentence
// or the exception's text) and the result is false, so the job still ends and says why.
bool runJobBody(std::string& error, const std::function<void()>& body);

}  // namespace zelt
