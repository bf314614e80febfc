#include "dsp/SplitFft.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// No fused multiply-adds anywhere here: each value must round as the engine's does, one step at a time.

namespace
{
constexpr double pi = 3.14159265358979323846;

// the engine's table: the first quarter from cos and sin, the rest by symmetry
std::vector<float> twiddleTable (int n, bool inverse, std::vector<float>& im)
{
    std::vector<float> re ((size_t) n);
    im.assign ((size_t) n, 0.0f);
    const auto factor = (inverse ? 2.0 : -2.0) * pi / (double) n;

    auto set = [&] (int i, double phase) {
        re[(size_t) i] = (float) std::cos (phase);
        im[(size_t) i] = (float) std::sin (phase);
    };

    if (n <= 4)
    {
        for (int i = 0; i < n; ++i)
            set (i, i * factor);
        return re;
    }

    for (int i = 0; i < n / 4; ++i)
        set (i, i * factor);

    for (int i = n / 4; i < n / 2; ++i)
    {
        const auto r = re[(size_t) (i - n / 4)], m = im[(size_t) (i - n / 4)];
        re[(size_t) i] = inverse ? -m : m;
        im[(size_t) i] = inverse ? r : -r;
    }

    re[(size_t) (n / 2)] = -1.0f;
    im[(size_t) (n / 2)] = 0.0f;

    for (int i = n / 2; i < n; ++i)
    {
        const auto index = (size_t) (n / 2 - (i - n / 2));
        re[(size_t) i] = re[index];
        im[(size_t) i] = -im[index];
    }

    return re;
}

struct Complex
{
    float re, im;
};

inline Complex times (float ar, float ai, float br, float bi) noexcept
{
    return { ar * br - ai * bi, ar * bi + ai * br };
}

// One stage's butterflies, a lane at a time.
void butterfliesScalar (int radix, int length, int blocks, const float* tw, bool inverse, float* re, float* im) noexcept
{
    const auto span = radix * length;

    for (int b = 0; b < blocks; ++b)
    {
        auto* r = re + b * span;
        auto* m = im + b * span;

        if (radix == 2)
        {
            for (int i = 0; i < length; ++i)
            {
                const auto s = times (r[i + length], m[i + length], tw[2 * i], tw[2 * i + 1]);
                r[i + length] = r[i] - s.re;
                m[i + length] = m[i] - s.im;
                r[i] = r[i] + s.re;
                m[i] = m[i] + s.im;
            }
            continue;
        }

        for (int i = 0; i < length; ++i)
        {
            const auto* w = tw + 6 * i;
            const auto s0 = times (r[i + length], m[i + length], w[0], w[1]);
            const auto s1 = times (r[i + 2 * length], m[i + 2 * length], w[2], w[3]);
            const auto s2 = times (r[i + 3 * length], m[i + 3 * length], w[4], w[5]);
            const Complex s3 { s0.re + s2.re, s0.im + s2.im }, s4 { s0.re - s2.re, s0.im - s2.im };
            const Complex s5 { r[i] - s1.re, m[i] - s1.im };
            const Complex t { r[i] + s1.re, m[i] + s1.im };

            r[i + 2 * length] = t.re - s3.re;
            m[i + 2 * length] = t.im - s3.im;
            r[i] = t.re + s3.re;
            m[i] = t.im + s3.im;

            const auto aRe = s5.re + s4.im, aIm = s5.im - s4.re;
            const auto bRe = s5.re - s4.im, bIm = s5.im + s4.re;
            r[i + length] = inverse ? bRe : aRe;
            m[i + length] = inverse ? bIm : aIm;
            r[i + 3 * length] = inverse ? aRe : bRe;
            m[i + 3 * length] = inverse ? aIm : bIm;
        }
    }
}

#if defined(__SSE2__)
// The radix-4 butterflies of a stage whose length is a multiple of four, four at a time. The twiddles
// are laid out four real, four imaginary per twiddle per step.
void butterflies4Wide (int length, int blocks, const float* tw, bool inverse, float* re, float* im) noexcept
{
    const auto span = 4 * length;

    for (int b = 0; b < blocks; ++b)
    {
        auto* r = re + b * span;
        auto* m = im + b * span;

        for (int i = 0; i < length; i += 4)
        {
            const auto* w = tw + 6 * i;
            const auto mul = [] (__m128 ar, __m128 ai, __m128 br, __m128 bi, __m128& outRe, __m128& outIm) {
                outRe = _mm_sub_ps (_mm_mul_ps (ar, br), _mm_mul_ps (ai, bi));
                outIm = _mm_add_ps (_mm_mul_ps (ar, bi), _mm_mul_ps (ai, br));
            };

            __m128 s0r, s0i, s1r, s1i, s2r, s2i;
            mul (_mm_loadu_ps (r + i + length), _mm_loadu_ps (m + i + length), _mm_loadu_ps (w), _mm_loadu_ps (w + 4), s0r, s0i);
            mul (_mm_loadu_ps (r + i + 2 * length), _mm_loadu_ps (m + i + 2 * length), _mm_loadu_ps (w + 8), _mm_loadu_ps (w + 12), s1r, s1i);
            mul (_mm_loadu_ps (r + i + 3 * length), _mm_loadu_ps (m + i + 3 * length), _mm_loadu_ps (w + 16), _mm_loadu_ps (w + 20), s2r, s2i);

            const auto d0r = _mm_loadu_ps (r + i), d0i = _mm_loadu_ps (m + i);
            const auto s3r = _mm_add_ps (s0r, s2r), s3i = _mm_add_ps (s0i, s2i);
            const auto s4r = _mm_sub_ps (s0r, s2r), s4i = _mm_sub_ps (s0i, s2i);
            const auto s5r = _mm_sub_ps (d0r, s1r), s5i = _mm_sub_ps (d0i, s1i);
            const auto tr = _mm_add_ps (d0r, s1r), ti = _mm_add_ps (d0i, s1i);

            _mm_storeu_ps (r + i + 2 * length, _mm_sub_ps (tr, s3r));
            _mm_storeu_ps (m + i + 2 * length, _mm_sub_ps (ti, s3i));
            _mm_storeu_ps (r + i, _mm_add_ps (tr, s3r));
            _mm_storeu_ps (m + i, _mm_add_ps (ti, s3i));

            const auto aRe = _mm_add_ps (s5r, s4i), aIm = _mm_sub_ps (s5i, s4r);
            const auto bRe = _mm_sub_ps (s5r, s4i), bIm = _mm_add_ps (s5i, s4r);
            _mm_storeu_ps (r + i + length, inverse ? bRe : aRe);
            _mm_storeu_ps (m + i + length, inverse ? bIm : aIm);
            _mm_storeu_ps (r + i + 3 * length, inverse ? aRe : bRe);
            _mm_storeu_ps (m + i + 3 * length, inverse ? aIm : bIm);
        }
    }
}
#endif

bool wide (int radix, int length) noexcept
{
#if defined(__SSE2__)
    return radix == 4 && length % 4 == 0;
#else
    (void) radix;
    (void) length;
    return false;
#endif
}
} // namespace

void SplitFft::prepare (int order)
{
    size = 1 << order;
    stages.clear();

    // the engine's factors: fours while they divide, then a two
    std::vector<Stage> plan;
    const auto root = (int) std::sqrt ((double) size);
    int divisor = 4, n = size, stride = 1;

    while (n > 1)
    {
        while (n % divisor != 0)
        {
            divisor = divisor == 4 ? 2 : divisor == 2 ? 3
                                                      : divisor + 2;

            if (divisor > root)
                divisor = n;
        }

        n /= divisor;
        Stage stage;
        stage.radix = divisor;
        stage.length = n;
        stage.stride = stride;
        stride *= divisor;
        plan.push_back (std::move (stage));
    }

    for (int direction = 0; direction < 2; ++direction)
    {
        std::vector<float> tableIm;
        const auto tableRe = twiddleTable (size, direction == 1, tableIm);

        for (auto& stage : plan)
        {
            auto& tw = stage.twiddles[direction];
            tw.clear();
            const auto pick = [&] (int index) {
                tw.push_back (tableRe[(size_t) index]);
                tw.push_back (tableIm[(size_t) index]);
            };

            if (wide (stage.radix, stage.length))
            {
                for (int i = 0; i < stage.length; i += 4)
                    for (int q = 1; q < 4; ++q)
                    {
                        for (int lane = 0; lane < 4; ++lane)
                            tw.push_back (tableRe[(size_t) (q * (i + lane) * stage.stride)]);
                        for (int lane = 0; lane < 4; ++lane)
                            tw.push_back (tableIm[(size_t) (q * (i + lane) * stage.stride)]);
                    }
            }
            else
            {
                for (int i = 0; i < stage.length; ++i)
                    for (int q = 1; q < stage.radix; ++q)
                        pick (q * i * stage.stride);
            }
        }
    }

    // where the first pass takes each input from: the engine's recursion, followed down to its leaves
    leafOrder.assign ((size_t) size, 0);
    const auto follow = [&] (auto&& self, int in, int out, int level) -> void {
        const auto& stage = plan[(size_t) level];

        for (int q = 0; q < stage.radix; ++q)
        {
            if (stage.length == 1)
                leafOrder[(size_t) (out + q)] = in + q * stage.stride;
            else
                self (self, in + q * stage.stride, out + q * stage.length, level + 1);
        }
    };
    follow (follow, 0, 0, 0);

    stages.assign (plan.rbegin(), plan.rend());
}

void SplitFft::perform (const float* inRe, const float* inIm, float* outRe, float* outIm, bool inverse) const noexcept
{
    if (size <= 1)
    {
        if (size == 1)
        {
            outRe[0] = inRe[0];
            outIm[0] = inIm[0];
        }
        return;
    }

    auto first = stages.begin();

    if (first->radix == 2 && first->length == 1)
    {
        // the deepest pass is a two-point butterfly on each gathered pair: both in one sweep
        const auto* tw = first->twiddles[inverse ? 1 : 0].data();
        const auto wr = tw[0], wi = tw[1];

        for (int i = 0; i < size; i += 2)
        {
            const auto a = (size_t) leafOrder[(size_t) i], b = (size_t) leafOrder[(size_t) i + 1];
            const auto s = times (inRe[b], inIm[b], wr, wi);
            outRe[i + 1] = inRe[a] - s.re;
            outIm[i + 1] = inIm[a] - s.im;
            outRe[i] = inRe[a] + s.re;
            outIm[i] = inIm[a] + s.im;
        }

        ++first;
    }
    else
    {
        for (int i = 0; i < size; ++i)
        {
            const auto from = (size_t) leafOrder[(size_t) i];
            outRe[i] = inRe[from];
            outIm[i] = inIm[from];
        }
    }

    for (auto stageIt = first; stageIt != stages.end(); ++stageIt)
    {
        const auto& stage = *stageIt;
        const auto blocks = size / (stage.radix * stage.length);
        const auto* tw = stage.twiddles[inverse ? 1 : 0].data();

#if defined(__SSE2__)
        if (wide (stage.radix, stage.length))
        {
            butterflies4Wide (stage.length, blocks, tw, inverse, outRe, outIm);
            continue;
        }
#endif
        butterfliesScalar (stage.radix, stage.length, blocks, tw, inverse, outRe, outIm);
    }

    if (inverse)
    {
        const auto scale = 1.0f / (float) size;
        int i = 0;

#if defined(__SSE2__)
        const auto wideScale = _mm_set1_ps (scale);

        for (; i + 4 <= size; i += 4)
        {
            _mm_storeu_ps (outRe + i, _mm_mul_ps (_mm_loadu_ps (outRe + i), wideScale));
            _mm_storeu_ps (outIm + i, _mm_mul_ps (_mm_loadu_ps (outIm + i), wideScale));
        }
#endif

        for (; i < size; ++i)
        {
            outRe[i] *= scale;
            outIm[i] *= scale;
        }
    }
}
