#pragma once

#include "dsp/filters/Biquad.h"
#include "dsp/filters/FilterParams.h"

namespace Dsp
{
enum class Family
{
    rbj,
    butterworth,
    chebyshevI,
    chebyshevII,
    elliptic,
    bessel,
    legendre,
    custom
};

enum class Kind
{
    lowPass,
    highPass,
    bandPass1, // RBJ: constant skirt gain, peak gain = Q
    bandPass2, // RBJ: 0 dB peak
    bandPass,
    bandStop,
    lowShelf,
    highShelf,
    bandShelf,
    allPass,
    onePole,
    twoPole
};

// The parameter identifiers of a design, in list order.
struct ParamLayout
{
    int count = 0;
    int ids[maxParameters] {};
};

// Which design a filter runs: family, kind and the top of its order range.
struct DesignSpec
{
    Family family;
    Kind kind;
    int maxOrder;
};

// True for the pairs that make a design.
bool isDesign (Family family, Kind kind) noexcept;
ParamLayout getParamLayout (Family family, Kind kind) noexcept;
// Sections a design needs at its highest order.
int getMaxStages (const DesignSpec& spec) noexcept;

// The names the designs are known by (class names: "ChebyshevI", "BandPass2", "TwoPole" ...).
const char* getFamilyName (Family family) noexcept;
const char* getKindName (Kind kind) noexcept;
bool findFamily (const char* name, Family& family) noexcept;
bool findKind (const char* name, Kind& kind) noexcept;

struct PrototypeCache;

// Computes the sections for the parameter values (by position in the design's layout) into out, which
// holds at least getMaxStages (spec) entries, and answers how many. Never allocates. A cache, when given,
// keeps the analog prototype between calls with the same shape.
int designStages (const DesignSpec& spec, const double* params, Biquad* out, PrototypeCache* cache = nullptr) noexcept;

// Builds the process-wide prototype tables a family needs; cheap after the first call. Designs call it
// when they are made, so the audio thread never builds a table.
void prepareDesignTables (Family family);
} // namespace Dsp
