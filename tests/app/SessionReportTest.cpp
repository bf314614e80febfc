// The session report goes when the main editor first opens, not when a host only makes the processor.
#include "app/PluginEntry.h"
#include "online/API_Adaptor.h"
#include "support/StandInService.h"

using namespace rivetta::test;

class SessionReport : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        API_Adaptor::resetReportFlagsForTests();
    }

    void TearDown() override
    {
        // Objects registered for deletion at shutdown go before the flags are reset and before the
        // base class tears down.
        juce::DeletedAtShutdown::deleteAll();
        API_Adaptor::resetReportFlagsForTests();
        StandInTest::TearDown();
    }

    int sessions() const { return service.getRequestsTo ("usage/start_session/").size(); }
};

TEST_F (SessionReport, OpeningTheMainEditorTwiceSendsOneSessionAndMakingTheProcessorNone)
{
    auto processor = createMainProcessor();
    // Gives a wrongly sent report time to arrive before the count of zero is checked.
    pumpMessages (300);
    EXPECT_EQ (sessions(), 0);

    for (int i = 0; i < 2; ++i)
    {
        // The editor dies at the end of each pass, so the second pass makes a new one.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        ASSERT_NE (editor, nullptr);
        pumpMessages (50);
    }

    ASSERT_TRUE (pumpUntil ([&] { return sessions() == 1; }));
    // Waiting on after the first report would reveal a late second one.
    pumpMessages (300);
    EXPECT_EQ (sessions(), 1);

    // signed out: no address goes
    const auto sent = service.getRequestsTo ("usage/start_session/")[0];
    EXPECT_EQ (sent.fieldNames.joinIntoString (","), "user_email,product_name,version,OS,host,region");
    EXPECT_EQ (sent.field ("user_email"), "");
    EXPECT_EQ (sent.field ("product_name"), "Rivetta");
    EXPECT_EQ (sent.field ("version"), "8.28");
    EXPECT_FALSE (sent.field ("host").containsAnyOf ("/\\"));

    processor.reset();
    pumpMessages (50);
}
