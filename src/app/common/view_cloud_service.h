#pragma once
// What the view windows answer for the cloud list: the current cloud changed or its points were replaced, and
// the list's other clouds go into the view's draw list again.
#include <cstdint>

namespace zelt {

class ViewCloudService {
public:
    // The current cloud changed from the slot of that id (0: none).
    virtual void currentCloudChanged(std::uint64_t previousId) = 0;
    // The current cloud's points were replaced (a reload).
    virtual void currentCloudReplaced() = 0;
    virtual void syncViewClouds() = 0;

protected:
    ~ViewCloudService() = default;
};

}  // namespace zelt
