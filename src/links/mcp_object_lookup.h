#pragma once
// The drawing's objects by the name the assistant gives: the exact name (any case) first, else the one object
// whose name holds it.
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {
class VrShared;
}

namespace zelt::links {

// Every object of that exact name, or the single one containing it; false with the sentence for the assistant
// (no name, none, or several that only contain it).
bool mcpFindObjects(VrShared& shared, const std::string& name, std::vector<std::uint32_t>& ids, std::string& message);

}  // namespace zelt::links
