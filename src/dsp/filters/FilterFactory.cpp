/*
 * Turns a choice of filter, given as chooser ids or as family and kind names, into a DesignSpec,
 * and a DesignSpec into a Filter object. Ids pass through familyIds and typeIds, names through
 * findFamily and findKind, and both routes ask isDesign whether the family makes that kind. The
 * create functions that take ids look up the spec first and hand it to createFilter, which picks
 * the plain or the smoothed class. The item lists shown to the user repeat the ids of the two
 * tables by hand, so a change to one side needs the same change to the other.
 */
#include "dsp/filters/FilterFactory.h"

#include <iterator>

namespace Dsp
{
namespace
{
// About 23 ms at 44.1 kHz; the glide is counted in samples, so it gets shorter in time as the
// sample rate rises.
constexpr int chooserTransitionSamples = 1024;

int highestOrder (Family family) noexcept
{
    switch (family)
    {
        case Family::rbj:
        case Family::custom: return 1;
        case Family::bessel:
        case Family::legendre: return 25;
        case Family::butterworth:
        case Family::chebyshevI:
        case Family::chebyshevII:
        case Family::elliptic: break;
    }

    return 50;
}

// The chooser's ids, both ways: a family id is its position here, counted from 1.
constexpr Family familyIds[] = { Family::rbj, Family::butterworth, Family::chebyshevI, Family::chebyshevII,
                                 Family::elliptic, Family::bessel, Family::legendre, Family::custom };

// A type id and the kinds it names; of two kinds on one id, a family makes only one.
struct TypeIdRow
{
    int typeId;
    Kind kind;
};

// Order matters only where a family could match two rows of one id: the lookup by ids takes the
// first row that isDesign accepts. Id 4 tries bandPass2 and then bandPass, and id 1 tries lowPass
// before twoPole.
constexpr TypeIdRow typeIds[] = { { 1, Kind::lowPass }, { 2, Kind::highPass }, { 3, Kind::bandPass1 }, { 4, Kind::bandPass2 }, { 4, Kind::bandPass }, { 5, Kind::bandStop }, { 6, Kind::lowShelf }, { 7, Kind::highShelf }, { 8, Kind::bandShelf }, { 9, Kind::allPass }, { 1, Kind::twoPole }, { 2, Kind::onePole } };

bool familyOf (int familyId, Family& family) noexcept
{
    // Rejects 0, negative ids and 9 upwards before the subtraction below can index outside the
    // table; family is then left unset, so callers must test the result.
    if (familyId < 1 || familyId > (int) std::size (familyIds))
        return false;

    family = familyIds[familyId - 1];
    return true;
}
} // namespace

std::vector<FilterListItem> getFilterFamilyItems()
{
    return { { 1, "RBJ Biquad" }, { 2, "Butterworth" }, { 3, "Chebyshev I" }, { 4, "Chebyshev II" }, { 5, "Elliptic" }, { 6, "Bessel" }, { 7, "Legendre" }, { 8, "Custom" } };
}

std::vector<FilterListItem> getFilterTypeItems (int familyId)
{
    switch (familyId)
    {
        case 1:
            return { { 1, "Low Pass" }, { 2, "High Pass" }, { 3, "Band Pass 1" }, { 4, "Band Pass 2" }, { 5, "Band Stop" }, { 6, "Low Shelf" }, { 7, "High Shelf" }, { 8, "Band Shelf" }, { 9, "All Pass" } };
        case 2:
        case 3:
        case 4:
            return { { 1, "Low Pass" }, { 2, "High Pass" }, { 4, "Band Pass" }, { 5, "Band Stop" }, { 6, "Low Shelf" }, { 7, "High Shelf" }, { 8, "Band Shelf" } };
        // The Bessel low shelf is made when asked for, but not offered.
        case 5:
        case 6:
        case 7: return { { 1, "Low Pass" }, { 2, "High Pass" }, { 4, "Band Pass" }, { 5, "Band Stop" } };
        case 8: return { { 1, "Two-Pole" }, { 2, "One-Pole" } };
        default: return {};
    }
}

// The spec is written only on success, so a caller's earlier value survives a pair that makes
// nothing.
bool findFilterDesign (int familyId, int typeId, DesignSpec& spec) noexcept
{
    Family family;

    if (! familyOf (familyId, family))
        return false;

    for (const auto& row : typeIds)
    {
        if (row.typeId == typeId && isDesign (family, row.kind))
        {
            spec = { family, row.kind, highestOrder (family) };
            return true;
        }
    }

    return false;
}

bool findFilterDesign (const char* familyName, const char* kindName, DesignSpec& spec) noexcept
{
    Family family;
    Kind kind;

    if (! findFamily (familyName, family) || ! findKind (kindName, kind) || ! isDesign (family, kind))
        return false;

    spec = { family, kind, highestOrder (family) };
    return true;
}

// Runs the table lookup backwards: ChebyshevI sits at index 2 and BandStop has type id 5, so the
// pair answers (3, 5). Both outputs stay untouched on failure.
bool findFilterIds (const char* familyName, const char* kindName, int& familyId, int& typeId) noexcept
{
    Family family;
    Kind kind;

    if (! findFamily (familyName, family) || ! findKind (kindName, kind) || ! isDesign (family, kind))
        return false;

    for (int f = 0; f < (int) std::size (familyIds); ++f)
    {
        if (familyIds[f] != family)
            continue;

        for (const auto& row : typeIds)
        {
            // The kind alone is enough here, because isDesign has already accepted the pair and a
            // kind has just one row.
            if (row.kind == kind)
            {
                familyId = f + 1;
                typeId = row.typeId;
                return true;
            }
        }
    }

    return false;
}

std::unique_ptr<Filter> createFilter (const DesignSpec& spec, int numChannels, StateForm form, int transitionSamples)
{
    // Checked again because a caller can fill in a DesignSpec without going through the lookups.
    if (! isDesign (spec.family, spec.kind))
        return {};

    // Zero and negative lengths both fall through to the plain filter.
    if (transitionSamples > 0)
        return std::make_unique<SmoothedDesign> (spec, numChannels, form, transitionSamples);

    return std::make_unique<PlainDesign> (spec, numChannels, form);
}

std::unique_ptr<Filter> createPlainFilter (int familyId, int typeId)
{
    DesignSpec spec;

    if (! findFilterDesign (familyId, typeId, spec))
        return {};

    return createFilter (spec, 1, StateForm::directFormII, 0);
}

std::unique_ptr<Filter> createSmoothedFilter (int familyId, int typeId)
{
    DesignSpec spec;

    if (! findFilterDesign (familyId, typeId, spec))
        return {};

    return createFilter (spec, 2, StateForm::directFormI, chooserTransitionSamples);
}
} // namespace Dsp
