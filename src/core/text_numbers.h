#pragma once
// Numbers for distinct texts (0, 1, 2, ... in the order first met), for the loops that file a hundred thousand
// names or keys. Texts are viewed, not copied: each must outlive the numbering.
#include <functional>
#include <string_view>

#include "core/key_numbers.h"

namespace zelt {

template <class Hash = std::hash<std::string_view>>
using BasicTextNumbers = KeyNumbers<std::string_view, Hash>;
using TextNumbers = BasicTextNumbers<>;

}  // namespace zelt
