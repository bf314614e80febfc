#pragma once

// The account screens against the stand-in service, with the program's own account cache.
#include "app/MySharedData.h"
#include "framework/DataFolders.h"
#include "framework/ShowMessage.h"
#include "online/API_Adaptor.h"
#include "platform/Clock.h"
#include "support/RenderTestSupport.h"
#include "support/StandInService.h"
#include "ui/toolkit/DisplayWindow.h"
#include "ui/toolkit/StyleSheet.h"

#include <algorithm>

namespace rivetta::test
{
struct ChangeCount : juce::ChangeListener
{
    explicit ChangeCount (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCount() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

class AccountScreenTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        StyleSheet::getOrCreate();
        shared->clearUserData();
        API_Adaptor::setAccountTree (shared->userData);
        setMessageSink ([this] (const juce::String& text) { notices.add (text); });
    }

    void TearDown() override
    {
        setMessageSink ({});
        shared->clearUserData();

        // the account's address and password go to the endpoint only, never into a log line
        const auto logged = log.getText();
        for (const auto* secret : { "u@x.y", "pw1" })
            EXPECT_FALSE (logged.contains (secret)) << logged;

        StandInTest::TearDown();
        API_Adaptor::setAccountTree (shared->userData);
    }

    void signInAs (int id, const juce::String& email)
    {
        shared->userData.setProperty ("id", id, nullptr);
        shared->userData.setProperty ("userId", id, nullptr);
        shared->userData.setProperty ("email", email, nullptr);
    }

    // The texts of the notices shown inside a component.
    static juce::StringArray noticesIn (juce::Component& c)
    {
        juce::StringArray texts;
        for (auto* child : c.getChildren())
            if (auto* notice = dynamic_cast<DisplayWindow*> (child))
                texts.add (notice->getText());
        return texts;
    }

    // Waits for the posted notices to arrive.
    bool noticeArrives (const juce::String& text)
    {
        return pumpUntil ([&] { return notices.contains (text); });
    }

    // The saved account cache, or an invalid tree when there is none.
    static juce::ValueTree savedCache()
    {
        juce::FileInputStream in (settingsFolder().getChildFile ("user"));
        return in.openedOk() ? juce::ValueTree::readFromStream (in) : juce::ValueTree();
    }

    // The files under the test's folder whose bytes hold the text.
    juce::StringArray filesHolding (const juce::String& text) const
    {
        juce::StringArray holders;
        for (const auto& file : dataRoot.getAppData().findChildFiles (juce::File::findFiles, true))
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            const auto* begin = static_cast<const char*> (bytes.getData());
            const auto needle = text.toStdString();
            if (std::search (begin, begin + bytes.getSize(), needle.begin(), needle.end()) != begin + bytes.getSize())
                holders.add (file.getFullPathName());
        }
        return holders;
    }

    std::shared_ptr<MySharedData> shared = getSharedData();
    juce::StringArray notices;
};
} // namespace rivetta::test
