/*
 * Decodes the items of point-wise chunks: the 20-byte point, the GPS time, the colour and the
 * extra bytes. Each item takes its part of the raw first record in init, and each decode then
 * rebuilds the next value from the previous one and symbols of the shared ArithDecoder. Predictors
 * and models change with every point, so records must be decoded in order, none skipped, and the
 * items of a record in their listed order.
 */
#include "cloud/laz/laz_items_point10.h"

#include <cstring>
#include <vector>

#include "cloud/laz/laz_bytes.h"
#include "cloud/laz/laz_gps_time.h"
#include "cloud/laz/laz_integer_decoder.h"

namespace zelt::laz {

// Indexed [n][r] with the two 3-bit fields of flag byte 14; the result, 0 to 15, picks the slot
// whose intensity and x and y medians predict the point.
const std::uint8_t kReturnMap8[8][8] = {
    {15, 14, 13, 12, 11, 10, 9, 8},  {14, 0, 1, 3, 6, 10, 10, 9},    {13, 1, 2, 4, 7, 11, 11, 10},
    {12, 3, 4, 5, 8, 12, 12, 11},    {11, 6, 7, 8, 9, 13, 13, 12},   {10, 10, 11, 12, 13, 14, 14, 13},
    {9, 10, 11, 12, 13, 14, 15, 14}, {8, 9, 10, 11, 12, 13, 14, 15},
};

// The distance between n and r, so [3][1] is 2; it picks one of 8 remembered heights.
const std::uint8_t kReturnLevel8[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {1, 0, 1, 2, 3, 4, 5, 6}, {2, 1, 0, 1, 2, 3, 4, 5}, {3, 2, 1, 0, 1, 2, 3, 4},
    {4, 3, 2, 1, 0, 1, 2, 3}, {5, 4, 3, 2, 1, 0, 1, 2}, {6, 5, 4, 3, 2, 1, 0, 1}, {7, 6, 5, 4, 3, 2, 1, 0},
};

namespace {

// Works in place on last_, so a field that is not coded keeps its value from the previous point.
class Point10Item final : public PointwiseItem {
public:
    // The 64 symbols of changed_ are six flag bits. The context counts must cover what decode
    // computes: up to 20 + 1 for y, hence 22, and up to 18 + 1 for z, hence 20.
    Point10Item()
        : changed_(64),
          scanAngle_{SymbolModel(256), SymbolModel(256)},
          flags_(256, 256),
          classification_(256, 256),
          userData_(256, 256),
          icIntensity_(16, 4),
          icPointSource_(16, 1),
          icDx_(32, 2),
          icDy_(32, 22),
          icZ_(32, 20)
    {
    }

    // Intensities and heights start at 0, not at the raw record's values, so the first point in
    // each slot is coded against 0. The symbol models are not reset here, which is why each chunk
    // needs a new item.
    void init(const std::uint8_t* raw) override
    {
        std::memcpy(last_, raw, 20);
        for (int i = 0; i < 16; ++i) {
            medianX_[i].reset();
            medianY_[i].reset();
            lastIntensity_[i] = 0;
        }
        for (auto& h : lastHeight_) h = 0;
    }

    void decode(ArithDecoder& dec, std::uint8_t* out) override
    {
        std::uint8_t* l = last_;
        const std::uint32_t changed = dec.decodeSymbol(changed_);
        // The flag byte comes first because r and n, and with them every slot below, are taken
        // from its new value. A byte of 0x11 gives r = 1 and n = 2, so m = 1 and lvl = 1.
        if (changed & 32) l[14] = std::uint8_t(dec.decodeSymbol(flags_[l[14]]));
        const std::uint32_t r = l[14] & 7, n = (l[14] >> 3) & 7;
        const std::uint32_t m = kReturnMap8[n][r], lvl = kReturnLevel8[n][r];
        if (changed) {
            if (changed & 16) {
                lastIntensity_[m] = std::uint16_t(icIntensity_.decode(dec, lastIntensity_[m], m < 3 ? m : 3));
            }
            if (changed & 8) l[15] = std::uint8_t(dec.decodeSymbol(classification_[l[15]]));
            if (changed & 4) {
                const std::uint32_t v = dec.decodeSymbol(scanAngle_[(l[14] >> 6) & 1]);
                l[16] = foldByte(std::int32_t(v) + l[16]);
            }
            if (changed & 2) l[17] = std::uint8_t(dec.decodeSymbol(userData_[l[17]]));
            if (changed & 1) put16(l + 18, std::uint16_t(icPointSource_.decode(dec, get16(l + 18))));
        }
        // Written even when bit 16 is clear: unchanged then means equal to the last intensity of
        // slot m, which may differ from that of the previous point.
        put16(l + 12, lastIntensity_[m]);

        std::int32_t diff = std::int32_t(icDx_.decode(dec, std::uint32_t(medianX_[m].get()), n == 1));
        put32(l, get32(l) + std::uint32_t(diff));
        medianX_[m].add(diff);

        // The size of the x corrector hints at that of y. Its lowest bit is cleared to make room
        // for the n == 1 flag: k = 7 gives context 6, or 7 when n is 1, and k from 20 up shares 20
        // and 21.
        std::uint32_t k = icDx_.lastK();
        diff = std::int32_t(icDy_.decode(dec, std::uint32_t(medianY_[m].get()), (n == 1) + (k < 20 ? k & ~1u : 20)));
        put32(l + 4, get32(l + 4) + std::uint32_t(diff));
        medianY_[m].add(diff);

        // Lengths 7 and 10 average to 8, so z uses context 8 or 9. Unlike x and y, z is predicted
        // as a whole value, from the last height at the same level, not as a difference from the
        // previous point.
        k = (icDx_.lastK() + icDy_.lastK()) / 2;
        const std::uint32_t z = icZ_.decode(dec, std::uint32_t(lastHeight_[lvl]), (n == 1) + (k < 18 ? k & ~1u : 18));
        put32(l + 8, z);
        lastHeight_[lvl] = std::int32_t(z);
        std::memcpy(out, l, 20);
    }

private:
    std::uint8_t last_[20] = {};
    std::uint16_t lastIntensity_[16] = {};
    Median5 medianX_[16], medianY_[16];
    std::int32_t lastHeight_[8] = {};
    SymbolModel changed_;
    SymbolModel scanAngle_[2];
    LazyModels flags_, classification_, userData_;
    IntegerDecoder icIntensity_, icPointSource_, icDx_, icDy_, icZ_;
};

class GpsTimeItem final : public PointwiseItem {
public:
    GpsTimeItem() : gps_(false) {}
    void init(const std::uint8_t* raw) override { gps_.init(get64(raw)); }
    void decode(ArithDecoder& dec, std::uint8_t* out) override { put64(out, gps_.decode(dec)); }

private:
    GpsTimeDecoder gps_;
};

}  // namespace

// Colour of the point-wise and layered layouts: which bytes changed, then each byte's difference, with
// green and blue predicted from how red (and then green) changed.
void decodeRgb(ArithDecoder& dec, RgbModels& m, const std::uint16_t* last, std::uint16_t* rgb)
{
    // Bits 0 and 1 stand for the low and high byte of red, 2 and 3 for green, 4 and 5 for blue,
    // each with the diff model of the same number. Bit 6 says that green and blue are not simply
    // copies of red.
    const std::uint32_t sym = dec.decodeSymbol(m.byteUsed);
    std::int32_t corr;
    if (sym & 1) {
        corr = std::int32_t(dec.decodeSymbol(m.diff[0]));
        rgb[0] = foldByte(corr + (last[0] & 255));
    } else {
        rgb[0] = last[0] & 0xFF;
    }
    if (sym & 2) {
        corr = std::int32_t(dec.decodeSymbol(m.diff[1]));
        rgb[0] |= std::uint16_t(foldByte(corr + (last[0] >> 8)) << 8);
    } else {
        rgb[0] |= last[0] & 0xFF00;
    }
    if (sym & 64) {
        // If red's low byte went from 100 to 110 and green's was 50, green is predicted as 60.
        // Should green turn out as 58, blue is expected to change by (10 + 8) / 2 = 9. The symbols
        // come in the order green low, blue low, green high, blue high, and blue needs the
        // finished green byte.
        std::int32_t diff = (rgb[0] & 0xFF) - (last[0] & 0xFF);
        if (sym & 4) {
            corr = std::int32_t(dec.decodeSymbol(m.diff[2]));
            rgb[1] = foldByte(corr + clampByte(diff + (last[1] & 255)));
        } else {
            rgb[1] = last[1] & 0xFF;
        }
        if (sym & 16) {
            corr = std::int32_t(dec.decodeSymbol(m.diff[4]));
            diff = (diff + ((rgb[1] & 0xFF) - (last[1] & 0xFF))) / 2;
            rgb[2] = foldByte(corr + clampByte(diff + (last[2] & 255)));
        } else {
            rgb[2] = last[2] & 0xFF;
        }
        diff = (rgb[0] >> 8) - (last[0] >> 8);
        if (sym & 8) {
            corr = std::int32_t(dec.decodeSymbol(m.diff[3]));
            rgb[1] |= std::uint16_t(foldByte(corr + clampByte(diff + (last[1] >> 8))) << 8);
        } else {
            rgb[1] |= last[1] & 0xFF00;
        }
        if (sym & 32) {
            corr = std::int32_t(dec.decodeSymbol(m.diff[5]));
            diff = (diff + ((rgb[1] >> 8) - (last[1] >> 8))) / 2;
            rgb[2] |= std::uint16_t(foldByte(corr + clampByte(diff + (last[2] >> 8))) << 8);
        } else {
            rgb[2] |= last[2] & 0xFF00;
        }
    } else {
        // A grey point: red is copied whole and no further symbol is read.
        rgb[1] = rgb[0];
        rgb[2] = rgb[0];
    }
}

namespace {

class RgbItem final : public PointwiseItem {
public:
    void init(const std::uint8_t* raw) override
    {
        for (int i = 0; i < 3; ++i) last_[i] = get16(raw + 2 * i);
    }
    void decode(ArithDecoder& dec, std::uint8_t* out) override
    {
        // A separate array is needed, as decodeRgb still reads the old colour after it has begun
        // to write the new one.
        std::uint16_t rgb[3];
        decodeRgb(dec, models_, last_, rgb);
        for (int i = 0; i < 3; ++i) {
            last_[i] = rgb[i];
            put16(out + 2 * i, rgb[i]);
        }
    }

private:
    std::uint16_t last_[3] = {};
    RgbModels models_;
};

// Every extra byte has its own predecessor and its own model, so bytes of different meaning do not
// disturb each other's statistics.
class ByteItem final : public PointwiseItem {
public:
    explicit ByteItem(std::uint16_t size) : last_(size, 0)
    {
        models_.reserve(size);
        for (std::uint16_t i = 0; i < size; ++i) models_.emplace_back(256);
    }
    void init(const std::uint8_t* raw) override { std::memcpy(last_.data(), raw, last_.size()); }
    void decode(ArithDecoder& dec, std::uint8_t* out) override
    {
        for (std::size_t i = 0; i < last_.size(); ++i) {
            last_[i] = foldByte(std::int32_t(last_[i]) + std::int32_t(dec.decodeSymbol(models_[i])));
            out[i] = last_[i];
        }
    }

private:
    std::vector<std::uint8_t> last_;
    std::vector<SymbolModel> models_;
};

}  // namespace

// Only ByteItem takes its length from the item; the other three always write 20, 8 and 6 bytes.
std::unique_ptr<PointwiseItem> makePointwiseItem(const Item& item)
{
    switch (item.type) {
    case ItemType::Point10: return std::make_unique<Point10Item>();
    case ItemType::GpsTime11: return std::make_unique<GpsTimeItem>();
    case ItemType::Rgb12: return std::make_unique<RgbItem>();
    case ItemType::Byte: return std::make_unique<ByteItem>(item.size);
    default: return nullptr;
    }
}

}  // namespace zelt::laz
