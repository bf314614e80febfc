#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The editor frame around every processor's own content component. It owns the content and keeps a
// list of extra components laid out beside it.
class AP_Editor : public juce::AudioProcessorEditor
{
public:
    AP_Editor (std::unique_ptr<juce::Component> content, juce::AudioProcessor& owner);
    ~AP_Editor() override;

    // Appends a component to the frame's extra components, shows it and lays the frame out again.
    void addComponent (juce::Component* component);

    juce::Component* getContent() const noexcept { return content.get(); }
    const juce::Array<juce::Component*>& getExtraComponents() const noexcept { return extraComponents; }

    void resized() override;

private:
    std::unique_ptr<juce::Component> content;
    juce::Array<juce::Component*> extraComponents;

    static constexpr int extraRowHeight = 24;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Editor)
};
