/*
 * Measures one hosted VST3 plug-in by calling its node directly, which leaves the rest of the
 * chain out of the figure. The plug-in is located on disk, scanned for its description, added to
 * the known list and loaded through a slot while messages are pumped. A missing bundle or a failed
 * load ends the run with an error before any timing.
 */
#include <benchmark/benchmark.h>

#include "app/MySharedData.h"
#include "fxchain/EffectsHost.h"
#include "fxchain/PluginEffect.h"

#include <cmath>
#include <cstdlib>

namespace
{
// The test VST3 the build makes beside the tests; RIVETTA_TEST_PLUGIN may name another bundle.
juce::File findTestPlugin()
{
    // The given path is not checked here; the caller's exists() test handles a wrong one.
    if (auto* given = std::getenv ("RIVETTA_TEST_PLUGIN"))
        return juce::File (given);

    // Two steps up from the executable: from build/benchmarks/program this gives build.
    const auto buildDir = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                              .getParentDirectory()
                              .getParentDirectory();
    const auto artefacts = buildDir.getChildFile ("tests/fxchain/testplugin/RivettaTestGain_artefacts");
    // The search is for folders because a VST3 here is a bundle directory, and it is recursive
    // because the depth below the artefacts folder may vary. With no match an empty File goes
    // back, for which exists() is false.
    const auto found = artefacts.findChildFiles (juce::File::findDirectories, true, "RivettaTestGain.vst3");
    return found.isEmpty() ? juce::File() : found.getFirst();
}

// One slot hosting the test plug-in at +6 dB, 512-sample stereo blocks at 44.1 kHz: what the node
// adds around the plug-in (MIDI copy, work-buffer copy, fade and mix).
void BM_PluginEffectHostingVST3 (benchmark::State& state)
{
    auto shared = getSharedData();
    shared->deviceSetup.set (44100.0, 512);

    const auto bundle = findTestPlugin();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;

    if (bundle.exists())
        format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        state.SkipWithError ("test plug-in not found (build the tests first)");
        return;
    }

    shared->knownPluginList.addType (*found.getFirst());

    EffectsHost host;
    auto* slot = host.getSlot (0);
    slot->setEffect (*found.getFirst(), true);

    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (host.getPluginInSlot (0) == nullptr && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    // Fetched after the wait, since the node comes with the loaded plug-in; it is tested for null
    // before use.
    auto* node = slot->getNode();

    if (host.getPluginInSlot (0) == nullptr || node == nullptr)
    {
        state.SkipWithError ("the test plug-in did not load");
        return;
    }

    // The new value gets 20 ms of message dispatch to settle before the timing starts.
    node->getParam (0)->setNormalisedValue (0.75f, true, 0.0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The node is run without the host's prepareToPlay, so room is reserved here for the channel
    // count and block length used below.
    node->reserve (2, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    int block = 0;

    // Writing the sine is inside the measured loop and so part of the time.
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.5f * (float) std::sin (0.0627 * (block * 512 + i)));

        midi.clear();
        node->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ++block;
    }

    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (BM_PluginEffectHostingVST3);
} // namespace
