#pragma once
// The physical layer of our E57 reader: the 48-byte header, pages that each end with a CRC-32C, reads of the
// logical byte stream through a one-page cache, and the XML section parsed into an element tree (with a nesting
// limit, so a crafted file cannot exhaust the stack).
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace e57 {

inline constexpr int kMaxXmlDepth = 256;
inline constexpr std::uint64_t kMaxXmlBytes = std::uint64_t(1) << 26;

class Reader {
public:
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool open(const std::filesystem::path& path, std::string* error);
    void setPageSize(std::uint64_t pageSize);
    // length bytes of the logical stream from offset; checksums checked on pages loaded by this call when asked.
    bool readPages(std::uint64_t logical, void* dst, std::uint64_t length, bool check, std::string* error);

    std::uint64_t fileLength() const { return length_; }
    std::uint64_t pageSize() const { return pageSize_; }
    std::uint64_t payload() const { return pageSize_ - 4; }
    // Physical offset (as stored in the file) to logical offset.
    std::uint64_t logicalOf(std::uint64_t physical) const
    {
        return (physical % pageSize_) + (physical / pageSize_) * payload();
    }

private:
    zelt::platform::File file_;
    std::uint64_t length_ = 0;
    std::uint64_t pageSize_ = 1024;
    std::vector<unsigned char> cache_;
    std::uint64_t cachedPage_ = 0;
    bool cacheValid_ = false;
    bool cacheChecked_ = false;
};

bool readE57Pages(Reader& reader, std::uint64_t logical, void* dst, std::uint64_t length, bool check,
                  std::string* error);

struct XmlNode {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
    std::vector<XmlNode> children;

    const XmlNode* child(std::string_view name) const;
    double attrNumber(std::string_view name, double fallback) const;
    double textNumber(double fallback) const;
    double childNumber(std::string_view name, double fallback) const;
    bool hasAttr(std::string_view name) const { return attributes.find(std::string(name)) != attributes.end(); }
    std::string attr(std::string_view name) const;
};

struct XmlCursor {
    std::string_view text;
    std::size_t pos = 0;
};

void skipXmlMisc(XmlCursor& c);
void xmlUnescape(std::string& text);
// One element with its descendants; refuses nesting deeper than kMaxXmlDepth.
bool parseE57Xml(XmlCursor& c, XmlNode& out, std::string* error, int depth = 0);

// Number of a text as the node queries read it: leading blanks, a signed decimal number, trailing text ignored.
bool readXmlNumber(std::string_view text, double& out);

// Opens the file, checks the header, reads and parses the XML section.
bool openE57(const std::filesystem::path& path, Reader& reader, XmlNode& root, std::string* error);

}  // namespace e57
