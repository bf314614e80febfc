#include "fxchain/PluginReferencer.h"

#include "framework/InternalPlugin.h"
#include "framework/InternalPluginFactory.h"
#include "framework/MidiParam.h"

PluginReferencer::PluginReferencer() = default;

PluginReferencer::~PluginReferencer()
{
    const juce::ScopedLock sl (slotLock);
    processor.reset();
}

bool PluginReferencer::setDescription (std::unique_ptr<juce::PluginDescription> newDescription)
{
    if (newDescription == nullptr)
        return false;

    std::unique_ptr<juce::AudioPluginInstance> created;

    if (newDescription->pluginFormatName == "custom")
        created = createInternalPlugin (newDescription->uniqueId);

    // External plug-ins are hosted by the full effect chain; this slot only takes built-in ones.
    if (created == nullptr)
        return false;

    description = std::move (newDescription);
    setProcessor (std::move (created));
    return true;
}

void PluginReferencer::setProcessor (std::unique_ptr<juce::AudioPluginInstance> newProcessor)
{
    std::unique_ptr<juce::AudioPluginInstance> old;
    {
        const juce::ScopedLock sl (slotLock);
        old = std::move (processor);
        processor = std::move (newProcessor);
    }
    old.reset();
    sendChangeMessage();
}

bool PluginReferencer::exposesParameter (const MidiParam& param) const
{
    for (int i = 0; i < getNumParams(); ++i)
    {
        auto* own = getParam (i);

        if (own == &param || (own != nullptr && own->getValueObject() != nullptr
                              && own->getValueObject() == param.getValueObject()))
            return true;
    }

    return false;
}
