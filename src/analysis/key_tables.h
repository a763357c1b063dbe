#pragma once
// The key tables the height-grid code joins with (weld cells, micrometre points, vertex pairs): each made for the
// most keys it will hold.
#include "core/flat_key_table.h"

namespace zelt::hgrid {

// A set of 64-bit keys: insert tells whether a key is new.
using KeySet = FlatKeyTable<>;
// Numbers for 64-bit keys in the order they are first met: numberOf gives 0, 1, 2, ...
using KeyNumbers = FlatKeyTable<>;

}  // namespace zelt::hgrid
