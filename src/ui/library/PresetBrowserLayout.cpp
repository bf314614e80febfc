/*
 * Hosts the search page and carries its picked result to the processor. A timer polls the table's
 * focused item and passes a changed one to the details pane through presetTree. buttonClicked
 * reads the focused item afresh, and the query's search type decides whether it is loaded as a
 * preset or as an audio file.
 */
#include "ui/library/PresetBrowserLayout.h"

#include "framework/InternalPlugin.h"
#include "online/API_Adaptor.h"
#include "ui/toolkit/StyleSheet.h"

PresetBrowserLayout::PresetBrowserLayout (InternalPlugin* pluginToBrowse)
    : plugin (pluginToBrowse), searchLayout (pluginToBrowse), propertiesBox (presetTree)
{
    addAndMakeVisible (loadButton);
    loadButton.addListener (this);
    loadButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    loadButton.setEnabled (false);

    addAndMakeVisible (searchLayout);
    addAndMakeVisible (propertiesBox);

    setVisible (true);
    setSize (450, 700);
    startTimer (100);
    setAlwaysOnTop (true);
    setRepaintsOnMouseActivity (true);
    toFront (true);
}

PresetBrowserLayout::~PresetBrowserLayout()
{
    stopTimer();
    loadButton.removeListener (this);
}

void PresetBrowserLayout::paint (juce::Graphics& g) { g.fillAll (findColour (StyleSheet::baseColourId)); }

void PresetBrowserLayout::resized()
{
    // At 450 x 700 the page is 442 x 666, which leaves 4 pixels at the sides and the bottom.
    searchLayout.setBounds (4, 30, getWidth() - 8, getHeight() - 34);
    propertiesBox.setVisible (false);
    loadButton.toFront (false);
    loadButton.setAlwaysOnTop (true);
    loadButton.setVisible (false);
}

void PresetBrowserLayout::mouseDown (const juce::MouseEvent&)
{
    setAlwaysOnTop (true);
    toFront (true);
}

void PresetBrowserLayout::timerCallback()
{
    const auto picked = searchLayout.table.getFocusedItem();
    // ValueTree equality asks whether both refer to the same shared node, not whether the contents
    // match, so an unchanged pick costs nothing and does not reload the author.
    if (picked == presetTree)
        return;

    presetTree = picked;
    propertiesBox.setTree (presetTree);
    loadButton.setEnabled (true);
}

void PresetBrowserLayout::buttonClicked (juce::Button* button)
{
    if (button != &loadButton || plugin == nullptr || searchLayout.api == nullptr)
        return;

    const auto kind = searchLayout.api->currentQuery.searchType;
    const auto item = searchLayout.table.getFocusedItem();

    if (kind == 2)
    {
        juce::String name;
        // The first key with a non-empty text wins; the later ones are then skipped.
        for (const char* key : { "preset_name", "presetName", "name" })
            if (name.isEmpty())
                name = item.getProperty (key).toString();

        if (name.isNotEmpty())
        {
            plugin->loadPresetFile (name);
            setVisible (false);
        }
    }
    else if (kind == 0 && (item.hasProperty ("download_link") || item.hasProperty ("preview_link")))
    {
        // An owned clip uses its full download, any other one its preview; a record without
        // "owned" reads as false and takes the preview.
        const auto link = (bool) item.getProperty ("owned") ? item.getProperty ("download_link").toString()
                                                            : item.getProperty ("preview_link").toString();
        const juce::URL url (link);
        // The link's local path decides the step: an existing file is loaded at once, otherwise
        // this press just starts the download and loads nothing itself.
        const auto local = API_Adaptor::localPathForUrl (url);

        // fetched on the processor's own client, which takes store hosts only
        if (local.isEmpty() || ! juce::File::isAbsolutePath (local) || ! juce::File (local).existsAsFile())
            plugin->getStore().downloadStoreAudio (url);
        else
            plugin->loadMediaFile (local);
    }
}
