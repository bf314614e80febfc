// The compressor as a processor: buses, parameters, preparation, the parameter handler and its state.
// The gain computer, the detector and the block processing are in CompressorDynamics.cpp.

#include "effects/tone/compressor/CompressorProcessor.h"

#include "effects/tone/EffectSkeleton.h"

#include <cmath>

namespace
{
// These strings are the property names in the saved state. saveExtraState writes them and
// loadExtraState looks them up, so changing one makes states already saved read as the default for
// that setting.
const juce::Identifier modeId ("compressorMode"), midCompById ("midCompBy"), sideCompById ("sideCompBy"),
    midSideId ("useMidSideMode");

// A downward arrow; switched on, a second arrow bends in from the side.
std::pair<juce::Path, juce::Path> makeSidechainIcons()
{
    juce::Path off;
    // The two bare sub-paths draw nothing but stretch the bounds to the 20 by 20 square, which the
    // narrow arrow, with a head 5 wide, would not fill by itself.
    off.startNewSubPath (0.0f, 0.0f);
    off.startNewSubPath (20.0f, 20.0f);
    off.addArrow ({ 10.0f, 0.0f, 10.0f, 20.0f }, 1.0f, 5.0f, 4.0f);

    auto on = off;
    on.addLineSegment ({ 22.0f, 0.0f, 22.0f, 6.0f }, 1.0f);
    on.addArrow ({ 22.0f, 6.0f, 14.0f, 10.0f }, 1.0f, 5.0f, 4.0f);
    return { off, on };
}

EffectSkeleton::ParamRow switchRow (const char* name)
{
    return EffectSkeleton::ParamRow (name).learnButtonMode (1).defaultNormalised (0.0f);
}

EffectSkeleton::ParamRow percentRow (const char* name)
{
    return EffectSkeleton::ParamRow (name).units ("%").range (0.0f, 100.0f).defaultNormalised (0.0f);
}
} // namespace

CompressorProcessor::CompressorProcessor() : InternalPlugin (EffectSkeleton::stereoBusesWithSideChain ("Sidechain"))
{
    // prepare() has no direct call for the filter; it relies on members.prepare, so the filter has
    // to be registered here.
    members.add (sidechainFilter);
    filterMidi.ensureSize (256);

    effectId = id;
    enabledParam.setNormalisedValue (1.0f, true, 0.0);

    using EffectSkeleton::declareParam;
    using EffectSkeleton::ParamRow;

    // The order of these declarations is the order of ParamIndex, since getParam looks a parameter
    // up by position. A new one has to go in at the same place in both, and the three wrapped
    // filter parameters and the mix follow as 19 to 22.
    declareParam (*this, ParamRow ("PreGain").shownName ("Pre").units ("dB").range (0.0f, 20.0f).initial (0.0f));
    declareParam (*this, ParamRow ("Threshold").outerRange (-48.0f, 0.0f).units ("dB").range (-48.0f, 0.0f).initial (-15.0f));
    declareParam (*this, ParamRow ("Ratio").initial (0.5f));
    declareParam (*this, ParamRow ("Attack").units ("ms").range (0.01f, 400.0f).skewFactor (0.1f).initial (1.0f));
    declareParam (*this, ParamRow ("Release").outerRange (0.1f, 5000.0f).units ("ms").range (0.1f, 5000.0f).skewFactor (0.1f).initial (10.0f));
    declareParam (*this, ParamRow ("Knee").initialNormalised (0.5f));
    declareParam (*this, ParamRow ("Lookahead").units ("ms").range (0.0f, 10.0f).initial (0.0f));
    // The upper end is the capacity of rmsWindows, which holds maxWindowLength pairs. cacheValues
    // limits the value to the same range again.
    declareParam (*this, ParamRow ("Window").units ("Samp").range (1.0f, (float) maxWindowLength).initial (256.0f));
    declareParam (*this, ParamRow ("PostGain").shownName ("Post").units ("dB").range (0.0f, 24.0f).initial (0.0f));
    declareParam (*this, switchRow ("AutoMakeup").shownName ("Auto"));

    const auto icons = makeSidechainIcons();
    declareParam (*this, switchRow ("Sidechain").initial (0.0f).icons (icons.first, icons.second));

    declareParam (*this, ParamRow ("Mid Side Mode").range (0.0f, 4.0f).wholeNumbers().defaultNormalised (0.0f));
    declareParam (*this, percentRow ("Stereo Link"));
    declareParam (*this, switchRow ("AutoRelease").shownName ("Auto").colour (0xff800080));
    declareParam (*this, switchRow ("Feedback Mode").shownName ("Feedback").colour (0xff008000));
    declareParam (*this, switchRow ("Use Peak").shownName ("Peak").colour (0xfff5f5f5));
    declareParam (*this, percentRow ("Soft Clip").colour (0xffffff00));
    declareParam (*this, percentRow ("Saturation"));
    declareParam (*this, percentRow ("TanH Saturation"));

    // the held flag is each saturation stage's on switch, which the editor sets
    for (int index : { softClipIndex, saturationIndex, tanhSaturationIndex })
        getParam (index)->setHeld (false);

    EffectSkeleton::wrapParam (*this, *sidechainFilter.getParam (AutoFilterProcessor::enabledIndex));
    EffectSkeleton::wrapParam (*this, *sidechainFilter.getParam (AutoFilterProcessor::freqIndex));
    EffectSkeleton::wrapParam (*this, *sidechainFilter.getParam (AutoFilterProcessor::resIndex));

    // the detector filter holds still
    sidechainFilter.getParam (AutoFilterProcessor::lfoAmpIndex)->setNormalisedValue (0.0f, true, 0.0);

    for (auto& fifo : historyFifos)
        fifo.setSize (historyFifoSize);

    // Each history starts half full, with 500 of its 1000 points, which is 2.5 seconds at the
    // default 200 points per second. FIFOs 0 to 3 carry levels and start at -100 dB; 4 and 5 carry
    // gain changes and start at 0 dB.
    const std::array<float, historyFifoSize / 2> silentLevels = [] {
        std::array<float, historyFifoSize / 2> levels {};
        levels.fill (-100.0f);
        return levels;
    }();
    const std::array<float, historyFifoSize / 2> noChange {};

    for (int k = 0; k < numHistoryFifos; ++k)
        historyFifos[(size_t) k].push (k < 4 ? silentLevels.data() : noChange.data(), historyFifoSize / 2);

    EffectSkeleton::wrapParam (*this, mixParam);
    mixParam.setNormalisedValue (1.0f, true, 0.0);

    getParam (thresholdIndex)->setValueInUnits (-15.0f);

    for (auto& d : detectors)
        d.gains.reserve (512);

    curveDirty = true;
    finishConstruction();
}

CompressorProcessor::~CompressorProcessor()
{
    // The threads are stopped here because this class's own members are destroyed before the base
    // destructor runs, so a thread still working then could reach members that are gone.
    stopThreads();
}

//==============================================================================
bool CompressorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only the sizes of the main buses count: mono is refused, and input and output may differ, so
    // 4 in and 2 out is accepted. The side-chain bus has no say here.
    const auto in = layouts.getMainInputChannelSet().size();
    const auto out = layouts.getMainOutputChannelSet().size();
    return in >= 2 && in <= 4 && out >= 2 && out <= 4;
}

void CompressorProcessor::setCompressorMode (int mode)
{
    // The mode is stored before the flag is raised, so a reader that sees the flag also finds the
    // new mode. The value is not limited here; GainCurve treats an unknown mode as no change.
    compressorMode = mode;
    curveDirty = true;
}

//==============================================================================
float CompressorProcessor::toMilliseconds (int paramIndex) const
{
    const auto* param = getParam (paramIndex);

    if (param == nullptr || param->getValueObject() == nullptr)
        return 0.0f;

    const auto value = param->getValueInUnits();

    if (! param->getValueObject()->isBeatMode())
        return value;

    // bars at the shared tempo
    auto bpm = context->playHead.getBpm();
    auto beatsPerBar = context->playHead.getTimeSigNumerator();

    // A missing tempo becomes 120, which also keeps the division below away from zero.
    if (bpm <= 0.0)
        bpm = 120.0;

    if (beatsPerBar <= 0)
        beatsPerBar = 4;

    // In beat mode the value counts bars: 0.25 at 120 bpm with 4 beats to the bar gives 0.25 x 4 x
    // 60000 / 120 = 500 ms.
    return (float) ((double) value * beatsPerBar * 60000.0 / bpm);
}

void CompressorProcessor::cacheTimes()
{
    // Attack and release are kept apart from cacheValues because they pass through the tempo
    // conversion. The handler refreshes them only when one of the two changes.
    attackMs = toMilliseconds (attackIndex);
    releaseMs = toMilliseconds (releaseIndex);
}

void CompressorProcessor::cacheValues()
{
    // A parameter without a value object yields the fallback, so the cached values stay usable in
    // that case too.
    auto valueOf = [this] (int index, float fallback) {
        const auto* param = getParam (index);
        return param != nullptr && param->getValueObject() != nullptr ? param->getValueInUnits() : fallback;
    };

    threshold = valueOf (thresholdIndex, -15.0f);
    ratio = valueOf (ratioIndex, 0.5f);
    lookaheadMs = valueOf (lookaheadIndex, 0.0f);
    windowLength = juce::jlimit (1.0f, (float) maxWindowLength, valueOf (windowIndex, 256.0f));
    knee = juce::jlimit (0.0f, 1.0f, valueOf (kneeIndex, 0.0f));
}

int CompressorProcessor::lookaheadSamplesAt (double sampleRate) const noexcept
{
    // The fraction is cut off, not rounded: 5 ms at 44100 Hz is 220.5, so the delay is 220
    // samples. A negative time counts as 0.
    return juce::jmax (0, (int) ((double) lookaheadMs.load() * sampleRate / 1000.0));
}

void CompressorProcessor::reportLatency (double sampleRate)
{
    // the same rule as the delay itself, so the reported latency is always the delay applied
    const auto latency = lookaheadSamplesAt (sampleRate);

    // The handler comes through here for changes of unrelated parameters as well, so the latency
    // is set only when the number of samples differs.
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void CompressorProcessor::parameterValueChanged (int index, float newValue)
{
    InternalPlugin::parameterValueChanged (index, newValue);

    // Until the device has a sample rate the steps below are skipped; prepare() reads the cached
    // values and times for itself.
    if (context->deviceSetup.getSampleRate() == 0.0)
        return;

    if (index == thresholdIndex || index == ratioIndex || index == kneeIndex)
        curveDirty = true;

    if (index == feedbackModeIndex)
        if (const auto* param = getParam (feedbackModeIndex))
            feedbackMode = param->getValueInUnits() != 0.0f;

    if (index == attackIndex || index == releaseIndex)
        cacheTimes();

    // This has to come before reportLatency, which works from the cached lookaheadMs.
    cacheValues();
    reportLatency (getSampleRate());
    sendChangeMessage();
}

//==============================================================================
void CompressorProcessor::prepare (double sampleRate, int blockSize)
{
    // The ring holds half a second, 22050 samples at 44100 Hz, while the lookahead parameter ends
    // at 10 ms, or 441 samples. With an unchanged length the block below is skipped, so the
    // delayed audio and the write position survive another prepare().
    const auto ringLength = juce::jmax (1, (int) std::floor (sampleRate * 0.5));

    if (lookaheadRing.getNumSamples() != ringLength)
    {
        lookaheadRing.setSize (2, ringLength);
        // setSize without its clearing flag leaves the contents undefined, and the old write
        // position could lie beyond the end of a shorter ring.
        lookaheadRing.clear();
        lookaheadWritePos = 0;
    }

    members.prepare (sampleRate, blockSize);

    const auto samples = juce::jmax (1, blockSize);
    for (auto* buffer : { &detectorBuffer, &midSideBuffer, &saturationBuffer })
        buffer->setSize (2, samples, true, true, true);

    // Two values per sample, since both channels are interleaved: a block of 512 needs 1024. The
    // sizes only grow, so a smaller block keeps the storage it has.
    for (auto* scratch : { &inputScratch, &rmsScratch, &envelopeScratch, &releaseScratch, &peakScratch })
        scratch->resize (juce::jmax (scratch->size(), 2 * (size_t) samples));

    // The windows start again with their sums: a sum cleared under a full window would stay too low.
    rmsWindowSize = 0;

    // The envelope and the history counter are left as they are; only the sum and the peak start
    // from zero.
    for (auto& d : detectors)
    {
        d.gains.reserve ((size_t) samples);
        d.sumSquares = 0.0;
        d.peak = 0.0f;
    }

    cacheValues();
    cacheTimes();

    // Gain changes ramp over half a second, 24000 steps at 48 kHz. The reset also ends a ramp in
    // progress by jumping to its target.
    for (auto& gain : outputGains)
        gain.reset (sampleRate, 0.5);

    reportLatency (sampleRate);
}

//==============================================================================
void CompressorProcessor::saveExtraState (juce::ValueTree state)
{
    state.setProperty (modeId, compressorMode.load(), nullptr);
    state.setProperty (midCompById, midCompBy.load(), nullptr);
    state.setProperty (sideCompById, sideCompBy.load(), nullptr);
    state.setProperty (midSideId, useMidSideMode.load(), nullptr);
}

void CompressorProcessor::loadExtraState (juce::ValueTree state)
{
    // a missing or foreign value reads as the first choice
    auto choice = [&state] (const juce::Identifier& key, int last) {
        // The limits guard the later use of these numbers as choices: a stored 7 or -1 for the
        // mode reads as 0.
        const auto value = (int) state.getProperty (key, 0);
        return value >= 0 && value <= last ? value : 0;
    };

    compressorMode = choice (modeId, expandUpwards);
    midCompBy = choice (midCompById, 2);
    sideCompBy = choice (sideCompById, 2);
    useMidSideMode = (bool) state.getProperty (midSideId, false);
    // The mode was stored directly rather than through setCompressorMode, so the redraw has to be
    // requested here.
    curveDirty = true;
}
