#pragma once
// The RCP project file written around an exported scan: a ZIP archive holding one stored XML document that
// names the scan, gives its paths, placement and bounds, and carries the fixed settings the project expects.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "cloud/recap/recap_rcs_writer.h"

namespace zelt::recap {

// Writes rcp (replacing it in one step when it exists) for the scan named name in its Support folder.
bool writeProjectFiles(const std::filesystem::path& rcp, const std::string& name, const RcsInfo& info,
                       std::string* err);
bool writeStoredZip(const std::filesystem::path& path, const std::string& entryName, const std::string& content,
                    std::string* err);
std::uint32_t crc32(const void* data, std::size_t size);
std::string xmlEscape(std::string_view text);
std::string vertexXml(double x, double y, double z);

}  // namespace zelt::recap
