#include "app/PluginEntry.h"
#include "app/MySharedData.h"
#include "app/PluginListWindow.h"

namespace
{
// Stands in for the looper's main processor until it lands: it names itself like the looper and passes
// its input through.
class PlaceholderProcessor final : public InternalPlugin
{
public:
    PlaceholderProcessor()
        : InternalPlugin (BusesProperties()
                              .withInput ("In", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
    {
    }

    ~PlaceholderProcessor() override { stopThreads(); }

    const juce::String getName() const override { return "Rivetta"; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createUI() override { return new juce::Component(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderProcessor)
};
} // namespace

std::unique_ptr<InternalPlugin> createMainProcessor()
{
    std::unique_ptr<InternalPlugin> processor = std::make_unique<PlaceholderProcessor>();
    processor->createEffectsHost();
    processor->finishConstruction();

    if (processor->sharedData != nullptr)
        installPluginListCommand (*processor->sharedData);

    return processor;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return createMainProcessor().release();
}
