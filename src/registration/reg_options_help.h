#pragma once
// The help of the Register options dialog: for every option, what it does, when to change it and what to expect,
// under the dialog's six sections.
#include <span>

namespace zelt {

struct RegOptionHelp {
    const char* section;
    const char* option;
    const char* does;
    const char* when;
    const char* expect;
};

std::span<const RegOptionHelp> regOptionsHelp();

}  // namespace zelt
