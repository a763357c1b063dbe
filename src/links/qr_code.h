#pragma once
// QR code symbols for the phone link's pairing text and its window marker: byte mode, error-correction level M,
// versions 1 to 10, the mask chosen by the penalty score. No state; callers cache the result.
#include <cstdint>
#include <string_view>
#include <vector>

namespace zelt::links {

struct QrCode {
    int size = 0;     // modules per side, 4 * version + 17; 0 when the text does not fit
    int version = 0;  // 1 to 10; 0 when the text does not fit
    int mask = 0;     // 0 to 7
    std::vector<std::uint8_t> modules;  // size * size, row by row from the top, 1 dark; no quiet zone

    bool dark(int x, int y) const { return modules[static_cast<std::size_t>(y) * size + x] != 0; }
};

inline constexpr int kQrMaxVersion = 10;

// minVersion is clamped to 1..10; a text that fits no version from there to 10 gives the empty result.
QrCode encodeQr(std::string_view text, int minVersion);

// The same symbol built with a given mask (0 to 7) instead of the scored choice, so each mask can be checked.
QrCode encodeQrWithMask(std::string_view text, int minVersion, int mask);

// The data codewords of a version at level M, and the most bytes that version holds in byte mode.
int qrDataCodewords(int version);
int qrByteCapacity(int version);

}  // namespace zelt::links
