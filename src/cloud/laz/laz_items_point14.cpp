/*
 * Decodes layered records attribute by attribute, each group from its own arithmetic stream, and
 * writes them back in their raw byte layout. The layer sizes of all items have to be read before
 * any init, and init has to run before decode. For each record the point item must decode first,
 * because it sets in `context` the channel by which colour and extra bytes choose their history.
 * An item holds up to four channel histories, made when a channel first occurs and dropped at the
 * next init.
 */
#include "cloud/laz/laz_items_point14.h"

#include <cstring>
#include <span>
#include <vector>

#include "cloud/laz/laz_arith_decoder.h"
#include "cloud/laz/laz_gps_time.h"
#include "cloud/laz/laz_integer_decoder.h"
#include "cloud/laz/laz_items_point10.h"

namespace zelt::laz {

namespace {

// Point context by (number of returns, return number): single, first/last of two, first/intermediate/last
// of many; odd combinations are folded into these.
const std::uint8_t kReturnMap6[16][16] = {
    {0, 1, 2, 3, 4, 5, 3, 4, 4, 5, 5, 5, 5, 5, 5, 5}, {1, 0, 1, 3, 4, 5, 3, 4, 4, 5, 5, 5, 5, 5, 5, 5},
    {2, 1, 2, 4, 4, 5, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5}, {3, 3, 4, 5, 4, 5, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5},
    {4, 3, 4, 4, 5, 5, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5}, {5, 3, 4, 4, 4, 5, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5},
    {3, 3, 4, 4, 4, 4, 5, 4, 4, 5, 5, 5, 5, 5, 5, 5}, {4, 3, 4, 4, 4, 4, 4, 5, 4, 5, 5, 5, 5, 5, 5, 5},
    {4, 3, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5}, {5, 3, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5},
    {5, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5}, {5, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5},
    {5, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5}, {5, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5},
    {5, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5}, {5, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5},
};

// Level of a return: how far it is from the last one, at most 7.
std::uint32_t returnLevel(std::uint32_t n, std::uint32_t r)
{
    // Subtracting the smaller from the larger keeps the unsigned difference from wrapping, and the
    // cap makes the result an index into the eight entries of lastZ. Return 2 of 10 gives min(8,
    // 7) = 7.
    const std::uint32_t d = n > r ? n - r : r - n;
    return d < 7 ? d : 7;
}

// One layer: its bytes in the chunk and its decoder; `active` when it holds any bytes.
struct Layer {
    std::uint32_t bytes = 0;
    bool active = false;
    ArithDecoder dec;

    bool start(Cursor& c)
    {
        // Cleared first, so that a layer started before and now empty does not go on with its old
        // decoder.
        active = false;
        if (bytes == 0) return true;
        const std::uint8_t* p;
        if (!c.take(bytes, p)) return false;
        dec.init(p, bytes);
        active = true;
        return true;
    }
    // A sound layer ends exactly where its decoder stops reading.
    bool overran() const { return active && (dec.overrun() > 0 || dec.consumed() != bytes); }
    // Can be asked in mid-chunk, where unread bytes are still normal; overran also counts
    // leftovers and so has a meaning only after the last point.
    bool pastEnd() const { return active && dec.overrun() > 0; }
};

// The byte counts of a run of layers come first, in layer order; each layer's bytes follow in the same order.
bool readLayerSizes(Cursor& c, std::span<Layer> layers)
{
    for (Layer& l : layers)
        if (!c.take32(l.bytes)) return false;
    return true;
}
bool startLayers(Cursor& c, std::span<Layer> layers)
{
    for (Layer& l : layers)
        if (!l.start(c)) return false;
    return true;
}
bool anyPastEnd(std::span<const Layer> layers)
{
    for (const Layer& l : layers)
        if (l.pastEnd()) return true;
    return false;
}

// One 30-byte point record, unpacked so that single attributes can be predicted and replaced. load
// and store must mirror each other bit for bit, as unchanged attributes are written back from
// here.
struct Point14 {
    std::int32_t x = 0, y = 0, z = 0;
    std::uint16_t intensity = 0;
    std::uint8_t returnNumber = 0, returnCount = 0;  // 4 bits each
    std::uint8_t classFlags = 0, channel = 0, scanDirection = 0, edge = 0;
    std::uint8_t classification = 0, userData = 0;
    std::int16_t scanAngle = 0;
    std::uint16_t pointSource = 0;
    std::uint64_t gpsTime = 0;  // the bits of the double
    bool gpsTimeChanged = false;

    void load(const std::uint8_t* raw)
    {
        x = std::int32_t(get32(raw));
        y = std::int32_t(get32(raw + 4));
        z = std::int32_t(get32(raw + 8));
        intensity = get16(raw + 12);
        // The low half of byte 14 is the return number and the high half the number of returns:
        // 0x31 is return 1 of 3.
        returnNumber = raw[14] & 15;
        returnCount = raw[14] >> 4;
        classFlags = raw[15] & 15;
        channel = (raw[15] >> 4) & 3;
        scanDirection = (raw[15] >> 6) & 1;
        edge = raw[15] >> 7;
        classification = raw[16];
        userData = raw[17];
        scanAngle = std::int16_t(get16(raw + 18));
        pointSource = get16(raw + 20);
        gpsTime = get64(raw + 22);
        gpsTimeChanged = false;
    }
    void store(std::uint8_t* out) const
    {
        put32(out, std::uint32_t(x));
        put32(out + 4, std::uint32_t(y));
        put32(out + 8, std::uint32_t(z));
        put16(out + 12, intensity);
        out[14] = std::uint8_t(returnNumber | (returnCount << 4));
        out[15] = std::uint8_t(classFlags | (channel << 4) | (scanDirection << 6) | (edge << 7));
        out[16] = classification;
        out[17] = userData;
        put16(out + 18, std::uint16_t(scanAngle));
        put16(out + 20, pointSource);
        put64(out + 22, gpsTime);
    }
};

// Predictions and models of one scanner channel.
struct Channel14 {
    Point14 last;
    std::uint16_t lastIntensity[8];
    // Six contexts from kReturnMap6, each split by whether the GPS time changed.
    Median5 medianX[12], medianY[12];
    std::int32_t lastZ[8];
    // Eight contexts for the three bits of lpr in decode; the 128 symbols are combinations of
    // seven change bits.
    SymbolModel changed[8] = {SymbolModel(128), SymbolModel(128), SymbolModel(128), SymbolModel(128),
                              SymbolModel(128), SymbolModel(128), SymbolModel(128), SymbolModel(128)};
    SymbolModel scannerChannel{3};
    LazyModels returnCount{16, 16}, returnNumber{16, 16};
    // Thirteen symbols are enough: steps of 0, +1 and -1 have codes of their own in the change
    // bits, which leaves +2 to +14 modulo 16.
    SymbolModel returnNumberGpsSame{13};
    // The second number is the count of contexts, which the expressions in decode must stay below:
    // y reaches 20 + 1 = 21 and z reaches 18 + 1 = 19.
    IntegerDecoder icDx{32, 2}, icDy{32, 22}, icZ{32, 20};
    LazyModels classification{64, 256}, flags{64, 64}, userData{64, 256};
    IntegerDecoder icIntensity{16, 4}, icScanAngle{16, 2}, icPointSource{16, 1};
    GpsTimeDecoder gps{true};

    // A channel first met in mid-chunk starts from the last point of the channel before it. Its
    // values are carried over, while symbol models and medians start fresh.
    explicit Channel14(const Point14& from)
    {
        last = from;
        last.gpsTimeChanged = false;
        for (auto& z : lastZ) z = from.z;
        for (auto& i : lastIntensity) i = from.intensity;
        gps.init(from.gpsTime);
    }
};

// The order is that of the sizes and bytes in the chunk, since layers_ is read front to back;
// kLayerNames14 must follow it too.
enum Layer14 { XY, Z, Class, Flags, Intensity, ScanAngle, UserData, PointSource, GpsTime, LayerCount };
const char* const kLayerNames14[LayerCount] = {"coordinate and return", "elevation", "classification",
                                               "flags", "intensity", "scan angle",
                                               "user data", "point source", "GPS time"};

class Point14Item final : public LayeredItem {
public:
    bool readSizes(Cursor& c) override { return readLayerSizes(c, layers_); }

    bool init(Cursor& c, const std::uint8_t* raw, std::uint32_t& context) override
    {
        if (!startLayers(c, layers_)) return false;
        // The coordinate layer is decoded for every point: without bytes it reads as past its end.
        if (!layers_[XY].active) {
            layers_[XY].dec.init(nullptr, 0);
            layers_[XY].active = true;
        }
        Point14 first;
        first.load(raw);
        // Dropping all channels keeps the predictions and models of an earlier chunk out of this
        // one.
        for (auto& ch : channels_) ch.reset();
        current_ = first.channel;
        channels_[current_] = std::make_unique<Channel14>(first);
        context = current_;
        return true;
    }

    // Updates the channel's last point in place, so an attribute with an empty layer or a clear
    // change bit simply keeps its value. The coordinate layer goes first: it yields the change
    // bits and returns that select the models for the later layers.
    void decode(std::uint8_t* out, std::uint32_t& context) override
    {
        Channel14* ch = channels_[current_].get();
        ArithDecoder& xy = layers_[XY].dec;

        // Context from the previous point, taken before any channel switch: 1 for a first return,
        // 2 for a last one, 4 for a changed GPS time. A single return with a new time gives 7.
        std::uint32_t lpr = ch->last.returnNumber == 1 ? 1 : 0;
        lpr += ch->last.returnNumber >= ch->last.returnCount ? 2 : 0;
        lpr += ch->last.gpsTimeChanged ? 4 : 0;
        const std::uint32_t changed = xy.decodeSymbol(ch->changed[lpr]);

        if (changed & (1 << 6)) {
            const std::uint32_t diff = xy.decodeSymbol(ch->scannerChannel);
            // The coded step cannot name the current channel: from channel 2, symbol 1 leads to (2
            // + 1 + 1) % 4 = 0, and symbols 0 to 2 reach the other three.
            const std::uint32_t next = (current_ + diff + 1) % 4;
            if (!channels_[next]) channels_[next] = std::make_unique<Channel14>(ch->last);
            current_ = next;
            ch = channels_[current_].get();
            ch->last.channel = std::uint8_t(current_);
        }
        context = current_;
        Point14& p = ch->last;
        // gpsChanged also selects contexts further down, so it counts even when the GPS layer is
        // empty.
        const bool pointSourceChanged = changed & (1 << 5);
        const bool gpsChanged = changed & (1 << 4);
        const bool scanAngleChanged = changed & (1 << 3);

        std::uint32_t n = p.returnCount;
        if (changed & (1 << 2)) {
            n = xy.decodeSymbol(ch->returnCount[n]);
            p.returnCount = std::uint8_t(n);
        }
        std::uint32_t r = p.returnNumber;
        // The two low bits mean same, next, previous or coded; adding 15 steps back by one modulo
        // 16. With an unchanged GPS time the coded form is a step: from return 3, symbol 4 gives 3
        // + 4 + 2 = 9.
        switch (changed & 3) {
        case 0: break;
        case 1: r = (r + 1) % 16; break;
        case 2: r = (r + 15) % 16; break;
        default:
            if (gpsChanged)
                r = xy.decodeSymbol(ch->returnNumber[r]);
            else
                r = (r + xy.decodeSymbol(ch->returnNumberGpsSame) + 2) % 16;
            break;
        }
        p.returnNumber = std::uint8_t(r);

        // Both n and r stay below 16, the size of the map. Return 2 of 3 gives m = 4 and level 1.
        const std::uint32_t m = kReturnMap6[n][r];
        const std::uint32_t level = returnLevel(n, r);
        // 3 is a single return, 2 the first of several, 1 the last and 0 one in between.
        std::uint32_t cpr = r == 1 ? 2 : 0;
        cpr += r >= n ? 1 : 0;

        const std::uint32_t mi = (m << 1) | (gpsChanged ? 1 : 0);
        std::int32_t diff = std::int32_t(ch->icDx.decode(xy, std::uint32_t(ch->medianX[mi].get()), n == 1));
        // Added as unsigned because corrupt data can push the sum out of range, and signed
        // overflow would be undefined.
        p.x = std::int32_t(std::uint32_t(p.x) + std::uint32_t(diff));
        ch->medianX[mi].add(diff);
        // The k of the x decode selects the y context, so x must come first. Clearing its low bit
        // leaves room for the single-return flag: k = 7 on a single return gives 1 + 6 = 7, and k
        // of 20 or more gives 20 or 21.
        std::uint32_t k = ch->icDx.lastK();
        diff = std::int32_t(
            ch->icDy.decode(xy, std::uint32_t(ch->medianY[mi].get()), (n == 1) + (k < 20 ? k & ~1u : 20)));
        p.y = std::int32_t(std::uint32_t(p.y) + std::uint32_t(diff));
        ch->medianY[mi].add(diff);

        if (layers_[Z].active) {
            // Averages the k of both coordinates: 9 and 12 give 10. The prediction is the
            // channel's last elevation at the same return level, not that of the previous point,
            // which may lie on another surface.
            k = (ch->icDx.lastK() + ch->icDy.lastK()) / 2;
            p.z = std::int32_t(ch->icZ.decode(layers_[Z].dec, std::uint32_t(ch->lastZ[level]),
                                              (n == 1) + (k < 18 ? k & ~1u : 18)));
            ch->lastZ[level] = p.z;
        }
        if (layers_[Class].active) {
            // Five bits of the old class and the single-return flag make 64 contexts; classes 32
            // apart share one.
            const std::uint32_t ccc = ((p.classification & 0x1Fu) << 1) + (cpr == 3 ? 1 : 0);
            p.classification = std::uint8_t(layers_[Class].dec.decodeSymbol(ch->classification[ccc]));
        }
        if (layers_[Flags].active) {
            const std::uint32_t lastFlags = (p.edge << 5) | (p.scanDirection << 4) | p.classFlags;
            const std::uint32_t f = layers_[Flags].dec.decodeSymbol(ch->flags[lastFlags]);
            p.edge = (f >> 5) & 1;
            p.scanDirection = (f >> 4) & 1;
            p.classFlags = f & 15;
        }
        if (layers_[Intensity].active) {
            const std::uint32_t slot = (cpr << 1) | (gpsChanged ? 1 : 0);
            p.intensity = std::uint16_t(ch->icIntensity.decode(layers_[Intensity].dec, ch->lastIntensity[slot], cpr));
            ch->lastIntensity[slot] = p.intensity;
        }
        if (layers_[ScanAngle].active && scanAngleChanged) {
            // The angle is sign-extended for the prediction, so -5 enters as 0xFFFFFFFB, and the
            // result is cut back to 16 bits.
            p.scanAngle = std::int16_t(std::uint16_t(ch->icScanAngle.decode(
                layers_[ScanAngle].dec, std::uint32_t(std::int32_t(p.scanAngle)), gpsChanged ? 1 : 0)));
        }
        if (layers_[UserData].active)
            p.userData = std::uint8_t(layers_[UserData].dec.decodeSymbol(ch->userData[p.userData / 4]));
        if (layers_[PointSource].active && pointSourceChanged)
            p.pointSource = std::uint16_t(ch->icPointSource.decode(layers_[PointSource].dec, p.pointSource));
        if (layers_[GpsTime].active && gpsChanged) p.gpsTime = ch->gps.decode(layers_[GpsTime].dec);

        p.store(out);
        // Set after store because it is no part of the record; it feeds lpr when this channel is
        // next used.
        p.gpsTimeChanged = gpsChanged;
    }

    std::string shortLayer() const override
    {
        for (int i = 0; i < LayerCount; ++i)
            if (layers_[i].overran()) return kLayerNames14[i];
        return "";
    }
    bool overrun() const override { return anyPastEnd(layers_); }

private:
    Layer layers_[LayerCount];
    std::unique_ptr<Channel14> channels_[4];
    std::uint32_t current_ = 0;
};

// Colour, and colour with near infrared, of the layered layout.
struct ColourChannel {
    // The fourth entry is near infrared and stays 0 for plain colour.
    std::uint16_t last[4] = {0, 0, 0, 0};
    RgbModels rgb;
    SymbolModel nirUsed{4};
    SymbolModel nirDiff[2] = {SymbolModel(256), SymbolModel(256)};
};

class ColourItem final : public LayeredItem {
public:
    explicit ColourItem(bool nir) : nir_(nir) {}

    bool readSizes(Cursor& c) override
    {
        if (!c.take32(rgb_.bytes)) return false;
        // Without near infrared nirLayer_ keeps zero bytes and stays inactive, so the checks below
        // can ask it regardless.
        return !nir_ || c.take32(nirLayer_.bytes);
    }
    bool init(Cursor& c, const std::uint8_t* raw, std::uint32_t& context) override
    {
        if (!rgb_.start(c)) return false;
        if (nir_ && !nirLayer_.start(c)) return false;
        for (auto& ch : channels_) ch.reset();
        // Relies on the point item's init having already set `context` for this chunk.
        current_ = context & 3;
        channels_[current_] = std::make_unique<ColourChannel>();
        for (int i = 0; i < (nir_ ? 4 : 3); ++i) channels_[current_]->last[i] = get16(raw + 2 * i);
        return true;
    }
    void decode(std::uint8_t* out, std::uint32_t& context) override
    {
        ColourChannel* ch = channels_[current_].get();
        if (context != current_) {
            const std::uint32_t next = context & 3;
            // A new channel takes over the last colour of the channel before it, but with fresh
            // models.
            if (!channels_[next]) {
                channels_[next] = std::make_unique<ColourChannel>();
                std::memcpy(channels_[next]->last, ch->last, sizeof ch->last);
            }
            current_ = next;
            ch = channels_[current_].get();
        }
        std::uint16_t* last = ch->last;
        if (rgb_.active) {
            std::uint16_t rgb[3];
            decodeRgb(rgb_.dec, ch->rgb, last, rgb);
            for (int i = 0; i < 3; ++i) last[i] = rgb[i];
        }
        if (nir_ && nirLayer_.active) {
            ArithDecoder& dec = nirLayer_.dec;
            const std::uint32_t sym = dec.decodeSymbol(ch->nirUsed);
            std::uint16_t v;
            // Bit 0 of the symbol marks a coded low byte, bit 1 a coded high byte; an unmarked
            // byte is kept. Differences wrap modulo 256: a low byte of 250 and symbol 10 give 260,
            // stored as 4.
            if (sym & 1)
                v = foldByte(std::int32_t(dec.decodeSymbol(ch->nirDiff[0])) + (last[3] & 255));
            else
                v = last[3] & 0xFF;
            if (sym & 2)
                v |= std::uint16_t(foldByte(std::int32_t(dec.decodeSymbol(ch->nirDiff[1])) + (last[3] >> 8)) << 8);
            else
                v |= last[3] & 0xFF00;
            last[3] = v;
        }
        for (int i = 0; i < (nir_ ? 4 : 3); ++i) put16(out + 2 * i, last[i]);
    }
    bool overrun() const override { return rgb_.pastEnd() || nirLayer_.pastEnd(); }
    std::string shortLayer() const override
    {
        if (rgb_.overran()) return "colour";
        if (nirLayer_.overran()) return "near infrared";
        return "";
    }

private:
    bool nir_;
    Layer rgb_, nirLayer_;
    std::unique_ptr<ColourChannel> channels_[4];
    std::uint32_t current_ = 0;
};

// Extra bytes of the layered layout: one layer per byte.
class Bytes14Item final : public LayeredItem {
public:
    explicit Bytes14Item(std::uint16_t size) : size_(size), layers_(size) {}

    bool readSizes(Cursor& c) override { return readLayerSizes(c, layers_); }
    bool init(Cursor& c, const std::uint8_t* raw, std::uint32_t& context) override
    {
        if (!startLayers(c, layers_)) return false;
        for (auto& ch : channels_) ch.reset();
        current_ = context & 3;
        channels_[current_] = std::make_unique<Channel>(size_);
        std::memcpy(channels_[current_]->last.data(), raw, size_);
        return true;
    }
    void decode(std::uint8_t* out, std::uint32_t& context) override
    {
        Channel* ch = channels_[current_].get();
        if (context != current_) {
            const std::uint32_t next = context & 3;
            if (!channels_[next]) {
                channels_[next] = std::make_unique<Channel>(size_);
                // Copied before current_ moves on, while ch still points to the previous record's
                // channel.
                channels_[next]->last = ch->last;
            }
            current_ = next;
            ch = channels_[current_].get();
        }
        for (std::size_t i = 0; i < size_; ++i) {
            // The symbol is a difference modulo 256: 200 and symbol 100 give 300, stored as 44. A
            // byte with an empty layer repeats its last value.
            if (layers_[i].active)
                ch->last[i] = foldByte(std::int32_t(ch->last[i]) +
                                       std::int32_t(layers_[i].dec.decodeSymbol(ch->models[i])));
            out[i] = ch->last[i];
        }
    }
    bool overrun() const override { return anyPastEnd(layers_); }
    std::string shortLayer() const override
    {
        for (std::size_t i = 0; i < layers_.size(); ++i)
            if (layers_[i].overran()) return "extra byte " + std::to_string(i + 1);
        return "";
    }

private:
    struct Channel {
        explicit Channel(std::size_t n) : last(n, 0)
        {
            models.reserve(n);
            for (std::size_t i = 0; i < n; ++i) models.emplace_back(256);
        }
        std::vector<std::uint8_t> last;
        std::vector<SymbolModel> models;
    };
    std::size_t size_;
    std::vector<Layer> layers_;
    std::unique_ptr<Channel> channels_[4];
    std::uint32_t current_ = 0;
};

}  // namespace

// Gives null for types outside the layered layout. Both colour types share one class, and Byte14
// gets as many layers as the item has bytes.
std::unique_ptr<LayeredItem> makeLayeredItem(const Item& item)
{
    switch (item.type) {
    case ItemType::Point14: return std::make_unique<Point14Item>();
    case ItemType::Rgb14: return std::make_unique<ColourItem>(false);
    case ItemType::RgbNir14: return std::make_unique<ColourItem>(true);
    case ItemType::Byte14: return std::make_unique<Bytes14Item>(item.size);
    default: return nullptr;
    }
}

}  // namespace zelt::laz
