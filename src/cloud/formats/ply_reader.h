#pragma once
// PLY clouds (ASCII, binary little- and big-endian) and their conversion into a LAS file: the vertices of any
// PLY, point cloud or mesh; faces and other elements are ignored.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/formats/converter.h"

namespace zelt {
class LineReader;
namespace platform {
class File;
}
}

namespace ply {

using Pt = zelt::ConvPoint;

enum : int { kChar = 0, kUChar, kShort, kUShort, kInt, kUInt, kFloat, kDouble, kUnknown };

int typeCode(std::string_view lowerName);
int typeSize(int code);
// Decodes one value of the type at p (typeSize bytes; reversed first in a big-endian file), widened to double.
double readBinaryValue(const unsigned char* p, int code, bool bigEndian);

struct Property {
    std::string name;  // lower-cased
    int type = kUnknown;
    bool isList = false;
    int countType = kUnknown;  // a list's count type; `type` is its items' type
};

struct Element {
    std::string name;  // lower-cased
    std::uint64_t count = 0;
    std::vector<Property> properties;
};

struct Header {
    bool ascii = false;
    bool bigEndian = false;
    std::vector<Element> elements;
    std::uint64_t dataStart = 0;  // byte offset right after the "end_header" line
    std::uint64_t headerLines = 0;
};

struct Roles {
    int x = -1, y = -1, z = -1, red = -1, green = -1, blue = -1, intensity = -1;
    bool colourIsFloat = false;
};

struct Info {
    std::uint64_t vertexCount = 0;
    std::uint64_t faceCount = 0;
    std::string notice;
};

// Sum of the property sizes; meaningful only for an element without lists.
std::uint64_t rowSize(const Element& e);
bool hasList(const Element& e);
int findProperty(const Element& e, std::initializer_list<std::string_view> names);
Roles propertyRoles(const Element& vertex);
// The first element named "vertex", else the first element; -1 without elements.
int vertexElementIndex(const Header& h);

// Reads the header through the line reader; the reader is then at the data.
bool readHeader(zelt::LineReader& in, Header& out, std::string* text);

bool probe(const std::filesystem::path& path, Info& info, std::string* text);
std::uint64_t countPoints(const std::filesystem::path& path);
std::filesystem::path lasPathBeside(const std::filesystem::path& source);
std::filesystem::path cachedCloudPath(const std::filesystem::path& source);

// Hands every vertex of the file (the file positioned at the vertex element's data) to the sink, which returns
// false to stop. progress receives the vertices done; notice receives what the caller should tell the user
// (a file that ends early, unreadable lines). Returns false only when the sink stopped or the file cannot be read
// (text set).
using PointSink = std::function<bool(const Pt&, std::uint64_t index)>;
bool readVertices(zelt::platform::File& file, zelt::LineReader* asciiReader, const Header& header, const Element& vertex,
                  const Roles& roles, const PointSink& sink, const std::function<void(std::uint64_t)>& progress,
                  std::string& notice, std::string& text, const zelt::CancelFlag* cancel = nullptr);

// The converter: text receives the notice on success, the reason on failure. Progress phase "Reading PLY
// vertices". A set cancel flag ends the conversion with "cancelled" and no file left behind.
bool convertToLas(const std::filesystem::path& source, std::filesystem::path& lasOut, std::string* text,
                  const zelt::ProgressFn& progress, const zelt::CancelFlag* cancel = nullptr);

}  // namespace ply
