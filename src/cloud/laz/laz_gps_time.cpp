#include "cloud/laz/laz_gps_time.h"

namespace zelt::laz {

namespace {
constexpr std::int32_t kMulti = 500;
constexpr std::int32_t kMultiMinus = -10;
constexpr std::int32_t kMultiUnchanged = kMulti - kMultiMinus + 1;
constexpr std::int32_t kMultiCodeFull = kMulti - kMultiMinus + 2;
constexpr std::int32_t kMultiTotal = kMulti - kMultiMinus + 6;
// The layered coding has no "unchanged" code (the point item signals unchanged times), so its codes for a
// full time and for switching sequence come one lower.
constexpr std::int32_t kLayeredCodeFull = kMultiCodeFull - 1;

std::int32_t times(std::int32_t a, std::int32_t b) { return std::int32_t(std::uint32_t(a) * std::uint32_t(b)); }
}  // namespace

GpsTimeDecoder::GpsTimeDecoder(bool layered)
    : layered_(layered), multi_(layered ? kMultiTotal - 1 : kMultiTotal), zeroDiff_(layered ? 5 : 6), ic_(32, 9)
{
}

void GpsTimeDecoder::init(std::uint64_t firstTimeBits)
{
    last_ = next_ = 0;
    for (int i = 0; i < 4; ++i) {
        time_[i] = 0;
        diff_[i] = 0;
        extremeCounter_[i] = 0;
    }
    time_[0] = firstTimeBits;
}

void GpsTimeDecoder::readFull(ArithDecoder& dec)
{
    next_ = (next_ + 1) & 3;
    const std::uint32_t high = ic_.decode(dec, std::uint32_t(time_[last_] >> 32), 8);
    time_[next_] = (std::uint64_t(high) << 32) | dec.readInt();
    last_ = next_;
    diff_[last_] = 0;
    extremeCounter_[last_] = 0;
}

bool GpsTimeDecoder::decodeOnce(ArithDecoder& dec)
{
    if (diff_[last_] == 0) {
        // Codes after a zero difference: 0 unchanged, 1 a 32-bit difference, 2 a full time, 3-5 another
        // sequence; the layered form has no "unchanged" code, so its codes start at 1.
        const std::int32_t multi = std::int32_t(dec.decodeSymbol(zeroDiff_)) + (layered_ ? 1 : 0);
        if (multi == 1) {
            diff_[last_] = std::int32_t(ic_.decode(dec, 0, 0));
            time_[last_] += std::uint64_t(std::int64_t(diff_[last_]));
            extremeCounter_[last_] = 0;
        } else if (multi == 2) {
            readFull(dec);
        } else if (multi > 2) {
            last_ = (last_ + std::uint32_t(multi) - 2) & 3;
            return false;
        }
        return true;
    }
    std::int32_t multi = std::int32_t(dec.decodeSymbol(multi_));

    const std::int32_t limit = layered_ ? kLayeredCodeFull : kMultiUnchanged;
    const std::int32_t codeFull = layered_ ? kLayeredCodeFull : kMultiCodeFull;
    if (multi == 1) {
        time_[last_] += std::uint64_t(std::int64_t(std::int32_t(ic_.decode(dec, std::uint32_t(diff_[last_]), 1))));
        extremeCounter_[last_] = 0;
    } else if (multi < limit) {
        std::int32_t d;
        auto extreme = [&] {
            if (++extremeCounter_[last_] > 3) {
                diff_[last_] = d;
                extremeCounter_[last_] = 0;
            }
        };
        if (multi == 0) {
            d = std::int32_t(ic_.decode(dec, 0, 7));
            extreme();
        } else if (multi < kMulti) {
            d = std::int32_t(ic_.decode(dec, std::uint32_t(times(multi, diff_[last_])), multi < 10 ? 2 : 3));
        } else if (multi == kMulti) {
            d = std::int32_t(ic_.decode(dec, std::uint32_t(times(kMulti, diff_[last_])), 4));
            extreme();
        } else {
            multi = kMulti - multi;
            if (multi > kMultiMinus) {
                d = std::int32_t(ic_.decode(dec, std::uint32_t(times(multi, diff_[last_])), 5));
            } else {
                d = std::int32_t(ic_.decode(dec, std::uint32_t(times(kMultiMinus, diff_[last_])), 6));
                extreme();
            }
        }
        time_[last_] += std::uint64_t(std::int64_t(d));
    } else if (multi == codeFull) {
        readFull(dec);
    } else if (multi > codeFull) {
        last_ = (last_ + std::uint32_t(multi - codeFull)) & 3;
        return false;
    }
    // The point-wise "unchanged" code leaves the time as it is.
    return true;
}

std::uint64_t GpsTimeDecoder::decode(ArithDecoder& dec)
{
    // A valid stream switches sequence at most a few times in a row; damaged data could do so forever.
    for (int i = 0; i < 8 && !decodeOnce(dec); ++i) {
    }
    return time_[last_];
}

}  // namespace zelt::laz
