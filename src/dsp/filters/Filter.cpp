/*
 * Turns parameter identifiers into indices, so that values can be set or carried over between
 * designs whose parameter lists differ.
 */
#include "dsp/filters/Filter.h"

namespace Dsp
{
int Filter::findParamIndex (int id) const noexcept
{
    // With three parameters i runs 2, 1, 0; with none the loop is skipped.
    for (int i = getNumParams(); --i >= 0;)
        if (getParamInfo (i).getId() == id)
            return i;

    return -1;
}

void Filter::setParamById (int id, double nativeValue) noexcept
{
    const auto index = findParamIndex (id);

    if (index >= 0)
        setParam (index, nativeValue);
}

Params Filter::getParams() const noexcept
{
    Params params;

    for (int i = 0; i < getNumParams(); ++i)
        params[i] = getParam (i);

    return params;
}

void Filter::copyParamsFrom (const Filter& other) noexcept
{
    Params params;

    for (int i = 0; i < getNumParams(); ++i)
    {
        const auto info = getParamInfo (i);
        params[i] = info.getDefaultValue();

        const auto source = other.findParamIndex (info.getId());

        if (source >= 0)
            params[i] = info.clamp (other.getParam (source));
    }

    // The set is completed first, so the filter takes it as one change.
    setParams (params);
}
} // namespace Dsp
