#include "cloud/laz_reader.h"

namespace zelt::laz {

std::unique_ptr<LazReader> LazReader::open(const LazSource& source, std::string& error)
{
    error = "cannot read " + source.path.string() + ": LAZ decoding is not available in this build";
    return nullptr;
}

}  // namespace zelt::laz
