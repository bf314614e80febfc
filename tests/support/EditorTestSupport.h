#pragma once

#include "effects/InternalPluginFactory.h"
#include "ui/editor/AP_Editor.h"

#include <gtest/gtest.h>

namespace rivetta::test
{
// The registry opens the effect with its own editor: one of type Editor at these bounds, slider i on the
// effect's parameter i, and the one the editor frame holds.
template <typename Editor>
void expectRegisteredEditor (int effectId, juce::Rectangle<int> bounds)
{
    auto made = createInternalPlugin (effectId);
    ASSERT_NE (made, nullptr);
    std::unique_ptr<juce::Component> ui (made->createUI());
    auto* editor = dynamic_cast<Editor*> (ui.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), bounds);
    ASSERT_EQ (editor->sliders.size(), made->getParameters().size());
    for (int i = 0; i < editor->sliders.size(); ++i)
        EXPECT_EQ (editor->getSlider (i)->getMidiParam(), made->getParam (i)) << i;

    std::unique_ptr<juce::AudioProcessorEditor> frame (made->createEditor());
    auto* ap = dynamic_cast<AP_Editor*> (frame.get());
    ASSERT_NE (ap, nullptr);
    EXPECT_NE (dynamic_cast<Editor*> (ap->getContent()), nullptr);
}
} // namespace rivetta::test
