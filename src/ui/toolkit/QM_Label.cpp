/*
 * Extends the stock label editor: the component's name, not its text, decides whether typed
 * characters show as asterisks.
 */
#include "ui/toolkit/QM_Label.h"

QM_Label::QM_Label (const juce::String& componentName, const juce::String& labelText) : juce::Label (componentName, labelText)
{
}

juce::TextEditor* QM_Label::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();

    if (getName().containsIgnoreCase ("password"))
        editor->setPasswordCharacter ((juce::juce_wchar) '*');

    return editor;
}
