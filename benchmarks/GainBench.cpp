#include "effects/tone/gain/GainProcessor.h"
#include "effects/InternalPluginFactory.h"

#include <benchmark/benchmark.h>

namespace
{
struct StillPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (0.0);
        return info;
    }
};
} // namespace

// The gain effect's complete block (framework frame and gain ramp), 512-sample stereo blocks,
// with the gain moving every block so the ramp path runs.
static void BM_GainProcessorProcessBlock (benchmark::State& state)
{
    auto processor = createInternalPlugin (GainProcessor::id);
    StillPlayHead head;
    processor->setPlayHead (&head);
    processor->prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    auto* gain = processor->getParam (0);
    float decibels = -6.0f;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 512);

        decibels = decibels < 0.0f ? 3.0f : -6.0f;
        gain->getValueObject()->setValue (decibels);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (BM_GainProcessorProcessBlock);
