/*
 * Scans the drawing once under the state lock, sorting objects into exact and partial matches by
 * lowercase name, and chooses between them after the lock is released. Any exact match makes the
 * partial ones irrelevant. When the answer is false, ids is left as it came in.
 */
#include "links/mcp_object_lookup.h"

#include "core/text_case.h"
#include "scene/vr_shared.h"

#include <cstring>
#include <mutex>

namespace zelt::links {

bool mcpFindObjects(VrShared& shared, const std::string& name, std::vector<std::uint32_t>& ids, std::string& message)
{
    const std::string wanted = lowerAscii(name);
    if (wanted.empty()) {
        message = "An object's name is needed.";
        return false;
    }
    std::vector<std::uint32_t> exact;
    std::vector<std::pair<std::uint32_t, std::string>> part;
    {
        std::lock_guard lock(shared.stateMutex);
        for (const draw::Object& o : shared.drawing.objects) {
            // The length is bounded by the array's size, so a name that fills it without a
            // terminating zero is still read correctly.
            const std::string own(o.nm, strnlen(o.nm, sizeof o.nm));
            const std::string lower = lowerAscii(own);
            if (lower == wanted)
                exact.push_back(o.id);
            else if (lower.find(wanted) != std::string::npos)
                part.emplace_back(o.id, own);
        }
    }
    if (!exact.empty()) {
        ids.insert(ids.end(), exact.begin(), exact.end());
        return true;
    }
    if (part.size() == 1) {
        ids.push_back(part.front().first);
        return true;
    }
    if (part.empty()) {
        message = "No object is named \"" + name + "\" (zelta_state lists the objects).";
        return false;
    }
    std::string names;
    // The count covers every partial match but the list stops at 12: with 30 matches the message
    // says 30 and names the first 12.
    for (std::size_t i = 0; i < part.size() && i < 12; ++i) names += (i ? ", " : "") + part[i].second;
    message = std::to_string(part.size()) + " objects have \"" + name + "\" in their name: " + names +
              ". Give the whole name.";
    return false;
}

}  // namespace zelt::links
