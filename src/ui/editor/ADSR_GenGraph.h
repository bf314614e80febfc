#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <array>

class ADSR_Generator;

// The curve of an envelope generator: its stages in proportion to their times, shaped by their
// slopes, with the running stage traced and a glow at the running point. Dragging up or down over a
// stage changes its slope, over the sustain column the sustain level (100 px span a whole range).
// It reads the generator's running state without a lock; edits go through the parameters. Message
// thread.
class ADSR_GenGraph : public ColorShiftingComponent, private juce::ChangeListener, private juce::Timer
{
public:
    // Given no generator the graph draws its background only.
    explicit ADSR_GenGraph (ADSR_Generator* generatorToShow);
    ~ADSR_GenGraph() override;

    enum DragTarget
    {
        none = 0,
        attackTarget,
        decayTarget,
        sustainTarget,
        releaseTarget
    };

    // The horizontal shares of attack, decay, sustain and release, as the last paint found them.
    const std::array<float, 4>& getStageWidths() const noexcept { return stageWidths; }
    int getDragTarget() const noexcept { return dragTarget; }

    static constexpr int timerIntervalMs = 50;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

private:
    struct Shape;
    Shape findShape() const;

    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }
    void timerCallback() override { repaint(); }

    std::array<float, 4> stageWidths {};
    std::array<float, 4> dragStartValues {};
    int dragTarget = none;
    ADSR_Generator* generator = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSR_GenGraph)
};
