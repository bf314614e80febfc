/*
 * Draws a filter's magnitude response and lets the mouse set two parameters at once, frequency
 * along x and resonance along y. A timer repaints while the filter is enabled, and a paint
 * rebuilds the path from the processor's current design: response points first, then a transform
 * into pixels. The type chooser is a child that fades with the mouse. shownIndex links both
 * directions, so that a type shown for the processor is not sent back to it as a choice. The
 * constructor registers with the processor and the chooser, and the destructor undoes both.
 */
#include "ui/effect_editors/filters/BrickWallChart.h"

#include "effects/tone/autofilter/AutoFilterProcessor.h"
#include "ui/chain/ChainPanelDrawing.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace
{
// Types by chooser index: the band pass of the first kind and the all pass have no icon.
constexpr int selectableTypes[] = { 1, 2, 4, 5, 6, 7, 8 };
} // namespace

BrickWallChart::BrickWallChart (AutoFilterProcessor* processorToShow) : processor (processorToShow)
{
    typeSelector = std::make_unique<QM_IconComboBox> (juce::String());
    animator = std::make_unique<juce::ComponentAnimator>();

    if (processor != nullptr)
    {
        analyserView.reset (processor->analyser.createUI());

        if (analyserView != nullptr)
        {
            // Presses over the analyser fall through to the chart, which turns them into parameter
            // changes.
            analyserView->setInterceptsMouseClicks (false, false);
            addAndMakeVisible (*analyserView);
        }
    }

    startTimer (50);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    addChildComponent (*typeSelector);
    auto& style = StyleSheet::getOrCreate();

    // the set's filter icons, one per selectable type in chooser order
    for (int icon = StyleSheet::lowPassIcon; icon <= StyleSheet::bandIcon; ++icon)
        if (auto* drawable = style.getIcon (icon))
            typeSelector->addIcon (*drawable);

    typeSelector->addChangeListener (this);
    // leaving the chart across the selector ends at the selector, which tells the chart
    typeSelector->addMouseListener (this, false);
    typeSelector->setVisible (false);

    if (processor != nullptr)
    {
        xParam = processor->getParam (AutoFilterProcessor::freqIndex);
        yParam = processor->getParam (AutoFilterProcessor::resIndex);
    }

    responsePath.clear();
    setOpaque (true);
    setWantsKeyboardFocus (false);

    if (processor != nullptr)
        processor->addChangeListener (this);
}

BrickWallChart::~BrickWallChart()
{
    if (processor != nullptr)
        processor->removeChangeListener (this);

    stopTimer();
    // The registrations end while the selector still exists, and the animator goes before the
    // component it fades.
    typeSelector->removeChangeListener (this);
    typeSelector->removeMouseListener (this);
    animator.reset();
    typeSelector.reset();
    analyserView.reset();
    responsePath.clear();
}

//==============================================================================
int BrickWallChart::indexForType (int filterType) noexcept
{
    // Type 4 is found at index 2; type 3 is not in the table and gives -1.
    for (int i = 0; i < (int) std::size (selectableTypes); ++i)
        if (selectableTypes[i] == filterType)
            return i;

    return -1;
}

int BrickWallChart::typeForIndex (int index) noexcept
{
    return index >= 0 && index < (int) std::size (selectableTypes) ? selectableTypes[index] : 0;
}

void BrickWallChart::showProcessorType()
{
    if (processor == nullptr)
        return;

    const auto type = processor->getFilterType();

    // a state without a type keeps what is shown
    if (type < 1)
        return;

    // Set before the chooser is told, so that its echo of this index compares equal and is not
    // taken for a pick.
    shownIndex = indexForType (type);
    typeSelector->setSelectedIndex (shownIndex);
}

void BrickWallChart::showTypeSelector()
{
    typeSelector->setVisible (true);
    typeSelector->toFront (false);
    typeSelectorShown = true;
    showProcessorType();
}

void BrickWallChart::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == typeSelector.get())
    {
        // The chooser echoes every index it is given; only an index the chart did not show itself is a pick.
        const auto index = typeSelector->getSelectedIndex();
        const auto type = typeForIndex (index);

        if (index == shownIndex || type == 0 || processor == nullptr)
            return;

        // With index 2 shown, a pick of 3 passes the test above and sends type 5. Recording it
        // first makes a repeated message for 3 do nothing.
        shownIndex = index;
        applyFilterType (type);
    }
    else if (processor != nullptr && source == processor)
    {
        showProcessorType();
    }
}

void BrickWallChart::applyFilterType (int filterType)
{
    // Needs a processor; the caller has checked that there is one.
    processor->setFilterType (filterType);
}

void BrickWallChart::timerCallback()
{
    if (processor != nullptr && processor->enabledParam.getValueInUnits() != 0.0f)
        repaint();
}

//==============================================================================
void BrickWallChart::fadeSelectorIn (int milliseconds)
{
    animator->fadeIn (typeSelector.get(), milliseconds);
}

void BrickWallChart::fadeSelectorOut (int milliseconds)
{
    // fadeOut() hides the component at once and fades a picture of it, so the selector takes no
    // clicks meanwhile.
    animator->fadeOut (typeSelector.get(), milliseconds);
}

void BrickWallChart::mouseEnter (const juce::MouseEvent&)
{
    typeSelector->toFront (false);
    fadeSelectorIn (250);
}

void BrickWallChart::mouseExit (const juce::MouseEvent&)
{
    // Moving onto the selector also counts as leaving the chart. Passing true includes the
    // children in the test, so the selector stays.
    if (! isMouseOverOrDragging (true))
        fadeSelectorOut (1000);
}

void BrickWallChart::mouseDown (const juce::MouseEvent& e)
{
    // a press on the selector is the selector's own
    if (e.eventComponent != this)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();

    if (xParam != nullptr)
    {
        // The gesture stays open until mouseUp() and so encloses the values set by the press and
        // the drag. In a chart of 200 by 100, a press at (50, 25) sets x to 0.25 and y to 0.75, as
        // y is turned over.
        xParam->beginGesture();
        xParam->setNormalisedValue (w > 0.0f ? juce::jlimit (0.0f, 1.0f, (float) e.x / w) : 0.0f, true, 0.0);
    }

    if (yParam != nullptr)
    {
        yParam->beginGesture();
        yParam->setNormalisedValue (h > 0.0f ? juce::jlimit (0.0f, 1.0f, 1.0f - (float) e.y / h) : 0.0f, true, 0.0);
    }

    if (typeSelectorShown)
        fadeSelectorOut (500);
}

void BrickWallChart::mouseDrag (const juce::MouseEvent& e)
{
    // The chart listens to the selector's mouse events as well, and their positions are relative
    // to the selector.
    if (e.eventComponent != this)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();

    if (xParam != nullptr && w > 0.0f)
        xParam->setNormalisedValue (juce::jlimit (0.0f, 1.0f, (float) e.x / w), true, 0.0);

    if (yParam != nullptr && h > 0.0f)
        yParam->setNormalisedValue (1.0f - juce::jlimit (0.0f, 1.0f, (float) e.y / h), true, 0.0);
}

void BrickWallChart::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;

    if (typeSelectorShown)
        fadeSelectorIn (500);

    for (auto* p : { xParam, yParam })
        if (p != nullptr)
            p->endGesture();
}

void BrickWallChart::focusLost (FocusChangeType)
{
    for (auto* p : { xParam, yParam })
        if (p != nullptr)
            p->endGesture();
}

void BrickWallChart::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (analyserView != nullptr)
        analyserView->setBounds (3, 3, w - 6, h - 6);

    typeSelector->setBounds (w - 42, 2, 40, 20);
}

//==============================================================================
std::vector<juce::Point<float>> BrickWallChart::computeResponsePoints (const Dsp::Filter* design,
                                                                       const juce::NormalisableRange<float>& range,
                                                                       double sampleRate,
                                                                       int width)
{
    std::vector<juce::Point<float>> points;
    // A width of 206 gives 200 points; a width of 6 or less gives none.
    const auto n = juce::jmax (0, width - 6);
    points.reserve ((size_t) n + 2);

    // without a rate there is no frequency to ask for
    if (design != nullptr && sampleRate > 0.0)
    {
        for (int i = 0; i < n; ++i)
        {
            // p is a position on the parameter's own range, so the curve shares its frequency
            // scale with the mouse. With an unskewed range of 20 to 20000, i = 50 of 200 gives p =
            // 0.25 and 5015 Hz, about 0.114 of a 44100 Hz rate.
            const auto p = (float) i / (float) n;
            const auto f = range.snapToLegalValue (range.convertFrom0to1 (p));
            const auto normalised = (float) ((double) f / sampleRate);
            const auto m = (float) std::abs (design->response ((double) normalised));

            // One NaN discards the whole curve, as it would spoil the path's bounds and with them
            // the transform.
            if (std::isnan (m))
            {
                points.clear();
                break;
            }

            points.push_back ({ p, m });
        }
    }

    // Added in every case, so the caller can take two off the size. They make the bounds reach x =
    // 1 and cover at least 0.5 to 1.5 in magnitude, which keeps a nearly flat response from being
    // stretched to full height.
    points.push_back ({ 1.0f, 0.5f });
    points.push_back ({ 1.0f, 1.5f });
    return points;
}

// Fits the bounds into the component with a margin of 4 pixels and turns y over: with bounds from
// 0.5 to 1.5 and h = 108, magnitude 0.5 lands at 104, 1 at 54 and 1.5 at 4. The lower limit of
// 0.001 prevents a division by zero for empty bounds; w and h themselves must not be 0.
juce::AffineTransform BrickWallChart::getCurveTransform (juce::Rectangle<float> bounds, float w, float h) noexcept
{
    const auto xMin = bounds.getX(), yMin = bounds.getY();
    const auto sx = w / juce::jmax (0.001f, bounds.getWidth());
    const auto sy = h / juce::jmax (0.001f, bounds.getHeight());
    const auto kx = 1.0f - 8.0f / w, ky = 1.0f - 8.0f / h;

    // x' = 4 + kx sx (x - xMin), y' = 4 + ky (h - sy (y - yMin))
    return juce::AffineTransform (kx * sx, 0.0f, 4.0f - kx * sx * xMin, 0.0f, -ky * sy, 4.0f + ky * (h + sy * yMin));
}

void BrickWallChart::rebuildResponsePath()
{
    responsePath.clear();

    if (processor == nullptr)
        return;

    const juce::NormalisableRange<float> fallback (20.0f, 20000.0f);
    const auto& range = xParam != nullptr ? xParam->getNormalisableRange() : fallback;
    // the design is freed on this thread only, so it stays valid while it is read here
    const auto points = computeResponsePoints (&processor->getDesign(), range, processor->getSampleRate(), getWidth());

    const auto curveEnd = points.size() - 2;

    for (size_t i = 0; i < curveEnd; ++i)
    {
        if (i == 0)
            responsePath.startNewSubPath (points[i]);
        else
            responsePath.lineTo (points[i]);
    }

    for (auto i = curveEnd; i < points.size(); ++i)
    {
        // A sub-path of one point adds no line, yet it enlarges the bounds used below.
        responsePath.startNewSubPath (points[i]);
    }

    responsePath.applyTransform (getCurveTransform (responsePath.getBounds(), (float) getWidth(), (float) getHeight()));
}

void BrickWallChart::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    // This also keeps zero sizes away from the divisions in the transform.
    if (w < 20 || h < 20)
        return;

    rebuildResponsePath();
    updateShiftedColours();
    drawCurveGrid (g, *this, responsePath);

    // the row of magnitude 1
    const auto baseline = juce::Point<float> (0.0f, 1.0f).transformedBy (getCurveTransform (responsePath.getBounds(), (float) w, (float) h));
    const auto row = (int) baseline.y;

    if (row > 2)
    {
        g.setColour (findColour (StyleSheet::blendColourId).withAlpha ((juce::uint8) 0xB2));
        g.drawHorizontalLine (row, 4.0f, (float) (w - 8));
    }

    // The marker reads the parameters, not the mouse, so it also follows changes made elsewhere.
    drawXYMarker (g, *this, xParam != nullptr ? xParam->getNormalisedValue() : 0.0f, yParam != nullptr ? yParam->getNormalisedValue() : 0.0f);
    paintPanelBackground (g, *this);
}
