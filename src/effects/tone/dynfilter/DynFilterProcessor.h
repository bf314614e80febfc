#pragma once

#include "dsp/filters/Filter.h"
#include "effects/tone/MemberEffects.h"
#include "effects/tone/fft/FFTProcessor.h"

#include <atomic>
#include <memory>

// The built-in "Dynamic Filter" (id 14): hosts any design of the filter kit, chosen at run time, behind
// three generic controls whose labels and ranges follow the design: "Freq" (the cutoff, shown "Fc"), a
// gain-type control (gain, else stop-band, else ripple) and a resonance-type control (bandwidth, else Q,
// else slope). The parametric equaliser holds four as its bands. The chosen design and its parameters
// are part of the saved state.
//
// designLock is held by the audio thread while it filters; other threads hold it only to exchange the
// design or to set one of its parameters. A design is installed whole (sample rate set, controls
// relabelled and recorded as applied), so a control's report on another thread never lands in it
// half-way; loads install it from the load-save worker.
class DynFilterProcessor : public InternalPlugin
{
public:
    static constexpr int id = 14;

    enum ParamIndex
    {
        mixIndex = 0,
        freqIndex,
        gainIndex,
        resIndex
    };

    DynFilterProcessor();
    ~DynFilterProcessor() override;

    const juce::String getName() const override { return "Dynamic Filter"; }
    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;
    void releaseResources() override {}
    void saveExtraState (juce::ValueTree state) override;
    void loadExtraState (juce::ValueTree state) override;
    void parameterValueChanged (int index, float newValue) override;

    // Takes the design and deletes the previous one. Once prepared, the design also takes the prepared
    // sample rate, the controls are relabelled and a change message follows; before, only the swap happens.
    // Not the audio thread.
    void setFilter (std::unique_ptr<Dsp::Filter> newDesign);
    // Shown name, range, skew and units of "Gain" and "Res" from the design's parameters.
    void updateParameterLabels();

    // Applies one control to the design now, as its change handler does; false when the design has no
    // parameter the control drives. For owners that set the controls while they build the effect.
    bool applyControl (int index);

    // Calls fn with the current design under designLock (charts, editors, tests).
    template <typename Fn>
    void withDesign (Fn&& fn) const
    {
        const juce::ScopedLock sl (designLock);
        if (design != nullptr)
            fn (*design);
    }

    double getPreparedSampleRate() const noexcept { return sampleRate.load(); }

    // Cleared by owners that show no spectrum of the band.
    std::atomic<bool> analyserEnabled { true };
    FFTProcessor analyser;

private:
    // The design parameter kinds "Gain" and "Res" show, or -1.
    struct ControlKinds
    {
        int gain = -1, res = -1;
    };

    // The normalised positions of "Gain" and "Res".
    struct ControlPositions
    {
        float gain = 0.0f, res = 0.0f;
    };

    enum class Install
    {
        swapOnly,
        relabel,         // what the relabelling moves counts as applied; the rest keeps its record
        keepDesignValues // every control counts as applied: the design keeps the values it came with
    };

    // The design's parameter that a control drives, or -1; the caller holds designLock.
    int findDrivenParam (int index) const noexcept;
    // Sets the driven parameter from the control (only when the control moved since the design last took
    // it, with onlyWhenMoved); false when the design has no parameter the control drives.
    bool giveControlToDesign (int index, bool onlyWhenMoved);
    // Remembers the controls as the values the design took, so their late change reports set nothing.
    void recordControlsApplied();
    static ControlKinds controlKindsOf (const Dsp::Filter& d) noexcept;
    void relabelControls (ControlKinds kinds);
    ControlPositions getControlPositions() const;
    void recordRelabelledControls (ControlPositions before);
    void installDesign (std::unique_ptr<Dsp::Filter> newDesign, Install how);

    MemberEffects members { *this, MemberEffects::playHeadOnly };
    juce::CriticalSection designLock;
    std::unique_ptr<Dsp::Filter> design;
    std::atomic<double> sampleRate { 0.0 };
    // the normalised value each control last gave the design, under designLock
    float appliedControl[4] {};
    juce::MidiBuffer analyserMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynFilterProcessor)
};
