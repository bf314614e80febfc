/*
 * Shows one owned component over a dimmed work area and ties its own life to that component. As a
 * listener and as the parent it learns when the content changes visibility, leaves or is deleted;
 * these paths end in deleteSoon, which hides the Screen at once and deletes it later from the
 * message loop. Where the content must outlive the Screen or is already going, forgetContent comes
 * first, so that the destructor finds nothing to delete.
 */
#include "ui/toolkit/Screen.h"

#include "platform/DisplayGuard.h"

Screen::Screen (juce::Component* contentToShow) : content (contentToShow)
{
    if (content == nullptr)
        return;

    addAndMakeVisible (content);
    // Must follow addAndMakeVisible: a visibility change in either direction closes the Screen, so
    // listening earlier would close it for content that arrives hidden.
    content->addComponentListener (this);
    content->toFront (true);
    content->setAlwaysOnTop (true);
    content->setVisible (true);
    content->setRepaintsOnMouseActivity (true);

    if (content->getWidth() == 0)
        content->setSize (300, 450);

    centreContent();
    setVisible (true);
    setOpaque (false);
    setAlwaysOnTop (true);
    toFront (false);
    setInterceptsMouseClicks (true, true);
    setBounds (DisplayGuard::mainUserArea());

    if (DisplayGuard::hasDisplay())
        addToDesktop (juce::ComponentPeer::windowIsTemporary);

    centreContent();
    repaint();
}

Screen::~Screen()
{
    if (auto* owned = content)
    {
        // Forgetting first keeps the deletion below from calling back into componentBeingDeleted
        // or acting in childrenChanged.
        forgetContent();
        delete owned;
    }
}

juce::Array<Screen*> Screen::getOpenScreens()
{
    juce::Array<Screen*> screens;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* screen = dynamic_cast<Screen*> (desktop.getComponent (i)))
            screens.add (screen);

    return screens;
}

void Screen::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xb2000000)); }

void Screen::resized()
{
    centreContent();
    repaint();
}

void Screen::centreContent()
{
    if (content != nullptr)
        content->setCentrePosition (getWidth() / 2, getHeight() / 2);
}

void Screen::childrenChanged()
{
    // Taken out (torn off onto the desktop, say): the content lives on without the Screen.
    if (content != nullptr && content->getParentComponent() != this)
    {
        forgetContent();
        deleteSoon();
    }
}

void Screen::componentVisibilityChanged (juce::Component& c)
{
    if (&c == content)
        deleteSoon();
}

void Screen::componentBeingDeleted (juce::Component& c)
{
    if (&c == content)
    {
        forgetContent();
        deleteSoon();
    }
}

void Screen::forgetContent()
{
    if (content != nullptr)
        content->removeComponentListener (this);
    content = nullptr;
}

void Screen::deleteSoon()
{
    if (std::exchange (deletionPending, true))
        return;

    setVisible (false);
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Screen> (this)] { delete safe.getComponent(); });
}
