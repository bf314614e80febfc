/*
 * Builds a processor with no view link registered and queries its UI, store and sample player.
 * Component requests must yield null or an empty list, and the store must report no user and no
 * service.
 */
#include "framework/StoreLink.h"
#include "framework/ViewLink.h"
#include "looper/SamplePlayer.h"
#include "looper/SamplePlayerEffectsHost.h"

#include "support/ProcessorTestSupport.h"

using namespace rivetta::test;

namespace
{
struct BareProcessor : public TestProcessor
{
    juce::Component* createUI() override { return InternalPlugin::createUI(); }
};
} // namespace

class HeadlessProcessorTest : public ProcessorTest
{
};

// The engine alone: no screens to ask for editors or panels, and a store link that works offline.
TEST_F (HeadlessProcessorTest, WithoutScreensOrStoreAProcessorRunsAlone)
{
    ASSERT_EQ (ViewLink::get(), nullptr);

    BareProcessor p;
    // The unique_ptr takes ownership, so a component that does come back is deleted while the
    // check fails.
    EXPECT_EQ (std::unique_ptr<juce::Component> (p.createUI()), nullptr);
    EXPECT_EQ (std::unique_ptr<juce::AudioProcessorEditor> (p.createEditor()), nullptr);

    auto& store = p.getStore();
    // For a polymorphic class typeid gives the dynamic type, so a derived link would fail here.
    EXPECT_EQ (typeid (store), typeid (StoreLink));
    EXPECT_EQ (store.getUserId(), -1);
    EXPECT_FALSE (store.hasServiceFor ("presets/download_preset/"));
    EXPECT_FALSE (p.startAdminJob (7));

    SamplePlayer track;
    EXPECT_EQ (std::unique_ptr<juce::Component> (track.getSampleHost().createControl (0)), nullptr);
    EXPECT_TRUE (track.getSampleHost().createControls().isEmpty());
    EXPECT_TRUE (track.createLoadMenu().containsAnyActiveItems());
}
