#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_ComboBox.h"

#include <memory>

class InternalPlugin;
class ScreenContext;
class UserInfoBox;

// Saves the current settings of one processor as a preset file and shares exactly that file on the web
// service in the same step: title, pack, tags and comments go into the processor's "meta" tree, the file
// is written through the processor, uploaded on the processor's own client, entered into its preset index,
// and the panel hides (its settings window then goes). Saving needs a signed-in account; only a privileged
// account chooses the pack, everyone else saves into "User". Message thread.
class PresetSavePanel : public ColorShiftingComponent, public juce::Button::Listener, public juce::TextEditor::Listener, public juce::DeletedAtShutdown
{
public:
    explicit PresetSavePanel (InternalPlugin* processor);
    explicit PresetSavePanel (InternalPlugin& processorToSave) : PresetSavePanel (&processorToSave) {}
    ~PresetSavePanel() override;

    static constexpr int width = 300, height = 420;
    static constexpr const char* namePrompt = "name";
    static constexpr const char* tagsPrompt = "tags";
    static constexpr const char* commentsPrompt = "comments";
    static constexpr const char* userPack = "User";
    static constexpr const char* unnamedMessage = "You must name the preset";
    static constexpr const char* failedMessage = "Could not save the preset";

    InternalPlugin* getProcessor() const noexcept { return processor.get(); }
    QM_ComboBox& getPackChooser() noexcept { return packChooser; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextEditor& getTagsEditor() noexcept { return tagsEditor; }
    juce::TextEditor& getCommentsEditor() noexcept { return commentsEditor; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    UserInfoBox& getAuthorBox() noexcept { return *authorBox; }

    // The pack names at their list positions (k gives the id k + 1, empty names are skipped), then "User"
    // after the highest id.
    static void addPackItems (juce::ComboBox& chooser, const juce::StringArray& packNames);

    // Runs the save; false when it was refused or failed (the panel then stays).
    bool save();

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;

private:
    // A field still showing its prompt holds no text of the user's.
    static juce::String typedText (const juce::TextEditor& editor, const char* prompt);
    void fillPackChooser();

    QM_ComboBox packChooser { "pack" };
    juce::TextEditor nameEditor { "name" }, tagsEditor { "tags" }, commentsEditor { "comments" };
    juce::TextButton saveButton { "save" };
    juce::ValueTree presetTree;
    juce::WeakReference<InternalPlugin> processor;
    std::shared_ptr<ScreenContext> context;
    std::unique_ptr<UserInfoBox> authorBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSavePanel)
};
