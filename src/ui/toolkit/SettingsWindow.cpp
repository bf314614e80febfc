#include "ui/toolkit/SettingsWindow.h"

namespace
{
juce::OwnedArray<SettingsWindow>& openWindows()
{
    static juce::OwnedArray<SettingsWindow> windows;
    return windows;
}
} // namespace

SettingsWindow::SettingsWindow (const juce::String& titleToUse, std::unique_ptr<juce::Component> contentToUse)
    : title (titleToUse), content (std::move (contentToUse))
{
    setName (title);
    if (content != nullptr)
        addAndMakeVisible (*content);
    setSize (600, 400);
}

SettingsWindow::~SettingsWindow() = default;

SettingsWindow& SettingsWindow::open (const juce::String& title, std::unique_ptr<juce::Component> content)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* window = openWindows().add (new SettingsWindow (title, std::move (content)));
    window->setVisible (true);
    return *window;
}

juce::Array<SettingsWindow*> SettingsWindow::getOpenWindows()
{
    juce::Array<SettingsWindow*> list;
    for (auto* w : openWindows())
        list.add (w);
    return list;
}

void SettingsWindow::closeAll() { openWindows().clear(); }

void SettingsWindow::resized()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
}
