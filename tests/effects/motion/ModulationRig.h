#pragma once

#include "framework/EngineContext.h"
#include "framework/InternalPlugin.h"
#include "support/FakePlayHead.h"
#include "support/SignalAnalysis.h"
#include "support/TempDataRoot.h"

#include <functional>
#include <memory>
#include <vector>

namespace rivetta::test
{
// One modulation effect on the shared rate and play head (120 bpm in 4/4 unless a test says otherwise),
// prepared at a rate and block size and run block by block through its process operation or its
// complete block processing; the output of both channels is collected.
template <typename Effect>
class ModulationRig
{
public:
    ModulationRig (double rateToUse, int blockToUse) : rate (rateToUse), block (blockToUse)
    {
        setTransport (120.0, 4, 0.0, false);
        context->deviceSetup.set (rate, block);
        effect = std::make_unique<Effect>();
        effect->setPlayHead (&context->playHead);
        effect->prepareToPlay (rate, block);
        buffer.setSize (2, block);
    }

    ~ModulationRig() { effect.reset(); }

    void setTransport (double bpm, int numerator, double ppq, bool playing)
    {
        FakePlayHead t;
        t.set (bpm, ppq, playing, numerator);
        context->playHead.copyPositionFrom (&t);
    }

    MidiParam& param (int index) { return *effect->getParam (index); }

    // Runs blocks of generated input (channel, sample index from the start) through process (or through
    // processBlock) and appends the output.
    void run (int numBlocks, const std::function<float (int, juce::int64)>& generate, bool wholeFrame = false)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, generate (c, position + i));

            if (beforeBlock)
                beforeBlock();

            midi.clear();
            if (wholeFrame)
                effect->processBlock (buffer, midi);
            else
                effect->process (buffer, midi);

            for (int c = 0; c < 2; ++c)
                out[(size_t) c].insert (out[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + block);

            position += block;
        }
    }

    void runSeconds (double seconds, const std::function<float (int, juce::int64)>& generate)
    {
        run (juce::jmax (1, (int) std::ceil (seconds * rate / block)), generate);
    }

    int blocksFor (double seconds) const { return juce::jmax (1, (int) std::ceil (seconds * rate / block)); }

    const double rate;
    const int block;
    std::shared_ptr<EngineContext> context = EngineContext::getShared();
    std::unique_ptr<Effect> effect;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    std::vector<float> out[2];
    std::function<void()> beforeBlock;
};

inline std::function<float (int, juce::int64)> sineInput (double hz, double rate, float amplitude = 0.5f)
{
    return [=] (int, juce::int64 i) { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / rate); };
}

inline std::function<float (int, juce::int64)> impulseAt (juce::int64 at, float height = 1.0f)
{
    return [=] (int, juce::int64 i) { return i == at ? height : 0.0f; };
}

inline float silence (int, juce::int64) { return 0.0f; }

// Energy of samples [from, to) of a signal.
inline double energyOf (const std::vector<float>& x, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        e += (double) x[i] * x[i];
    return e;
}

inline double rmsDb (const std::vector<float>& x, size_t from, size_t to)
{
    return toDb (std::sqrt (energyOf (x, from, to) / (double) std::max<size_t> (1, std::min (to, x.size()) - from)));
}
} // namespace rivetta::test
