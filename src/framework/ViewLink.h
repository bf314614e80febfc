#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class EffectChain;
class InternalPlugin;
class MidiParam;
class WaveOscillator;

// What the engine asks of the screens: a processor's editor, a track's panels, icons and plug-in
// windows. The screens install one at start. Without one the engine runs headless: processors have
// no editor, no panel is made and no window opens.
class ViewLink
{
public:
    virtual ~ViewLink() = default;

    // Not owned; the installer removes it (null) before it goes. Message thread.
    static void install (ViewLink* link) noexcept;
    static ViewLink* get() noexcept;

    // The component a processor's create-UI operation answers (the caller owns it).
    virtual juce::Component* createUI (InternalPlugin& processor) = 0;
    // The editor frame around the processor's component.
    virtual juce::AudioProcessorEditor* createEditor (InternalPlugin& processor) = 0;
    // A panel of a track's control set by its name, for the track and its effects chain; null for a
    // name it does not know. The caller owns it.
    virtual juce::Component* createPanel (const juce::String& name, InternalPlugin& owner, EffectChain& chain) = 0;
    // The default panel set of a track (the caller owns the panels).
    virtual juce::Array<juce::Component*> createDefaultPanels (InternalPlugin& owner, EffectChain& chain) = 0;
    // A drawable copy of an icon of the style sheet's set (ThemeIds::Icon); null when there is none.
    virtual std::unique_ptr<juce::Drawable> createIcon (int iconId) = 0;
    // The scope of an oscillator, dragging the given frequency and amplitude parameters (either may be
    // null); the caller owns it. The oscillator must outlive it. Null when no screen makes one.
    virtual juce::Component* createWaveGraph (WaveOscillator* source, MidiParam* freq, MidiParam* amp)
    {
        juce::ignoreUnused (source, freq, amp);
        return nullptr;
    }

    // Plug-in windows: shown at the front, closed for one processor or all. Message thread.
    virtual void showWindowFor (juce::AudioProcessor& processor) = 0;
    virtual void closeWindowsFor (juce::AudioProcessor* processor) = 0;
    virtual void closeAllWindows() = 0;
    // Deletes the pop-up windows the processor owns, before it goes. Message thread.
    virtual void closeWindowsOwnedBy (InternalPlugin& processor) = 0;
};
