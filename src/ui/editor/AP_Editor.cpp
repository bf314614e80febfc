/*
 * Wraps a plug-in's content in a resizable editor that scales it as a whole. The layout keeps its
 * own size, and resized() fits it to the editor's width with a transform, while the constrainer
 * holds the aspect ratio. The constructor restores the look for the main instance, sets the
 * desktop scale and then picks a window size; the destructor stores size and look for next time.
 * Mouse presses anywhere in the editor also drive the processor's enabled parameter while its live
 * parameter is on.
 */
#include "ui/editor/AP_Editor.h"

#include "framework/InternalPlugin.h"
#include "framework/ProductInfo.h"
#include "platform/DisplayGuard.h"
#include "ui/editor/EditorUserData.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
const juce::Identifier seedKey ("UISeedColor"), contrastKey ("contrast"), saturationKey ("sat"), useGLKey ("useGL");

// Tests run without OpenGL: the shared virtual display has no use for a render thread per editor.
bool openGLAllowed() { return juce::SystemStats::getEnvironmentVariable ("RIVETTA_TEST_NO_GL", {}).isEmpty(); }

// Alpha is part of the text, so 0xff006400 becomes "ff006400"; restoreLook() reads it back as a
// full ARGB value.
juce::String hexOf (juce::Colour c) { return juce::String::toHexString ((int) c.getARGB()); }
} // namespace

void AP_Editor::CustomOpenGlRenderer::renderOpenGL()
{
    if (juce::OpenGLContext::getCurrentContext() != nullptr)
        juce::OpenGLHelpers::clear (juce::Colour (0xff000000));
}

AP_Editor::AP_Editor (std::unique_ptr<juce::Component> content, InternalPlugin& processorToShow)
    : juce::AudioProcessorEditor (processorToShow), layout (std::move (content), processorToShow), processor (processorToShow)
{
    // The renderer has to be set before the context is attached, which restoreLook() below may do.
    openGLContext.setRenderer (&renderer);
    addAndMakeVisible (layout);

    if (processor.isMainInstance)
    {
        restoreLook();

        // Added hidden; resized() shows it once the shared flag is set.
        addChildComponent (openGLButton);
        openGLButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff006400));
        openGLButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff008000));
        openGLButton.setColour (StyleSheet::panelColourId, juce::Colour (0xff008000));
        openGLButton.setClickingTogglesState (true);
        openGLButton.setToggleState (true, juce::dontSendNotification);
        openGLButton.onClick = [this] {
            if (openGLButton.getToggleState())
                attachOpenGL();
            else
                openGLContext.detach();
        };
    }

    // The scale applies to the whole desktop, not just this editor. It is set before the window
    // size is chosen because display areas are reported in scaled units.
    const auto scale = computeGlobalScale();
    if (! juce::approximatelyEqual (scale, juce::Desktop::getInstance().getGlobalScaleFactor()))
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);

    const auto w = layout.getWidth(), h = layout.getHeight();
    // A layout of 900 by 600 can be resized from 600 by 400 up to 1800 by 1200.
    setResizeLimits (2 * w / 3, 2 * h / 3, 2 * w, 2 * h);
    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio ((double) w / (double) h);

    const auto saved = EditorUserData::get().savedWindowSize (processor.getName());
    if (saved.getWidth() < 1)
    {
        if (w > 0 && h > 0)
            setSize (w, h);
        else
            setSize (100, 100);
    }
    else
    {
        // Only the saved width counts; the height follows from the layout's present aspect. At
        // 1.5, a saved width of 1500 asks for a height of 1000; if the tallest display area is
        // 800, the editor becomes 1140 by 760.
        const auto aspect = (float) w / (float) h;
        auto width = saved.getWidth();
        auto height = (int) ((float) width / aspect);

        auto tallest = 0;
        for (const auto& area : DisplayGuard::allUserAreas())
            tallest = juce::jmax (tallest, area.getHeight());

        if (height > tallest)
        {
            width = (int) (aspect * 0.95f * (float) tallest);
            height = (int) (0.95f * (float) tallest);
        }

        setSize (width, height);
    }

    removeMouseListener (this);
    // Listening to itself with nested events on brings presses on child components to mouseDown()
    // and mouseUp() as well.
    addMouseListener (this, true);
    startTimer (100);
}

AP_Editor::~AP_Editor()
{
    stopTimer();
    EditorUserData::get().storeWindowSize (processor.getName(), getBounds());
    // Must come before detach(), since the stored OpenGL setting is whether the context is still
    // attached.
    storeLook();
    openGLContext.detach();
    removeMouseListener (this);
}

float AP_Editor::computeGlobalScale()
{
    // The displays report their areas in scaled units; an interface scaled down already would
    // otherwise look wide enough to scale back up.
    const auto current = juce::Desktop::getInstance().getGlobalScaleFactor();
    auto narrowest = fullScaleWidth;

    for (const auto& area : DisplayGuard::allUserAreas())
        if (! area.isEmpty())
            narrowest = juce::jmin (narrowest, juce::roundToInt ((float) area.getWidth() * current));

    // The search starts at fullScaleWidth, so the result never exceeds 1: wide displays leave the
    // interface at full size and the narrowest one decides how far it shrinks. An area 1600 wide
    // at a current scale of 0.8 counts as 1280.
    return (float) narrowest / (float) fullScaleWidth;
}

void AP_Editor::restoreLook()
{
    auto product = EditorUserData::get().productTree();
    if (! product.isValid())
        return;

    const auto seedText = product.getProperty (seedKey, hexOf (findColour (StyleSheet::seedColourId))).toString();
    const auto contrast = (float) (double) product.getProperty (contrastKey, 0.0);
    const auto saturation = (float) (double) product.getProperty (saturationKey, 0.0);

    if (seedText.isNotEmpty())
        if (auto* style = StyleSheet::getCurrent())
        {
            style->setSeedColour (juce::Colour ((juce::uint32) seedText.getHexValue32()), saturation, contrast);
            style->applyColourScheme();
        }

    attachOpenGL();
    // Sent from the top so that components already built pick up the restored colours.
    getTopLevelComponent()->sendLookAndFeelChange();
}

void AP_Editor::storeLook()
{
    auto product = EditorUserData::get().productTree();
    auto* style = StyleSheet::getCurrent();
    if (! product.isValid() || style == nullptr)
        return;

    product.setProperty (seedKey, hexOf (style->findColour (StyleSheet::seedColourId)), nullptr);
    product.setProperty (contrastKey, style->getContrast(), nullptr);
    product.setProperty (saturationKey, style->getSaturation(), nullptr);
    product.setProperty (useGLKey, openGLContext.isAttached(), nullptr);
}

void AP_Editor::attachOpenGL()
{
    // Both the restored look and the button attach through here, so the test switch holds for
    // both.
    if (openGLAllowed())
        openGLContext.attachTo (*this);
}

void AP_Editor::resized()
{
    if (layout.getWidth() <= 0 || layout.getHeight() <= 0)
        return;

    // A layout 900 wide in an editor 1350 wide is scaled by 1.5.
    const auto scale = (float) getWidth() / (float) layout.getWidth();
    layout.setTransform (juce::AffineTransform::scale (scale));
    layout.setBounds (0, 0, layout.getWidth(), layout.getHeight());

    const auto followingHeight = (int) ((float) layout.getHeight() * scale);
    // setBounds() calls resized() again, but the width and so the scale are unchanged; the height
    // then matches and the recursion ends.
    if (getHeight() != followingHeight)
        setBounds (getX(), getY(), getWidth(), followingHeight);

    if (processor.context != nullptr && processor.context->sharedFlag.load() != 0 && openGLButton.getParentComponent() == this)
    {
        openGLButton.setVisible (true);
        openGLButton.setBounds (getWidth() / 2 - 50, 30, 60, 20);
        layout.resized();
    }
}

void AP_Editor::childBoundsChanged (juce::Component* child)
{
    if (child != &layout || layout.getHeight() <= 0)
        return;

    // When the layout changes its own size, the editor keeps its width and the height follows:
    // going from 900 by 600 to 900 by 750 takes an editor 1350 wide from 900 to 1125 high.
    getConstrainer()->setFixedAspectRatio ((double) layout.getWidth() / (double) layout.getHeight());
    resized();
}

bool AP_Editor::checkScreenPosition()
{
    const auto position = getTopLevelComponent()->getScreenPosition();
    const auto moved = position.x != lastScreenX || position.y != lastScreenY;
    // Called on its own line so that it runs even when the window has moved; inside the || below
    // it would be skipped.
    const auto asked = layout.takePendingRepaint();

    lastScreenX = position.x;
    lastScreenY = position.y;

    if (moved || asked)
        repaint();
    return moved || asked;
}

// With live on, the parameter is 1 while the mouse is held and returns to 0 on release. With live
// at 0, or without a value object, clicks leave it alone.
void AP_Editor::setEnabledWhileLive (float value)
{
    const auto* live = processor.liveParam.getValueObject();
    if (live != nullptr && live->getValue() != 0.0f)
        processor.enabledParam.setValue (value);
}

void AP_Editor::mouseDown (const juce::MouseEvent&) { setEnabledWhileLive (1.0f); }

void AP_Editor::mouseUp (const juce::MouseEvent&) { setEnabledWhileLive (0.0f); }

void AP_Editor::paintOverChildren (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    g.setColour (findColour (StyleSheet::baseColourId).withAlpha ((juce::uint8) 0x66));
    // Drawn over the children, so the version stays readable on top of the layout: a plate at 40
    // percent opacity, 12 pixels in from the right edge.
    g.fillRect (w - 52, h - 20, 40, 12);

    g.setColour (findColour (StyleSheet::textColourId).withAlpha ((juce::uint8) 0xb2));
    g.setFont (juce::Font (14.0f, juce::Font::italic));
    g.drawText (getProductVersionText(), juce::Rectangle<int> (w - 52, h - 20, 40, 14), juce::Justification::centred, true);
}
