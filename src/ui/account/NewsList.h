#pragma once

#include "online/API_Adaptor.h"
#include "ui/library/ImageBox.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class ScreenContext;

// The account window's "NEWS" page. It asks the service for the news once, when made, and shows one card
// per entry of the reply: picture, headline, body and an optional action. Each change message of its
// client rebuilds the cards from the stored reply, which stays in the client. Message thread.
class NewsList : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    // One news card. An action whose link ends in ".zip" downloads a content pack into the library; any
    // other opens its link in the browser (http and https only).
    class NewsItem : public ColorShiftingComponent, public juce::Button::Listener
    {
    public:
        explicit NewsItem (juce::ValueTree newsEntry);
        ~NewsItem() override;

        const juce::ValueTree& getEntry() const noexcept { return entry; }
        ImageBox& getImageBox() noexcept { return imageBox; }
        juce::TextButton& getActionButton() noexcept { return actionButton; }

        void resized() override;
        void paint (juce::Graphics& g) override;
        void buttonClicked (juce::Button*) override;

    private:
        // Shown with the entry's "action" as its text; hidden when that is empty.
        void updateActionButton();

        juce::ValueTree entry;
        ImageBox imageBox;
        juce::TextButton actionButton;
        std::shared_ptr<ScreenContext> context;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsItem)
    };

    NewsList();
    ~NewsList() override;

    static constexpr const char* newsPath = "marketing/get_news/";

    API_Adaptor& getAdaptor() noexcept { return adaptor; }
    int getNumItems() const noexcept { return items.size(); }
    NewsItem* getItem (int index) const noexcept { return items[index]; }

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    API_Adaptor adaptor;
    juce::OwnedArray<NewsItem> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsList)
};
