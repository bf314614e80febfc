/*
 * Frames a content component with a title bar and buttons, and lets the window live in one of two
 * places. It opens inside a Screen, which owns it; the desktop button or a press on the title bar
 * tears it off into a desktop window, which a static list then tracks. Closing goes through
 * deleteSoon in both places, while the static delete functions remove windows at once and search
 * both the list and the open Screens. Owner changes must go through setOwner, which keeps the
 * shared count right.
 */
#include "ui/toolkit/SettingsWindow.h"

#include "framework/InternalPlugin.h"
#include "platform/DisplayGuard.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/Screen.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// Counts the windows that were given an owner, each at most once; setOwner is where it changes.
std::atomic<int> windowsWithOwner { 0 };

juce::Array<SettingsWindow*>& desktopWindows()
{
    static juce::Array<SettingsWindow*> windows;
    return windows;
}

// Deletes the torn-off windows at shutdown, before the framework stops.
struct DesktopWindowReaper : public juce::DeletedAtShutdown
{
    ~DesktopWindowReaper() override
    {
        // Cleared first, so that a later ensure would make a new reaper instead of keeping a
        // dangling pointer.
        instance = nullptr;
        SettingsWindow::deleteAllDesktopWindows();
    }

    static void ensure()
    {
        // Never deleted here: DeletedAtShutdown registers the object and JUCE deletes it at
        // shutdown.
        if (instance == nullptr)
            instance = new DesktopWindowReaper();
    }

    static inline DesktopWindowReaper* instance = nullptr;
};
} // namespace

SettingsWindow::SettingsWindow (const juce::String& titleToUse, std::unique_ptr<juce::Component> contentToUse)
    : title (titleToUse), content (std::move (contentToUse))
{
    setName (title);

    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        content->addComponentListener (this);
    }

    addAndMakeVisible (closeButton);
    closeButton.setButtonText ("X");
    closeButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    // Deletion has to wait for the message loop, because the button is a member and would
    // otherwise be destroyed inside its own click.
    closeButton.onClick = [this] { deleteSoon(); };

    if (auto* style = StyleSheet::getCurrent())
        if (auto* icon = style->getIcon (StyleSheet::windowIcon))
            desktopButton.setImages (icon);
    addAndMakeVisible (desktopButton);
    desktopButton.onClick = [this] { moveToDesktop(); };

    const auto w = content != nullptr ? content->getWidth() : 0;
    const auto h = content != nullptr ? content->getHeight() : 0;
    // The reverse of the sums in resized: content 300 wide makes a window 320 wide, and resized
    // hands 300 back, so the content keeps its size.
    setSize (w + 20, h + titleHeight + 10);
    setOpaque (false);
}

SettingsWindow::~SettingsWindow()
{
    // Takes this window out of the owner count. Leaving the list next matters just as much, as
    // deleteAllDesktopWindows loops until the list is empty.
    setOwner (nullptr);
    desktopWindows().removeAllInstancesOf (this);

    // Stops listening before the content dies, or componentBeingDeleted would release it halfway
    // through the reset.
    if (content != nullptr)
        content->removeComponentListener (this);
    content.reset();
}

SettingsWindow& SettingsWindow::open (const juce::String& title, std::unique_ptr<juce::Component> content, InternalPlugin* owner)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* window = new SettingsWindow (title, std::move (content));
    window->setOwner (owner);
    new Screen (window); // owns the window; deletes itself with it
    return *window;
}

void SettingsWindow::setOwner (InternalPlugin* newOwner)
{
    const bool hasOwner = newOwner != nullptr;
    // Going from one owner to another leaves the count alone; from none to one adds 1, and back to
    // none takes it off. hadOwner records whether this window is already counted, independently of
    // what owner holds now.
    if (hasOwner != hadOwner)
        windowsWithOwner += hasOwner ? 1 : -1;

    owner = newOwner;
    hadOwner = hasOwner;
}

bool SettingsWindow::anyWindowHasAnOwner() noexcept { return windowsWithOwner.load() > 0; }

InternalPlugin* SettingsWindow::getOwner() const noexcept { return owner.get(); }

//==============================================================================
void SettingsWindow::moveToDesktop()
{
    auto* parent = getParentComponent();
    if (isOnDesktop() || parent == nullptr)
        return;

    // Read while the window still has its parent, since its position is relative to that parent
    // and would lose its meaning after the removal.
    const auto onScreen = getScreenBounds();
    parent->removeChildComponent (this); // a Screen holding the window deletes itself now
    setBounds (onScreen);

    if (DisplayGuard::hasDisplay())
        addToDesktop (juce::ComponentPeer::windowIsTemporary);

    desktopWindows().addIfNotAlreadyThere (this);
    DesktopWindowReaper::ensure();
    // The size has not changed, so this is called by hand to hide the desktop button once the
    // window is on the desktop.
    resized();
}

// Returns a copy, so callers can delete windows while walking it.
juce::Array<SettingsWindow*> SettingsWindow::getDesktopWindows() { return desktopWindows(); }

void SettingsWindow::removeAllFromDesktop()
{
    // The windows stay alive and listed; they merely lose their native windows.
    for (auto* window : desktopWindows())
        if (window->isOnDesktop())
            window->removeFromDesktop();
}

namespace
{
// Deletes at once, so it must not be called from inside a window that may match. Torn-off windows
// come from a copy of the list, which their destructors may shorten safely. The others are reached
// through their Screens, and deleting the Screen avoids leaving an empty overlay behind.
template <typename Matches>
void deleteWindowsWhere (Matches&& matches)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto* window : SettingsWindow::getDesktopWindows())
        if (matches (*window))
            delete window;

    for (auto* screen : Screen::getOpenScreens())
        if (auto* window = dynamic_cast<SettingsWindow*> (screen->getContent()))
            if (matches (*window))
                delete screen; // and the window with it
}
} // namespace

void SettingsWindow::deleteWindowsOwnedBy (const InternalPlugin& processor)
{
    deleteWindowsWhere ([&processor] (const SettingsWindow& w) { return w.getOwner() == &processor; });
}

void SettingsWindow::deleteOrphanedWindows()
{
    deleteWindowsWhere ([] (const SettingsWindow& w) { return w.hasLostOwner(); });
}

void SettingsWindow::deleteAllDesktopWindows()
{
    // Ends because the destructor removes its window from the list.
    while (! desktopWindows().isEmpty())
        delete desktopWindows().getLast();
}

//==============================================================================
void SettingsWindow::mouseDown (const juce::MouseEvent& e)
{
    // Presses on child components or below the title bar do not tear the window off.
    if (e.eventComponent != this || e.getPosition().y >= titleHeight)
        return;

    // Does nothing if the window is already on the desktop, so the same press serves both the
    // first tear-off and later drags.
    moveToDesktop();
    dragger.startDraggingComponent (this, e);
}

void SettingsWindow::mouseDrag (const juce::MouseEvent& e)
{
    if (isOnDesktop())
        dragger.dragComponent (this, e, nullptr);
}

void SettingsWindow::paint (juce::Graphics& g)
{
    updateShiftedColours();
    paintTitledFrame (g, title);
}

void SettingsWindow::paintTitledFrame (juce::Graphics& g, const juce::String& titleToDraw)
{
    const auto w = getWidth();
    drawRoundedFrame (g, getLocalBounds().toFloat(), findColour (StyleSheet::blendColourId));

    g.setColour (findColour (StyleSheet::panelColourId).withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) titleHeight, 4.0f);

    g.setColour (findColour (StyleSheet::accentColourId));
    g.setFont (juce::Font (20.0f));
    g.drawText (titleToDraw, 0, 0, w, titleHeight, juce::Justification::centred, true);
}

void SettingsWindow::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (content != nullptr)
        content->setBounds (10, titleHeight, w - 20, h - titleHeight - 10);

    closeButton.setBounds (w - 25, 5, 20, 20);
    desktopButton.setVisible (! isOnDesktop());
    // Two pixels left of the close button: at a width of 320 that one starts at 295 and this one
    // covers 273 to 293.
    desktopButton.setBounds (closeButton.getX() - 22, 5, 20, 20);
}

void SettingsWindow::childBoundsChanged (juce::Component* child)
{
    // Reacts to the content alone, as the buttons are also moved by resized and must not cause a
    // refit.
    if (child != nullptr && child == content.get())
        fitAroundContent();
}

void SettingsWindow::fitAroundContent()
{
    const auto w = content->getWidth() + 20, h = content->getHeight() + titleHeight + 10;
    const auto area = getParentComponent() != nullptr ? getParentComponent()->getLocalBounds() : DisplayGuard::mainUserArea();
    // Centres the window again at its new size, so a window that was dragged away returns to the
    // middle. The chain through resized ends there, because the content gets the size it already
    // has.
    setBounds (area.getCentreX() - w / 2, area.getCentreY() - h / 2, w, h);
}

//==============================================================================
void SettingsWindow::componentVisibilityChanged (juce::Component& c)
{
    // A content closes its window by hiding itself.
    if (&c == content.get() && ! c.isVisible())
        deleteSoon();
}

void SettingsWindow::componentBeingDeleted (juce::Component& c)
{
    // Deleted by someone else: forget it rather than delete it twice.
    if (&c == content.get())
    {
        c.removeComponentListener (this);
        // Gives up ownership without deleting, as the content's destructor is already running.
        content.release();
        deleteSoon();
    }
}

void SettingsWindow::deleteSoon()
{
    if (std::exchange (deletionPending, true))
        return;

    setVisible (false); // a Screen holding the window goes, and takes the window with it
    // The Screen may have deleted the window by then; the SafePointer is null in that case and the
    // delete does nothing.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SettingsWindow> (this)] { delete safe.getComponent(); });
}
