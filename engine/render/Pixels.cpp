#include "engine/render/Pixels.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <immintrin.h>

namespace engine {

namespace {

SDL_Rect intersection(const SDL_Rect& a, const SDL_Rect& b)
{
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return { x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0) };
}

// x / 255, rounded, for x up to 255 × 255, in each 16-bit lane.
inline __m128i divide255(__m128i x)
{
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

inline uint32_t divide255(uint32_t x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Two ARGB pixels (16-bit lanes) over two others, by the source's alpha times `mod`.
inline __m128i over(__m128i s, __m128i d, __m128i mod)
{
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    a = divide255(_mm_mullo_epi16(a, mod));
    // The alpha lane blends 255 over the target's: a + target × (1 - a).
    s = _mm_or_si128(s, _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0));
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return divide255(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, inverse)));
}

__attribute__((target("avx2"))) inline __m256i divide255(__m256i x)
{
    x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

__attribute__((target("avx2"))) inline __m256i over(__m256i s, __m256i d, __m256i mod)
{
    __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    a = divide255(_mm256_mullo_epi16(a, mod));
    s = _mm256_or_si256(s, _mm256_set_epi16(255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0));
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    return divide255(_mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, inverse)));
}

// over() for a row, eight pixels at a time; returns how many pixels it did.
__attribute__((target("avx2"))) int overRowAvx2(const uint32_t* s, uint32_t* d, int width, uint8_t mod)
{
    const __m256i zero = _mm256_setzero_si256(), mod16 = _mm256_set1_epi16(mod);
    int i = 0;
    for (; i + 8 <= width; i += 8) {
        const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        if (_mm256_testz_si256(sp, _mm256_set1_epi32(static_cast<int>(0xff000000u))))
            continue; // all clear
        const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i lo = over(_mm256_unpacklo_epi8(sp, zero), _mm256_unpacklo_epi8(dp, zero), mod16);
        const __m256i hi = over(_mm256_unpackhi_epi8(sp, zero), _mm256_unpackhi_epi8(dp, zero), mod16);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}

}

void copyPixels(SDL_Surface* from, const SDL_Rect& source, int x, int y, SDL_Surface* to, const SDL_Rect& clip, uint8_t mod, bool opaque)
{
    const SDL_Rect placed = intersection(intersection({ x, y, source.w, source.h }, clip), { 0, 0, to->w, to->h });
    const SDL_Rect within = intersection({ placed.x - x + source.x, placed.y - y + source.y, placed.w, placed.h }, { 0, 0, from->w, from->h });
    if (within.w <= 0 || within.h <= 0 || mod == 0)
        return;
    const int width = within.w;
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const __m128i zero = _mm_setzero_si128(), mod16 = _mm_set1_epi16(mod);
    for (int row = 0; row < within.h; ++row) {
        const auto* s = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(from->pixels) + (within.y + row) * from->pitch) + within.x;
        auto* d = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(to->pixels) + (placed.y + row) * to->pitch) + placed.x;
        if (opaque && mod == 255) {
            std::memcpy(d, s, static_cast<size_t>(width) * 4);
            continue;
        }
        int i = avx2 ? overRowAvx2(s, d, width, mod) : 0;
        for (; i + 4 <= width; i += 4) {
            const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            // Nothing to do where the source is clear, the common case at a text's edges.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(sp, 24), zero)) == 0xffff)
                continue;
            const __m128i lo = over(_mm_unpacklo_epi8(sp, zero), _mm_unpacklo_epi8(dp, zero), mod16);
            const __m128i hi = over(_mm_unpackhi_epi8(sp, zero), _mm_unpackhi_epi8(dp, zero), mod16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
        }
        for (; i < width; ++i) {
            const uint32_t sp = s[i], dp = d[i];
            const uint32_t a = divide255((sp >> 24) * mod), inverse = 255 - a;
            uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8)
                out |= divide255(((sp >> shift) & 255) * a + ((dp >> shift) & 255) * inverse) << shift;
            out |= divide255(255 * a + (dp >> 24) * inverse) << 24;
            d[i] = out;
        }
    }
}


}
