#include "ui/editor/AP_Editor.h"

AP_Editor::AP_Editor (std::unique_ptr<juce::Component> contentToOwn, juce::AudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), content (std::move (contentToOwn))
{
    auto width = 500, height = 200;

    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        width = juce::jmax (width, content->getWidth());
        height = juce::jmax (height, content->getHeight());
    }

    setSize (width, height);
}

AP_Editor::~AP_Editor() = default;

void AP_Editor::addComponent (juce::Component* component)
{
    if (component == nullptr)
        return;

    extraComponents.add (component);
    addAndMakeVisible (component);
    resized();
}

void AP_Editor::resized()
{
    auto area = getLocalBounds();

    if (! extraComponents.isEmpty())
    {
        auto row = area.removeFromTop (extraRowHeight);
        const auto width = row.getWidth() / extraComponents.size();

        for (auto* component : extraComponents)
            component->setBounds (row.removeFromLeft (width));
    }

    if (content != nullptr)
        content->setBounds (area);
}
