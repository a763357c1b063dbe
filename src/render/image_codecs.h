#pragma once
// In-memory image codecs (decoding and JPEG over stb_image / stb_image_write, PNG over libpng), the PNG image
// file, and the square thumbnail.
// RGBA images are width x height x 4 bytes, rows from the top, no padding.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelt {

bool decodeImageRgba(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>* pixels, int* width,
                     int* height, std::string* error);
// Alpha is written as 255.
bool encodePng(int width, int height, const std::uint8_t* rgba, std::vector<std::uint8_t>* out, std::string* error);
bool encodeJpeg(int width, int height, const std::uint8_t* rgba, int quality, std::vector<std::uint8_t>* out,
                std::string* error);
struct WorldFilePlace;
// An opaque PNG at the path, replacing an existing file in one step: a failed encode or write leaves no
// half-written file under the name ("cannot write <path>"). Given a place, its world file (".pgw") is written
// with it, and the two replace the old pair together: both new or, on failure, both as they were. The image is
// encoded a row at a time; `wanted`, when given, is asked before each row and again before the old files are
// replaced: false leaves them as they were and ends with "cancelled".
bool writePngFile(const std::string& path, int width, int height, const std::uint8_t* rgba, std::string& error,
                  const WorldFilePlace* worldFile = nullptr, const std::function<bool()>& wanted = {});

// The centred square of the image scaled to n x n by box averaging; alpha 255.
bool squareThumbnail(const std::uint8_t* rgba, int width, int height, int n, std::vector<std::uint8_t>* out);

}  // namespace zelt
