/*
 * Keeps the row names, the selected row and a weak reference to the selected automator in step
 * with a processor. The menu and refresh() both go through setParameterAutomated(), which switches
 * the oscillator, edits the names and ends in updateRows(). Selecting a row there or by hand comes
 * back through the ListBox callbacks to selectRowFor(), which turns the name into an automator and
 * posts a change message. The processor's own change messages lead to refresh(), so changes made
 * elsewhere show up too.
 */
#include "ui/toolkit/AutomationList.h"

#include "framework/InternalPlugin.h"
#include "framework/ParameterAutomator.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

AutomationList::AutomationList() : juce::ListBox ("automation list", nullptr)
{
    // The list is its own model. Setting it in the body means names already exists when
    // getNumRows() is asked.
    setModel (this);

    if (auto* style = StyleSheet::getCurrent())
        if (auto* icon = style->getIcon (StyleSheet::addIcon))
            addButton.setImages (icon);

    addAndMakeVisible (addButton);
    addButton.addListener (this);
    addButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffffff00));
    addButton.setColour (StyleSheet::panelColourId, juce::Colour (0xffffff00));
    addButton.setWantsKeyboardFocus (false);
    addButton.setToggleState (true, juce::dontSendNotification);

    setColour (juce::ListBox::outlineColourId, findColour (StyleSheet::outlineColourId));
    setOutlineThickness (1);
    setWantsKeyboardFocus (true);
}

AutomationList::~AutomationList()
{
    // The reference is weak, so a processor deleted before the list is simply skipped.
    if (auto* p = processor.get())
        p->removeChangeListener (this);

    addButton.removeListener (this);
    // Detached while names still exists, so the ListBox base cannot call back into a
    // half-destroyed model.
    setModel (nullptr);
    // Turns the weak reference held by an open add menu null before the rest of the object goes.
    masterReference.clear();
}

void AutomationList::setProcessor (InternalPlugin* newProcessor)
{
    // On the message thread the lock is gained at once. On a JUCE thread the wait is given up if
    // that thread is told to exit, and then the list stays on its old processor.
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());
    if (! lock.lockWasGained())
        return;

    if (auto* old = processor.get())
        old->removeChangeListener (this);

    // another processor's oscillator is no choice in this one's list
    if (newProcessor != processor.get())
    {
        selectedAutomator = nullptr;
        selectedRow = -1;
        // refresh() removes only names that belong to the new processor's parameters, so rows left
        // from the old one would stay.
        names.clear();
    }

    processor = newProcessor;

    if (newProcessor != nullptr)
        newProcessor->addChangeListener (this);

    refresh();
}

void AutomationList::refresh()
{
    auto* p = processor.get();
    if (p == nullptr)
        return;

    for (int i = 0; i < p->getNumParams(); ++i)
    {
        auto* param = p->getParam (i);
        if (param == nullptr)
            continue;

        const auto* automator = param->getAutomator();
        // Having an automator does not suffice: without a target, or stopped, it counts as off.
        // Parameters that have none pass through here as well, and the off branch creates one for
        // them.
        setParameterAutomated (i, automator != nullptr && automator->hasTarget() && automator->isRunning());
    }
}

MidiParam* AutomationList::findParam (const juce::String& name) const
{
    // Rows are matched on getName (10), the same form that setParameterAutomated() stores. A
    // different length in one of these places could make the lookup miss.
    if (auto* p = processor.get())
        for (int i = 0; i < p->getNumParams(); ++i)
            if (auto* param = p->getParam (i); param != nullptr && param->getName (10) == name)
                return param;
    return nullptr;
}

void AutomationList::setParameterAutomated (int parameterIndex, bool on)
{
    auto* p = processor.get();
    auto* param = p != nullptr && parameterIndex >= 0 ? p->getParam (parameterIndex) : nullptr;

    if (param == nullptr)
    {
        // An index without a parameter, or a missing processor, empties the whole list; no
        // oscillator is stopped by this.
        selectedAutomator = nullptr;
        names.clear();
        selectedRow = -1;
    }
    else if (on)
    {
        const auto name = param->getName (10);
        auto* automator = param->getOrCreateAutomator();

        // a start resets the phase: one that runs already keeps going as it is
        if (! automator->isRunning())
            automator->setActive (true);

        names.addIfNotAlreadyThere (name);

        // An added parameter takes the selection here only if there was none. The automator is
        // looked up by name, so that parameters sharing a name resolve to the same one as a click
        // on the row would.
        if (selectedAutomator == nullptr)
        {
            selectedRow = names.size() - 1;
            if (auto* first = findParam (name))
                selectedAutomator = first->getOrCreateAutomator();
            sendChangeMessage();
        }

        // Sent even if the selection stayed. Change messages are asynchronous and merged while
        // pending, so together with the one above listeners get a single callback.
        sendChangeMessage();
    }
    else
    {
        names.removeString (param->getName (10));
        param->getOrCreateAutomator()->setActive (false);
    }

    updateRows();
}

void AutomationList::updateRows()
{
    // Must precede selectRow(), because the ListBox accepts only rows within the count it last
    // read from the model.
    updateContent();

    if (selectedRow >= 0 && selectedRow < names.size())
        selectRow (selectedRow, true, true);
    else
        deselectAllRows();

    // The add button's place depends on the number of names, so it has to move even though the
    // size is unchanged.
    resized();
    repaint();
}

void AutomationList::selectRowFor (const juce::String& name, int row)
{
    // Stored even when no parameter matches; the selected automator then stays as it was and no
    // message goes out. A deselection arrives here as row -1, for which StringArray returns an
    // empty name instead of failing.
    selectedRow = row;

    if (auto* param = findParam (name))
    {
        selectedAutomator = param->getOrCreateAutomator();
        sendChangeMessage();
    }
}

void AutomationList::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // Clicking a row that is already selected causes no selectedRowsChanged(), so the choice is
    // announced from here as well.
    selectRowFor (names[row], row);
    // Without keyboard focus the Delete key would not reach deleteKeyPressed().
    grabKeyboardFocus();
}

void AutomationList::selectedRowsChanged (int row) { selectRowFor (names[row], row); }

void AutomationList::deleteKeyPressed (int row)
{
    if (row < 0)
        return;

    selectedRow = -1;
    // A copy, since the name is still needed while its entry is being removed from the array.
    const auto name = names[row];

    if (auto* param = findParam (name))
    {
        param->getOrCreateAutomator()->setActive (false);
        param->sendChangeMessage();
    }

    names.removeString (name);
    updateContent();
    deselectAllRows();
    // Set again because updateContent() and deselectAllRows() can call back into selectRowFor(),
    // which writes this field.
    selectedRow = -1;
    repaint();
}

juce::PopupMenu AutomationList::createAddMenu() const
{
    juce::PopupMenu menu;
    auto* p = processor.get();
    if (p == nullptr)
        return menu;

    float a = 0.0f;
    juce::String currentGroup;

    for (int i = 0; i < p->getNumParams(); ++i)
    {
        auto* param = p->getParam (i);
        if (param == nullptr)
            continue;

        const auto group = p->getSectionLabels().getLabelFor (i);
        const auto name = param->getName (10);

        if (group.isNotEmpty())
        {
            // Compared with the last labelled parameter: unlabelled ones in between do not restart
            // a group, but a group interrupted by another gets a second header.
            if (group != currentGroup)
            {
                menu.addSectionHeader (group);
                a += 1.0f;
            }

            currentGroup = group;
            // one tenth of the colour wheel further for each group
            const auto colour = findColour (StyleSheet::textColourId).withSaturation (0.5f).withRotatedHue (a / 10.0f);
            // Ids are the index plus one because a PopupMenu reports 0 when it is dismissed;
            // handleAddMenuResult() subtracts it again.
            menu.addColouredItem (i + 1, name, colour, true, false);
        }
        else
        {
            menu.addItem (i + 1, name, true, false);
        }
    }

    return menu;
}

void AutomationList::handleAddMenuResult (int result)
{
    if (result <= 0)
        return;

    setParameterAutomated (result - 1, true);
    // A newly added name is the last row. Selecting it moves the editor to it even if another
    // oscillator was selected before.
    selectRow (names.size() - 1, true, true);
}

void AutomationList::buttonClicked (juce::Button* button)
{
    if (button != &addButton)
        return;

    // The menu is asynchronous and the list may be deleted while it is open; the callback then
    // finds null and does nothing.
    juce::WeakReference<AutomationList> safe (this);
    createAddMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addButton), [safe] (int result) {
        if (auto* list = safe.get())
            list->handleAddMenuResult (result);
    });
}

void AutomationList::changeListenerCallback (juce::ChangeBroadcaster*) { refresh(); }

bool AutomationList::isLightScheme() const { return getLookAndFeel().findColour (StyleSheet::seedTintColourId).getBrightness() >= 0.5f; }

void AutomationList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // A ListBox may also ask for rows beyond the last one to fill its visible area.
    if (row < 0 || row >= names.size())
        return;

    const auto background = findColour (StyleSheet::textColourId).interpolatedWith (findColour (StyleSheet::accentColourId), 0.5f);
    if (rowIsSelected)
    {
        g.setColour (background.withBrightness (0.2f));
        g.fillRect (0, 0, width, height);
    }

    auto text = findColour (StyleSheet::textColourId);
    if (rowIsSelected)
        text = text.withBrightness (0.8f);
    // Applied last, so on a light scheme 0.66 replaces the 0.8 of a selected row.
    if (isLightScheme())
        text = text.withBrightness (0.66f);

    g.setColour (text);
    g.drawText (names[row], 10, 0, width - 20, height, juce::Justification::centredLeft, false);
}

void AutomationList::paint (juce::Graphics& g)
{
    setColour (juce::ListBox::outlineColourId, findColour (StyleSheet::outlineColourId));

    if (getWidth() >= 50)
        juce::ListBox::paint (g);
}

// Runs after the rows have been drawn, so the panel painting and the hint lie on top of them.
void AutomationList::paintOverChildren (juce::Graphics& g)
{
    paintGraphBackground (g, *this);
    paintPanelBackground (g, *this);

    if (names.isEmpty())
    {
        g.setFont (juce::Font (14.0f, juce::Font::italic));
        g.setColour (isLightScheme() ? findColour (StyleSheet::panelColourId)
                                     : findColour (StyleSheet::textColourId).withAlpha ((juce::uint8) 0xb2));
        g.drawText ("Add Automation", juce::Rectangle<int> (5, 4, getWidth() - 10, getHeight() - 4), juce::Justification::centred, true);
    }
}

void AutomationList::resized()
{
    juce::ListBox::resized();

    // In an empty list the button sits centred, its lower edge 8 pixels above the middle where the
    // hint is drawn. Otherwise it follows the last row: three rows of 22 put it at y = 70.
    if (names.isEmpty())
        addButton.setBounds (getWidth() / 2 - 7, getHeight() / 2 - addButtonSize - 8, addButtonSize, addButtonSize);
    else
        addButton.setBounds (getWidth() - addButtonSize - 4, names.size() * getRowHeight() + 4, addButtonSize, addButtonSize);
}
