/*
 * Checks when loading a saved state makes the main instance ask the service for its preset's
 * record. A state stamped 8.28 asks nothing, while one with another, a missing or an unreadable
 * version asks once per load. Requests go to a recording transport that the fixture installs, so
 * each check pumps the message loop and then counts what was recorded.
 */
#include "online/ServiceSettings.h"
#include "online/ServiceTransport.h"

#include "support/ProcessorTestSupport.h"
#include "support/SettingsProcessor.h"

using namespace rivetta::test;

namespace
{
class VersionCheckTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ServiceSettings::setWebServiceEndpoint ("https://service.example.org/");
        ServiceTransport::setCurrent (transport);
    }

    void TearDown() override
    {
        ServiceTransport::setCurrent (nullptr);
        ServiceSettings::reset();
    }

    int presetRequests() const { return transport->getRequestsTo ("presets/get_preset/").size(); }

    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
};

juce::ValueTree stateWithVersion (InternalPlugin& p, const juce::var& version)
{
    // Whatever version the processor wrote is removed first, so a void argument gives a state with
    // no version property at all, which is a different case from text that is no number.
    auto tree = p.createStateTree (true);
    tree.removeProperty ("product_version", nullptr);
    if (! version.isVoid())
        tree.setProperty ("product_version", version, nullptr);
    return tree;
}
} // namespace

TEST_F (VersionCheckTest, OnlyADifferentVersionAsksForThePresetRecordOnce)
{
    SettingsProcessor main;
    makeMainInstance (main);
    main.metaTree.setProperty ("name", "Warm", nullptr);

    ASSERT_TRUE (main.loadStateTree (stateWithVersion (main, 8.28), true));
    pumpMessages (100);
    EXPECT_EQ (presetRequests(), 0);

    int expected = 0;
    for (const auto& version : { juce::var (8.27), juce::var(), juce::var ("abc") })
    {
        ASSERT_TRUE (main.loadStateTree (stateWithVersion (main, version), true));
        ++expected;
        EXPECT_TRUE (pumpUntil ([&] { return presetRequests() >= expected; })) << version.toString();
        // The wait above ends at the first matching request; these 50 ms give a surplus one time
        // to appear before the exact count.
        pumpMessages (50);
        EXPECT_EQ (presetRequests(), expected) << version.toString();
    }

    // queued: sent from the client's worker, never from the caller
    for (const auto& r : transport->getRequestsTo ("presets/get_preset/"))
        EXPECT_FALSE (r.fromMessageThread);

    // a processor that is not the main instance never asks
    SettingsProcessor track;
    track.metaTree.setProperty ("name", "Warm", nullptr);
    ASSERT_TRUE (track.loadStateTree (stateWithVersion (track, 8.27), true));
    pumpMessages (100);
    EXPECT_EQ (presetRequests(), expected);
}
