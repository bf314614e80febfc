/*
 * Runs blocks of float audio through a cascade of second-order sections in double precision, with
 * coefficients designed from atomically held parameter values. Setters store values and raise a
 * version count; process compares that count once per call and redesigns when it has moved.
 * Samples are loaded into rows of doubles, run section by section in place, then flushed and
 * stored. PlainDesign swaps its coefficients at once, while SmoothedDesign leads them there in
 * short chunks that ramp per sample.
 */
#include "dsp/filters/FilterDesign.h"

#include <algorithm>
#include <cstddef>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define DSP_FILTER_VECTORS 1
#else
#define DSP_FILTER_VECTORS 0
#endif

namespace Dsp
{
namespace
{
// Far below anything audible and far above float's denormals: decaying state stops here at an exact 0.
constexpr double flushLevel = 1.0e-25;

inline double flush (double v) noexcept
{
    return std::abs (v) < flushLevel ? 0.0 : v;
}

// A section's state is cleared whole, once all of it has decayed: clearing one value while its neighbours
// stay feeds the recursion a step, which a pole near z = 1 holds as a lasting offset when blocks are short.
template <std::size_t M>
inline void flushTogether (double* s, const double (&v)[M]) noexcept
{
    // One value at or above the level keeps the whole set: { 1e-30, 1e-10 } is stored as it is, {
    // 1e-30, 1e-26 } becomes two zeros.
    bool allTiny = true;

    for (std::size_t i = 0; i < M; ++i)
        allTiny = allTiny && std::abs (v[i]) < flushLevel;

    for (std::size_t i = 0; i < M; ++i)
        s[i] = allTiny ? 0.0 : v[i];
}

inline void moveBy (Biquad& c, const Biquad& d, double times) noexcept
{
    c.b0 += d.b0 * times;
    c.b1 += d.b1 * times;
    c.b2 += d.b2 * times;
    c.a1 += d.a1 * times;
    c.a2 += d.a2 * times;
}

#if DSP_FILTER_VECTORS
// A section's coefficients in registers, each the same in both lanes; with a ramp they move by the deltas
// before every sample, as moveBy (c, d, 1.0) moves them.
struct PairCoefficients
{
    PairCoefficients (const Biquad& c, const Biquad& d)
        : b0 (_mm_set1_pd (c.b0)), b1 (_mm_set1_pd (c.b1)), b2 (_mm_set1_pd (c.b2)), a1 (_mm_set1_pd (c.a1)), a2 (_mm_set1_pd (c.a2)), db0 (_mm_set1_pd (d.b0)), db1 (_mm_set1_pd (d.b1)), db2 (_mm_set1_pd (d.b2)), da1 (_mm_set1_pd (d.a1)), da2 (_mm_set1_pd (d.a2))
    {
    }

    // a delta times 1.0 is the delta itself
    void move() noexcept
    {
        b0 = _mm_add_pd (b0, db0);
        b1 = _mm_add_pd (b1, db1);
        b2 = _mm_add_pd (b2, db2);
        a1 = _mm_add_pd (a1, da1);
        a2 = _mm_add_pd (a2, da2);
    }

    __m128d b0, b1, b2, a1, a2, db0, db1, db2, da1, da2;
};

inline double laneOf (__m128d v, int which) noexcept
{
    return which == 0 ? _mm_cvtsd_f64 (v) : _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
}

// Two channels in one register (the first channel in the low lane), step for step as the plain loops
// below, so both ways give the same samples.
template <bool ramp>
void runDirectFormIPair (double* const* x, int n, const Biquad& c, const Biquad& d, double* const* s) noexcept
{
    PairCoefficients k (c, d);
    // _mm_set_pd takes the high lane first, hence channel 1 before channel 0. Each channel's state
    // is kept in the order x1, x2, y1, y2, and flushTogether writes it back in that order.
    auto x1 = _mm_set_pd (s[1][0], s[0][0]), x2 = _mm_set_pd (s[1][1], s[0][1]);
    auto y1 = _mm_set_pd (s[1][2], s[0][2]), y2 = _mm_set_pd (s[1][3], s[0][3]);
    auto* left = x[0];
    auto* right = x[1];

    for (int i = 0; i < n; ++i)
    {
        if constexpr (ramp)
            k.move();

        const auto in = _mm_loadh_pd (_mm_load_sd (left + i), right + i);
        // The sums are grouped as in runDirectFormI, since another grouping could round
        // differently. Only the a1 term needs the output just computed, so it is left for the next
        // line.
        const auto partial = _mm_sub_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (k.b0, in), _mm_mul_pd (k.b1, x1)), _mm_mul_pd (k.b2, x2)),
                                         _mm_mul_pd (k.a2, y2));
        const auto y = _mm_sub_pd (partial, _mm_mul_pd (k.a1, y1));
        // The older value is shifted before the newer one is overwritten; the other way round x2
        // would equal x1 and a sample of delay would be lost.
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = y;
        _mm_store_sd (left + i, y);
        _mm_storeh_pd (right + i, y);
    }

    for (int ch = 0; ch < 2; ++ch)
        flushTogether (s[ch], { laneOf (x1, ch), laneOf (x2, ch), laneOf (y1, ch), laneOf (y2, ch) });
}

template <bool ramp>
void runDirectFormIIPair (double* const* x, int n, const Biquad& c, const Biquad& d, double* const* s) noexcept
{
    PairCoefficients k (c, d);
    auto w1 = _mm_set_pd (s[1][0], s[0][0]), w2 = _mm_set_pd (s[1][1], s[0][1]);
    auto* left = x[0];
    auto* right = x[1];

    for (int i = 0; i < n; ++i)
    {
        if constexpr (ramp)
            k.move();

        const auto in = _mm_loadh_pd (_mm_load_sd (left + i), right + i);
        const auto w = _mm_sub_pd (_mm_sub_pd (in, _mm_mul_pd (k.a2, w2)), _mm_mul_pd (k.a1, w1));
        const auto y = _mm_add_pd (_mm_add_pd (_mm_mul_pd (k.b0, w), _mm_mul_pd (k.b1, w1)), _mm_mul_pd (k.b2, w2));
        w2 = w1;
        w1 = w;
        _mm_store_sd (left + i, y);
        _mm_storeh_pd (right + i, y);
    }

    for (int ch = 0; ch < 2; ++ch)
        flushTogether (s[ch], { laneOf (w1, ch), laneOf (w2, ch) });
}
#endif

// The recursions run channels side by side, each on its own dependency chain; the feedback term comes last
// so that the chain from one output to the next is one multiply and one subtraction.
template <std::size_t N, bool ramp>
void runDirectFormI (double* const* x, int n, Biquad c, const Biquad& d, double* const* s) noexcept
{
#if DSP_FILTER_VECTORS
    // With vectors available two channels leave here, so the plain loop serves one channel, or two
    // on a build without SSE2.
    if constexpr (N == 2)
    {
        runDirectFormIPair<ramp> (x, n, c, d, s);
        return;
    }
#endif

    double x1[N], x2[N], y1[N], y2[N];

    for (std::size_t ch = 0; ch < N; ++ch)
    {
        x1[ch] = s[ch][0];
        x2[ch] = s[ch][1];
        y1[ch] = s[ch][2];
        y2[ch] = s[ch][3];
    }

    for (int i = 0; i < n; ++i)
    {
        // c is a copy, so the ramp does not reach the caller's coefficients. The move comes before
        // the sample: sample i, counted from 0, is filtered with c + (i + 1) * d, and the last
        // sample of a chunk already uses the chunk's end value.
        if constexpr (ramp)
            moveBy (c, d, 1.0);

        for (std::size_t ch = 0; ch < N; ++ch)
        {
            const auto in = x[ch][i];
            const auto partial = c.b0 * in + c.b1 * x1[ch] + c.b2 * x2[ch] - c.a2 * y2[ch];
            const auto y = partial - c.a1 * y1[ch];
            x2[ch] = x1[ch];
            x1[ch] = in;
            y2[ch] = y1[ch];
            y1[ch] = y;
            x[ch][i] = y;
        }
    }

    for (std::size_t ch = 0; ch < N; ++ch)
        flushTogether (s[ch], { x1[ch], x2[ch], y1[ch], y2[ch] });
}

template <std::size_t N, bool ramp>
void runDirectFormII (double* const* x, int n, Biquad c, const Biquad& d, double* const* s) noexcept
{
#if DSP_FILTER_VECTORS
    if constexpr (N == 2)
    {
        runDirectFormIIPair<ramp> (x, n, c, d, s);
        return;
    }
#endif

    double w1[N], w2[N];

    for (std::size_t ch = 0; ch < N; ++ch)
    {
        w1[ch] = s[ch][0];
        w2[ch] = s[ch][1];
    }

    for (int i = 0; i < n; ++i)
    {
        if constexpr (ramp)
            moveBy (c, d, 1.0);

        for (std::size_t ch = 0; ch < N; ++ch)
        {
            // The feedback half gives w from the input, which the next line overwrites with the
            // output made from w and the two values before it.
            const auto w = (x[ch][i] - c.a2 * w2[ch]) - c.a1 * w1[ch];
            x[ch][i] = c.b0 * w + c.b1 * w1[ch] + c.b2 * w2[ch];
            w2[ch] = w1[ch];
            w1[ch] = w;
        }
    }

    for (std::size_t ch = 0; ch < N; ++ch)
        flushTogether (s[ch], { w1[ch], w2[ch] });
}

// Turns the state form and the presence of deltas into template arguments once per section, so the
// sample loops carry no test for them. With a null d, c fills the delta parameter, which loops
// without a ramp never apply.
template <std::size_t N>
void runStage (StateForm form, double* const* x, int n, const Biquad& c, const Biquad* d, double* const* s) noexcept
{
    if (form == StateForm::directFormI)
    {
        if (d != nullptr)
            runDirectFormI<N, true> (x, n, c, *d, s);
        else
            runDirectFormI<N, false> (x, n, c, c, s);
    }
    else
    {
        if (d != nullptr)
            runDirectFormII<N, true> (x, n, c, *d, s);
        else
            runDirectFormII<N, false> (x, n, c, c, s);
    }
}

void toDoubles (const float* source, double* target, int count) noexcept
{
    int i = 0;
#if DSP_FILTER_VECTORS
    for (; i + 4 <= count; i += 4)
    {
        const auto v = _mm_loadu_ps (source + i);
        _mm_storeu_pd (target + i, _mm_cvtps_pd (v));
        _mm_storeu_pd (target + i + 2, _mm_cvtps_pd (_mm_movehl_ps (v, v)));
    }
#endif
    for (; i < count; ++i)
        target[i] = source[i];
}

// Tails below the flush level end as exact zeros, never as float denormals.
void toFlushedFloats (const double* source, float* target, int count) noexcept
{
    int i = 0;
#if DSP_FILTER_VECTORS
    // the same flush, two at a time: a magnitude below the level becomes +0
    const auto noSign = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL)), level = _mm_set1_pd (flushLevel);

    for (; i + 4 <= count; i += 4)
    {
        auto a = _mm_loadu_pd (source + i), b = _mm_loadu_pd (source + i + 2);
        // The comparison gives a lane of all ones where the magnitude is below the level, and
        // andnot clears just those lanes. A NaN compares false and is kept, as in flush.
        a = _mm_andnot_pd (_mm_cmplt_pd (_mm_and_pd (a, noSign), level), a);
        b = _mm_andnot_pd (_mm_cmplt_pd (_mm_and_pd (b, noSign), level), b);
        _mm_storeu_ps (target + i, _mm_movelh_ps (_mm_cvtpd_ps (a), _mm_cvtpd_ps (b)));
    }
#endif
    for (; i < count; ++i)
        target[i] = (float) flush (source[i]);
}

// Parameters whose change beginTransition answers with a jump. A glide keeps the number of
// sections the last jump set and blends section k only with section k.
bool isStructural (int id) noexcept
{
    return id == idSampleRate || id == idOrder;
}
} // namespace

//==============================================================================
DesignedFilter::DesignedFilter (DesignSpec specToUse, int channels, StateForm formToUse)
    : spec (specToUse),
      layout (getParamLayout (spec.family, spec.kind)),
      numChannels (std::clamp (channels, 1, 2)),
      stageCapacity (getMaxStages (spec)),
      form (formToUse),
      state ((size_t) (4 * stageCapacity * numChannels), 0.0)
{
    prepareDesignTables (spec.family);

    for (int i = 0; i < maxParameters; ++i)
        values[i].store (i < layout.count ? getParamInfo (i).getDefaultValue() : 0.0, std::memory_order_relaxed);
}

ParamInfo DesignedFilter::getParamInfo (int index) const noexcept
{
    if (index < 0 || index >= layout.count)
        return ParamInfo::forId (-1);

    return ParamInfo::forId (layout.ids[index], spec.maxOrder);
}

double DesignedFilter::getParam (int index) const noexcept
{
    if (index < 0 || index >= layout.count)
        return 0.0;

    return values[index].load (std::memory_order_relaxed);
}

void DesignedFilter::setParam (int index, double nativeValue) noexcept
{
    if (index < 0 || index >= layout.count)
        return;

    // The value goes in first and the count after it with release order. takeNewParams loads the
    // count with acquire order, so a thread that sees the new count also sees this value.
    values[index].store (nativeValue, std::memory_order_relaxed);
    version.fetch_add (1, std::memory_order_release);
}

void DesignedFilter::setParams (const Params& params) noexcept
{
    for (int i = 0; i < layout.count; ++i)
        values[i].store (params[i], std::memory_order_relaxed);

    // One step of the count for the whole set. A read during the loop can get a mix of new and old
    // values; the count raised here makes the next call of takeNewParams read the set again.
    version.fetch_add (1, std::memory_order_release);
}

// version starts at 1 and seenVersion at 0, so the first call returns true even if nothing was
// set, and the first block gets a design from the defaults.
bool DesignedFilter::takeNewParams (Params& params) noexcept
{
    // Read ahead of the values: a store that lands in between raises the count past v and is
    // picked up next time. Loading the count last could mark a value as seen that was never read.
    const auto v = version.load (std::memory_order_acquire);

    if (v == seenVersion)
        return false;

    seenVersion = v;

    for (int i = 0; i < layout.count; ++i)
        params[i] = values[i].load (std::memory_order_relaxed);

    return true;
}

int DesignedFilter::design (const Params& params, Biquad* out, PrototypeCache* cache) const noexcept
{
    return std::min (stageCapacity, designStages (spec, params.value.data(), out, cache));
}

void DesignedFilter::reset() noexcept
{
    // Coefficients and the position of a glide stay; only the memory of past samples goes.
    clearStates (0);
}

void DesignedFilter::clearStates (int firstStage) noexcept
{
    if (firstStage >= stageCapacity)
        return;

    for (int c = 0; c < numChannels; ++c)
    {
        // State is laid out channel by channel, then section by section, four values each in both
        // forms. With stageCapacity 3, channel 1 and firstStage 2 the fill starts at 4 * (1 * 3 +
        // 2) = 20 and clears 20 to 23.
        auto* s = state.data() + 4 * (c * stageCapacity + firstStage);
        std::fill (s, s + 4 * (stageCapacity - firstStage), 0.0);
    }
}

int DesignedFilter::loadRows (Rows& rows, float* const* channels, int channelCount, int start, int count) noexcept
{
    rows.n = 0;

    for (int c = 0; c < std::min (channelCount, numChannels); ++c)
    {
        if (channels[c] == nullptr)
            continue;

        // Rows are packed while active keeps the channel's own number. With channels { null, right
        // } the right channel lands in row 0 with active[0] = 1, and so still filters with the
        // state of channel 1.
        const auto r = rows.n++;
        rows.targets[r] = channels[c] + start;
        rows.active[r] = c;
        toDoubles (rows.targets[r], rows.work[r], count);
    }

    return rows.n;
}

void DesignedFilter::runRows (Rows& rows, int offset, int count, const Biquad* coefficients, const Biquad* deltas, int numStages) noexcept
{
    double* x[2] = { rows.work[0] + offset, rows.work[1] + offset };

    // Each section runs over the whole piece before the next one starts and hands on its output in
    // rows.work. With numStages 0 the samples stay as they are.
    for (int k = 0; k < numStages; ++k)
    {
        double* s[2] = { state.data() + 4 * (rows.active[0] * stageCapacity + k), state.data() + 4 * (rows.active[1] * stageCapacity + k) };
        const auto* d = deltas != nullptr ? deltas + k : nullptr;

        if (rows.n == 2)
            runStage<2> (form, x, count, coefficients[k], d, s);
        else
            runStage<1> (form, x, count, coefficients[k], d, s);
    }
}

void DesignedFilter::storeRows (const Rows& rows, int count) noexcept
{
    for (int c = 0; c < rows.n; ++c)
        toFlushedFloats (rows.work[c], rows.targets[c], count);
}

void DesignedFilter::filterRange (float* const* channels, int channelCount, int start, int count,
                                  const Biquad* coefficients, const Biquad* deltas, int numStages) noexcept
{
    Rows rows;

    if (loadRows (rows, channels, channelCount, start, count) == 0)
        return;

    runRows (rows, 0, count, coefficients, deltas, numStages);
    storeRows (rows, count);
}

std::complex<double> DesignedFilter::response (double normalisedFrequency) const noexcept
{
    Params params;

    for (int i = 0; i < layout.count; ++i)
        params[i] = values[i].load (std::memory_order_relaxed);

    // An array on the stack avoids allocation, and the cache is null because audioCache belongs to
    // the audio thread. During a glide this gives the response of the values being glided to.
    Biquad stages[maxStages];
    const auto count = design (params, stages, nullptr);

    std::complex<double> h (1.0);

    for (int k = 0; k < count; ++k)
        h *= stages[k].response (normalisedFrequency);

    return h;
}

std::vector<Biquad> DesignedFilter::getStages() const
{
    Params params;

    for (int i = 0; i < layout.count; ++i)
        params[i] = values[i].load (std::memory_order_relaxed);

    std::vector<Biquad> stages ((size_t) stageCapacity);
    stages.resize ((size_t) design (params, stages.data(), nullptr));
    return stages;
}

//==============================================================================
PlainDesign::PlainDesign (DesignSpec specToUse, int channels, StateForm formToUse)
    : DesignedFilter (specToUse, channels, formToUse), stages ((size_t) stageCapacity)
{
}

void PlainDesign::process (int numSamples, float* const* channels, int channelCount) noexcept
{
    if (numSamples <= 0 || channels == nullptr)
        return;

    Params params;

    if (takeNewParams (params))
    {
        const auto count = design (params, stages.data(), &audioCache);

        // Sections beyond the old count may hold state from an earlier, longer cascade. Going from
        // 4 sections to 2 and back to 4 clears sections 2 and 3, while 0 and 1 keep theirs.
        if (count > numStages)
            clearStates (numStages);

        numStages = count;
    }

    // 600 samples run as 256, 256 and 88, since Rows holds no more than blockLimit; the section
    // states carry on from piece to piece.
    for (int start = 0; start < numSamples; start += blockLimit)
        filterRange (channels, channelCount, start, std::min (blockLimit, numSamples - start), stages.data(), nullptr, numStages);
}

//==============================================================================
SmoothedDesign::SmoothedDesign (DesignSpec specToUse, int channels, StateForm formToUse, int transition)
    : DesignedFilter (specToUse, channels, formToUse),
      transitionSamples (std::max (0, transition)),
      now ((size_t) stageCapacity),
      next ((size_t) stageCapacity),
      delta ((size_t) stageCapacity),
      segmentStart ((size_t) stageCapacity),
      segmentMiddle ((size_t) stageCapacity),
      segmentEnd ((size_t) stageCapacity)
{
    for (int i = 0; i < layout.count; ++i)
        exponential[i] = getParamInfo (i).getMapping() == ParamInfo::Mapping::exponential;
}

// Makes params the current design at once, with no ramp. The chunk, the segment and the pending
// position are dropped because they belong to the glide that ends here.
void SmoothedDesign::jumpTo (const Params& params) noexcept
{
    current = params;
    const auto count = design (current, now.data(), &audioCache);

    if (count > numStages)
        clearStates (numStages);

    numStages = count;
    remaining = 0;
    ramping = false;
    chunkLeft = 0;
    designed = true;
    segmentValid = false;
    currentPending = false;
}

void SmoothedDesign::beginTransition (const Params& newTarget) noexcept
{
    // where the glide so far has got to, worked out only now that it is needed
    if (currentPending)
    {
        // paramsAt reads from and target, so this has to come before either is replaced.
        // currentProgress is the end of the chunk last started, which the samples may not have
        // reached yet.
        current = paramsAt (currentProgress);
        currentPending = false;
    }

    target = newTarget;

    bool changed = false, structural = false;

    for (int i = 0; i < layout.count; ++i)
    {
        if (target[i] != current[i])
        {
            changed = true;
            structural = structural || isStructural (layout.ids[i]);
        }
    }

    if (! designed || structural || transitionSamples == 0)
    {
        jumpTo (target);
        return;
    }

    // Values equal to current still start a glide while a ramp is running, because now then lies
    // between two sets of coefficients and has to be led to the target's.
    if (! changed && ! ramping && remaining == 0)
        return;

    // A glide in progress starts again from the coefficients it has reached.
    ramping = false;
    chunkLeft = 0;

    // now is left alone and the next chunk ramps from it, so the coefficients do not step. The new
    // glide takes the full length: with 1000 transition samples, a change 400 samples in ends 1000
    // samples later, not 600.
    from = current;
    remaining = transitionSamples;
    segmentValid = false;
}

Params SmoothedDesign::paramsAt (int progress) const noexcept
{
    // Gives the target exactly at the end, without rounding.
    if (progress >= transitionSamples)
        return target;

    Params p;
    const auto t = (double) progress / (double) transitionSamples;

    for (int i = 0; i < layout.count; ++i)
    {
        // An exponential parameter moves by equal ratios: from 100 to 400 at t = 0.5 it is 100 *
        // 4^0.5 = 200, where the linear form gives 250. The ratio needs both ends above 0;
        // otherwise the linear form is used.
        const auto a = from[i], b = target[i];

        // most glides move one parameter: the others stay where they are without a power
        if (a == b)
            p[i] = a;
        else if (exponential[i] && a > 0.0 && b > 0.0)
            p[i] = a * std::pow (b / a, t);
        else
            p[i] = a + (b - a) * t;
    }

    return p;
}

// Makes the designs the parabola runs through. The test for a continued segment needs the old
// segmentLength, so it has to stay ahead of the line that replaces it.
void SmoothedDesign::beginSegment (int progress) noexcept
{
    // one that starts where the last ended takes over its end
    const auto continues = segmentValid && progress == segmentFrom + segmentLength;
    // a segment ends where the glide does, or a whole number of steps on
    segmentLength = std::min (stepsPerSegment * samplesPerDesign, transitionSamples - progress);

    // The old end and the new start are designs for the same progress, so a copy saves one of
    // three.
    if (continues)
        std::copy (segmentEnd.begin(), segmentEnd.begin() + numStages, segmentStart.begin());
    else
        design (paramsAt (progress), segmentStart.data(), &audioCache);

    segmentFrom = progress;
    // Integer halving: a length of 41 puts the middle at 20, which is why startChunk works out m
    // instead of taking 0.5.
    segmentMiddleAt = segmentLength / 2;
    segmentValid = true;

    if (segmentMiddleAt > 0)
    {
        design (paramsAt (progress + segmentMiddleAt), segmentMiddle.data(), &audioCache);
        design (paramsAt (progress + segmentLength), segmentEnd.data(), &audioCache);
    }
}

void SmoothedDesign::startChunk() noexcept
{
    // The caller makes sure remaining is above 0, or scale below would divide by 0. A transition
    // of 40 samples gives chunks of 16, 16 and 8.
    const auto step = std::min (samplesPerDesign, remaining);
    const auto progressBefore = transitionSamples - remaining;
    remaining -= step;
    const auto progress = transitionSamples - remaining;

    if (remaining == 0)
    {
        // The last chunk aims at a design of the target itself, not at a point of the parabola, so
        // the glide ends on the target's own coefficients.
        current = target;
        currentPending = false;
        design (current, next.data(), &audioCache);
    }
    else
    {
        currentProgress = progress;
        currentPending = true;

        // A chunk that ends right on the segment's end still belongs to it: a segment from 0 to
        // 128 serves progress 128, and progress 144 begins the next one at 128.
        if (! segmentValid || progress > segmentFrom + segmentLength)
            beginSegment (progressBefore);

        // the parabola through the segment's three designs (a segment too short for one is designed)
        if (segmentMiddleAt == 0)
            design (paramsAt (progress), next.data(), &audioCache);

        const auto u = (double) (progress - segmentFrom) / (double) segmentLength;
        const auto m = (double) std::max (1, segmentMiddleAt) / (double) segmentLength;
        // Weights of the parabola through positions 0, m and 1; they add up to 1. With a segment
        // of 40 and progress 16, u = 0.4 and m = 0.5 give w0 = 0.12, w1 = 0.96 and w2 = -0.08. At
        // u = 1 they are 0, 0 and 1, the end design itself.
        const auto w0 = (u - m) * (u - 1.0) / m, w1 = u * (u - 1.0) / (m * (m - 1.0)), w2 = u * (u - m) / (1.0 - m);

        for (int k = 0; k < numStages && segmentMiddleAt > 0; ++k)
        {
            const auto& c0 = segmentStart[(size_t) k];
            const auto& c1 = segmentMiddle[(size_t) k];
            const auto& c2 = segmentEnd[(size_t) k];
            auto& c = next[(size_t) k];
            c.b0 = w0 * c0.b0 + w1 * c1.b0 + w2 * c2.b0;
            c.b1 = w0 * c0.b1 + w1 * c1.b1 + w2 * c2.b1;
            c.b2 = w0 * c0.b2 + w1 * c1.b2 + w2 * c2.b2;
            c.a1 = w0 * c0.a1 + w1 * c1.a1 + w2 * c2.a1;
            c.a2 = w0 * c0.a2 + w1 * c1.a2 + w2 * c2.a2;
        }
    }

    const auto scale = 1.0 / (double) step;

    // The ramp starts from now, wherever an interrupted glide left it, and step moves by delta
    // bring it to next.
    for (int k = 0; k < numStages; ++k)
    {
        delta[(size_t) k].b0 = (next[(size_t) k].b0 - now[(size_t) k].b0) * scale;
        delta[(size_t) k].b1 = (next[(size_t) k].b1 - now[(size_t) k].b1) * scale;
        delta[(size_t) k].b2 = (next[(size_t) k].b2 - now[(size_t) k].b2) * scale;
        delta[(size_t) k].a1 = (next[(size_t) k].a1 - now[(size_t) k].a1) * scale;
        delta[(size_t) k].a2 = (next[(size_t) k].a2 - now[(size_t) k].a2) * scale;
    }

    chunkLeft = step;
    ramping = true;
}

void SmoothedDesign::process (int numSamples, float* const* channels, int channelCount) noexcept
{
    if (numSamples <= 0 || channels == nullptr)
        return;

    Params params;

    if (takeNewParams (params))
        beginTransition (params);

    // each range goes to double precision once, however many steps of a glide it holds
    for (int start = 0; start < numSamples; start += blockLimit)
    {
        const auto span = std::min (blockLimit, numSamples - start);
        Rows rows;
        // with no channel to filter the glide still moves on
        const auto taken = loadRows (rows, channels, channelCount, start, span);

        // Each round ends with the chunk or the range, whichever is nearer. A chunk can cross
        // ranges and calls: after a 10-sample call a fresh 16-sample chunk has chunkLeft 6, and
        // the next call goes on with those 6 if no parameter was set.
        for (int done = 0; done < span;)
        {
            if (! ramping && remaining > 0)
                startChunk();

            auto count = span - done;

            if (ramping)
                count = std::min (count, chunkLeft);

            if (taken > 0)
                runRows (rows, done, count, now.data(), ramping ? delta.data() : nullptr, numStages);

            done += count;

            if (! ramping)
                continue;

            chunkLeft -= count;

            if (chunkLeft == 0)
            {
                // Copying next drops the rounding left by adding deltas, so it does not build up
                // from chunk to chunk.
                std::copy (next.begin(), next.begin() + numStages, now.begin());
                ramping = false;
            }
            else
            {
                // runRows ramps copies of the coefficients, so now is moved on here by the same
                // number of deltas; without this the next piece would start back at the chunk's
                // first coefficients.
                for (int k = 0; k < numStages; ++k)
                    moveBy (now[(size_t) k], delta[(size_t) k], (double) count);
            }
        }

        storeRows (rows, span);
    }
}
} // namespace Dsp
