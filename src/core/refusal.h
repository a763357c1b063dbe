#pragma once
// The one way a function that fails with a sentence says so: the sentence goes to the caller's error text (when
// it wants one) and the function gives false, so code can `return refuse(error, "...")`.
#include <string>
#include <utility>

namespace zelt {

inline bool refuse(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
    return false;
}

}  // namespace zelt
