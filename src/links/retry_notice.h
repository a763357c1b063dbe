#pragma once
// A pipe server that cannot listen retries quietly: each distinct failure is said once, and said again only
// after the server has listened in between (or another failure came), not at every retry.
#include <string>

namespace zelt::links {

class RetryNotice {
public:
    // True when this failure text should be said now.
    bool failed(const std::string& text)
    {
        if (said_ && text == last_) return false;
        said_ = true;
        last_ = text;
        return true;
    }
    // Listening again: the next failure is news.
    void succeeded() { said_ = false; }

private:
    std::string last_;
    bool said_ = false;
};

}  // namespace zelt::links
