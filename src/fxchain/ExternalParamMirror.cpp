#include "fxchain/ExternalParamMirror.h"

namespace
{
// Below this, an entry and its plug-in parameter count as equal, so a value does not echo back and
// forth through the float rounding of a range conversion.
constexpr float sameValue = 1.0e-6f;

bool isNumberText (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789.-");
}

void setFromNormalised (MidiParam& entry, float normalisedValue)
{
    if (std::abs (entry.getNormalisedValue() - normalisedValue) > sameValue)
        entry.setNormalisedValue (juce::jlimit (0.0f, 1.0f, normalisedValue), false, 0.0);
}

// An entry that was a view of a built-in effect may still carry its beat, pitch or whole-number modes.
void clearQuantisation (ParameterValueObject& vo)
{
    if (vo.getBeatType() != 0 || vo.isBeatMode())
        vo.setBeatQuantisation (0);

    if (vo.getScaleMask() != 1 || vo.isPitchMode())
        vo.setPitchQuantisation (1);

    vo.setIntegerValues (false);
}
} // namespace

namespace ExternalParamMirror
{
juce::String entryNameFor (int position)
{
    return "plugEffectParam" + juce::String (position + 1);
}

bool readNumericRange (const juce::AudioProcessorParameter& param, float& lo, float& hi)
{
    const auto low = param.getText (0.0f, 10).trim();
    const auto high = param.getText (1.0f, 10).trim();

    if (! isNumberText (low) || ! isNumberText (high))
        return false;

    lo = low.getFloatValue();
    hi = high.getFloatValue();
    return std::isfinite (lo) && std::isfinite (hi) && lo < hi;
}

void rebuild (ObjectWithParamArray& list, juce::AudioProcessor& plugin,
              const std::function<MidiParam*(int position)>& appendEntry)
{
    const juce::ScopedLock cl (plugin.getCallbackLock());
    const auto& pluginParams = plugin.getParameters();

    for (int i = 0; i < pluginParams.size(); ++i)
    {
        auto* entry = list.getParam (i);

        if (entry == nullptr && appendEntry != nullptr)
            entry = appendEntry (i);

        auto* source = pluginParams[i];
        auto* vo = entry != nullptr ? entry->getValueObject() : nullptr;

        if (vo == nullptr || source == nullptr)
            continue;

        clearQuantisation (*vo);
        entry->setDisplayName (source->getName (10));

        float lo = 0.0f, hi = 1.0f;
        const auto numeric = readNumericRange (*source, lo, hi);

        if (! numeric)
            lo = 0.0f, hi = 1.0f;

        entry->setRange (lo, hi);
        vo->setRange (lo, hi); // the outer range too, even where it was wider before
        vo->setSkew (1.0f);
        vo->setSymmetricSkew (false);
        entry->setUnits (numeric ? source->getLabel() : juce::String());

        if (numeric)
            entry->setDefaultValue (source->getDefaultValue(), true);

        // Numeric entries take the plug-in's value as well: a stale value would otherwise be pushed
        // into the plug-in by the entry's own change message.
        setFromNormalised (*entry, source->getValue());
    }
}

void pluginParameterChanged (ObjectWithParamArray& list, int index, float normalisedValue)
{
    if (index < 0 || index >= list.getNumParams() || ! std::isfinite (normalisedValue))
        return;

    if (auto* entry = list.getParam (index); entry != nullptr && entry->getValueObject() != nullptr)
        setFromNormalised (*entry, normalisedValue);
}

bool entryChanged (const ObjectWithParamArray& list, juce::AudioProcessor& plugin, const MidiParam& entry)
{
    int position = -1;

    for (int i = 0; i < list.getNumParams(); ++i)
    {
        if (list.getParam (i) == &entry)
        {
            position = i;
            break;
        }
    }

    const auto& pluginParams = plugin.getParameters();

    if (position < 0 || position >= pluginParams.size() || entry.getValueObject() == nullptr)
        return false;

    auto* target = pluginParams[position];
    const auto value = entry.getNormalisedValue();

    if (std::abs (target->getValue() - value) <= sameValue)
        return false;

    target->setValue (value);
    return true;
}

void takeValuesFromPlugin (ObjectWithParamArray& list, juce::AudioProcessor& plugin)
{
    const auto& pluginParams = plugin.getParameters();

    for (int i = 0; i < juce::jmin (list.getNumParams(), pluginParams.size()); ++i)
        pluginParameterChanged (list, i, pluginParams[i]->getValue());
}
} // namespace ExternalParamMirror
