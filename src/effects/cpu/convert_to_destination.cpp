/*
 * Turns the working image, four floats per pixel, into the destination's pixel type and channel
 * order inside the memory block both share. convertToDestination checks the layouts and picks a
 * store function; convertRows walks the rows and hands it groups of four pixels, then single ones.
 * The SSE2 paths have to agree with the scalar encoders, because both can serve pixels of one row.
 */
#include "effects/cpu/cursors.h"
#include "effects/cpu/image_pair.h"
#include "effects/cpu/pixel_formats.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace me {
namespace {

// Each destination pixel lies at or before the working pixel it is made from (same block,
// rows no longer, pixels no wider), and a group is read whole before it is written, so the
// conversion never overwrites input it still needs.
template <typename Store>
void convertRows(const CpuImage& working, const CpuImage& destination, std::int32_t outBytes,
                 Store store) {
    const auto& rect = working.desc().rect;
    RowCursor in = RowCursor::raw(working, rect.x, rect.y);
    RowCursor out = RowCursor::raw(destination, rect.x, rect.y);
    constexpr std::int32_t kGroup = 4;
    for (std::int32_t y = 0; y < rect.height; ++y, in.nextRow(), out.nextRow()) {
        const std::byte* src = in.rowStart;
        std::byte* dst = out.rowStart;
        std::int32_t x = 0;
        // A row 10 pixels wide runs two groups and then two single pixels. For 8-bit output a
        // group reads 64 bytes and writes 16.
        for (; x + kGroup <= rect.width;
             x += kGroup, src += 16 * kGroup, dst += outBytes * kGroup) {
            float channels[4 * kGroup];
            std::memcpy(channels, src, sizeof channels);
            store(dst, channels, kGroup);
        }
        for (; x < rect.width; ++x, src += 16, dst += outBytes) {
            float channels[4];
            std::memcpy(channels, src, sizeof channels);
            store(dst, channels, 1);
        }
    }
}

// Each channel through encode, stored R, G, B, A, or B, G, R, A.
template <bool Bgr, typename Encode>
void storeChannels(std::byte* out, const float* c, std::int32_t count, Encode encode) {
    using Channel = decltype(encode(0.0f));
    // Room for four pixels of four channels, so count must not exceed 4.
    Channel channels[16];
    for (std::int32_t i = 0; i < count; ++i) {
        channels[4 * i + 0] = encode(c[4 * i + (Bgr ? 2 : 0)]);
        channels[4 * i + 1] = encode(c[4 * i + 1]);
        channels[4 * i + 2] = encode(c[4 * i + (Bgr ? 0 : 2)]);
        channels[4 * i + 3] = encode(c[4 * i + 3]);
    }
    std::memcpy(out, channels, std::size_t(count) * 4 * sizeof(Channel));
}

// Only a full group takes the SSE2 path; the single pixels at a row's end go through floatToByte.
template <bool Bgr>
void storeBytes(std::byte* out, const float* c, std::int32_t count) {
#if defined(__SSE2__)
    if (count == 4) {
        // Same rule as floatToByte: max with 0 first turns NaN into 0, then min with 1.
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(255.0f);
        __m128i ints[4];
        for (int i = 0; i < 4; ++i) {
            __m128 v = _mm_loadu_ps(c + 4 * i);
            if constexpr (Bgr)
                v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));
            v = _mm_mul_ps(_mm_min_ps(_mm_max_ps(v, zero), one), scale);
            // Truncates, so 0.5 is scaled to 127.5 and stored as 127. The clamp keeps values
            // within 0 to 255, so the saturating packs below leave them unchanged.
            ints[i] = _mm_cvttps_epi32(v);
        }
        const __m128i words = _mm_packs_epi32(ints[0], ints[1]);
        const __m128i words2 = _mm_packs_epi32(ints[2], ints[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words2));
        return;
    }
#endif
    storeChannels<Bgr>(out, c, count, floatToByte);
}

#if defined(__SSE2__)
// floatToCpuHalf on four channels; false (nothing stored) when one of them would be subnormal.
inline bool storeFourHalves(std::byte* out, __m128 v) {
    // Adds half of the lowest mantissa bit that survives the 13-bit shift, so the shift rounds. A
    // carry can reach the exponent, which is why e is read afterwards.
    const __m128i x = _mm_add_epi32(_mm_castps_si128(v), _mm_set1_epi32(0x1000));
    const __m128i e = _mm_and_si128(_mm_srli_epi32(x, 23), _mm_set1_epi32(0xff));
    // Exponents 102 to 112 need a subnormal half. Smaller ones pass and end as signed zero, since
    // normal is masked in only from 113 up.
    const __m128i subnormal = _mm_and_si128(_mm_cmpgt_epi32(e, _mm_set1_epi32(101)),
                                            _mm_cmplt_epi32(e, _mm_set1_epi32(113)));
    if (_mm_movemask_epi8(subnormal) != 0)
        return false;
    const __m128i m = _mm_and_si128(x, _mm_set1_epi32(0x7fffff));
    // Subtracting 16 and keeping five bits rebiases the exponent from 127 to 15. For 1.0, 127 - 16
    // = 111, whose low five bits are 15, giving 0x3c00.
    const __m128i normal = _mm_or_si128(
        _mm_slli_epi32(_mm_and_si128(_mm_sub_epi32(e, _mm_set1_epi32(16)), _mm_set1_epi32(0x1f)),
                       10),
        _mm_srli_epi32(m, 13));
    __m128i h = _mm_and_si128(_mm_srli_epi32(x, 16), _mm_set1_epi32(0x8000));
    h = _mm_or_si128(h, _mm_and_si128(_mm_cmpgt_epi32(e, _mm_set1_epi32(112)), normal));
    // From 2^17 up, infinity included, all fifteen bits below the sign are set.
    h = _mm_or_si128(
        h, _mm_and_si128(_mm_cmpgt_epi32(e, _mm_set1_epi32(143)), _mm_set1_epi32(0x7fff)));
    // Sign-extend the 16-bit results so the saturating pack keeps their bits.
    h = _mm_srai_epi32(_mm_slli_epi32(h, 16), 16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(h, h));
    return true;
}
#endif

// A refused pixel ends the loop, and the scalar path redoes the whole group, overwriting pixels
// already stored. This works because c is convertRows' local copy, not the memory behind out.
template <bool Bgr>
void storeHalves(std::byte* out, const float* c, std::int32_t count) {
#if defined(__SSE2__)
    bool stored = true;
    for (std::int32_t i = 0; i < count && stored; ++i) {
        __m128 v = _mm_loadu_ps(c + 4 * i);
        if constexpr (Bgr)
            v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));
        stored = storeFourHalves(out + 8 * i, v);
    }
    if (stored)
        return;
#endif
    storeChannels<Bgr>(out, c, count, floatToCpuHalf);
}

void storeSwapped(std::byte* out, const float* c, std::int32_t count) {
    storeChannels<true>(out, c, count, [](float v) { return v; });
}

} // namespace

CpuImage ImagePair::convertToDestination() {
    CpuImage result;
    const auto& out = destination.desc();
    const auto& in = working.desc();
    const bool sameBlock = working.memory().data() == destination.memory().data();
    // convertRows needs these conditions to work in place: longer destination rows would run over
    // working rows not yet read. On failure the caller gets an image without memory.
    if (isEmpty() || !sameBlock || !out.isDrawable() || out.rect != in.rect ||
        out.rowBytes > in.rowBytes)
        return result;
    const bool bgr = out.bgrOrder != 0;
    switch (out.pixelType) {
    case pixel::kFloat:
        if (bgr)
            convertRows(working, destination, 16, storeSwapped);
        break;
    case pixel::kHalf:
        convertRows(working, destination, 8, bgr ? storeHalves<true> : storeHalves<false>);
        break;
    case pixel::kByte:
        convertRows(working, destination, 4, bgr ? storeBytes<true> : storeBytes<false>);
        break;
    default:
        return result;
    }
    // Comes before copyFrom, so the result takes the destination as this call leaves it.
    destination.fitMemorySize();
    result.copyFrom(destination);
    return result;
}

} // namespace me
