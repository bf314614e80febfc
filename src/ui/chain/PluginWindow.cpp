/*
 * Keeps a process-wide list of plug-in editor windows that own themselves. Construction adds a
 * window to the list and destruction removes it, whichever way it is closed, so the lookups,
 * counts and closing loops all work from that one list.
 */
#include "ui/chain/PluginWindow.h"

namespace
{
juce::Array<PluginWindow*>& openWindows()
{
    static juce::Array<PluginWindow*> windows;
    return windows;
}
} // namespace

PluginWindow::PluginWindow (juce::Component* editor, juce::AudioProcessor* processorToShow)
    : juce::DocumentWindow (editor != nullptr ? editor->getName() : juce::String(), juce::Colours::black,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      processor (processorToShow)
{
    openWindows().add (this);
    setTitleBarHeight (15);

    if (editor != nullptr)
        setContentOwned (editor, true);

    setVisible (true);
    setAlwaysOnTop (true);
    setBroughtToFrontOnMouseClick (true);
    toFront (true);
}

PluginWindow::PluginWindow (const juce::String& title)
    : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton, false)
{
    openWindows().add (this);
}

PluginWindow::~PluginWindow()
{
    // The processor is told while the editor still exists, so it drops its pointer before
    // clearContentComponent() deletes the owned content.
    if (processor != nullptr)
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent()))
            processor->editorBeingDeleted (editor);

    openWindows().removeFirstMatchingValue (this);
    clearContentComponent();
}

PluginWindow* PluginWindow::getWindowFor (juce::AudioProcessor* p)
{
    if (p == nullptr)
        return nullptr;

    auto& windows = openWindows();

    for (int i = windows.size(); --i >= 0;)
    {
        if (windows.getUnchecked (i)->processor == p)
        {
            windows.getUnchecked (i)->toFront (true);
            return windows.getUnchecked (i);
        }
    }

    juce::AudioProcessorEditor* editor = nullptr;

    if (p->hasEditor())
        editor = p->createEditorIfNeeded();

    if (editor == nullptr)
        editor = new juce::GenericAudioProcessorEditor (*p);

    editor->setName (p->getName());
    // No owner is needed: the constructor lists the window, and the close button or a closing loop
    // deletes it, so a pointer kept by a caller can go stale.
    return new PluginWindow (editor, p);
}

void PluginWindow::closeWindowsFor (juce::AudioProcessor* p)
{
    auto& windows = openWindows();

    // Each delete shortens this same list through the destructor, so the index runs downwards and
    // is checked again against the current size.
    for (int i = windows.size(); --i >= 0;)
        if (i < windows.size() && windows.getUnchecked (i)->processor == p)
            delete windows.getUnchecked (i);
}

void PluginWindow::closeAllWindows()
{
    while (! openWindows().isEmpty())
        delete openWindows().getLast();
}

int PluginWindow::getNumOpenWindows()
{
    return openWindows().size();
}

int PluginWindow::getNumWindowsFor (const juce::AudioProcessor* p)
{
    int count = 0;

    for (auto* w : openWindows())
        if (w->processor == p)
            ++count;

    return count;
}

void PluginWindow::closeButtonPressed()
{
    // Needs a window made with new, and nothing may touch the object after this line.
    delete this;
}
