#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's editable label. One whose component name contains "password" (any case) masks its
// text while it is edited, as the style sheet masks it while it is drawn.
class QM_Label : public juce::Label
{
public:
    explicit QM_Label (const juce::String& componentName = {}, const juce::String& labelText = {});

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QM_Label)
};
