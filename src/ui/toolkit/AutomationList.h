#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class InternalPlugin;
class MidiParam;
class ParameterAutomator;

// The automated parameters of a processor, one row per parameter name, with a small "+" button that
// offers every parameter in a menu grouped by the processor's section labels. Adding a parameter starts
// its oscillator, Delete stops the selected one, and the selected row chooses the oscillator the
// automation editor shows (a change message announces each new choice). Rows hold names only:
// parameters are found again by name, so two parameters of one name share a row that acts on the first.
// Message thread, except setProcessor.
class AutomationList : public juce::ListBoxModel, public juce::ListBox, public juce::ChangeBroadcaster, public juce::ChangeListener, public juce::Button::Listener
{
public:
    AutomationList();
    ~AutomationList() override;

    // Any thread: follows the processor's change messages from now on and lists what it automates.
    void setProcessor (InternalPlugin* newProcessor);
    InternalPlugin* getProcessor() const noexcept { return processor.get(); }

    // Lists the parameters whose oscillators run and drops the others. An oscillator that already runs
    // is left alone, so its phase and start time stay.
    void refresh();
    // Starts (on) or stops (off) the parameter's oscillator and adds or removes its row.
    void setParameterAutomated (int parameterIndex, bool on);

    ParameterAutomator* getSelectedAutomator() const noexcept { return selectedAutomator.get(); }
    int getSelectedRow() const noexcept { return selectedRow; }
    const juce::StringArray& getNames() const noexcept { return names; }
    juce::DrawableButton& getAddButton() noexcept { return addButton; }

    // The "+" menu as it opens now (item = parameter index + 1), and what a result does.
    juce::PopupMenu createAddMenu() const;
    void handleAddMenuResult (int result);

    //==============================================================================
    int getNumRows() override { return names.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int row) override;
    void deleteKeyPressed (int row) override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;

    static constexpr int addButtonSize = 15;

private:
    // The first parameter (in index order) whose name is the text; null when none is.
    MidiParam* findParam (const juce::String& name) const;
    void selectRowFor (const juce::String& name, int row);
    void updateRows();
    // True on a light scheme (colour 10021 at least half bright).
    bool isLightScheme() const;

    juce::StringArray names;
    juce::DrawableButton addButton { "add", juce::DrawableButton::ImageOnButtonBackground };
    juce::WeakReference<ParameterAutomator> selectedAutomator;
    int selectedRow = -1;
    juce::WeakReference<InternalPlugin> processor;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AutomationList)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationList)
};
