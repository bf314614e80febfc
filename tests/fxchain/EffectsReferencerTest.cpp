/*
 * Checks that a referencer speaks for the host it is bound to: title, parameter entries and change
 * messages follow that host, and the entries share its value objects. A binding is made in the
 * constructor or with setHost. Change messages arrive later, so the tests call settle before they
 * read a ChangeCounter. The last test does the same with the host that belongs to a sample player.
 */
#include "fxchain/EffectsHost.h"
#include "fxchain/EffectsReferencer.h"
#include "support/ChangeCounter.h"
#include "support/TempDataRoot.h"

namespace
{
using namespace rivetta::test;

// Counts the change messages one broadcaster sends.
class EffectsReferencerTest : public DataRootTest
{
protected:
    // Change messages are queued for the message thread, and several sent before it runs can
    // arrive as one. Call this between two sends that must be counted apart.
    void settle() { pumpMessages (60); }
};

TEST_F (EffectsReferencerTest, UnboundAndBoundForms)
{
    EffectsReferencer::Ptr unbound (new EffectsReferencer());
    EXPECT_EQ (unbound->getHostTitle(), "none");
    EXPECT_EQ (unbound->getNameValue().toString(), "dynamic item");
    EXPECT_EQ (unbound->getNumParams(), 0);

    auto host = std::make_unique<EffectsHost>();
    host->setTitle ("Sampler 1");
    EffectsReferencer::Ptr bound (new EffectsReferencer (host.get()));
    EXPECT_EQ (bound->getHostTitle(), "Sampler 1");
    // A host without parameters of its own still gives ten placeholder entries, and so does
    // binding to null below. The default constructor gives none.
    ASSERT_EQ (bound->getNumParams(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (bound->getParam (i)->getName (20), "FXmeta" + juce::String (i));

    // The host's changes reach the referencer's listeners.
    ChangeCounter heard;
    bound->addChangeListener (&heard);
    host->sendChangeMessage();
    settle();
    EXPECT_EQ (heard.count, 1);
    bound->removeChangeListener (&heard);

    host.reset();
    EXPECT_EQ (bound->getHost(), nullptr);
    EXPECT_EQ (bound->getHostTitle(), "none");
    EXPECT_EQ (bound->getNumParams(), 10); // its list stays as it was

    EffectsReferencer::Ptr boundToNothing (new EffectsReferencer (nullptr));
    EXPECT_EQ (boundToNothing->getHostTitle(), "none");
    EXPECT_EQ (boundToNothing->getNumParams(), 10);
}

TEST_F (EffectsReferencerTest, RepointingBroadcastsOnceFromEachSide)
{
    EffectsHost a, b;
    a.setTitle ("A");
    b.setTitle ("B");
    EffectsReferencer::Ptr ref (new EffectsReferencer (&a));
    // Delivers whatever the set-up queued, so that the counters below see just the messages of
    // setHost.
    settle();

    ChangeCounter fromA, fromB, fromRef;
    a.addChangeListener (&fromA);
    b.addChangeListener (&fromB);
    ref->addChangeListener (&fromRef);

    ref->setHost (&b);
    settle();
    // The host being left announces the change and the newly bound one stays quiet; the
    // referencer's listeners hear of it once.
    EXPECT_EQ (fromA.count, 1);
    EXPECT_EQ (fromB.count, 0);
    EXPECT_EQ (fromRef.count, 1);
    EXPECT_EQ (ref->getHostTitle(), "B");

    // The old host no longer reaches the referencer; the new one does.
    a.sendChangeMessage();
    settle();
    EXPECT_EQ (fromRef.count, 1);
    b.sendChangeMessage();
    settle();
    EXPECT_EQ (fromRef.count, 2);

    // Binding the host it already has does nothing at all.
    ref->setHost (&b);
    settle();
    EXPECT_EQ (fromRef.count, 2);
    // This one is the message b was told to send above, not an effect of the second setHost.
    EXPECT_EQ (fromB.count, 1);

    // A fixed binding stays.
    ref->setFixedHost (true);
    ref->setHost (&a);
    EXPECT_EQ (ref->getHost(), &b);

    // The counters were declared last and are destroyed first, so they must leave the broadcasters
    // here.
    a.removeChangeListener (&fromA);
    b.removeChangeListener (&fromB);
    ref->removeChangeListener (&fromRef);
}

TEST_F (EffectsReferencerTest, EntriesAreViewsOfTheHostsOwnParameters)
{
    EffectsHost host;
    auto* volume = host.addParam (new MidiParam ("Volume", juce::NormalisableRange<float> (0.0f, 1.0f)));
    host.addParam (new MidiParam ("Enabled", juce::NormalisableRange<float> (0.0f, 1.0f)));
    auto* pitch = host.addParam (new MidiParam ("Pitch", juce::NormalisableRange<float> (-12.0f, 12.0f)));

    EffectsReferencer::Ptr ref (new EffectsReferencer (nullptr));
    ref->setHost (&host);

    // "Enabled" is skipped, so the pitch comes right after the volume.
    EXPECT_EQ (ref->getParam (0)->getValueObject(), volume->getValueObject());
    EXPECT_EQ (ref->getParam (1)->getValueObject(), pitch->getValueObject());
    EXPECT_EQ (ref->getParam (1)->getName (10), "Pitch");

    // A write on either side is visible on the other at once, without pumping messages, as both
    // hold one value object.
    ref->getParam (1)->setValueInUnits (7.0f);
    EXPECT_FLOAT_EQ (pitch->getValueInUnits(), 7.0f);
    volume->setValueInUnits (0.25f);
    EXPECT_FLOAT_EQ (ref->getParam (0)->getValueInUnits(), 0.25f);
}
} // namespace

#include "looper/SamplePlayer.h"
#include "looper/SamplePlayerEffectsHost.h"

namespace
{
TEST_F (EffectsReferencerTest, ATracksHostGivesTheTracksOwnParameters)
{
    auto track = std::make_unique<SamplePlayer>();
    auto& host = track->getSampleHost();
    ASSERT_GT (host.getNumParams(), 0);

    EffectsReferencer::Ptr ref (new EffectsReferencer());
    ref->setHost (&host);

    // In order, the referencer's entries share the values of the track's own parameters ("Enabled"
    // left out), which the track's host lists.
    int own = 0;
    for (int i = 0; i < track->getNumParams() && own < ref->getNumParams(); ++i)
    {
        auto* trackParam = track->getParam (i);
        if (trackParam == nullptr || trackParam->getName (10) == "Enabled")
            continue;
        // own moves on only for parameters that are compared, so it falls behind i by one for each
        // one skipped.
        EXPECT_EQ (ref->getParam (own++)->getValueObject(), trackParam->getValueObject()) << i;
    }
    // Proves that the loop really compared entries, and more than the ten an empty host would
    // give.
    EXPECT_GT (own, 10);

    // The host is reached through the track, so the binding is dropped before the track is
    // destroyed.
    ref->setHost (nullptr);
    track.reset();
    pumpMessages (10);
}
} // namespace
