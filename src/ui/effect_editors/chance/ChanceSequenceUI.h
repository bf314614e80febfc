#pragma once

#include "framework/EngineContext.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class ChanceSequence;

// The sixteen step chances of a sequence as bars over four beat bands, the step that fired last lit,
// and a cursor running through the bar with the shared play head. Pressing or dragging sets the chance
// of the step under the pointer from its height. The sequence must outlive the view. Message thread.
class ChanceSequenceUI : public ColorShiftingComponent, private juce::Timer
{
public:
    explicit ChanceSequenceUI (ChanceSequence* sequenceToShow);
    ~ChanceSequenceUI() override;

    // The step and chance a pointer position sets; false left or right of the view.
    bool stepAndChanceAt (juce::Point<float> position, int& step, float& chance) const;
    // The bar of a column (0..15) as painted.
    juce::Rectangle<float> getBarArea (int column) const;
    // The play cursor's x at the shared play head's position.
    int getCursorX() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    // Every 100 ms: repaints the whole view.
    void timerCallback() override { repaint(); }

    static constexpr int timerIntervalMs = 100;
    static constexpr int minimumWidth = 80;

private:
    void setFromMouse (juce::Point<float> position);
    float chanceOfColumn (int column) const;

    ChanceSequence* const sequence;
    std::shared_ptr<EngineContext> sharedData = EngineContext::getShared();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChanceSequenceUI)
};
