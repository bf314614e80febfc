/*
 * Lets the user describe a preset and drives the whole save. The constructor fills the fields from
 * the processor's meta tree, with prompts standing in for missing values. save() checks the title,
 * the processor and the account, writes the fields back into that tree, has the processor write
 * the file, and only then uploads and indexes it. Each refusal or failure returns before the
 * upload, so nothing is shared without a written file.
 */
#include "ui/library/PresetSavePanel.h"

#include "framework/InternalPlugin.h"
#include "framework/ProductInfo.h"
#include "framework/ShowMessage.h"
#include "ui/ScreenContext.h"
#include "ui/account/UserInfoBox.h"

namespace
{
constexpr int textColourId = 10006, panelColourId = 10020;

juce::String textOr (const juce::ValueTree& tree, const char* key, const char* fallback)
{
    // The fallback stands in for a missing property only; one that is present but empty stays
    // empty.
    return tree.hasProperty (key) ? tree.getProperty (key).toString() : juce::String (fallback);
}
} // namespace

PresetSavePanel::PresetSavePanel (InternalPlugin* processorToSave)
    : processor (processorToSave), context (ScreenContext::get()), authorBox (std::make_unique<UserInfoBox>())
{
    setName ("Save Preset");

    if (processorToSave != nullptr)
    {
        // May be an invalid tree; property reads on it yield empty values, so the fields below
        // fall back to their prompts.
        presetTree = processorToSave->getMetaTree();

        // the store record of the current preset, so the panel starts from what the service knows
        if (presetTree.isValid() && ! presetTree.hasProperty ("userId"))
            processorToSave->requestPresetRecord (true);
    }

    addAndMakeVisible (nameEditor);
    nameEditor.addListener (this);
    const auto presetName = presetTree.getProperty ("preset_name").toString();
    // "preset_name" goes first, then "name", then the prompt. An empty "preset_name" counts as
    // missing here, unlike in textOr.
    nameEditor.setText (presetName.isNotEmpty() ? presetName : textOr (presetTree, "name", namePrompt), true);

    addAndMakeVisible (packChooser);
    fillPackChooser();

    addAndMakeVisible (tagsEditor);
    tagsEditor.setText (textOr (presetTree, "tags", tagsPrompt), true);
    addAndMakeVisible (commentsEditor);
    commentsEditor.setMultiLine (true, true);
    commentsEditor.setText (textOr (presetTree, "comments", commentsPrompt), true);

    addAndMakeVisible (saveButton);
    saveButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    saveButton.addListener (this);

    addAndMakeVisible (*authorBox);
    authorBox->setUserInfo (context->getUserData());

    // The openers put the panel into their "Save Preset" window, so it is not put on the desktop here.
    setSize (width, height);
    setVisible (true);
}

PresetSavePanel::~PresetSavePanel()
{
    nameEditor.removeListener (this);
    saveButton.removeListener (this);
}

void PresetSavePanel::addPackItems (juce::ComboBox& chooser, const juce::StringArray& packNames)
{
    int highestId = 0;
    for (int k = 0; k < packNames.size(); ++k)
    {
        if (packNames[k].isEmpty())
            continue;
        // Ids start at 1 because a ComboBox keeps 0 for "nothing selected". The names "A", "", "B"
        // get the ids 1 and 3 for A and B, and "User" gets 4; an empty list leaves "User" with 1.
        chooser.addItem (packNames[k], k + 1);
        highestId = k + 1;
    }
    // after the highest id, so no two items share one
    chooser.addItem (userPack, highestId + 1);
}

void PresetSavePanel::fillPackChooser()
{
    addPackItems (packChooser, processor != nullptr ? processor->getPackNames() : juce::StringArray());

    if (context->isPrivilegedAccount())
    {
        packChooser.setEditableText (true);
        const auto pack = textOr (presetTree, "pack", userPack);
        // Selected by item index, not by id, as skipped empty names make the two differ by more
        // than one.
        for (int i = 0; i < packChooser.getNumItems(); ++i)
            if (packChooser.getItemText (i) == pack)
                packChooser.setSelectedItemIndex (i, juce::sendNotificationAsync);
    }
    else
    {
        packChooser.setEditableText (false);
        packChooser.setEnabled (false);
        // addPackItems puts "User" last, so the last index is that pack whatever the processor's
        // list holds.
        packChooser.setSelectedItemIndex (packChooser.getNumItems() - 1, juce::sendNotificationAsync);
    }
}

void PresetSavePanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    nameEditor.setBounds (0, 30, w, 20);
    packChooser.setBounds (0, 75, w, 20);
    tagsEditor.setBounds (0, 120, w, 20);
    commentsEditor.setBounds (0, 165, w, 60);
    saveButton.setBounds (0, commentsEditor.getBottom() + 4, w, 30);
    // A user id of -1 means nobody is signed in. The button's state is refreshed only on layout,
    // so save() tests the id again.
    saveButton.setEnabled (context->getUserId() != -1);
    // Anchored to the bottom edge: at the height of 420 the box runs from 316 to 416. The caption
    // and dividing line in paint follow its position.
    authorBox->setBounds (4, h - 104, w - 8, 100);
}

void PresetSavePanel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 15.0f, juce::Font::italic));
    g.setColour (findColour (textColourId).withAlpha ((juce::uint8) 168));

    // Places a label relative to the field it names, so the captions move along when resized
    // changes: "Title " starts at 30 - 17 = 13.
    const auto caption = [&] (const char* text, const juce::Component& below, int above) {
        g.drawText (text, below.getX(), below.getY() - above, below.getWidth(), 15, juce::Justification::centredLeft, true);
    };
    caption ("Title ", nameEditor, 17);
    caption ("Pack", packChooser, 15);
    caption ("Tags", tagsEditor, 15);
    caption ("Comments ", commentsEditor, 15);
    g.drawText ("Preset by ", 4, authorBox->getY() - 16, w - 8, 15, juce::Justification::centredLeft, true);

    if (w > 0)
    {
        g.setColour (findColour (panelColourId));
        g.fillRect (0, authorBox->getY() - 1, w, 1);
    }
}

void PresetSavePanel::mouseDown (const juce::MouseEvent&) { toFront (true); }

void PresetSavePanel::textEditorReturnKeyPressed (juce::TextEditor&) { repaint(); }

void PresetSavePanel::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
        save();
}

juce::String PresetSavePanel::typedText (const juce::TextEditor& editor, const char* prompt)
{
    const auto text = editor.getText();
    // The comparison is exact, so the bare word "tags" typed as a tag also counts as the untouched
    // prompt.
    return text == prompt ? juce::String() : text;
}

bool PresetSavePanel::save()
{
    // The reference is weak: this is null once the processor has been deleted while the panel
    // stayed open.
    auto* p = processor.get();
    const auto name = nameEditor.getText();

    // Trimming serves the test alone; a title with blanks around it is stored as typed.
    if (name == namePrompt || name.trim().isEmpty())
    {
        showMessage (unnamedMessage);
        return false;
    }

    // A press while the processor loads or saves in the background is ignored; a later one tries again.
    if (p == nullptr || p->isLoading() || p->isSaving() || context->getUserId() == -1)
        return false;

    // ValueTree handles share their data, so the values set here go straight into this tree. The
    // null arguments mean that no undo step is recorded.
    auto meta = p->getMetaTree();
    // Both keys get the title, as the constructor prefers "preset_name" and other records may
    // carry only "name".
    meta.setProperty ("name", name, nullptr);
    meta.setProperty ("preset_name", name, nullptr);
    meta.setProperty ("tags", typedText (tagsEditor, tagsPrompt), nullptr);
    meta.setProperty ("group", juce::String(), nullptr);
    meta.setProperty ("comments", typedText (commentsEditor, commentsPrompt), nullptr);
    meta.setProperty ("pack", packChooser.getText(), nullptr);
    meta.setProperty ("product_name", p->getName(), nullptr);
    meta.setProperty ("product_version", getProductVersionText(), nullptr);

    // Has to follow the assignments above and precede the write, so the processor reads the new
    // values before it saves.
    p->readPresetMetadata (meta, false);

    juce::File written;
    // Success needs both the processor's report and a file on disk. After a failure the fields and
    // the meta tree keep the typed values, so the user can press save again.
    if (! p->savePresetFile (written) || ! written.existsAsFile())
    {
        showMessage (failedMessage);
        return false;
    }

    // exactly the file just written is shared and indexed, never an older one of the same name
    p->uploadLinkedAudio (context->isPrivilegedAccount());
    p->getStore().uploadPreset (meta, written.getFullPathName());
    p->addPresetFileToIndex (written.getFullPathName());
    p->rescanPresetFiles (true);

    // Reached only on success; the returns above leave the panel open with its text.
    setVisible (false);
    return true;
}
