#pragma once

#include "ui/account/UserInfoBox.h"
#include "ui/toolkit/ColorShiftingComponent.h"

// The details pane of the preset browser: one search result as a card (name, tags as pills, comments)
// with its author in a user box in the lower third, or a welcome text when the record is empty. It
// keeps the record it is given (shared, not copied). Message thread.
class PropertiesBox : public ColorShiftingComponent
{
public:
    explicit PropertiesBox (juce::ValueTree recordToShow);

    // Shows another record and asks the user box for its author ("producer_id" of its "asset").
    void setTree (juce::ValueTree record);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The record's "tags" as the pane shows them: split at blanks, quoted phrases kept whole.
    static juce::StringArray splitTags (const juce::String& tags);
    // Where the pills of these tags go on a pane of that width, each tag measured in the font.
    static juce::Array<juce::Rectangle<int>> layoutTags (const juce::StringArray& tags, const juce::Font& font, int width);

    static const juce::String welcomeText;

    juce::ValueTree tree;
    UserInfoBox userInfoBox;

private:
    void paintPresetDetails (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesBox)
};
