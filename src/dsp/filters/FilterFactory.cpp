#include "dsp/filters/FilterFactory.h"

namespace Dsp
{
namespace
{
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

bool familyOf (int familyId, Family& family) noexcept
{
    constexpr Family families[] = { Family::rbj, Family::butterworth, Family::chebyshevI, Family::chebyshevII,
                                    Family::elliptic, Family::bessel, Family::legendre, Family::custom };

    if (familyId < 1 || familyId > 8)
        return false;

    family = families[familyId - 1];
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

bool findFilterDesign (int familyId, int typeId, DesignSpec& spec) noexcept
{
    Family family;

    if (! familyOf (familyId, family))
        return false;

    Kind kind;

    if (family == Family::rbj)
    {
        constexpr Kind kinds[] = { Kind::lowPass, Kind::highPass, Kind::bandPass1, Kind::bandPass2, Kind::bandStop,
                                   Kind::lowShelf, Kind::highShelf, Kind::bandShelf, Kind::allPass };

        if (typeId < 1 || typeId > 9)
            return false;

        kind = kinds[typeId - 1];
    }
    else if (family == Family::custom)
    {
        if (typeId != 1 && typeId != 2)
            return false;

        kind = typeId == 1 ? Kind::twoPole : Kind::onePole;
    }
    else
    {
        switch (typeId)
        {
            case 1: kind = Kind::lowPass; break;
            case 2: kind = Kind::highPass; break;
            case 4: kind = Kind::bandPass; break;
            case 5: kind = Kind::bandStop; break;
            case 6: kind = Kind::lowShelf; break;
            case 7: kind = Kind::highShelf; break;
            case 8: kind = Kind::bandShelf; break;
            default: return false;
        }
    }

    if (! isDesign (family, kind))
        return false;

    spec = { family, kind, highestOrder (family) };
    return true;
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

std::unique_ptr<Filter> createFilter (const DesignSpec& spec, int numChannels, StateForm form, int transitionSamples)
{
    if (! isDesign (spec.family, spec.kind))
        return {};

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
