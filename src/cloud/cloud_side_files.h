#pragma once
// Texts kept beside a cloud: its scanner station record, and the names a duplicate of it takes.
#include <array>
#include <functional>
#include <string>

namespace zelt {

// The scanner position in a station record: exactly one complete x y z triple at its start. A second
// complete triple makes the record ambiguous (false); an incomplete triple or other text after the first is
// ignored. A record that is missing or malformed gives nothing: the output is written only on success.
bool parseStationText(const std::string& text, std::array<double, 3>& position);

// The source path of a duplicate: the path cut at its first "::copy", then "::copy" and the smallest N from 1
// on for which taken(path) is false. copyNumber receives N.
std::string duplicateSourcePath(const std::string& sourcePath, const std::function<bool(const std::string&)>& taken,
                                int& copyNumber);
// The duplicate's name: the name cut at its first " (copy", then " (copy)" for N 1, else " (copy N)".
std::string duplicateName(const std::string& name, int copyNumber);

}  // namespace zelt
