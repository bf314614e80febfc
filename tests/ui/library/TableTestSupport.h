#pragma once

#include "app/MySharedData.h"
#include "framework/ShowMessage.h"
#include "online/ServiceSettings.h"
#include "ui/library/CellComponent.h"
#include "ui/library/ValueTreeTable.h"

#include "support/JuceTest.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/StandInService.h"

namespace rivetta::test
{
// Records the drags a table and its cells decide on instead of starting them.
struct RecordingDragStarter : public TableDragStarter
{
    void startFileDrag (juce::DragAndDropContainer&, const juce::String& path, juce::Component&) override { files.add (path); }
    void startTextDrag (juce::DragAndDropContainer&, const juce::String& text, juce::Component&, const juce::Image&) override
    {
        texts.add (text);
    }

    juce::StringArray files, texts;
};

inline juce::ValueTree record (std::initializer_list<std::pair<const char*, juce::var>> properties, const char* type = "object")
{
    juce::ValueTree r (type);
    for (const auto& [name, value] : properties)
        r.setProperty (name, value, nullptr);
    return r;
}

// The default look, a stand-in service, the notices shown and, on demand, a curator's account in the
// shared data.
class TableTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        ensureStyleSheet();
        setMessageSink ([this] (const juce::String& text) { notices.add (text); });
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (20);
        shared->clearUserData();
        setMessageSink ({});
        StandInTest::TearDown();
    }

    // Signs in on the web client's account and on the shared data's, which the screens read.
    void signInAsCurator (bool privileged)
    {
        signIn();
        shared->userData.setProperty ("email", secretEmail, nullptr);
        shared->userData.setProperty ("id", secretId.getIntValue(), nullptr);
        ServiceSettings::setPrivilegedAccounts (privileged ? juce::StringArray { secretEmail } : juce::StringArray {});
        API_Adaptor::setAccountTree (account);
    }

    std::shared_ptr<MySharedData> shared = getSharedData();
    juce::StringArray notices;
};
} // namespace rivetta::test
