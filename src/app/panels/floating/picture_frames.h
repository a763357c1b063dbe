#pragma once
// The picture window's frames, PNG files the build makes and keeps in the program: frame 0 to 59.
#include <cstddef>

namespace zelt {

inline constexpr int kPictureFrameCount = 60;
// The PNG file of one frame; false for an index outside 0 to 59.
bool pictureFrameFile(int index, const unsigned char*& bytes, std::size_t& size);

}  // namespace zelt
