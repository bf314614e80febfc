/*
 * Creates the frame's widgets once and places them again on each layout pass, which fits the frame
 * to the content rather than the content to the frame. Changed content bounds, a click on the star
 * or an added widget lead into resized(), which moves the content and then sets the frame's own
 * size. The constructor makes the widgets before its first layout, because resized() uses them
 * without null checks. Changes of the two switch values skip the layout and only ask for a
 * repaint, where paintOverChildren() reads both afresh.
 */
#include "ui/editor/AP_Layout.h"

#include "framework/InternalPlugin.h"
#include "platform/DisplayGuard.h"
#include "ui/editor/CPU_Monitor.h"
#include "ui/editor/EditorMainMenu.h"
#include "ui/editor/NotificationScreen.h"
#include "ui/editor/PresetQuickLaunch.h"
#include "ui/toolkit/PresetsComboBox.h"
#include "ui/toolkit/QM_Button.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
constexpr int buttonSize = 18;
constexpr int barY = 4;

// Gives a copy because the style keeps its own icon. Without a style or an icon at that index the
// result is an empty drawing, so callers need no null check.
std::unique_ptr<juce::Drawable> iconCopy (int index)
{
    if (auto* style = StyleSheet::getCurrent())
        if (auto* icon = style->getIcon (index))
            return icon->createCopy();
    return std::make_unique<juce::DrawablePath>();
}

std::unique_ptr<juce::Drawable> makeStar()
{
    juce::Path star;
    star.addStar ({ 10.0f, 10.0f }, 5, 5.0f, 10.0f);

    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (star);
    drawable->setFill (juce::Colour (0xffffff00));
    drawable->setStrokeFill (juce::Colour (0x00000000));
    drawable->setStrokeThickness (2.0f);
    return drawable;
}

// A missing value counts as off, so a frame without an "Enabled" value is drawn dimmed.
bool isOn (const ParameterValueObject::Ptr& value) { return value != nullptr && value->getValue() != 0.0f; }
} // namespace

AP_Layout::AP_Layout (std::unique_ptr<juce::Component> contentToOwn, InternalPlugin& processorToShow)
    : content (std::move (contentToOwn)), processor (processorToShow)
{
    if (content == nullptr)
        content = std::make_unique<juce::Component>();

    notificationScreen = std::make_unique<NotificationScreen> (processor);
    addChildComponent (*notificationScreen);

    enableButton = std::make_unique<QM_Button> (&processor.enabledParam);
    liveButton = std::make_unique<QM_Button> (&processor.liveParam);
    addAndMakeVisible (*enableButton);
    addAndMakeVisible (*liveButton);

    cpuMonitor = std::make_unique<CPU_Monitor> (processor);
    addAndMakeVisible (*cpuMonitor);

    addChildComponent (metronome);

    tooltipWindow = std::make_unique<juce::TooltipWindow>();
    tooltipWindow->setOpaque (false);
    tooltipWindow->setWantsKeyboardFocus (false);

    addAndMakeVisible (favouritesButton);
    // The toggle state is the only record of whether the strip is open. A click flips it before
    // onClick runs, so resized() already sees the new state.
    favouritesButton.setClickingTogglesState (true);
    const auto star = makeStar();
    favouritesButton.setImages (star.get());
    favouritesButton.onClick = [this] { resized(); };

    quickLaunch = std::make_unique<PresetQuickLaunch> (processor);
    addChildComponent (*quickLaunch);

    setRepaintsOnMouseActivity (true);
    setOpaque (true);
    addAndMakeVisible (*content);

    presetCombo = std::make_unique<PresetsComboBox> (static_cast<juce::AudioProcessor*> (&processor));
    addAndMakeVisible (*presetCombo);

    const auto transparent = juce::Colour (0x00000000);
    const auto setUpTextButton = [&] (juce::TextButton& b, const juce::String& tip, int edges) {
        b.setTooltip (tip);
        b.setConnectedEdges (edges);
        b.setColour (StyleSheet::panelColourId, transparent);
        b.setToggleState (true, juce::dontSendNotification);
    };
    setUpTextButton (previousPresetButton, "Previous Preset", juce::Button::ConnectedOnRight);
    setUpTextButton (nextPresetButton, "Next Preset", juce::Button::ConnectedOnLeft);

    const auto setUpIconButton = [&] (juce::DrawableButton& b, int icon) {
        const auto image = iconCopy (icon);
        b.setImages (image.get());
        b.setToggleState (true, juce::dontSendNotification);
    };
    setUpIconButton (saveButton, 19);
    saveButton.setTooltip ("Save preset");
    saveButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    saveButton.setColour (StyleSheet::panelColourId, transparent);

    setUpIconButton (browseButton, 61);
    browseButton.setTooltip ("Browse presets");
    browseButton.setColour (StyleSheet::panelColourId, transparent);
    browseButton.setEdgeIndent (12);

    setUpIconButton (menuButton, 40);
    menuButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    menuButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    menuButton.setEdgeIndent (3);

    debugButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffffa500));
    debugButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffffa500));

    for (auto* b : { &nextPresetButton, &previousPresetButton })
        addAndMakeVisible (*b);
    addChildComponent (saveButton);
    addAndMakeVisible (menuButton);
    addChildComponent (browseButton);

    for (auto* b : std::initializer_list<juce::Button*> { &nextPresetButton, &previousPresetButton, &saveButton, &menuButton, &browseButton, &debugButton })
        b->addListener (this);

    showTopBar();
    processor.addListener (this);

    // The dimming follows "Enabled" and "Live" at once, not only when something else repaints.
    enabledValue = processor.enabledParam.getValueObject();
    liveValue = processor.liveParam.getValueObject();
    for (auto* value : { enabledValue.get(), liveValue.get() })
        if (value != nullptr)
            value->addListener (this);

    initialContentWidth = (float) content->getWidth();
    initialContentHeight = (float) content->getHeight();
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setSize (content->getWidth(), content->getHeight());
    // setSize() calls resized() only when the size changes; the direct call also lays out a frame
    // whose content has size zero.
    resized();
}

AP_Layout::~AP_Layout()
{
    // Unregisters from the same value objects the constructor registered with, which is why the
    // frame holds references to them.
    for (auto* value : { enabledValue.get(), liveValue.get() })
        if (value != nullptr)
            value->removeListener (this);

    processor.removeListener (this);

    for (auto* c : topBarComponents)
        removeChildComponent (c);
}

void AP_Layout::showTopBar()
{
    for (auto* c : std::initializer_list<juce::Component*> { presetCombo.get(), &nextPresetButton, &previousPresetButton, &browseButton, &saveButton, &favouritesButton })
        c->setVisible (true);
}

void AP_Layout::addTopBarComponent (juce::Component* component)
{
    if (component == nullptr)
        return;

    // Only the pointer is kept and resized() uses it on each pass, so the widget has to outlive
    // the frame.
    topBarComponents.add (component);
    addAndMakeVisible (component);
    resized();
}

bool AP_Layout::isDebugShown() const { return processor.context != nullptr && processor.context->sharedFlag.load() != 0; }

void AP_Layout::parameterValueObjectChanged (ParameterValueObject*)
{
    // Automation may change these on the audio thread, which must not post: the editor's timer picks
    // the flag up there.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        repaint();
    else
        pendingRepaint = true;
}

// Can run nested within itself: moving the strip or the content reports back through
// childBoundsChanged(), and setSize() near the end calls it again. This settles because JUCE
// reports nothing for bounds already in place, and the wanted size depends on the content, not on
// the current width.
void AP_Layout::resized()
{
    const auto w = getWidth();

    menuButton.setBounds (w - 22, barY, buttonSize, buttonSize);
    menuButton.setVisible (true);
    menuButton.toFront (false);

    // The right side fills from the edge inwards. At a width of 600 the menu button starts at 578,
    // the meter spans 524 to 574, a visible metronome starts at 390 and the debug button at 355.
    cpuMonitor->setBounds (w - 76, barY, CPU_Monitor::width, CPU_Monitor::height);
    auto right = w - 76;

    if (metronome.isVisible())
    {
        metronome.setBounds (right - 134, barY, MetronomeWidget::width, MetronomeWidget::height);
        right -= 134;
    }

    juce::PluginDescription description;
    processor.fillInPluginDescription (description);
    auto x = margin;

    // Instruments and the standalone program get no power or "Live" button; their preset controls
    // start at 4 instead of 44.
    const bool showsPower = ! description.isInstrument && processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone;
    enableButton->setVisible (showsPower);
    liveButton->setVisible (showsPower);

    if (showsPower)
    {
        enableButton->setBounds (4, barY, buttonSize, buttonSize);
        liveButton->setBounds (22, barY, buttonSize, buttonSize);
        x = liveButton->getRight() + 4;
    }
    else
    {
        enableButton->setBounds ({});
        liveButton->setBounds ({});
    }

    if (presetCombo->isVisible())
    {
        // From x = 4 the previous arrow spans 4 to 22, the chooser 22 to 122, the next arrow 122
        // to 140, save 144 to 162, browse 162 to 180 and the star 180 to 198.
        previousPresetButton.setBounds (x, barY, buttonSize, buttonSize);
        presetCombo->setBounds (previousPresetButton.getRight(), barY, 100, buttonSize);
        nextPresetButton.setBounds (presetCombo->getRight(), barY, buttonSize, buttonSize);
        saveButton.setVisible (true);
        saveButton.setBounds (nextPresetButton.getRight() + 4, barY, buttonSize, buttonSize);
        browseButton.setBounds (saveButton.getRight(), barY, buttonSize, buttonSize);
        favouritesButton.setBounds (browseButton.getRight(), barY, buttonSize, buttonSize);
    }

    if (isDebugShown())
    {
        addAndMakeVisible (debugButton);
        debugButton.setBounds (right - 35, barY, 35, buttonSize);
        content->resized();
    }

    auto barX = browseButton.getRight() + 25;
    for (auto* c : topBarComponents)
    {
        // A widget keeps its width, but its height is held within 5 to 20: one 30 tall shrinks to
        // 20 and ends at 25, where the strip begins.
        c->setBounds (barX, 5, c->getWidth(), juce::jlimit (5, 20, c->getHeight()));
        barX += c->getWidth();
    }

    const auto stripShown = favouritesButton.getToggleState();
    quickLaunch->setVisible (stripShown);
    if (stripShown)
        quickLaunch->setBounds (margin, 25, w - 2 * margin, stripHeight);

    // The strip ends at 25 + 35 = 60, which puts the content at 64; without the strip it sits at
    // 26.
    content->setTopLeftPosition (margin, stripShown ? quickLaunch->getBottom() + margin : 26);

    // Content of 400 by 300 gives a frame of 408 by 334, or 408 by 372 with the strip open.
    const auto wantedWidth = content->getWidth() + 2 * margin, wantedHeight = content->getBottom() + 2 * margin;
    if (getWidth() != wantedWidth || getHeight() != wantedHeight)
        setSize (wantedWidth, wantedHeight);

    notificationScreen->setBounds (getLocalBounds());
}

void AP_Layout::childBoundsChanged (juce::Component* child)
{
    // Content that resizes itself makes the frame follow. Other children are ignored here, so a
    // top bar widget that changes its width shifts its neighbours only at the next layout.
    if (child == content.get() || child == quickLaunch.get())
        resized();
}

void AP_Layout::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
    {
        processor.getStore().openLibraryWindow (StoreLink::LibraryWindow::presetSave);
        resized();
    }
    else if (button == &browseButton)
    {
        processor.getStore().openLibraryWindow (StoreLink::LibraryWindow::presetBrowser);
    }
    else if (button == &nextPresetButton)
    {
        processor.selectNextPreset();
    }
    else if (button == &previousPresetButton)
    {
        processor.selectPreviousPreset();
    }
    else if (button == &menuButton)
    {
        EditorMainMenu::show (*this);
    }
    // The debug button has no action.
}

void AP_Layout::showAccountWindow() { EditorMainMenu::openAccountWindow (processor); }

juce::Point<int> AP_Layout::offsetToMonitorCentre() const
{
    // With the work area's centre at (960, 520) and the frame's at (500, 400) this gives (460,
    // 120): positive means the monitor's centre lies to the right and below.
    return DisplayGuard::userAreaFor (*this).getCentre() - getScreenBounds().getCentre();
}

void AP_Layout::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto shift = (float) getWidth() / 15000.0f;
    const auto c1 = findColour (StyleSheet::blendColourId);
    const auto c2 = c1.withMultipliedBrightness (0.75f).withRotatedHue (shift);
    const auto c3 = c2.withMultipliedBrightness (1.2f);

    const auto centreInParent = getBounds().getCentre();
    // p1 follows the monitor's centre, so the shading shifts within the frame as the window moves.
    // p2 works out as the plain offset, which keeps the radius at the length of centreInParent:
    // 250 for a centre at (200, 150).
    const auto p1 = offsetToMonitorCentre() + centreInParent;
    const auto p2 = p1 - centreInParent;

    juce::ColourGradient gradient (c1, p1.toFloat(), c2, p2.toFloat(), true);
    gradient.addColour (0.66, c3);
    g.setGradientFill (gradient);
    g.fillAll();
}

void AP_Layout::paintOverChildren (juce::Graphics& g)
{
    const auto base = findColour (StyleSheet::baseColourId);

    if (! isOn (enabledValue))
    {
        // The alphas are about 35 percent with "Live" on and 75 without. The cast picks the
        // overload that takes a byte; the float one expects 0 to 1.
        g.setColour (base.withAlpha ((juce::uint8) (isOn (liveValue) ? 0x59 : 0xbf)));
        g.fillRect (getLocalBounds().withTrimmedTop (24));
    }

    const auto centre = getBounds().getCentre();
    // Half the offset, so this light spot travels half as far as the gradient in paint() when the
    // window moves.
    const auto p = centre + offsetToMonitorCentre() / 2;
    const auto q = p + centre;

    // White at about 10 percent fades out by 30 percent of the radius; from there the base colour
    // builds up to about 70 percent at the rim.
    juce::ColourGradient vignette (juce::Colour (0x1affffff), p.toFloat(), base.withAlpha ((juce::uint8) 0xb2), q.toFloat(), true);
    vignette.addColour (0.3, base.withRotatedHue (0.25f).withAlpha ((juce::uint8) 0));
    g.setGradientFill (vignette);
    g.fillAll();
}
