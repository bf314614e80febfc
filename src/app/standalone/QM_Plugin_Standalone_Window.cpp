/*
 * Builds the main window around the processor's editor, sizes it to the larger of the editor and
 * the minimum, and turns the close button into a quit request to the running application. The
 * window owns the editor but only lends it to the content area, so the two have to be separated in
 * a fixed order on destruction.
 */
#include "app/standalone/QM_Plugin_Standalone_Window.h"
#include "app/MySharedData.h"
#include "ui/toolkit/StyleSheet.h"

QM_Plugin_Standalone_Window::QM_Plugin_Standalone_Window (juce::AudioProcessor& processor)
    : juce::DocumentWindow (processor.getName(), juce::Colours::black, juce::DocumentWindow::allButtons, true),
      sharedData (getSharedData())
{
    setOpaque (true);
    editor.reset (processor.createEditorIfNeeded());
    setTitleBarHeight (titleBarHeight);
    setResizable (true, false);

    const auto editorWidth = editor != nullptr ? editor->getWidth() : 0;
    const auto editorHeight = editor != nullptr ? editor->getHeight() : 0;
    centreWithSize (juce::jmax (editorWidth, minimumWidth), juce::jmax (editorHeight, minimumHeight));

    setBackgroundColour (getLookAndFeel().findColour (StyleSheet::baseColourId));

    if (editor != nullptr)
    {
        // Non-owned because the editor member deletes it; true makes the window follow the
        // editor's size.
        setContentNonOwned (editor.get(), true);

        // Following a small editor would shrink the window below its least size.
        if (getWidth() < minimumWidth || getHeight() < minimumHeight)
            centreWithSize (juce::jmax (getWidth(), minimumWidth), juce::jmax (getHeight(), minimumHeight));
    }

    setVisible (true);
}

QM_Plugin_Standalone_Window::~QM_Plugin_Standalone_Window()
{
    // The content area still points at the editor, so it lets go before the editor is deleted.
    clearContentComponent();
    editor = nullptr;
    sharedData = nullptr;
}

void QM_Plugin_Standalone_Window::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::baseColourId));
}

void QM_Plugin_Standalone_Window::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
