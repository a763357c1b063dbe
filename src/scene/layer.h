#pragma once
// The shared layer table's records: a layer as the table keeps it, and a copy of one for readers.
#include <cstdint>
#include <string>

namespace zelt {

struct Layer {
    char name[32] = {};
    std::uint8_t r = 255, g = 234, b = 0, a = 255;
    std::uint8_t visible = 1, locked = 0, collapsed = 0;
};

struct LayerInfo {
    std::string name;
    std::uint8_t r, g, b;
    bool visible, locked;
};

}  // namespace zelt
