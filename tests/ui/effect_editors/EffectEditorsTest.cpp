/*
 * Opens two slider editors through createUI and checks which parameters their sliders hold and
 * where they lie. The generic editor is built from a fixture effect with three parameters. The
 * gain editor comes from a processor made by the plugin factory and is resized to see its knob
 * stay centred.
 */
#include "effects/tone/gain/GainProcessor.h"
#include "effects/InternalPluginFactory.h"
#include "ui/effect_editors/gain/GainUI.h"
#include "ui/effect_editors/GenericEffectUI.h"

#include "support/MemberEffectFixtures.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

class EffectSkeletonTest : public DataRootTest
{
};

class GainProcessorTest : public DataRootTest
{
protected:
    static std::unique_ptr<GainProcessor> makeGain()
    {
        auto made = createInternalPlugin (GainProcessor::id);
        // The type is checked while made still owns the plugin, so a wrong type is freed here and
        // the caller gets null. Only after that does release() hand ownership to the typed
        // pointer.
        if (dynamic_cast<GainProcessor*> (made.get()) == nullptr)
            return {};
        return std::unique_ptr<GainProcessor> (static_cast<GainProcessor*> (made.release()));
    }
};

TEST_F (EffectSkeletonTest, GenericEditorHasOneSliderPerParameter)
{
    FixtureOwner owner;
    std::unique_ptr<juce::Component> ui (owner.createUI());
    auto* generic = dynamic_cast<GenericEffectUI*> (ui.get());
    ASSERT_NE (generic, nullptr);
    ASSERT_EQ (generic->sliders.size(), 3);
    EXPECT_EQ (generic->sliders[1]->getMidiParam(), owner.getParam (1));
    EXPECT_GT (generic->getWidth(), 0);
}

TEST_F (GainProcessorTest, EditorIsSmallWithOneCentredSlider)
{
    auto gain = makeGain();
    ASSERT_NE (gain, nullptr);

    std::unique_ptr<juce::Component> ui (gain->createUI());
    auto* editor = dynamic_cast<GainUI*> (ui.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 150);
    EXPECT_EQ (editor->getHeight(), 150);
    ASSERT_EQ (editor->sliders.size(), 1);

    auto* slider = editor->sliders[0];
    EXPECT_EQ (slider->getMidiParam(), gain->getParam (0));
    EXPECT_TRUE (slider->isVisible());
    EXPECT_EQ (slider->getBounds(), juce::Rectangle<int> (45, 45, 60, 60));

    editor->setSize (300, 200);
    // The knob keeps its 60 pixels: (300 - 60) / 2 = 120 and (200 - 60) / 2 = 70.
    EXPECT_EQ (slider->getBounds(), juce::Rectangle<int> (120, 70, 60, 60));

    editor->setSize (61, 61); // halves truncate
    EXPECT_EQ (slider->getPosition(), juce::Point<int> (0, 0));
}
