#pragma once

#include "ui/chain/CollapsingRowUI.h"
#include "ui/chain/DynamicControl.h"

#include <memory>

class EngineContext;

// The bottom third of the looper's main screen: the row of boxes of the selected loop's chain in a
// view that scrolls sideways. It follows its referencer (the selected loop) unless its lock is on, and
// a known plug-in dropped on it joins the shown chain. Every key that reaches it stops here.
class PadDetailsRow : public DynamicControl, public juce::ChangeListener, public juce::DragAndDropContainer, public juce::Button::Listener, public juce::DragAndDropTarget
{
public:
    explicit PadDetailsRow (EffectsReferencer* loopReferencer);
    ~PadDetailsRow() override;

    // The host of the followed referencer.
    EffectsHost* getHost() override;

    juce::Viewport& getViewport() noexcept { return viewport; }
    CollapsingRowUI& getChainRow() noexcept { return *chainRow; }
    juce::DrawableButton& getLockButton() noexcept { return lockButton; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return true; }
    // The followed loop (or its chain) changed: the name along the left edge is drawn anew.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint (0, 0, nameStripWidth, getHeight()); }

    static constexpr int nameStripWidth = 20;
    void buttonClicked (juce::Button* button) override;

    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDropped (const SourceDetails& details) override;

private:
    std::shared_ptr<EngineContext> context;
    EffectsReferencer::Ptr loopReferencer;
    juce::Viewport viewport { "prop view viewport" };
    std::unique_ptr<CollapsingRowUI> chainRow;
    juce::DrawableButton lockButton { "lock", juce::DrawableButton::ImageOnButtonBackground };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadDetailsRow)
};
