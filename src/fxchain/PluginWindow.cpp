/*
 * Ties the process-wide list of open plug-in windows to their lifetimes: constructing a window
 * adds it and destroying it removes it.
 */
#include "fxchain/PluginWindow.h"

namespace
{
juce::Array<PluginWindow*>& openWindows()
{
    static juce::Array<PluginWindow*> windows;
    return windows;
}
} // namespace

PluginWindow::PluginWindow (const juce::String& title)
    : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton, false)
{
    openWindows().add (this);
}

PluginWindow::~PluginWindow()
{
    openWindows().removeFirstMatchingValue (this);
}

void PluginWindow::closeButtonPressed()
{
    delete this;
}

int PluginWindow::getNumOpenWindows()
{
    return openWindows().size();
}

void PluginWindow::deleteAllWindows()
{
    // Each delete shortens the list through the destructor, which is what ends this loop.
    while (! openWindows().isEmpty())
        delete openWindows().getLast();
}
