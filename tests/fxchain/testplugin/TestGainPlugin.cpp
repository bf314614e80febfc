/*
 * Builds a small stereo plug-in for tests: it scales the audio by a gain while a switch is on and
 * leaves the level alone while it is off. The constructor registers the parameters in a fixed
 * order, the gain first, the switch second and the plain ones after them, and processBlock reads
 * the first two for each block. Saving and restoring walk that same order, so a state is a count
 * followed by normalised floats. The plug-in wrapper gets its instance from the factory function
 * at the end.
 */
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

namespace
{
constexpr int totalParameters = 24;
constexpr const char* crashVariable = "RIVETTA_TEST_PLUGIN_CRASH";

// A stereo gain whose effect can be measured from outside: "Gain" in dB while "Power" is on, unity
// while it is off. The plain parameters only give the host more parameters to mirror.
class TestGainProcessor : public juce::AudioProcessor
{
public:
    TestGainProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("In", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
    {
        // Lets a test make the plug-in crash the process while it is being instantiated.
        if (std::getenv (crashVariable) != nullptr)
            std::abort();

        auto oneDecimal = [] (float v, int) { return juce::String (v, 1); };
        gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain",
                                              juce::NormalisableRange<float> (-12.0f, 12.0f), 0.0f,
                                              juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (oneDecimal));
        // The base class takes ownership here; the member pointer stays valid as long as the
        // processor and is never deleted by it.
        addParameter (gain);

        power = new juce::AudioParameterBool (juce::ParameterID { "power", 1 }, "Power", true,
                                              juce::AudioParameterBoolAttributes().withStringFromValueFunction (
                                                  [] (bool on, int) { return juce::String (on ? "On" : "Off"); }));
        addParameter (power);

        // Counting starts at 3 because two parameters are already registered, so the IDs run from
        // plain3 to plain24 and the total matches the count written into the state.
        for (int i = 3; i <= totalParameters; ++i)
            addParameter (new juce::AudioParameterFloat (juce::ParameterID { "plain" + juce::String (i), 1 },
                                                         "Plain " + juce::String (i),
                                                         juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
    }

    const juce::String getName() const override { return "RivettaTestGain"; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        // Stereo output is required, while the input may be stereo or switched off; a mono input
        // is refused.
        const auto in = layouts.getMainInputChannelSet();
        return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
               && (in == juce::AudioChannelSet::stereo() || in.isDisabled());
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // Without an input nothing has filled the buffer, so old contents would otherwise reach
        // the output.
        if (getTotalNumInputChannels() == 0)
            buffer.clear();

        // At +12 dB the factor is about 3.98 and at -12 dB about 0.25; the -100 dB floor lies
        // below the parameter's range, so the gain never becomes a full mute.
        if (power->get())
            buffer.applyGain (juce::Decibels::decibelsToGain (gain->get(), -100.0f));
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    // Every parameter's normalised value, in order.
    void getStateInformation (juce::MemoryBlock& destData) override
    {
        juce::MemoryOutputStream out (destData, false);
        out.writeInt (totalParameters);

        for (auto* p : getParameters())
            out.writeFloat (p->getValue());
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);
        // The smaller count wins, so a state with fewer or more values than there are parameters
        // still loads; a negative count runs no rounds.
        const auto count = juce::jmin (in.readInt(), getParameters().size());

        for (int i = 0; i < count && ! in.isExhausted(); ++i)
            getParameters()[i]->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, in.readFloat()));
    }

private:
    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterBool* power = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestGainProcessor)
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TestGainProcessor();
}
