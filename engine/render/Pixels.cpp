#include "engine/render/Pixels.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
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

// The same, as x + 128 times 257, shifted: one multiply, exact for every x above.
__attribute__((target("avx2"))) inline __m256i divide255(__m256i x)
{
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// The alpha byte of each pixel that unpacklo (high: unpackhi) spreads into 16-bit lanes,
// repeated over that pixel's four lanes.
__attribute__((target("avx2"))) inline __m256i alphaLanes(__m256i packed, bool high)
{
    const __m256i low = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i up = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    return _mm256_shuffle_epi8(packed, high ? up : low);
}

// Source pixels (16-bit lanes) over target ones by the weights `a` (the source's alpha times
// the opacity, per lane): what over() gives. The alpha lane blends 255 over the target's.
__attribute__((target("avx2"))) inline __m256i blend(__m256i s, __m256i d, __m256i a)
{
    s = _mm256_or_si256(s, _mm256_set_epi16(255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0));
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    return divide255(_mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, inverse)));
}

// The lanes of the first `count` (below 8) pixels of a row's last block.
__attribute__((target("avx2"))) inline __m256i firstLanes(int count)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// over() for eight pixels, or for the first `count` of them (masked: nothing beyond is read or
// written). Clear blocks are left alone, opaque ones at full opacity written as they are.
template <bool partial>
__attribute__((target("avx2"))) inline void overBlock(const uint32_t* s, uint32_t* d, uint8_t mod, int count = 8)
{
    const __m256i lanes = partial ? firstLanes(count) : __m256i {};
    const __m256i alphas = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    const __m256i sp = partial ? _mm256_maskload_epi32(reinterpret_cast<const int*>(s), lanes) : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    if (_mm256_testz_si256(sp, alphas))
        return;
    if (!partial && mod == 255 && _mm256_testc_si256(sp, alphas)) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), sp);
        return;
    }
    const __m256i dp = partial ? _mm256_maskload_epi32(reinterpret_cast<const int*>(d), lanes) : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    const __m256i zero = _mm256_setzero_si256();
    __m256i aLow = alphaLanes(sp, false), aHigh = alphaLanes(sp, true);
    if (mod != 255) { // at full opacity the weight is the alpha itself
        const __m256i mod16 = _mm256_set1_epi16(mod);
        aLow = divide255(_mm256_mullo_epi16(aLow, mod16));
        aHigh = divide255(_mm256_mullo_epi16(aHigh, mod16));
    }
    const __m256i lo = blend(_mm256_unpacklo_epi8(sp, zero), _mm256_unpacklo_epi8(dp, zero), aLow);
    const __m256i hi = blend(_mm256_unpackhi_epi8(sp, zero), _mm256_unpackhi_epi8(dp, zero), aHigh);
    const __m256i out = _mm256_packus_epi16(lo, hi);
    if (partial)
        _mm256_maskstore_epi32(reinterpret_cast<int*>(d), lanes, out);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), out);
}

// fillPixels' blend of eight pixels (16-bit lanes): the target weighted by `inverse`, divided by
// 255 and truncated, plus the colour's share `add`.
__attribute__((target("avx2"))) inline __m256i fillBlend(__m256i d, __m256i inverse, __m256i add)
{
    // x / 255 truncated, exact for every x below 65,536.
    const __m256i by255 = _mm256_set1_epi16(static_cast<short>(0x8081));
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(d, inverse), by255), 7), add);
}

// A row of fillPixels' blend, eight pixels at a time; `color` holds the colour's share
// (a, r·a/255, g·a/255, b·a/255).
__attribute__((target("avx2"))) void fillRowAvx2(uint32_t* d, int width, const uint16_t color[4], uint16_t inverse)
{
    const __m256i add = _mm256_set_epi16(color[0], color[1], color[2], color[3], color[0], color[1], color[2], color[3], color[0], color[1], color[2], color[3], color[0], color[1], color[2], color[3]);
    const __m256i weight = _mm256_set1_epi16(static_cast<short>(inverse)), zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= width; i += 8) {
        auto* p = reinterpret_cast<__m256i*>(d + i);
        const __m256i dp = _mm256_loadu_si256(p);
        _mm256_storeu_si256(p, _mm256_packus_epi16(fillBlend(_mm256_unpacklo_epi8(dp, zero), weight, add), fillBlend(_mm256_unpackhi_epi8(dp, zero), weight, add)));
    }
    if (i < width) {
        const __m256i lanes = firstLanes(width - i);
        auto* p = reinterpret_cast<int*>(d + i);
        const __m256i dp = _mm256_maskload_epi32(p, lanes);
        _mm256_maskstore_epi32(p, lanes, _mm256_packus_epi16(fillBlend(_mm256_unpacklo_epi8(dp, zero), weight, add), fillBlend(_mm256_unpackhi_epi8(dp, zero), weight, add)));
    }
}

// over() for a whole row, eight pixels at a time.
__attribute__((target("avx2"))) void overRowAvx2(const uint32_t* s, uint32_t* d, int width, uint8_t mod)
{
    int i = 0;
    for (; i + 8 <= width; i += 8)
        overBlock<false>(s + i, d + i, mod);
    if (i < width)
        overBlock<true>(s + i, d + i, mod, width - i);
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
        if (avx2) {
            overRowAvx2(s, d, width, mod);
            continue;
        }
        int i = 0;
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

void fillPixels(SDL_Surface* to, const SDL_FRect& box, const SDL_Rect& clip, SDL_Color color, bool opaque)
{
    // The software renderer's rectangle: corner and size truncated, at least one pixel.
    const SDL_Rect rect { static_cast<int>(box.x), static_cast<int>(box.y), std::max(static_cast<int>(box.w), 1), std::max(static_cast<int>(box.h), 1) };
    const SDL_Rect in = intersection(intersection(rect, clip), { 0, 0, to->w, to->h });
    if (in.w <= 0 || in.h <= 0)
        return;
    auto row = [&](int y) { return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(to->pixels) + y * to->pitch) + in.x; };
    if (opaque) {
        const uint32_t packed = uint32_t(color.a) << 24 | uint32_t(color.r) << 16 | uint32_t(color.g) << 8 | color.b;
        for (int y = in.y; y < in.y + in.h; ++y)
            std::fill_n(row(y), in.w, packed);
        return;
    }
    // Blended as the software renderer blends a fill: the colour weighted by its alpha, the
    // target by the rest, each product divided by 255 and truncated.
    const uint32_t a = color.a, inverse = 255 - a;
    const uint32_t r = color.r * a / 255, g = color.g * a / 255, b = color.b * a / 255;
    const __m128i add = _mm_set_epi16(static_cast<short>(a), static_cast<short>(r), static_cast<short>(g), static_cast<short>(b), static_cast<short>(a), static_cast<short>(r), static_cast<short>(g), static_cast<short>(b));
    const __m128i weight = _mm_set1_epi16(static_cast<short>(inverse)), zero = _mm_setzero_si128();
    // x / 255 truncated, exact for every x below 65,536.
    const __m128i by255 = _mm_set1_epi16(static_cast<short>(0x8081));
    auto blendTwo = [&](__m128i d) { return _mm_add_epi16(_mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(d, weight), by255), 7), add); };
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const uint16_t share[4] = { static_cast<uint16_t>(a), static_cast<uint16_t>(r), static_cast<uint16_t>(g), static_cast<uint16_t>(b) };
    for (int y = in.y; y < in.y + in.h; ++y) {
        uint32_t* d = row(y);
        if (avx2) {
            fillRowAvx2(d, in.w, share, static_cast<uint16_t>(inverse));
            continue;
        }
        int i = 0;
        for (; i + 4 <= in.w; i += 4) {
            const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            const __m128i lo = blendTwo(_mm_unpacklo_epi8(dp, zero)), hi = blendTwo(_mm_unpackhi_epi8(dp, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
        }
        for (; i < in.w; ++i) {
            const uint32_t p = d[i];
            d[i] = (inverse * (p >> 24) / 255 + a) << 24 | (inverse * ((p >> 16) & 255) / 255 + r) << 16 | (inverse * ((p >> 8) & 255) / 255 + g) << 8 | (inverse * (p & 255) / 255 + b);
        }
    }
}

void copyTransformed(SDL_Surface* from, const SDL_Rect& source, const SDL_FRect& target, double angle, bool mirrored, SDL_Color color, SDL_Surface* to, const SDL_Rect& clip)
{
    const SDL_Rect src = intersection(source, { 0, 0, from->w, from->h });
    if (target.w <= 0 || target.h <= 0 || src.w <= 0 || src.h <= 0 || color.a == 0)
        return;
    const double w = target.w, h = target.h, cx = target.x + w / 2, cy = target.y + h / 2;
    const double radians = angle * M_PI / 180, cs = std::cos(radians), sn = std::sin(radians);
    const double hw = (w * std::abs(cs) + h * std::abs(sn)) / 2, hh = (w * std::abs(sn) + h * std::abs(cs)) / 2;
    const int x0 = static_cast<int>(std::floor(cx - hw)) - 1, y0 = static_cast<int>(std::floor(cy - hh)) - 1;
    const int x1 = static_cast<int>(std::ceil(cx + hw)) + 1, y1 = static_cast<int>(std::ceil(cy + hh)) + 1;
    const SDL_Rect in = intersection(intersection({ x0, y0, x1 - x0, y1 - y0 }, clip), { 0, 0, to->w, to->h });
    if (in.w <= 0 || in.h <= 0)
        return;
    const double kx = source.w / w, ky = source.h / h;
    const float tintR = color.r / 255.f, tintG = color.g / 255.f, tintB = color.b / 255.f, mod = color.a / 255.f;
    // A texel of the source, premultiplied by its alpha; clear outside the source.
    auto texel = [&](int x, int y, float out[4]) {
        if (x < 0 || y < 0 || x >= src.w || y >= src.h) {
            out[0] = out[1] = out[2] = out[3] = 0;
            return;
        }
        const uint32_t p = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(from->pixels) + (src.y + y) * from->pitch)[src.x + x];
        const float alpha = static_cast<float>(p >> 24);
        out[3] = alpha;
        out[0] = static_cast<float>((p >> 16) & 255) * alpha / 255;
        out[1] = static_cast<float>((p >> 8) & 255) * alpha / 255;
        out[2] = static_cast<float>(p & 255) * alpha / 255;
    };
    for (int py = in.y; py < in.y + in.h; ++py) {
        auto* d = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(to->pixels) + py * to->pitch);
        const double dy = py + 0.5 - cy;
        for (int px = in.x; px < in.x + in.w; ++px) {
            // Each pixel from its own position alone: the same whatever part is painted.
            const double dx = px + 0.5 - cx;
            const double u = dx * cs + dy * sn;
            double v = dy * cs - dx * sn;
            if (mirrored)
                v = -v;
            const double sx = (u + w / 2) * kx - 0.5, sy = (v + h / 2) * ky - 0.5;
            if (sx <= -1 || sy <= -1 || sx >= src.w || sy >= src.h)
                continue;
            const int tx = static_cast<int>(std::floor(sx)), ty = static_cast<int>(std::floor(sy));
            const float fx = static_cast<float>(sx - tx), fy = static_cast<float>(sy - ty);
            float t00[4], t10[4], t01[4], t11[4];
            texel(tx, ty, t00);
            texel(tx + 1, ty, t10);
            texel(tx, ty + 1, t01);
            texel(tx + 1, ty + 1, t11);
            float c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = (t00[k] * (1 - fx) + t10[k] * fx) * (1 - fy) + (t01[k] * (1 - fx) + t11[k] * fx) * fy;
            const float alpha = c[3] * mod;
            if (alpha <= 0)
                continue;
            const float keep = 1 - alpha / 255;
            const uint32_t p = d[px];
            auto channel = [&](float value, int shift) { return static_cast<uint32_t>(std::lround(std::clamp(value + static_cast<float>((p >> shift) & 255) * keep, 0.f, 255.f))) << shift; };
            d[px] = channel(alpha, 24) | channel(c[0] * mod * tintR, 16) | channel(c[1] * mod * tintG, 8) | channel(c[2] * mod * tintB, 0);
        }
    }
}

}
