#pragma once

#include "framework/ViewLink.h"

#include <functional>
#include <map>

// The screens the program knows for its processors: a processor id (or, for processors without one,
// its name) maps to the creator of its component, and a track panel's name to the creator of that
// panel. The application registers them at start and installs the registry as the engine's view link.
// A processor without a registered component gets the generic editor. Message thread.
class EditorRegistry : public ViewLink
{
public:
    using UICreator = std::function<juce::Component*(InternalPlugin&)>;
    // Builds the frame around a processor's component (which the frame takes over).
    using FrameCreator = std::function<juce::AudioProcessorEditor*(InternalPlugin&, juce::Component* content)>;
    using PanelCreator = std::function<juce::Component*(InternalPlugin& owner, EffectChain& chain)>;
    using PanelSetCreator = std::function<juce::Array<juce::Component*> (InternalPlugin& owner, EffectChain& chain)>;
    using WaveGraphCreator = std::function<juce::Component*(WaveOscillator* source, MidiParam* freq, MidiParam* amp)>;

    EditorRegistry();
    ~EditorRegistry() override;

    // The process's registry.
    static EditorRegistry& getInstance();
    // Makes this the engine's view link; it stays so until uninstalled or destroyed.
    void install();
    void uninstall();

    void registerUI (int processorId, UICreator creator);
    // For processors that carry no id of their own (-1), such as the clip track.
    void registerUI (const juce::String& processorName, UICreator creator);
    void registerFrame (int processorId, FrameCreator creator);
    void registerPanel (const juce::String& panelName, PanelCreator creator);
    void setDefaultPanels (PanelSetCreator creator);
    void registerWaveGraph (WaveGraphCreator creator);
    // Forgets every registration.
    void clear();

    bool hasUIFor (const InternalPlugin& processor) const;

    //==============================================================================
    // The registered component, else the generic editor.
    juce::Component* createUI (InternalPlugin& processor) override;
    // The registered frame, else the editor frame around the processor's own component.
    juce::AudioProcessorEditor* createEditor (InternalPlugin& processor) override;
    juce::Component* createPanel (const juce::String& name, InternalPlugin& owner, EffectChain& chain) override;
    juce::Array<juce::Component*> createDefaultPanels (InternalPlugin& owner, EffectChain& chain) override;
    std::unique_ptr<juce::Drawable> createIcon (int iconId) override;
    juce::Component* createWaveGraph (WaveOscillator* source, MidiParam* freq, MidiParam* amp) override;
    void showWindowFor (juce::AudioProcessor& processor) override;
    void closeWindowsFor (juce::AudioProcessor* processor) override;
    void closeAllWindows() override;
    void closeWindowsOwnedBy (InternalPlugin& processor) override;

private:
    const UICreator* findUI (const InternalPlugin& processor) const;

    std::map<int, UICreator> uiById;
    std::map<juce::String, UICreator> uiByName;
    std::map<int, FrameCreator> frames;
    std::map<juce::String, PanelCreator> panels;
    PanelSetCreator defaultPanels;
    WaveGraphCreator waveGraph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorRegistry)
};
