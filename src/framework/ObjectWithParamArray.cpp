/*
 * Keeps an ordered, owned list of parameters, grows it on demand, links it to another list and
 * builds the chooser menu from it. Callers reach parameters through the virtual getters, while
 * growing, mirroring and the menu work on the array itself. The menu asks the section label table
 * for each index only when the list belongs to a processor.
 */
#include "ObjectWithParamArray.h"

juce::String RangeLabelTable::getLabelFor (int index) const
{
    // The search runs from the newest entry back, so a later entry wins where ranges overlap:
    // after 0..9 "A" and 4..5 "B", index 4 gives "B" and index 6 gives "A".
    for (int i = entries.size(); --i >= 0;)
    {
        const auto& e = entries.getReference (i);
        if (e.firstIndex <= index && index <= e.lastIndex)
            return e.label;
    }

    return {};
}

//==============================================================================
ObjectWithParamArray::~ObjectWithParamArray()
{
    // last first, so that views made after their sources go before them
    for (int i = params.size(); --i >= 0;)
        params.remove (i, true);
}

int ObjectWithParamArray::getNumParams() const
{
    return params.size();
}

MidiParam* ObjectWithParamArray::getParam (int index) const
{
    return params[index];
}

juce::String ObjectWithParamArray::getParamName (int) const
{
    return "gah";
}

ParameterValueObject* ObjectWithParamArray::getParamValueObject (int index) const
{
    if (auto* p = getParam (index))
        return p->getValueObject();

    return nullptr;
}

MidiParam* ObjectWithParamArray::addParam (MidiParam* param)
{
    return params.add (param);
}

MidiParam* ObjectWithParamArray::getParamOrCreate (int index)
{
    if (index < 0)
        return nullptr;

    // The name takes the size before the add, so number and index agree: two parameters and index
    // 4 add Parameter2, Parameter3 and Parameter4.
    while (params.size() <= index)
        params.add (new MidiParam ("Parameter" + juce::String (params.size()), { 0.0f, 1.0f }));

    return params[index];
}

void ObjectWithParamArray::mirrorParamsOf (ObjectWithParamArray* source)
{
    if (source == nullptr)
    {
        for (auto* p : params)
            p->linkTo (nullptr, false);

        return;
    }

    int linked = 0;

    for (int i = 0; i < source->getNumParams(); ++i)
    {
        if (params.size() == i)
            params.add (new MidiParam ("Parameter" + juce::String (i), { 0.0f, 1.0f }));

        auto* sourceParam = source->getParamOrCreate (i);
        if (sourceParam == nullptr || sourceParam->getName (10) == "Enabled")
            continue;

        // linked counts links made, not source positions, so a skip closes the gap: "A",
        // "Enabled", "B" link own 0 to "A" and own 1 to "B". It never exceeds i, so the slot
        // exists.
        params[linked++]->linkTo (sourceParam, true);
    }
}

juce::PopupMenu ObjectWithParamArray::createParamMenu (ObjectWithParamArray* list, MidiParam* selected)
{
    juce::PopupMenu menu;

    if (list == nullptr)
        return menu;

    const bool grouped = list->belongsToProcessor();
    const auto baseColour = juce::LookAndFeel::getDefaultLookAndFeel().findColour (sectionColourId);
    auto* selectedValue = selected != nullptr ? selected->getValueObject() : nullptr;

    juce::String previousLabel;
    int section = 0;

    for (int i = 0; i < list->params.size(); ++i)
    {
        auto* p = list->params[i];
        if (p == nullptr)
            continue;

        const auto id = firstParamMenuId + i;
        const auto text = p->getName (10);
        const bool ticked = selectedValue != nullptr && p->getValueObject() == selectedValue;
        const auto label = grouped ? list->getSectionLabels().getLabelFor (i) : juce::String();

        if (label.isNotEmpty())
        {
            if (label != previousLabel)
            {
                menu.addSectionHeader (label);
                ++section;
            }

            const auto colour = baseColour.withSaturation (0.5f).withRotatedHue ((float) section / 10.0f);
            menu.addColouredItem (id, text, colour, true, ticked);
        }
        else
        {
            menu.addItem (id, text, true, ticked);
        }

        // A parameter without a label resets this, so the same label after a gap gets a new header
        // and the next hue.
        previousLabel = label;
    }

    return menu;
}
