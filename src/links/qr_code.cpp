/*
 * Encodes text as a QR symbol in byte mode at error correction level M. The steps depend on each
 * other: choose the version, pack and pad the bits, add Reed-Solomon bytes block by block,
 * interleave, draw the fixed patterns, lay the bits around them, then mask. The fixed patterns
 * come before the data because their flags tell both the data walk and the mask which modules to
 * leave alone. No state is kept between calls.
 */
#include "links/qr_code.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace zelt::links {

namespace {

struct QrLevelM {
    int blocks;
    // Counted for one block: version 10 has 5 * 26 = 130 in all.
    int ecPerBlock;
};
// Level M of versions 1 to 10.
constexpr std::array<QrLevelM, 11> kLevelM{{{0, 0},
                                            {1, 10},
                                            {1, 16},
                                            {1, 26},
                                            {2, 18},
                                            {2, 24},
                                            {4, 16},
                                            {4, 18},
                                            {4, 22},
                                            {5, 22},
                                            {5, 26}}};

// Modules row by row, 1 for dark. Both vectors must hold size * size entries before any accessor
// is used.
struct QrMatrix {
    int size = 0;
    std::vector<std::uint8_t> modules;
    std::vector<std::uint8_t> functionModules;

    std::uint8_t& at(int x, int y) { return modules[static_cast<std::size_t>(y) * size + x]; }
    std::uint8_t at(int x, int y) const { return modules[static_cast<std::size_t>(y) * size + x]; }
    bool isFunction(int x, int y) const { return functionModules[static_cast<std::size_t>(y) * size + x] != 0; }
    // Also flags the module as fixed. A later call may change its colour, which lets patterns
    // overlap and the format bits be rewritten for each mask.
    void setFunction(int x, int y, bool dark)
    {
        at(x, y) = dark ? 1 : 0;
        functionModules[static_cast<std::size_t>(y) * size + x] = 1;
    }
};

// Modules left for data and error correction. Version 1 has 208, or 26 bytes; version 2 has 359,
// which is 44 bytes and 7 spare bits.
int rawModules(int v)
{
    int r = (16 * v + 128) * v + 64;
    if (v >= 2) {
        int a = v / 7 + 2;
        // Takes off the alignment patterns, allowing for those that cross the timing lines.
        r -= (25 * a - 10) * a - 55;
        // The two 18-bit copies of the version number.
        if (v >= 7) r -= 36;
    }
    return r;
}

// Highest bit first: value 5 in 4 bits appends 0, 1, 0, 1.
void qrAppendBits(std::vector<bool>& buffer, std::uint32_t value, int n)
{
    for (int i = n - 1; i >= 0; --i) buffer.push_back(((value >> i) & 1u) != 0);
}

// Multiplies in GF(256) from y's highest bit down. Each turn doubles z and folds an overflow back
// with 0x11D: 0x80 times 2 gives 0x1D.
std::uint8_t gfMultiply(std::uint8_t x, std::uint8_t y)
{
    int z = 0;
    for (int i = 7; i >= 0; --i) {
        z = (z << 1) ^ ((z >> 7) * 0x11D);
        z ^= ((y >> i) & 1) * x;
    }
    return static_cast<std::uint8_t>(z);
}

// Multiplies out (x - 1)(x - 2)(x - 4) and so on, one factor per degree. The leading 1 is left out
// and the highest power comes first: degree 2 gives 3, 2. The degree must be at least 1.
std::vector<std::uint8_t> qrRsDivisor(int degree)
{
    std::vector<std::uint8_t> result(static_cast<std::size_t>(degree), 0);
    result.back() = 1;
    std::uint8_t root = 1;
    for (int i = 0; i < degree; ++i) {
        for (std::size_t k = 0; k < result.size(); ++k) {
            result[k] = gfMultiply(result[k], root);
            if (k + 1 < result.size()) result[k] ^= result[k + 1];
        }
        root = gfMultiply(root, 2);
    }
    return result;
}

// Long division in a shift register; the result is as long as the divisor and forms the block's
// error correction bytes.
std::vector<std::uint8_t> qrRsRemainder(const std::vector<std::uint8_t>& data, const std::vector<std::uint8_t>& divisor)
{
    std::vector<std::uint8_t> result(divisor.size(), 0);
    for (std::uint8_t b : data) {
        std::uint8_t factor = b ^ result.front();
        result.erase(result.begin());
        result.push_back(0);
        for (std::size_t i = 0; i < result.size(); ++i) result[i] ^= gfMultiply(divisor[i], factor);
    }
    return result;
}

void qrFinder(QrMatrix& m, int cx, int cy)
{
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            int x = cx + dx, y = cy + dy;
            // The light ring at distance 4 partly falls outside the symbol at the corners.
            if (x < 0 || y < 0 || x >= m.size || y >= m.size) continue;
            int d = std::max(std::abs(dx), std::abs(dy));
            m.setFunction(x, y, d != 2 && d != 4);
        }
}

void qrFormatInfo(QrMatrix& m, int mask)
{
    // Level M is 00, then the mask; 10 BCH bits; the result XOR 0x5412.
    int data = mask;
    int rem = data;
    // Divides by the BCH generator one bit at a time, leaving a 10-bit remainder.
    for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
    int bits = ((data << 10) | rem) ^ 0x5412;
    auto bit = [&](int i) { return ((bits >> i) & 1) != 0; };
    for (int i = 0; i <= 5; ++i) m.setFunction(8, i, bit(i));
    m.setFunction(8, 7, bit(6));
    m.setFunction(8, 8, bit(7));
    m.setFunction(7, 8, bit(8));
    for (int i = 9; i < 15; ++i) m.setFunction(14 - i, 8, bit(i));
    // The second copy is split between the right end of row 8 and the lower end of column 8.
    for (int i = 0; i < 8; ++i) m.setFunction(m.size - 1 - i, 8, bit(i));
    for (int i = 8; i < 15; ++i) m.setFunction(8, m.size - 15 + i, bit(i));
    // This module is dark in every symbol and carries no format bit.
    m.setFunction(8, m.size - 8, true);
}

void qrVersionInfo(QrMatrix& m, int version)
{
    int rem = version;
    for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
    int bits = (version << 12) | rem;
    // Two copies, one the transpose of the other, beside the top right and bottom left finders.
    for (int i = 0; i < 18; ++i) {
        bool dark = ((bits >> i) & 1) != 0;
        int a = m.size - 11 + i % 3, b = i / 3;
        m.setFunction(a, b, dark);
        m.setFunction(b, a, dark);
    }
}

std::vector<int> alignmentPositions(int version)
{
    if (version == 1) return {};
    int count = version / 7 + 2;
    int step = 2 * ((4 * version + 2 * count + 1) / (2 * count - 2));
    std::vector<int> result(static_cast<std::size_t>(count));
    result[0] = 6;
    // Filled from the far end backwards, so an uneven gap falls after the first entry. Version 7
    // has step 16 and gives 6, 22, 38.
    for (int i = count - 1, pos = version * 4 + 17 - 7; i >= 1; --i, pos -= step) result[static_cast<std::size_t>(i)] = pos;
    return result;
}

void qrFunctionPatterns(QrMatrix& m, int version)
{
    for (int i = 0; i < m.size; ++i) {
        m.setFunction(6, i, i % 2 == 0);
        m.setFunction(i, 6, i % 2 == 0);
    }
    qrFinder(m, 3, 3);
    qrFinder(m, m.size - 4, 3);
    qrFinder(m, 3, m.size - 4);
    std::vector<int> pos = alignmentPositions(version);
    int n = static_cast<int>(pos.size());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // These three corners already hold finder patterns.
            if ((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0)) continue;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    m.setFunction(pos[static_cast<std::size_t>(i)] + dx, pos[static_cast<std::size_t>(j)] + dy,
                                  std::max(std::abs(dx), std::abs(dy)) != 1);
        }
    // Mask 0 is a placeholder: it flags the format modules so that no data bit lands there. The
    // final values are written after masking.
    qrFormatInfo(m, 0);
    if (version >= 7) qrVersionInfo(m, version);
}

bool qrMaskBit(int k, int x, int y)
{
    switch (k) {
    case 0: return (x + y) % 2 == 0;
    case 1: return y % 2 == 0;
    case 2: return x % 3 == 0;
    case 3: return (x + y) % 3 == 0;
    case 4: return (x / 3 + y / 2) % 2 == 0;
    case 5: return x * y % 2 + x * y % 3 == 0;
    case 6: return (x * y % 2 + x * y % 3) % 2 == 0;
    default: return ((x + y) % 2 + x * y % 3) % 2 == 0;
    }
}

// An XOR, so a second call with the same mask undoes the first.
void applyMask(QrMatrix& m, int k)
{
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x)
            if (!m.isFunction(x, y) && qrMaskBit(k, x, y)) m.at(x, y) ^= 1;
}

// Lower is better. Adds up long runs, finder-like sequences, 2 x 2 blocks of one colour and an
// uneven share of dark modules.
long qrPenalty(const QrMatrix& m)
{
    const int n = m.size;
    long score = 0;
    static constexpr std::array<int, 11> kFinderLike{0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1};
    auto line = [&](auto module) {
        int run = 0;
        std::array<int, 11> history{};
        for (int p = 0; p < n; ++p) {
            int c = module(p);
            if (p > 0 && c == module(p - 1)) {
                ++run;
                // A run of 5 scores 3 and each further module 1, so a run of 7 scores 5.
                if (run == 5) score += 3;
                else if (run > 5) score += 1;
            } else {
                run = 1;
            }
            // Holds the last 11 modules; the comparison waits until p is 10, when all of them are
            // real.
            std::rotate(history.begin(), history.begin() + 1, history.end());
            history.back() = c;
            if (p >= 10 && (std::equal(history.begin(), history.end(), kFinderLike.begin()) ||
                            std::equal(history.begin(), history.end(), kFinderLike.rbegin())))
                score += 40;
        }
    };
    for (int y = 0; y < n; ++y) line([&](int p) { return static_cast<int>(m.at(p, y)); });
    for (int x = 0; x < n; ++x) line([&](int p) { return static_cast<int>(m.at(x, p)); });
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            int c = m.at(x, y);
            if (c == m.at(x + 1, y) && c == m.at(x, y + 1) && c == m.at(x + 1, y + 1)) score += 3;
        }
    long dark = std::count(m.modules.begin(), m.modules.end(), std::uint8_t{1});
    long total = static_cast<long>(n) * n;
    // Rounds up to steps of 5 percentage points from an even split: 50% dark adds 0, 53% adds 10
    // and 60% adds 20.
    score += 10 * ((std::labs(20 * dark - 10 * total) + total - 1) / total);
    return score;
}

// The symbol with the given mask, or with the lowest-scoring one when mask is negative.
QrCode buildQr(std::string_view text, int minVersion, int forcedMask)
{
    int version = std::clamp(minVersion, 1, kQrMaxVersion);
    auto countBits = [](int v) { return v <= 9 ? 8 : 16; };
    auto needed = [&](int v) { return 4L + countBits(v) + 8L * static_cast<long>(text.size()); };
    // The count field widens from 8 to 16 bits at version 10, so the need is worked out anew for
    // each version.
    while (needed(version) > 8L * qrDataCodewords(version)) {
        if (++version > kQrMaxVersion) return {};
    }
    const int capacityBits = 8 * qrDataCodewords(version);

    std::vector<bool> bits;
    qrAppendBits(bits, 0b0100, 4);
    qrAppendBits(bits, static_cast<std::uint32_t>(text.size()), countBits(version));
    for (char c : text) qrAppendBits(bits, static_cast<std::uint8_t>(c), 8);
    // The terminator is shortened when fewer than 4 bits are left.
    qrAppendBits(bits, 0, std::min(4, capacityBits - static_cast<int>(bits.size())));
    qrAppendBits(bits, 0, static_cast<int>((8 - bits.size() % 8) % 8));

    std::vector<std::uint8_t> data(bits.size() / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) data[i / 8] |= static_cast<std::uint8_t>(1u << (7 - i % 8));
    // The XOR flips the pad byte between 0xEC and 0x11.
    for (std::uint8_t pad = 0xEC; static_cast<int>(data.size()) < qrDataCodewords(version); pad ^= 0xEC ^ 0x11)
        data.push_back(pad);

    const int blocks = kLevelM[static_cast<std::size_t>(version)].blocks;
    const int ec = kLevelM[static_cast<std::size_t>(version)].ecPerBlock;
    const int raw = rawModules(version) / 8;
    const int shortLen = raw / blocks;
    // Version 10 has 346 bytes in 5 blocks: four of 69 and, for the remainder of 1, one of 70. The
    // longer blocks come last.
    const int shortBlocks = blocks - raw % blocks;
    const std::vector<std::uint8_t> divisor = qrRsDivisor(ec);
    std::vector<std::vector<std::uint8_t>> blockBytes;
    std::size_t next = 0;
    for (int j = 0; j < blocks; ++j) {
        std::size_t len = static_cast<std::size_t>(shortLen - ec + (j < shortBlocks ? 0 : 1));
        std::vector<std::uint8_t> block(data.begin() + static_cast<long>(next), data.begin() + static_cast<long>(next + len));
        next += len;
        std::vector<std::uint8_t> rem = qrRsRemainder(block, divisor);
        // A filler byte puts the error correction bytes at the same index in short and long
        // blocks; the interleaving below skips it.
        if (j < shortBlocks) block.push_back(0);
        block.insert(block.end(), rem.begin(), rem.end());
        blockBytes.push_back(std::move(block));
    }
    std::vector<std::uint8_t> codewords;
    for (std::size_t i = 0; i < blockBytes[0].size(); ++i)
        for (int j = 0; j < blocks; ++j)
            if (i != static_cast<std::size_t>(shortLen - ec) || j >= shortBlocks)
                codewords.push_back(blockBytes[static_cast<std::size_t>(j)][i]);

    QrMatrix m;
    m.size = 4 * version + 17;
    m.modules.assign(static_cast<std::size_t>(m.size) * m.size, 0);
    m.functionModules.assign(m.modules.size(), 0);
    qrFunctionPatterns(m, version);

    std::size_t bit = 0;
    const std::size_t totalBits = codewords.size() * 8;
    for (int right = m.size - 1; right >= 1; right -= 2) {
        // Column 6 is a timing line, so the column pairs to its left move over by one.
        if (right == 6) right = 5;
        bool upward = ((right + 1) & 2) == 0;
        for (int i = 0; i < m.size; ++i) {
            int y = upward ? m.size - 1 - i : i;
            for (int dx = 0; dx < 2; ++dx) {
                int x = right - dx;
                if (m.isFunction(x, y)) continue;
                // Spare modules after the last bit stay 0 but are still masked.
                if (bit < totalBits) {
                    m.at(x, y) = (codewords[bit / 8] >> (7 - bit % 8)) & 1;
                    ++bit;
                }
            }
        }
    }

    int mask = forcedMask;
    if (mask < 0) {
        long best = 0;
        for (int k = 0; k < 8; ++k) {
            // Each trial starts from the unmasked symbol, and its format bits are set before
            // scoring since they count towards the score.
            QrMatrix trial = m;
            applyMask(trial, k);
            qrFormatInfo(trial, k);
            long score = qrPenalty(trial);
            // A tie keeps the lower mask number.
            if (k == 0 || score < best) {
                best = score;
                mask = k;
            }
        }
    }
    applyMask(m, mask);
    qrFormatInfo(m, mask);
    return QrCode{m.size, version, mask, std::move(m.modules)};
}

}  // namespace

// Version 7 has 196 bytes less 4 * 18, so 124 for data.
int qrDataCodewords(int version)
{
    const QrLevelM& level = kLevelM[static_cast<std::size_t>(std::clamp(version, 1, kQrMaxVersion))];
    return rawModules(version) / 8 - level.blocks * level.ecPerBlock;
}

// The mode and count fields come off first: version 1 holds (128 - 12) / 8 = 14 bytes of text.
int qrByteCapacity(int version) { return (8 * qrDataCodewords(version) - 4 - (version <= 9 ? 8 : 16)) / 8; }

QrCode encodeQr(std::string_view text, int minVersion) { return buildQr(text, minVersion, -1); }

QrCode encodeQrWithMask(std::string_view text, int minVersion, int mask)
{
    // Clamping turns a negative mask into 0, so it cannot start the automatic choice.
    return buildQr(text, minVersion, std::clamp(mask, 0, 7));
}

}  // namespace zelt::links
