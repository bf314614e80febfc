/*
 * Turns a family, a kind and a flat list of parameter values into biquad sections. A spec is first
 * checked as a legal pair, then its layout says which position in the list holds which parameter.
 * Single-section families go straight to DirectDesigns, while the others build an analog prototype
 * and map it to digital sections with a low-pass, high-pass, band-pass or band-stop transform. The
 * only state kept between calls is the caller's optional PrototypeCache. Bessel and Legendre also
 * need their tables prepared beforehand.
 */
#include "dsp/filters/DesignSpec.h"
#include "dsp/filters/AnalogPrototype.h"
#include "dsp/filters/DirectDesigns.h"
#include "dsp/filters/Prototypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Dsp
{
namespace
{
// Appends without a bounds check, so maxParameters has to cover the longest layout: six entries,
// as for an elliptic band-pass.
ParamLayout layoutOf (std::initializer_list<int> ids) noexcept
{
    ParamLayout l;

    for (auto id : ids)
        l.ids[l.count++] = id;

    return l;
}

// The kinds whose transform doubles the order, so they need one section per order instead of one
// per two. RBJ's own band kinds don't matter here, because that family is one section anyway.
bool isBand (Kind kind) noexcept
{
    return kind == Kind::bandPass || kind == Kind::bandStop || kind == Kind::bandShelf;
}

// Reads parameters by identifier. It holds a reference and a pointer, so the layout and the values
// must outlive it.
struct Values
{
    const ParamLayout& layout;
    const double* params;
    int maxOrder;

    // A value that is not a number gives way to the default.
    double get (int id) const noexcept
    {
        // An identifier that the layout lacks also ends at the default, which lets designStages
        // ask for ripple or gain in a family that has neither.
        for (int i = layout.count; --i >= 0;)
            if (layout.ids[i] == id && std::isfinite (params[i]))
                return params[i];

        return ParamInfo::forId (id, maxOrder).getDefaultValue();
    }

    int order() const noexcept
    {
        // Clamping before rounding keeps lround within range for huge inputs. With maxOrder 4, a
        // value of 2.6 gives order 3 and 1e300 gives 4.
        return std::clamp ((int) std::lround (std::clamp (get (idOrder), 1.0, (double) maxOrder)), 1, maxOrder);
    }
};

// Everything read here must also be part of the cache key in designStages, or a stale prototype
// would be reused. The kind matters only through the shelf flag, so low-pass and high-pass share a
// prototype.
void makePrototype (Family family, Kind kind, const Values& v, int order, AnalogPrototype& p) noexcept
{
    const bool shelf = kind == Kind::lowShelf || kind == Kind::highShelf || kind == Kind::bandShelf;
    const auto gain = v.get (idGain);

    switch (family)
    {
        case Family::butterworth:
            if (shelf)
                Prototypes::butterworthShelf (p, order, gain);
            else
                Prototypes::butterworth (p, order);
            break;
        case Family::chebyshevI:
            if (shelf)
                Prototypes::chebyshevIShelf (p, order, gain, v.get (idRippleDb));
            else
                Prototypes::chebyshevI (p, order, v.get (idRippleDb));
            break;
        case Family::chebyshevII:
            if (shelf)
                Prototypes::chebyshevIIShelf (p, order, gain, v.get (idStopDb));
            else
                Prototypes::chebyshevII (p, order, v.get (idStopDb));
            break;
        // No shelf branch for elliptic and Legendre: isDesign turns those pairs away before this
        // point.
        case Family::elliptic: Prototypes::elliptic (p, order, v.get (idRippleDb), v.get (idStopDb)); break;
        case Family::bessel:
            if (shelf)
                Prototypes::besselShelf (p, order, gain);
            else
                Prototypes::bessel (p, order);
            break;
        case Family::legendre: Prototypes::legendre (p, order); break;
        // Both families return from designStages before a prototype is needed.
        case Family::rbj:
        case Family::custom: break;
    }
}

int identity (Biquad* out, int count) noexcept
{
    std::fill (out, out + count, Biquad());
    return count;
}
} // namespace

// The gate for the other functions: a kind added here also needs its parameters in getParamLayout
// and a path through designStages.
bool isDesign (Family family, Kind kind) noexcept
{
    switch (family)
    {
        case Family::rbj:
            return kind == Kind::lowPass || kind == Kind::highPass || kind == Kind::bandPass1 || kind == Kind::bandPass2
                   || kind == Kind::bandStop || kind == Kind::lowShelf || kind == Kind::highShelf
                   || kind == Kind::bandShelf || kind == Kind::allPass;
        case Family::butterworth:
        case Family::chebyshevI:
        case Family::chebyshevII:
            return kind == Kind::lowPass || kind == Kind::highPass || kind == Kind::bandPass || kind == Kind::bandStop
                   || kind == Kind::lowShelf || kind == Kind::highShelf || kind == Kind::bandShelf;
        case Family::elliptic:
        case Family::legendre:
            return kind == Kind::lowPass || kind == Kind::highPass || kind == Kind::bandPass || kind == Kind::bandStop;
        case Family::bessel:
            return kind == Kind::lowPass || kind == Kind::highPass || kind == Kind::bandPass || kind == Kind::bandStop
                   || kind == Kind::lowShelf;
        case Family::custom: return kind == Kind::onePole || kind == Kind::twoPole;
    }

    // Reached only by a family value outside the enum.
    return false;
}

// The order of the identifiers is a contract: params[i] in designStages is the value for ids[i],
// so reordering a list changes the meaning of callers' values.
ParamLayout getParamLayout (Family family, Kind kind) noexcept
{
    // A pair that is no design still lists the sample rate, so the layout is never empty.
    if (! isDesign (family, kind))
        return layoutOf ({ idSampleRate });

    if (family == Family::rbj)
    {
        if (kind == Kind::bandPass1 || kind == Kind::bandPass2 || kind == Kind::bandStop)
            return layoutOf ({ idSampleRate, idFrequency, idBandwidth });

        if (kind == Kind::lowShelf || kind == Kind::highShelf)
            return layoutOf ({ idSampleRate, idFrequency, idGain, idSlope });

        if (kind == Kind::bandShelf)
            return layoutOf ({ idSampleRate, idFrequency, idGain, idBandwidth });

        // Low-pass, high-pass and all-pass remain.
        return layoutOf ({ idSampleRate, idFrequency, idQ });
    }

    // The sample rate keeps its first place here too, although the custom sections are computed
    // without it.
    if (family == Family::custom)
        return kind == Kind::onePole ? layoutOf ({ idSampleRate, idPole, idZero })
                                     : layoutOf ({ idSampleRate, idPoleRho, idPoleTheta, idZeroRho, idZeroTheta });

    // The order, then the family's own shape parameters.
    ParamLayout l = layoutOf ({ idSampleRate, idFrequency });

    if (kind == Kind::bandPass || kind == Kind::bandStop || kind == Kind::bandShelf)
        l.ids[l.count++] = idBandwidthHz;

    if (kind == Kind::lowShelf || kind == Kind::highShelf || kind == Kind::bandShelf)
        l.ids[l.count++] = idGain;

    l.ids[l.count++] = idOrder;

    if (family == Family::chebyshevI || family == Family::elliptic)
        l.ids[l.count++] = idRippleDb;

    if (family == Family::chebyshevII || family == Family::elliptic)
        l.ids[l.count++] = idStopDb;

    return l;
}

// Must agree with the section count in designStages, since callers size their output by it. With
// maxOrder 5 a low-pass needs 3 sections and a band-pass 5.
int getMaxStages (const DesignSpec& spec) noexcept
{
    if (spec.family == Family::rbj || spec.family == Family::custom)
        return 1;

    const auto order = std::clamp (spec.maxOrder, 1, maxStages);
    return isBand (spec.kind) ? order : (order + 1) / 2;
}

// The strings are also the keys that findFamily compares against, so changing one changes which
// names are accepted.
const char* getFamilyName (Family family) noexcept
{
    switch (family)
    {
        case Family::rbj: return "RBJ";
        case Family::butterworth: return "Butterworth";
        case Family::chebyshevI: return "ChebyshevI";
        case Family::chebyshevII: return "ChebyshevII";
        case Family::elliptic: return "Elliptic";
        case Family::bessel: return "Bessel";
        case Family::legendre: return "Legendre";
        case Family::custom: return "Custom";
    }

    return "";
}

const char* getKindName (Kind kind) noexcept
{
    switch (kind)
    {
        case Kind::lowPass: return "LowPass";
        case Kind::highPass: return "HighPass";
        case Kind::bandPass1: return "BandPass1";
        case Kind::bandPass2: return "BandPass2";
        case Kind::bandPass: return "BandPass";
        case Kind::bandStop: return "BandStop";
        case Kind::lowShelf: return "LowShelf";
        case Kind::highShelf: return "HighShelf";
        case Kind::bandShelf: return "BandShelf";
        case Kind::allPass: return "AllPass";
        case Kind::onePole: return "OnePole";
        case Kind::twoPole: return "TwoPole";
    }

    return "";
}

// Exact, case-sensitive match. On an unknown or null name the output argument keeps its old value.
// A new family must be added to this list to be found.
bool findFamily (const char* name, Family& family) noexcept
{
    for (auto f : { Family::rbj, Family::butterworth, Family::chebyshevI, Family::chebyshevII, Family::elliptic,
                    Family::bessel, Family::legendre, Family::custom })
    {
        if (name != nullptr && std::strcmp (name, getFamilyName (f)) == 0)
        {
            family = f;
            return true;
        }
    }

    return false;
}

// Works like findFamily, with the same need to extend the list for a new kind.
bool findKind (const char* name, Kind& kind) noexcept
{
    for (auto k : { Kind::lowPass, Kind::highPass, Kind::bandPass1, Kind::bandPass2, Kind::bandPass, Kind::bandStop,
                    Kind::lowShelf, Kind::highShelf, Kind::bandShelf, Kind::allPass, Kind::onePole, Kind::twoPole })
    {
        if (name != nullptr && std::strcmp (name, getKindName (k)) == 0)
        {
            kind = k;
            return true;
        }
    }

    return false;
}

int designStages (const DesignSpec& spec, const double* params, Biquad* out, PrototypeCache* cache) noexcept
{
    if (! isDesign (spec.family, spec.kind))
        return identity (out, 1);

    const auto layout = getParamLayout (spec.family, spec.kind);
    const Values v { layout, params, std::clamp (spec.maxOrder, 1, maxStages) };

    // Handled before the sample rate is looked at, because poles and zeros are given directly in
    // the z-plane.
    if (spec.family == Family::custom)
    {
        out[0] = spec.kind == Kind::onePole
                     ? DirectDesigns::onePole (v.get (idPole), v.get (idZero))
                     : DirectDesigns::twoPole (v.get (idPoleRho), v.get (idPoleTheta), v.get (idZeroRho), v.get (idZeroTheta));
        return 1;
    }

    const auto sampleRate = v.get (idSampleRate);
    const auto order = v.order();
    // An odd order leaves one first-order section over, hence the rounding up: order 5 gives 3
    // sections.
    const auto stages = isBand (spec.kind) ? order : (order + 1) / 2;

    // Without a usable rate the design passes the signal through unchanged.
    if (! (sampleRate > 0.0))
        return identity (out, spec.family == Family::rbj ? 1 : stages);

    if (spec.family == Family::rbj)
    {
        // Values that the kind's layout lacks arrive as defaults, and rbj leaves them out of the
        // result.
        DirectDesigns::RbjSettings s;
        s.sampleRate = sampleRate;
        s.frequency = v.get (idFrequency);
        s.q = v.get (idQ);
        s.bandwidth = v.get (idBandwidth);
        s.gainDb = v.get (idGain);
        s.slope = v.get (idSlope);
        out[0] = DirectDesigns::rbj (spec.kind, s);
        return 1;
    }

    const bool shelf = spec.kind == Kind::lowShelf || spec.kind == Kind::highShelf || spec.kind == Kind::bandShelf;
    // Other kinds enter the cache key with gain 0, whatever the default gain is.
    const auto gainDb = shelf ? v.get (idGain) : 0.0;
    // Families without these parameters get constant defaults, so they never cause a rebuild. As
    // get filters out NaN, the comparisons below can't be unequal for ever.
    const auto rippleDb = v.get (idRippleDb), stopDb = v.get (idStopDb);

    AnalogPrototype local;
    auto* prototype = &local;

    if (cache != nullptr)
    {
        prototype = &cache->prototype;

        // Frequency, bandwidth and sample rate are left out of the key on purpose of reuse: the
        // prototype doesn't depend on them, so a cutoff sweep repeats only the transform, while a
        // gain sweep on a shelf rebuilds at each new value.
        if (! cache->valid || cache->family != (int) spec.family || cache->order != order || cache->shelf != shelf
            || cache->gainDb != gainDb || cache->rippleDb != rippleDb || cache->stopDb != stopDb)
        {
            makePrototype (spec.family, spec.kind, v, order, cache->prototype);
            cache->valid = true;
            cache->family = (int) spec.family;
            cache->order = order;
            cache->shelf = shelf;
            cache->gainDb = gainDb;
            cache->rippleDb = rippleDb;
            cache->stopDb = stopDb;
        }
    }
    else
    {
        makePrototype (spec.family, spec.kind, v, order, local);
    }

    const auto cutoff = normalisedFrequency (v.get (idFrequency), sampleRate);

    // Shelves use the transform of the matching pass kind, because their gain is already in the
    // prototype.
    if (spec.kind == Kind::lowPass || spec.kind == Kind::lowShelf)
        return lowPassTransform (*prototype, cutoff, out);

    if (spec.kind == Kind::highPass || spec.kind == Kind::highShelf)
        return highPassTransform (*prototype, cutoff, out);

    double lowEdge = 0.0, highEdge = 0.0;
    bandEdges (v.get (idFrequency), v.get (idBandwidthHz), sampleRate, lowEdge, highEdge);

    if (spec.kind == Kind::bandStop)
        return bandStopTransform (*prototype, lowEdge, highEdge, out);

    // Band-pass and band shelf, the latter again with its gain in the prototype.
    return bandPassTransform (*prototype, lowEdge, highEdge, out);
}

// The other families need no table, so for them this does nothing.
void prepareDesignTables (Family family)
{
    if (family == Family::bessel)
        Prototypes::prepareBesselTable();
    else if (family == Family::legendre)
        Prototypes::prepareLegendreTable();
}
} // namespace Dsp
